/*
 * Carries hub events to the Analytics module. Each listener passes its event to exactly one module
 * handler. Forward does this through a member-function pointer and logs an error when the parent
 * module is gone. Two listeners filter first: the configuration request listener passes only
 * opt-out requests, and the rules-engine listener passes only track consequences that have an id.
 */
#include "analytics/AnalyticsListeners.h"

#include "core/values/CoreConstants.h"
#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "rulesengine/Consequence.h"
#include "rulesengine/ConsequenceSerializer.h"
#include "shared/MobilePrivacyStatus.h"
#include "util/Log.h"

namespace NuvraMobile {

namespace {

/** Hands the event to one handler of the parent module, or logs that the module is gone. */
template <class Listener>
void Forward(Listener& listener, void (Analytics::*handler)(const std::shared_ptr<Event>&),
             const std::shared_ptr<Event>& event) {
    // GetParentModule can come back empty. The event is then dropped with an error log, and no
    // handler runs.
    if (auto module = listener.GetParentModule()) {
        ((*module).*handler)(event);
    } else {
        Log::Error(Analytics::LOG_TAG, "Parent module not available");
    }
}

}  // namespace

void AnalyticsListenerConfigurationRequestContent::Hear(const std::shared_ptr<Event>& event) {
    // Opt-in and unknown requests from this source are not forwarded by this listener; a null
    // event is ignored.
    if (event && PrivacyStatusRequested(event->GetData()) == MobilePrivacyStatus::OPT_OUT) {
        Forward(*this, &Analytics::HandleOptOutRequest, event);
    }
}

void AnalyticsListenerRulesEngineResponseContent::Hear(const std::shared_ptr<Event>& event) {
    // Unlike the other listeners, this one checks the module before it inspects the event.
    auto module = GetParentModule();
    if (!module) {
        Log::Error(Analytics::LOG_TAG, "Parent module not available");
        return;
    }
    if (!event || !event->GetData()) {
        Log::Debug(Analytics::LOG_TAG, "Event data is null. Ignoring event");
        return;
    }
    const auto consequence =
        event->GetData()->GetTypedObject<Consequence>(CoreConstants::EventDataKeys::RulesEngine::CONSEQUENCE_TRIGGERED);
    // Both a missing key and a stored null consequence end here.
    if (!consequence.HasValue() || !consequence.Value()) {
        Log::Debug(Analytics::LOG_TAG, "Triggered rule is not Analytics type. Ignoring event.");
        return;
    }
    // Consequences of any other type are ignored without a log line.
    if (consequence.Value()->GetType() != AnalyticsConstants::EventDataKeys::Analytics::RULES_CONSEQUENCE_TYPE_TRACK) {
        return;
    }
    // A track consequence with an empty id is ignored too.
    if (consequence.Value()->GetId().empty()) {
        Log::Debug(Analytics::LOG_TAG, "Triggered rule has no consequence id. Ignoring event.");
        return;
    }
    module->HandleAnalyticsConsequenceEvent(event);
}

void AnalyticsListenerAnalyticsRequestContent::Hear(const std::shared_ptr<Event>& event) {
    // Content requests and generic track requests share one module handler.
    Forward(*this, &Analytics::HandleAnalyticsContentRequest, event);
}

void AnalyticsListenerGenericTrackRequestContent::Hear(const std::shared_ptr<Event>& event) {
    Forward(*this, &Analytics::HandleAnalyticsContentRequest, event);
}

void AnalyticsListenerAnalyticsRequestIdentity::Hear(const std::shared_ptr<Event>& event) {
    Forward(*this, &Analytics::HandleAnalyticsIdentityRequest, event);
}

void AnalyticsListenerConfigurationResponseContent::Hear(const std::shared_ptr<Event>& event) {
    Forward(*this, &Analytics::HandleConfigurationEvent, event);
}

void AnalyticsListenerAcquisitionResponseContent::Hear(const std::shared_ptr<Event>& event) {
    Forward(*this, &Analytics::HandleAcquisitionContentEvent, event);
}

void AnalyticsListenerLifecycleResponseContent::Hear(const std::shared_ptr<Event>& event) {
    Forward(*this, &Analytics::HandleLifecycleResponseEvent, event);
}

void AnalyticsListenerHubSharedState::Hear(const std::shared_ptr<Event>& event) {
    Forward(*this, &Analytics::HandleSharedStateUpdateEvent, event);
}

void AnalyticsListenerHubBooted::Hear(const std::shared_ptr<Event>& event) {
    Forward(*this, &Analytics::HandleHubBootedEvent, event);
}

void AnalyticsListenerLifecycleRequestContent::Hear(const std::shared_ptr<Event>& event) {
    Forward(*this, &Analytics::HandleLifecycleRequestEvent, event);
}

}  // namespace NuvraMobile
