/*
 * Holds the hub and, on each access through operator->, has AppCalls watch the calling thread
 * before returning the raw hub pointer.
 */
#include "core/hub/PublicCallHub.h"

#include <utility>

#include "core/execution/AppCalls.h"

namespace NuvraMobile {

PublicCallHub::PublicCallHub(std::shared_ptr<EventHub> eventHub) : eventHub_(std::move(eventHub)) {}

EventHub* PublicCallHub::operator->() const {
    AppCalls::WatchTheCallingThread();
    return eventHub_.get();
}

}  // namespace NuvraMobile
