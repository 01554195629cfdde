/*
 * Carries hub events into the Identity module. Each listener's Hear forwards the event to one
 * module handler through WithParentModule, so nothing runs once the parent module is gone. The
 * identity request and the generic identity request both reach HandleIdentityRequest. Only the
 * shared-state listener filters: a state change from the configuration module restarts the
 * module's waiting events through TryProcessEventQueue, and updates from other owners are ignored.
 */
#include "identity/IdentityListeners.h"

#include <string>

#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "identity/IdentityConstants.h"
#include "util/Log.h"

namespace NuvraMobile {

namespace Keys = IdentityConstants::EventDataKeys;

void IdentityListenerRequestIdentity::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Identity::LOG_PREFIX, [&](Identity& module) { module.HandleIdentityRequest(event); });
}

// Rejects null data, a missing parent module and data without a string state owner; Hear then
// checks which owner it is.
bool IdentityListenerHubSharedState::ShouldProcessEvent(const std::shared_ptr<EventData>& data) {
    if (!data) {
        Log::Trace(Identity::LOG_PREFIX, "Failed to process event (data was null)");
        return false;
    }
    if (!GetParentModule()) {
        Log::Error(Identity::LOG_PREFIX, "Parent module not available");
        return false;
    }
    std::string owner;
    if (!data->GetString(Keys::STATE_OWNER, owner)) {
        Log::Trace(Identity::LOG_PREFIX, "Failed to process shared state update event (invalid state owner)");
        return false;
    }
    return true;
}

void IdentityListenerHubSharedState::Hear(const std::shared_ptr<Event>& event) {
    // A null event becomes null data, so ShouldProcessEvent rejects it along with the other cases.
    const auto data = event ? event->GetData() : nullptr;
    if (!ShouldProcessEvent(data)) {
        return;
    }
    // Only the configuration state unblocks waiting events, so an analytics state update, for
    // example, leaves the queue untouched.
    if (data->OptString(Keys::STATE_OWNER, "") != Keys::Configuration::SHARED_STATE_NAME) {
        return;
    }
    // Fetched again because the module can go away between the check and this call.
    if (auto module = GetParentModule()) {
        module->TryProcessEventQueue();
    }
}

void IdentityListenerBootedEvent::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Identity::LOG_PREFIX, [&](Identity& module) { module.Bootup(event); });
}

void IdentityListenerConfigurationResponseContent::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Identity::LOG_PREFIX, [&](Identity& module) { module.HandleConfigurationResponse(event); });
}

void IdentityListenerConfigurationRequestContent::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Identity::LOG_PREFIX, [&](Identity& module) { module.HearConfigurationRequest(event); });
}

void IdentityListenerAudienceResponseContent::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Identity::LOG_PREFIX, [&](Identity& module) { module.HandleAudienceResponse(event); });
}

void IdentityListenerAnalyticsResponseIdentity::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Identity::LOG_PREFIX,
                     [&](Identity& module) { module.HandleAnalyticsResponseIdentity(event); });
}

void IdentityListenerGenericIdentityRequestContent::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Identity::LOG_PREFIX, [&](Identity& module) { module.HandleIdentityRequest(event); });
}

}  // namespace NuvraMobile
