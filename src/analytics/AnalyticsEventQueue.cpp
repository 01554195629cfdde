/*
 * Holds incoming analytics-related events in arrival order until the shared states they depend on
 * can be read, then routes each ready one to tracking, lifecycle, identifier, acquisition or rules
 * handling. PutEvent enqueues, ProcessEvents walks the queue from its front, GetSharedState
 * decides whether a request is ready, and Process dispatches on event type and source. Before each
 * request is processed, the configuration it sees is compared with the previous request's, and an
 * opt-out between the two clears stored hits and identifiers. lastBuiltRequest_ and lastState_
 * carry values from one processed request to the next.
 */
#include "analytics/Analytics.h"

#include <utility>

#include "analytics/AnalyticsProperties.h"
#include "analytics/AnalyticsState.h"
#include "analytics/AnalyticsUnprocessedEvent.h"
#include "analytics/ConfigurationSearch.h"
#include "core/hub/SharedStateMarkers.h"
#include "core/values/CoreConstants.h"
#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "rulesengine/Consequence.h"
#include "rulesengine/ConsequenceSerializer.h"
#include "util/Log.h"

// The queue of requests that wait for shared states, and the routing of a request once it is ready.

namespace NuvraMobile {

namespace Keys = AnalyticsConstants::EventDataKeys::Analytics;
namespace LifecycleKeys = AnalyticsConstants::EventDataKeys::Lifecycle;
namespace StateKeys = AnalyticsConstants::SharedStateKeys;

namespace {

// Event timestamps are in milliseconds; integer division truncates, so 2500 ms becomes 2 s.
constexpr std::int64_t MILLISECONDS_PER_SECOND = 1000;

// Both the pending and the invalid marker count as unreadable; only a real state passes.
bool IsAvailable(const std::shared_ptr<EventData>& state) {
    return state != SHARED_STATE_PENDING && state != SHARED_STATE_INVALID;
}

// Compares the shared type and source pointers, not their names.
bool Is(const Event& event, const std::shared_ptr<EventType>& type, const std::shared_ptr<EventSource>& source) {
    return event.GetEventType() == type && event.GetEventSource() == source;
}

}  // namespace

void Analytics::PutEvent(const std::shared_ptr<Event>& event, const std::vector<std::string>& hardDependencies,
                         const std::vector<std::string>& softDependencies) {
    // Events without data are dropped here, so later steps read GetData() without a null check.
    if (!event || !event->GetData()) {
        return;
    }
    unprocessedEvents_.Add(
        std::make_shared<AnalyticsUnprocessedEvent>(event, hardDependencies, softDependencies));
}

void Analytics::ProcessEvents() {
    // The lambda answers false while a hard dependency isn't readable, and true once the request
    // has been processed.
    unprocessedEvents_.HandleInOrder([this](const std::shared_ptr<AnalyticsUnprocessedEvent>& front) {
        const SharedStates states = GetSharedState(front);
        // An empty map also results when no dependency produced any state, so a request needs at
        // least one readable state to go on.
        if (states.empty()) {
            return false;
        }
        // Runs before Process, so hits and identifiers cleared by an opt-out in between are gone
        // before this request stores or reads any.
        ForgetWhatAnOptOutPassedByCleared(front->GetEvent());
        Process(front->GetEvent(), states);
        return true;
    });
}

std::size_t Analytics::CountRequestsLeftWaiting() {
    return unprocessedEvents_.CountIf([](const std::shared_ptr<AnalyticsUnprocessedEvent>& unprocessed) {
        // Hub-booted events are left out of the count.
        return !Is(*unprocessed->GetEvent(), EventType::HUB, EventSource::BOOTED);
    });
}

// The request comes after the opt-out, whatever was chosen since: neither the hits nor the identifiers made
// before it go with it, also when the opt-out's own answer is still to come.
void Analytics::ForgetWhatAnOptOutPassedByCleared(const std::shared_ptr<Event>& request) {
    const auto configuration = GetSharedEventState(StateKeys::CONFIGURATION, request);
    // The current request becomes the baseline for the next one, even when this call returns early
    // below.
    const BuiltRequest previous = std::exchange(lastBuiltRequest_, {request->GetEventNumber(), configuration});
    // Each configuration the hub holds is its own object: the same one means no change in between.
    if (!previous.configuration || configuration == previous.configuration) {
        return;
    }
    // Example: previous request number 10, this one 15: opted-out events are looked for from 11 up
    // to 15.
    if (NewestOptedOutEvent(*this, previous.eventNumber + 1, request->GetEventNumber())) {
        ClearStoredHits();
        PurgeAid();
        PurgeVid();
    }
}

Analytics::SharedStates Analytics::GetSharedState(const std::shared_ptr<AnalyticsUnprocessedEvent>& unprocessedEvent) {
    const auto& event = unprocessedEvent->GetEvent();
    SharedStates states;
    // Any hard dependency that is unregistered, pending or invalid makes the whole request wait,
    // and the partly filled map is discarded.
    for (const std::string& name : unprocessedEvent->GetHardStateDependencies()) {
        const auto state = GetSharedEventState(name, event);
        if (!HasSharedEventState(name)) {
            Log::Debug(LOG_TAG,
                       "Couldn't retrieve shared state for %s. Please make sure you have registered and configured "
                       "the %s extension properly based on the documentation.",
                       name, name);
            return {};
        }
        if (!IsAvailable(state)) {
            Log::Debug(LOG_TAG, "Couldn't retrieve shared state for %s, it was pending", name);
            return {};
        }
        states[name] = state->Copy();
    }
    // Soft dependencies only add what is readable; a missing one never holds the request back.
    for (const std::string& name : unprocessedEvent->GetSoftStateDependencies()) {
        const auto state = GetSharedEventState(name, event);
        if (IsAvailable(state)) {
            states[name] = state->Copy();
        }
    }
    return states;
}

void Analytics::Process(const std::shared_ptr<Event>& event, const SharedStates& sharedStates) {
    // lastState_ keeps the state built for the most recent processed request.
    const auto state = std::make_shared<AnalyticsState>(sharedStates);
    lastState_ = state;
    // Before the request stores a hit: its own kick and a worker already sending both read the gate, also a
    // gate the request's hit is the first to open. An identifier request stores none.
    const bool identifierRequest = Is(*event, EventType::HUB, EventSource::BOOTED) ||
                                   Is(*event, EventType::ANALYTICS, EventSource::REQUEST_IDENTITY);
    FollowPrivacyInEventOrder(state, identifierRequest ? BuiltHitDatabase() : GetHitDatabase());
    auto data = event->GetData();
    if (state->IsDebugApiEnabled()) {
        // The event's own data may still be read by other modules: the identifier goes into a copy.
        data = data->Copy();
        data->PutString(Keys::REQUEST_EVENT_IDENTIFIER, event->GetUniqueIdentifier());
    }
    const std::int64_t timestampSeconds = event->GetTimestamp() / MILLISECONDS_PER_SECOND;
    if (Is(*event, EventType::ANALYTICS, EventSource::REQUEST_CONTENT) ||
        Is(*event, EventType::GENERIC_TRACK, EventSource::REQUEST_CONTENT)) {
        // Track data wins over the force-kick flag; content with neither is ignored.
        if (data->ContainsKey(Keys::TRACK_STATE) || data->ContainsKey(Keys::TRACK_ACTION) ||
            data->ContainsKey(Keys::CONTEXT_DATA)) {
            Track(state, data, timestampSeconds, false);
        } else if (data->ContainsKey(Keys::FORCE_KICK_HITS)) {
            ForceKickEventsFromDB(state);
        }
    } else if (Is(*event, EventType::LIFECYCLE, EventSource::RESPONSE_CONTENT)) {
        // Missing lifecycle values default to 0 and are stored before TrackLifecycle reads the
        // event.
        properties_->SetLifecycleSessionStartTimestamp(data->OptLong(LifecycleKeys::SESSION_START_TIMESTAMP, 0));
        properties_->SetLifecycleMaxSessionLength(data->OptLong(LifecycleKeys::MAX_SESSION_LENGTH, 0));
        TrackLifecycle(state, event);
    } else if (identifierRequest) {
        std::string visitorId;
        // A visitor identifier in the data is handled as a request to set it; otherwise the
        // analytics identifier is requested and answered through the response pair id.
        if (data->GetString(Keys::VISITOR_IDENTIFIER, visitorId)) {
            HandleVisitorIdentifierRequest(visitorId, event->GetEventNumber(), event->GetResponsePairID());
        } else {
            HandleAnalyticsIdRequest(state, event->GetResponsePairID(), event->GetEventNumber());
        }
    } else if (Is(*event, EventType::ACQUISITION, EventSource::RESPONSE_CONTENT)) {
        trackAcquisition(state, event);
    } else if (Is(*event, EventType::RULES_ENGINE, EventSource::RESPONSE_CONTENT)) {
        // Any other type and source combination ends here without routing.
        ProcessRulesConsequence(state, event);
    }
}

void Analytics::ProcessRulesConsequence(const std::shared_ptr<AnalyticsState>& state,
                                        const std::shared_ptr<Event>& event) {
    const auto consequence =
        event->GetData()->GetTypedObject<Consequence>(CoreConstants::EventDataKeys::RulesEngine::CONSEQUENCE_TRIGGERED);
    // A missing key and a stored null are handled alike.
    if (!consequence.HasValue() || !consequence.Value()) {
        Log::Debug(LOG_TAG, "Ignoring analytics triggered consequence, consequence was null");
        return;
    }
    auto trackData = std::make_shared<EventData>(consequence.Value()->GetDetail());
    // The consequence's detail becomes the track data, timed by the rules event in seconds.
    Track(state, trackData->Copy(), event->GetTimestamp() / MILLISECONDS_PER_SECOND, false);
}

}  // namespace NuvraMobile
