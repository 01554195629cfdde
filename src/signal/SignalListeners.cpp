/*
 * Turns hub events into calls on the Signal module, each through WithParentModule with the Signal
 * log prefix. A configuration response always becomes a privacy update tagged with its event
 * number. A configuration request matters only when its update asks for opt-out, and is passed on
 * without queueing so the hit queue stops at once. A rules-engine response is filtered by
 * consequence type: "pb" and "pii" need an id and pass on the whole event, "url" passes only the
 * detail, and any other type is ignored.
 */
#include "signal/SignalListeners.h"

#include <string>

#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "rulesengine/Consequence.h"
#include "rulesengine/ConsequenceSerializer.h"
#include "shared/MobilePrivacyStatus.h"
#include "util/Log.h"

namespace NuvraMobile {

void SignalListenerConfigurationResponseContent::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Signal::LOG_PREFIX, [&](Signal& module) {
        const auto data = event->GetData();
        if (!data) {
            Log::Error(Signal::LOG_PREFIX, "Configuration data is null. Ignoring event");
            return;
        }
        // A configuration with no privacy string becomes UNKNOWN, which suspends the queue. The
        // event number is the answeredAt that the database compares against opt-out numbers.
        module.UpdatePrivacyStatus(PrivacyStatusInConfiguration(data).value_or(MobilePrivacyStatus::UNKNOWN),
                                   event->GetEventNumber());
    });
}

void SignalListenerConfigurationRequestContent::Hear(const std::shared_ptr<Event>& event) {
    // The check runs before reaching the module, so any request other than an opt-out costs
    // nothing.
    if (PrivacyStatusRequested(event->GetData()) == MobilePrivacyStatus::OPT_OUT) {
        WithParentModule(Signal::LOG_PREFIX,
                         [&](Signal& module) { module.HearOptOutRequest(event->GetEventNumber()); });
    }
}

void SignalListenerRulesEngineResponseContent::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Signal::LOG_PREFIX, [&](Signal& module) {
        const auto data = event->GetData();
        if (!data) {
            Log::Debug(Signal::LOG_PREFIX, "Event data is null. Ignoring event");
            return;
        }
        const auto consequence =
            data->GetTypedObject<Consequence>(SignalConstants::RulesEngine::CONSEQUENCE_TRIGGERED);
        if (!consequence.HasValue() || !consequence.Value()) {
            Log::Debug(Signal::LOG_PREFIX, "Triggered rule is not Signal type. Ignoring event.");
            return;
        }
        const std::string& type = consequence.Value()->GetType();
        if (type == SignalConstants::RULES_CONSEQUENCE_TYPE_POSTBACKS ||
            type == SignalConstants::RULES_CONSEQUENCE_TYPE_PII) {
            // A "pb" or "pii" consequence without an id is dropped here and never queued.
            if (consequence.Value()->GetId().empty()) {
                Log::Debug(Signal::LOG_PREFIX, "Triggered rule has no consequence id. Ignoring event.");
                return;
            }
            module.HandleSignalConsequenceEvent(event);
        } else if (type == SignalConstants::RULES_CONSEQUENCE_TYPE_OPEN_URL) {
            // A "url" consequence passes on only its detail; consequence types matching none of
            // the three are ignored without a log.
            module.HandleOpenUrlConsequence(consequence.Value()->GetDetail());
        }
    });
}

}  // namespace NuvraMobile
