/*
 * Moves the asked app id to the front, dropping any earlier copy, and drops the oldest once more
 * than kKept remain.
 */
#include "configuration/RecentAppIds.h"

#include <algorithm>

namespace NuvraMobile {

void RecentAppIds::Ask(const std::string& appId) {
    appIds_.erase(std::remove(appIds_.begin(), appIds_.end(), appId), appIds_.end());
    appIds_.push_front(appId);
    if (appIds_.size() > kKept) {
        appIds_.pop_back();
    }
}

}  // namespace NuvraMobile
