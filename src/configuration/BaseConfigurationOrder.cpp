/*
 * Keeps, under one mutex, the last base asked for and the set of app ids whose files are being
 * fetched. An id leaves that set when its fetch ends or gives up.
 */
#include "configuration/BaseConfigurationOrder.h"

namespace NuvraMobile {

void BaseConfigurationOrder::LastAsked::Note(const std::string& asked) {
    this->asked = true;
    appId = asked;
}

void BaseConfigurationOrder::Ask(const std::string& appId) {
    MutexLock lock(mutex_);
    processed_.Note(appId);
}

bool BaseConfigurationOrder::Wants(const std::string& appId) const {
    MutexLock lock(mutex_);
    return processed_.IsLastOrNone(appId);
}

bool BaseConfigurationOrder::StartFetch(const std::string& appId) {
    MutexLock lock(mutex_);
    // The second member of the insert's result is false for an id already in the set, so a
    // repeated request shares the running fetch.
    return fetchesUnderWay_.insert(appId).second;
}

bool BaseConfigurationOrder::GiveUpFetchUnlessWanted(const std::string& appId) {
    MutexLock lock(mutex_);
    if (processed_.IsLastOrNone(appId)) {
        return false;
    }
    fetchesUnderWay_.erase(appId);
    return true;
}

void BaseConfigurationOrder::EndFetch(const std::string& appId) {
    MutexLock lock(mutex_);
    fetchesUnderWay_.erase(appId);
}

}  // namespace NuvraMobile
