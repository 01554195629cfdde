/*
 * Connects the analytics module to the event hub and keeps its privacy, identifier and hit storage
 * state in event order. On registration it subscribes the listeners and creates the dispatchers,
 * properties and serializer. Each handler checks its event and queues a named member task. Those
 * tasks either put a request into the queue of unprocessed events (QueueAndProcess, then
 * ProcessEvents) or act at once on privacy, queue-size, clear, lifecycle and acquisition events.
 * The event numbers held in lastBuiltRequest_, newestConfigurationAnswer_, optOutClearedThrough_
 * and optOutHeard_ let an opt-out clear and block the hits made before it. The hit schema,
 * processor, queue and database are created lazily under hitDatabaseMutex_, because the hit
 * queue's worker shares them.
 */
#include "analytics/Analytics.h"

#include <algorithm>

#include "analytics/AnalyticsDatabaseHitSchema.h"
#include "analytics/AnalyticsDispatchers.h"
#include "analytics/AnalyticsHitDatabase.h"
#include "analytics/AnalyticsHitProcessor.h"
#include "analytics/AnalyticsHitQueue.h"
#include "analytics/AnalyticsListeners.h"
#include "analytics/AnalyticsProperties.h"
#include "analytics/AnalyticsRequestSerializer.h"
#include "analytics/AnalyticsState.h"
#include "analytics/AnalyticsUnprocessedEvent.h"
#include "analytics/ConfigurationSearch.h"
#include "core/execution/BoundedDisposal.h"
#include "core/module/ModuleMemberTask.h"
#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "platformShim/CryptoServiceInterface.h"
#include "platformShim/DataStoreInterface.h"
#include "platformShim/LocalStorageServiceInterface.h"
#include "platformShim/PlatformServicesInterface.h"
#include "platformShim/SystemInfoServiceInterface.h"
#include "util/AtomicMax.h"
#include "util/Log.h"
#include "util/Mutex.h"
#include "util/TimeUtils.h"

// The module object: registration, the turning of events into tasks, privacy, the queue-size and
// clear requests, the shared state, the persisted values and the lazily created hit database. The
// queue of waiting requests is in AnalyticsEventQueue.cpp, hit building in AnalyticsHitBuilding.cpp.

namespace NuvraMobile {

namespace Keys = AnalyticsConstants::EventDataKeys::Analytics;
namespace LifecycleKeys = AnalyticsConstants::EventDataKeys::Lifecycle;
namespace StateKeys = AnalyticsConstants::SharedStateKeys;

namespace {


// Both of the queue size count and the clear request's drop rule use this test. Queue-size and
// clear requests never wait in the queue, so among waiting requests it matches the track and
// force-kick ones.
bool IsTrackOrForceKickRequest(const Event& event) {
    return (event.GetEventType() == EventType::ANALYTICS || event.GetEventType() == EventType::GENERIC_TRACK) &&
           event.GetEventSource() == EventSource::REQUEST_CONTENT;
}

// Sent hits' responses go out as analytics response-content events; none without a dispatcher.
AnalyticsHitDatabase::ResponseHandler HitResponseHandler(
    const std::shared_ptr<AnalyticsDispatcherAnalyticsResponseContent>& dispatcher) {
    // With a null dispatcher the database gets a null handler instead of one that would
    // dereference null.
    if (!dispatcher) {
        return nullptr;
    }
    // The lambda holds its own shared_ptr copy, so the dispatcher lives as long as the handler
    // does.
    return [dispatcher](const std::string& response, const std::map<std::string, std::string>& headers,
                        const std::string& requestEventIdentifier, const std::string& hitHost,
                        const std::string& hitUrl) {
        dispatcher->DispatchAnalyticsHitResponse(response, headers, requestEventIdentifier, hitHost, hitUrl);
    };
}

}  // namespace

// The base class gets the shared-state name, and lifecycleWaitMs_ stays fixed for every later
// WaitForLifecycleData.
Analytics::Analytics(std::int64_t lifecycleWaitMs)
    : InternalModule(StateKeys::ANALYTICS), lifecycleWaitMs_(lifecycleWaitMs) {}

std::string Analytics::GetSharedStateName() const { return StateKeys::ANALYTICS; }

std::shared_ptr<Analytics> Analytics::SharedSelf() {
    // This requires the module to be owned by a shared_ptr; the cast yields the derived type that
    // the task lambdas capture.
    return std::dynamic_pointer_cast<Analytics>(shared_from_this());
}

void Analytics::OnRegistered() {
    // Each listener is bound to one event type and source pair; the hub calls the matching Handle
    // method.
    RegisterListener<AnalyticsListenerRulesEngineResponseContent>(EventType::RULES_ENGINE,
                                                                  EventSource::RESPONSE_CONTENT);
    RegisterListener<AnalyticsListenerAnalyticsRequestContent>(EventType::ANALYTICS, EventSource::REQUEST_CONTENT);
    RegisterListener<AnalyticsListenerGenericTrackRequestContent>(EventType::GENERIC_TRACK,
                                                                  EventSource::REQUEST_CONTENT);
    RegisterListener<AnalyticsListenerAnalyticsRequestIdentity>(EventType::ANALYTICS, EventSource::REQUEST_IDENTITY);
    RegisterListener<AnalyticsListenerConfigurationResponseContent>(EventType::CONFIGURATION,
                                                                    EventSource::RESPONSE_CONTENT);
    RegisterListener<AnalyticsListenerConfigurationRequestContent>(EventType::CONFIGURATION,
                                                                   EventSource::REQUEST_CONTENT);
    RegisterListener<AnalyticsListenerAcquisitionResponseContent>(EventType::ACQUISITION,
                                                                  EventSource::RESPONSE_CONTENT);
    RegisterListener<AnalyticsListenerLifecycleResponseContent>(EventType::LIFECYCLE, EventSource::RESPONSE_CONTENT);
    RegisterListener<AnalyticsListenerHubSharedState>(EventType::HUB, EventSource::SHARED_STATE);
    RegisterListener<AnalyticsListenerHubBooted>(EventType::HUB, EventSource::BOOTED);
    RegisterListener<AnalyticsListenerLifecycleRequestContent>(EventType::GENERIC_LIFECYCLE,
                                                               EventSource::REQUEST_CONTENT);
    contentDispatcher_ = CreateDispatcher<AnalyticsDispatcherAnalyticsResponseContent>();
    identityDispatcher_ = CreateDispatcher<AnalyticsDispatcherAnalyticsResponseIdentity>();
    properties_ = std::make_shared<AnalyticsProperties>(GetPlatformServices());
    // These are the default hard dependencies: a queued request runs only once the configuration
    // and identity states exist for its event.
    dependencyNames_ = {StateKeys::CONFIGURATION, StateKeys::IDENTITY};
    requestSerializer_ = std::make_shared<AnalyticsRequestSerializer>();
    // The result is discarded; the call fills the locale cache in properties_, so it must come
    // after properties_ is created.
    GetLocale();
}

void Analytics::OnUnregistered() {
    // The task captures a strong reference, so the module outlives the task even while it
    // unregisters.
    auto self = SharedSelf();
    AddTaskToQueue(
        "unregistration",
        [self] {
            // Fired timers keep their threads until cancelled, also without a hit database to stop them.
            self->properties_->CancelLifecycleTimer();
            self->properties_->CancelReferrerTimer();
            // BuiltHitDatabase, not GetHitDatabase, so unregistering never creates a database just
            // to dispose of it.
            if (const auto hitDatabase = self->BuiltHitDatabase()) {
                // Disposal is bounded by MODULE_HIT_QUEUE_DISPOSE_LIMIT, so a stuck hit queue
                // cannot hold up unregistration without limit.
                DisposeWithin(
                    MODULE_HIT_QUEUE_DISPOSE_LIMIT,
                    [&hitDatabase](std::chrono::milliseconds timeout) { return hitDatabase->Dispose(timeout); },
                    LOG_TAG, "The analytics hit queue");
            }
        },
        ModuleTaskOptions{true});
}

std::shared_ptr<AnalyticsHitDatabase> Analytics::BuiltHitDatabase() {
    // The lock makes this read agree with the worker thread and with a concurrent lazy build in
    // GetHitDatabase.
    RecursiveMutexLock lock(hitDatabaseMutex_);
    return hitDatabase_;
}

bool Analytics::IsHandleable(const std::shared_ptr<Event>& event, const char* nullEventMessage,
                             const char* nullDataMessage) {
    if (!event) {
        Log::Trace(LOG_TAG, nullEventMessage);
        return false;
    }
    // A null nullDataMessage means data is optional, as for acquisition events, which pass
    // nullptr.
    if (nullDataMessage && !event->GetData()) {
        Log::Trace(LOG_TAG, nullDataMessage);
        return false;
    }
    return true;
}

void Analytics::HandleAnalyticsContentRequest(const std::shared_ptr<Event>& event) {
    if (IsHandleable(event, "Ignoring null request content event",
                     "Failed to process REQUEST_CONTENT event (data was null)")) {
        // The work happens later, on the module's sequential queue, where the unprocessed-event
        // queue and shared-state data are touched.
        QueueMemberTask(*this, "AnalyticsContentRequest", &Analytics::ProcessContentRequest, event);
    }
}

void Analytics::HandleAnalyticsIdentityRequest(const std::shared_ptr<Event>& event) {
    if (IsHandleable(event, "Ignoring null identity request event",
                     "Failed to process identity request event (data was null)")) {
        QueueMemberTask(*this, "AnalyticsIdentityRequest", &Analytics::ProcessIdentityRequest, event);
    }
}

void Analytics::HandleConfigurationEvent(const std::shared_ptr<Event>& event) {
    if (IsHandleable(event, "Ignoring null configuration event",
                     "Failed to process configuration event (data was null)")) {
        QueueMemberTask(*this, "AnalyticsConfigurationEvent", &Analytics::ProcessConfigurationEvent, event);
    }
}

void Analytics::HandleOptOutRequest(const std::shared_ptr<Event>& event) {
    // This runs on the listener's thread with no null check. The empty state at the opt-out's own
    // version means no reader of that version sees an id.
    CreateSharedState(event->GetEventNumber(), std::make_shared<EventData>());
    // The hits made before it stop here, not once its answer comes: the worker may be about to take one.
    RaiseAtomicTo(optOutHeard_, event->GetEventNumber());
    // A database built later reads optOutHeard_ when it is created (see GetHitDatabase), so this
    // branch need not build one.
    if (const auto hitDatabase = BuiltHitDatabase()) {
        hitDatabase->StopForOptOut(event->GetEventNumber());
    }
    // The purges run as a task because sharedStateData_ and the identifiers are only changed from
    // the module queue.
    QueueMemberTask(*this, "AnalyticsOptOutRequest", [](Analytics& self) {
        self.PurgeAid();
        self.PurgeVid();
    });
}

void Analytics::HandleAcquisitionContentEvent(const std::shared_ptr<Event>& event) {
    if (IsHandleable(event, "Ignoring null acquisition event", nullptr)) {
        QueueMemberTask(*this, "AnalyticsAcquisitionContentEvent", &Analytics::ProcessAcquisitionContentEvent, event);
    }
}

void Analytics::HandleLifecycleResponseEvent(const std::shared_ptr<Event>& event) {
    if (IsHandleable(event, "Ignoring null lifecycle event", "Failed to process lifecycle event (data was null)")) {
        QueueMemberTask(*this, "AnalyticsLifecycleContentEvent", &Analytics::ProcessLifecycleResponseEvent, event);
    }
}

void Analytics::HandleSharedStateUpdateEvent(const std::shared_ptr<Event>& event) {
    if (!IsHandleable(event, "Ignoring null shared state update event",
                      "Failed to process shared state update event (data was null)")) {
        return;
    }
    const std::string owner = event->GetData()->OptString(Keys::STATE_OWNER, "");
    // Only the hard dependencies can unblock waiting requests, so updates from other owners are
    // dropped here.
    if (owner.empty() || (owner != StateKeys::CONFIGURATION && owner != StateKeys::IDENTITY)) {
        Log::Trace(LOG_TAG,
                   "Failed to process shared state update event (invalid state owner or not a dependent module)");
        return;
    }
    QueueMemberTask(*this, "AnalyticsSharedStateUpdateEvent", &Analytics::ProcessSharedStateUpdateEvent, event);
}

// The booted event goes through the identity path: queued with the default hard dependencies and
// no soft ones.
void Analytics::HandleHubBootedEvent(const std::shared_ptr<Event>& event) { HandleAnalyticsIdentityRequest(event); }

void Analytics::HandleAnalyticsConsequenceEvent(const std::shared_ptr<Event>& event) {
    // Unlike the other handlers, this one accepts null event data.
    if (!event) {
        Log::Debug(LOG_TAG, "Ignoring analytics consequence event, event was null");
        return;
    }
    QueueMemberTask(*this, "AnalyticsProcessingRulesConsequence", &Analytics::ProcessConsequenceEvent, event);
}

void Analytics::HandleLifecycleRequestEvent(const std::shared_ptr<Event>& event) {
    if (!event) {
        return;
    }
    QueueMemberTask(*this, "AnalyticsLifecycleRequestEvent", &Analytics::ProcessLifecycleRequestEvent, event);
}

void Analytics::QueueAndProcess(const std::shared_ptr<Event>& event, const std::vector<std::string>& softDependencies,
                                bool configurationOnly) {
    // With configurationOnly, only the configuration is a hard dependency. A force kick, for
    // example, waits for no identity state and takes Places only if it is available.
    PutEvent(event, configurationOnly ? std::vector<std::string>{StateKeys::CONFIGURATION} : dependencyNames_,
             softDependencies);
    ProcessEvents();
}

void Analytics::ProcessContentRequest(const std::shared_ptr<Event>& event) {
    const auto& data = *event->GetData();
    // The keys are tested in this order. An event carrying both the clear and track keys only
    // clears, and an event with none of the keys is dropped without a log.
    if (data.ContainsKey(Keys::CLEAR_HITS_QUEUE)) {
        // The waiting identifier and booted requests stay: the booted one loads the stored identifier.
        ClearUnprocessedEventQueue(IsTrackOrForceKickRequest);
        ClearStoredHits();
    } else if (data.ContainsKey(Keys::GET_QUEUE_SIZE)) {
        // The size is answered at once instead of waiting in the queue.
        GetTrackingQueueSize(event->GetResponsePairID());
    } else if (data.ContainsKey(Keys::FORCE_KICK_HITS)) {
        QueueAndProcess(event, {StateKeys::PLACES}, true);
    } else if (data.ContainsKey(Keys::TRACK_ACTION) || data.ContainsKey(Keys::TRACK_STATE) ||
               data.ContainsKey(Keys::CONTEXT_DATA)) {
        QueueAndProcess(event, {StateKeys::LIFECYCLE, StateKeys::PLACES});
    }
}

void Analytics::ProcessIdentityRequest(const std::shared_ptr<Event>& event) { QueueAndProcess(event, {}); }

void Analytics::ProcessConfigurationEvent(const std::shared_ptr<Event>& event) {
    // The event's own data serves as the configuration; its event number orders this answer
    // against built requests.
    const auto state = std::make_shared<AnalyticsState>(SharedStates{{StateKeys::CONFIGURATION, event->GetData()}});
    UpdatePrivacyStatus(state, event->GetEventNumber());
}

void Analytics::ProcessAcquisitionContentEvent(const std::shared_ptr<Event>& event) {
    // With no referrer wait running, acquisition data is an ordinary queued request with lifecycle
    // as a soft dependency.
    if (!properties_->IsReferrerTimerRunning()) {
        QueueAndProcess(event, {StateKeys::LIFECYCLE});
        return;
    }
    Log::Debug(LOG_TAG, "Acquisition response received with referrer data.");
    // This uses the configuration valid at this event, not the waiting requests' states, because
    // the data goes straight into the held hit.
    const auto state = std::make_shared<AnalyticsState>(
        SharedStates{{StateKeys::CONFIGURATION, GetSharedEventState(StateKeys::CONFIGURATION, event)}});
    const auto hitDatabase = GetHitDatabase();
    if (!hitDatabase) {
        // The timer is cancelled anyway, so hits are not held for data that can no longer be
        // delivered.
        properties_->CancelReferrerTimer();
        Log::Warning(LOG_TAG, "Unable to kick analytic hit with referrer data. Database Service is unavailable");
        return;
    }
    // The map starts empty and takes the event's context data only when the event has data.
    std::map<std::string, std::string> contextData;
    if (event->GetData()) {
        event->GetData()->GetStringMap(Keys::CONTEXT_DATA, contextData);
    }
    EndWaitWithData(hitDatabase, state, contextData, &AnalyticsProperties::CancelReferrerTimer);
}

void Analytics::EndWaitWithData(const std::shared_ptr<AnalyticsHitDatabase>& hitDatabase,
                                const std::shared_ptr<AnalyticsState>& state,
                                const std::map<std::string, std::string>& data,
                                void (AnalyticsProperties::*cancelWait)()) {
    // The member pointer picks which wait ends; in this file only CancelReferrerTimer is passed.
    hitDatabase->KickWithAdditionalData(state, data);
    ((*properties_).*cancelWait)();
    hitDatabase->Kick(state, false);
}

void Analytics::ProcessLifecycleResponseEvent(const std::shared_ptr<Event>& event) {
    QueueAndProcess(event, {StateKeys::ACQUISITION, StateKeys::LIFECYCLE, StateKeys::PLACES});
}

// A configuration written without an answer of its own (one held for the first download, an opt-out among
// them) is known from its state change: a hit built after it does not go out before that opt-out clears it.
void Analytics::ProcessSharedStateUpdateEvent(const std::shared_ptr<Event>& event) {
    if (event->GetData()->OptString(Keys::STATE_OWNER, "") == StateKeys::CONFIGURATION) {
        // value_or makes the first value this event's own number, and max keeps it from moving
        // back. Example: answers at 12 and then a state change at 9 leave 12.
        newestConfigurationAnswer_ =
            std::max(newestConfigurationAnswer_.value_or(event->GetEventNumber()), event->GetEventNumber());
    }
    // A new configuration or identity state may satisfy the hard dependencies of waiting requests.
    ProcessEvents();
}

void Analytics::ProcessConsequenceEvent(const std::shared_ptr<Event>& event) {
    QueueAndProcess(event, {StateKeys::ACQUISITION, StateKeys::LIFECYCLE, StateKeys::PLACES});
}

void Analytics::ProcessLifecycleRequestEvent(const std::shared_ptr<Event>& event) {
    const std::string action =
        event->GetData() ? event->GetData()->OptString(LifecycleKeys::LIFECYCLE_ACTION_KEY, "") : "";
    if (action == LifecycleKeys::LIFECYCLE_START) {
        // A second start while the wait is running changes nothing, so the wait is not extended.
        if (properties_->IsLifecycleTimerRunning()) {
            return;
        }
        WaitForLifecycleData();
        if (const auto hitDatabase = GetHitDatabase()) {
            hitDatabase->ResetIsWaitingFlag();
            hitDatabase->Queue(nullptr, "", 0, false, true);
        }
    } else if (action == LifecycleKeys::LIFECYCLE_PAUSE) {
        // This is read before the timers are cancelled, since cancelling ends the wait that this
        // flag reports.
        const bool held = properties_->IsDatabaseWaiting();
        properties_->CancelLifecycleTimer();
        properties_->CancelReferrerTimer();
        // No expiry will release what the timers held: a quick background still sends the launch hit.
        if (const auto hitDatabase = held ? GetHitDatabase() : nullptr) {
            hitDatabase->Kick(lastState_, false);
        }
    }
}

void Analytics::UpdatePrivacyStatus(const std::shared_ptr<AnalyticsState>& state, std::int32_t eventNumber) {
    // Example: a previous answer at 12 and this one at 9 keep 12, so an older answer never lowers
    // the bound that FollowPrivacyInEventOrder searches up to.
    newestConfigurationAnswer_ = std::max(newestConfigurationAnswer_.value_or(eventNumber), eventNumber);
    const auto hitDatabase = GetHitDatabase();
    // The gate is first set by event order. An opt-out in this answer then forces OPT_OUT below,
    // whatever the newest configuration says.
    const auto newest = FollowPrivacyInEventOrder(state, hitDatabase);
    const bool optedOut = state->GetPrivacyStatus() == MobilePrivacyStatus::OPT_OUT;
    if (optedOut) {
        // An empty shared state at the answer's version hides the identifiers from any reader of
        // that version.
        CreateSharedState(eventNumber, std::make_shared<EventData>());
        ClearHitsMadeBeforeOptOut(eventNumber);
        PurgeAid();
        PurgeVid();
        // Until a later answer: the opt-out's own version may not be readable yet (held for a download).
        if (hitDatabase) {
            hitDatabase->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
        }
    }
    // Any status other than OPT_IN suspends the queue, an unknown status included, so hits are
    // sent only after an explicit opt-in.
    if (optedOut || newest->GetPrivacyStatus() != MobilePrivacyStatus::OPT_IN) {
        // Stored hits stay, and a worker that is sending stops before its next hit.
        if (const auto hitQueue = GetHitQueue()) {
            hitQueue->Suspend();
        }
    } else if (hitDatabase) {
        hitDatabase->Kick(newest, false);
    } else {
        Log::Warning(LOG_TAG, "Unable to kick analytics hits (database service unavailable)");
    }
}

std::shared_ptr<AnalyticsState> Analytics::FollowPrivacyInEventOrder(
    const std::shared_ptr<AnalyticsState>& own, const std::shared_ptr<AnalyticsHitDatabase>& hitDatabase) {
    const auto newest = NewestKnownConfigurationState(own, newestConfigurationAnswer_);
    if (hitDatabase && newest) {
        // Events up to passed are already built or cleared, so a search for an opt-out starts
        // after them.
        const std::int32_t passed = std::max(lastBuiltRequest_.eventNumber, optOutClearedThrough_);
        // Up to the newest version published too: versions held for a download are all published at once,
        // possibly before any word of them reached this module.
        const std::int32_t newestKnown =
            std::max({passed, newestConfigurationAnswer_.value_or(passed),
                      GetNewestSharedStateVersion(StateKeys::CONFIGURATION).value_or(passed)});
        // Example: last built 10, cleared through 4, newest answer 14, newest published 16. The
        // search looks for an opted-out configuration from 11 up to 16; one at 13 shuts the gate
        // even when the newest configuration is opted in.
        const bool optOutAhead = NewestOptedOutEvent(*this, passed + 1, newestKnown).has_value();
        // Without a database or any configuration the gate is left alone, but the newest state is
        // still returned.
        hitDatabase->SetPrivacyStatus(optOutAhead ? MobilePrivacyStatus::OPT_OUT : newest->GetPrivacyStatus());
    }
    return newest;
}

std::shared_ptr<AnalyticsState> Analytics::NewestKnownConfigurationState(
    const std::shared_ptr<AnalyticsState>& own, std::optional<std::int32_t> ownEventNumber) {
    const std::int32_t lastBuilt = lastBuiltRequest_.eventNumber;
    // The lower bound is clamped at 0 because lastBuiltRequest_ starts at -1. Example: last built
    // 7 and own 12 search 7 to 12. With no own number the range is the last built event alone.
    const auto newest = NewestAvailableConfiguration(*this, std::max(lastBuilt, 0),
                                                     std::max(ownEventNumber.value_or(lastBuilt), lastBuilt));
    if (!newest) {
        return own;
    }
    return std::make_shared<AnalyticsState>(SharedStates{{StateKeys::CONFIGURATION, newest}});
}

void Analytics::ClearHitsMadeBeforeOptOut(std::int32_t responseEventNumber) {
    // The search covers events from 0 up to the response, for the newest opted-out configuration
    // already published.
    const auto optedOutAt = NewestOptedOutEvent(*this, 0, responseEventNumber);
    if (!optedOutAt) {
        if (const auto heldFrom = OldestPendingEventAbove(*this, responseEventNumber)) {
            // Answered while its version is held for a download: what was made before every held version is
            // surely made before it; the answer that comes with the download places the rest.
            ClearMadeThrough(*heldFrom - 1);
            return;
        }
    }
    // Without the opt-out among the published states its place is unknown: everything is cleared.
    const std::int32_t lastMadeBefore = optedOutAt.value_or(responseEventNumber);
    ClearMadeThrough(lastMadeBefore);
    // max keeps the cleared mark from moving back when an older opt-out is answered late.
    optOutClearedThrough_ = std::max(optOutClearedThrough_, lastMadeBefore);
    if (const auto hitDatabase = BuiltHitDatabase()) {
        // The database learns the new mark, so that hits up to it need no further gate.
        hitDatabase->OptOutCleared(optOutClearedThrough_);
    }
}

void Analytics::ClearMadeThrough(std::int32_t lastMadeBefore) {
    // Dropped requests are answered by ClearUnprocessedEventQueue; later requests keep their
    // place.
    ClearUnprocessedEventQueue(
        [lastMadeBefore](const Event& request) { return request.GetEventNumber() <= lastMadeBefore; });
    // A request made after that and built already has deleted the hits stored before it.
    if (lastBuiltRequest_.eventNumber <= lastMadeBefore) {
        ClearStoredHits();
    }
}

void Analytics::ClearStoredHits() {
    // Clearing creates the database if none exists yet, so hits stored by an earlier run are
    // deleted too.
    if (const auto hitDatabase = GetHitDatabase()) {
        hitDatabase->ClearTrackingQueue();
    } else {
        Log::Warning(LOG_TAG, "Unable to clear tracking queue (database service unavailable)");
    }
}

void Analytics::ClearUnprocessedEventQueue(const std::function<bool(const Event&)>& clears) {
    const auto scope = decltype(unprocessedEvents_)::Scope::WHOLE_QUEUE;
    // The whole queue is scanned, not only the ready front, since a request blocked on its
    // dependencies is still cleared.
    unprocessedEvents_.RemoveIf(scope, [this, &clears](const std::shared_ptr<AnalyticsUnprocessedEvent>& unprocessed) {
        const auto& event = unprocessed->GetEvent();
        if (!clears(*event)) {
            return false;
        }
        if (event->GetEventType() == EventType::ANALYTICS && event->GetEventSource() == EventSource::REQUEST_IDENTITY) {
            // The dropped requests are answered so no caller waits forever on the response pair:
            // identity requests get empty ids, analytics content requests a size of 0, and generic
            // track requests no answer.
            identityDispatcher_->DispatchAnalyticsIdentity("", "", event->GetResponsePairID());
        } else if (event->GetEventType() == EventType::ANALYTICS &&
                   event->GetEventSource() == EventSource::REQUEST_CONTENT) {
            contentDispatcher_->DispatchQueueSize(0, event->GetResponsePairID());
        }
        return true;
    });
}

void Analytics::PurgeAid() {
    // The count rises before the id is cleared, so an AID answer begun before this purge can be
    // recognised by its purgesAtRequest.
    ++analyticsIdPurges_;
    // sharedStateData_ may not exist before the first publish, so each store is guarded and the
    // persisted value is still cleared.
    if (sharedStateData_) {
        sharedStateData_->PutString(Keys::ANALYTICS_ID, "");
    }
    if (properties_) {
        properties_->SetAnalyticsId("");
    }
    UpdateAnalyticsIdInLocalStorage("");
}

void Analytics::PurgeVid() {
    if (sharedStateData_) {
        sharedStateData_->PutString(Keys::VISITOR_IDENTIFIER, "");
    }
    // Hits are built from the one in memory.
    if (properties_) {
        properties_->SetVisitorId("");
    }
    UpdateVisitorIDInLocalStorage("");
}

void Analytics::GetTrackingQueueSize(const std::string& pairId) {
    // Example: 5 stored hits and 2 waiting track requests answer 7. Without a database only the
    // waiting requests count.
    std::int64_t size = 0;
    if (const auto hitDatabase = GetHitDatabase()) {
        size = hitDatabase->GetTrackingQueueSize();
    } else {
        Log::Error(LOG_TAG, "Database queueSize is 0. Database Service unavailable");
    }
    size += static_cast<std::int64_t>(unprocessedEvents_.CountIf(
        [](const std::shared_ptr<AnalyticsUnprocessedEvent>& unprocessed) {
            return IsTrackOrForceKickRequest(*unprocessed->GetEvent());
        }));
    contentDispatcher_->DispatchQueueSize(size, pairId);
}

void Analytics::ForceKickEventsFromDB(const std::shared_ptr<AnalyticsState>& state) {
    if (const auto hitDatabase = GetHitDatabase()) {
        hitDatabase->ForceKick(state);
    } else {
        Log::Warning(LOG_TAG, "Unable to force kick the analytics hits. Database Service unavailable");
    }
}

std::shared_ptr<EventData> Analytics::PublishableSharedStateData() {
    // The data is created on first use, so publishing never passes null; the copy keeps later
    // edits from readers.
    if (!sharedStateData_) {
        sharedStateData_ = std::make_shared<EventData>();
    }
    return sharedStateData_->Copy();
}

void Analytics::UpdateOrCreateAnalyticsSharedState(std::int32_t version, bool create) {
    if (!sharedStateData_) {
        sharedStateData_ = std::make_shared<EventData>();
    }
    // Without properties the ids already in the data stay as they are.
    if (properties_) {
        sharedStateData_->PutString(Keys::ANALYTICS_ID, properties_->GetAnalyticsId());
        sharedStateData_->PutString(Keys::VISITOR_IDENTIFIER, properties_->GetVisitorId());
    }
    if (create) {
        CreateSharedState(version, PublishableSharedStateData());
    } else {
        UpdateSharedState(version, PublishableSharedStateData());
    }
}

std::string Analytics::GetLocale() {
    if (properties_) {
        const std::string locale = properties_->GetLocale();
        // Only a non-empty cached locale short-cuts. An empty system locale is stored, but the
        // next call asks the system again.
        if (!locale.empty()) {
            return locale;
        }
    }
    const auto systemInfo = GetSystemInfoService();
    if (!systemInfo) {
        Log::Debug(LOG_TAG, "SystemInfo Service is not available. Could not load the locale");
        return "";
    }
    const std::string locale = systemInfo->GetActiveLocaleName();
    if (properties_) {
        properties_->SetLocale(locale);
    }
    return locale;
}

std::int64_t Analytics::GetMostRecentHitTimestamp() {
    MutexLock lock(timestampMutex_);
    // A value of 0 means not loaded, so while the store holds 0 or nothing, every call reads the
    // store again under the lock.
    if (mostRecentHitTimestamp_ > 0) {
        return mostRecentHitTimestamp_;
    }
    const auto dataStore = GetDataStore();
    if (!dataStore) {
        Log::Error(LOG_TAG,
                   "LocalStorage Service not initialized. Unable to get most recent hit timestamp from persistence");
        return mostRecentHitTimestamp_;
    }
    mostRecentHitTimestamp_ = dataStore->GetLong(AnalyticsConstants::MOST_RECENT_HIT_TIMESTAMP_SECONDS, 0);
    return mostRecentHitTimestamp_;
}

void Analytics::SetMostRecentHitTimestamp(std::int64_t timestampSeconds) {
    // GetMostRecentHitTimestamp takes timestampMutex_ itself, so it runs before this lock is
    // taken; it also loads the persisted value for the comparison.
    if (GetMostRecentHitTimestamp() >= timestampSeconds) {
        return;
    }
    MutexLock lock(timestampMutex_);
    // This check repeats under the lock because another thread may have raised the value in
    // between. Example: stored 100, setting 90 returns and setting 120 stores 120.
    if (mostRecentHitTimestamp_ >= timestampSeconds) {
        return;
    }
    mostRecentHitTimestamp_ = timestampSeconds;
    if (const auto dataStore = GetDataStore()) {
        dataStore->SetLong(AnalyticsConstants::MOST_RECENT_HIT_TIMESTAMP_SECONDS, timestampSeconds);
    } else {
        Log::Error(LOG_TAG,
                   "LocalStorage Service not initialized. Unable to set most recent hit timestamp in persistence");
    }
}

std::shared_ptr<SystemInfoServiceInterface> Analytics::GetSystemInfoService() {
    const auto platformServices = GetPlatformServices();
    // Each accessor returns null with a warning when its service layer is missing, and callers
    // check for null.
    if (!platformServices) {
        Log::Warning(LOG_TAG, "Platform services are not available");
        return nullptr;
    }
    return platformServices->GetSystemInfoService();
}

std::shared_ptr<DataStoreInterface> Analytics::GetDataStore() {
    const auto platformServices = GetPlatformServices();
    if (!platformServices) {
        Log::Warning(LOG_TAG, "Platform services are not available");
        return nullptr;
    }
    const auto localStorage = platformServices->GetLocalStorageService();
    if (!localStorage) {
        Log::Warning(LOG_TAG, "Local storage services are not available");
        return nullptr;
    }
    // All analytics values live in the one store named by DATASTORE_NAME.
    return localStorage->GetDataStore(AnalyticsConstants::DATASTORE_NAME);
}

std::shared_ptr<CryptoServiceInterface> Analytics::GetCryptoService() {
    const auto platformServices = GetPlatformServices();
    if (!platformServices) {
        Log::Warning(LOG_TAG, "Platform services are not available");
        return nullptr;
    }
    return platformServices->GetCryptoService();
}

std::string Analytics::GetActionKey(bool internal) const {
    return internal ? AnalyticsConstants::ContextDataKeys::INTERNAL_ACTION_KEY
                    : AnalyticsConstants::ContextDataKeys::ACTION_KEY;
}

std::string Analytics::GetActionPrefix(bool internal) const {
    return internal ? AnalyticsConstants::INTERNAL_ACTION_PREFIX : AnalyticsConstants::ACTION_PREFIX;
}

std::int64_t Analytics::GetTimeSinceLaunch(std::int64_t startSeconds) const {
    // Example: now 1000 and start 940 give 60.
    return TimeUtils::GetUnixTimeInSeconds() - startSeconds;
}

std::shared_ptr<AnalyticsDatabaseHitSchema> Analytics::GetHitSchema() {
    // The mutex is recursive because GetHitQueue and GetHitDatabase call this while they already
    // hold it.
    RecursiveMutexLock lock(hitDatabaseMutex_);
    if (!hitSchema_) {
        hitSchema_ = std::make_shared<AnalyticsDatabaseHitSchema>();
    }
    return hitSchema_;
}

std::shared_ptr<AnalyticsHitProcessor> Analytics::GetHitProcessor() {
    RecursiveMutexLock lock(hitDatabaseMutex_);
    if (!hitProcessor_) {
        hitProcessor_ = std::make_shared<AnalyticsHitProcessor>();
    }
    return hitProcessor_;
}

std::shared_ptr<AnalyticsHitQueue> Analytics::GetHitQueue() {
    RecursiveMutexLock lock(hitDatabaseMutex_);
    if (hitQueue_) {
        return hitQueue_;
    }
    const auto platformServices = GetPlatformServices();
    // Nothing is cached on failure, so a later call tries again once the platform services exist.
    if (!platformServices) {
        Log::Warning(LOG_TAG, "Platform services are not available");
        return nullptr;
    }
    hitQueue_ = std::make_shared<AnalyticsHitQueue>(platformServices, GetHitSchema(), GetHitProcessor());
    return hitQueue_;
}

std::shared_ptr<AnalyticsHitDatabase> Analytics::GetHitDatabase() {
    RecursiveMutexLock lock(hitDatabaseMutex_);
    if (!hitDatabase_) {
        const auto platformServices = GetPlatformServices();
        if (!platformServices) {
            Log::Warning(LOG_TAG, "Platform services are not available");
            return nullptr;
        }
        const auto hitQueue = GetHitQueue();
        if (!hitQueue) {
            return nullptr;
        }
        StopBeforeAbort(hitQueue);
        hitDatabase_ = std::make_shared<AnalyticsHitDatabase>(hitQueue, platformServices, properties_,
                                                              HitResponseHandler(contentDispatcher_));
        // A database built after an opt-out was heard, or after hits were cleared, starts with
        // those marks instead of an open gate.
        hitDatabase_->StopForOptOut(optOutHeard_.load());
        hitDatabase_->OptOutCleared(optOutClearedThrough_);
    }
    // This runs on every call, even when the database was cached, so the processor always refers
    // to the current database.
    GetHitProcessor()->SetHitDatabase(hitDatabase_);
    return hitDatabase_;
}

}  // namespace NuvraMobile
