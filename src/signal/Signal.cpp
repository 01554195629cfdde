/*
 * Implements the Signal module. Listeners call the public handlers, which only queue named member
 * tasks; those tasks alone touch the waiting events and the hits database. A "pb" or "pii" event
 * is added to the waiting queue, and TryProcessQueuedEvent works from the front while the
 * configuration shared state for each event is known. Each event is then either dropped (opted
 * out, or an unreadable consequence) or turned into a hit stored with its privacy status. Privacy
 * updates clear the waiting events on opt-out, pass the status on to the database and retry the
 * waiting events. Opt-out requests skip the task queue so that the hit queue stops at once.
 */
#include "signal/Signal.h"

#include <chrono>

#include "core/execution/BoundedDisposal.h"
#include "core/hub/SharedStateMarkers.h"
#include "core/module/ModuleMemberTask.h"
#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "core/values/SdkError.h"
#include "core/values/Variant.h"
#include "platformShim/PlatformServicesInterface.h"
#include "platformShim/UIServiceInterface.h"
#include "platformShim/URLServiceInterface.h"
#include "rulesengine/Consequence.h"
#include "rulesengine/ConsequenceSerializer.h"
#include "signal/SignalHit.h"
#include "signal/SignalHitQueue.h"
#include "signal/SignalHitsDatabase.h"
#include "signal/SignalListeners.h"
#include "signal/SignalTemplate.h"
#include "util/Log.h"

namespace NuvraMobile {

namespace {

// Given to the disposal task queued in OnUnregistered, marking it as a task that still runs while
// the module unregisters.
constexpr ModuleTaskOptions REQUIRED_FOR_UNREGISTRATION{true};

/** The service of the module's platform services, or null with the line that says what is missing. */
template <class Service>
std::shared_ptr<Service> ServiceOf(const std::shared_ptr<PlatformServicesInterface>& services,
                                   std::shared_ptr<Service> (PlatformServicesInterface::*getter)() const,
                                   const char* missingMessage) {
    // With no platform services, the generic message is logged instead of the per-service one, and
    // the caller only has to check the returned pointer.
    if (!services) {
        Log::Debug(Signal::LOG_PREFIX, "Platform Services are not available");
        return nullptr;
    }
    // The member-function pointer lets both service getters share this null check and logging.
    auto service = ((*services).*getter)();
    if (!service) {
        Log::Debug(Signal::LOG_PREFIX, missingMessage);
    }
    return service;
}

}  // namespace

Signal::Signal() : InternalModule(SignalConstants::SHARED_STATE_NAME) {}

std::string Signal::GetSharedStateName() const { return SignalConstants::SHARED_STATE_NAME; }

std::shared_ptr<Signal> Signal::SharedSelf() { return std::static_pointer_cast<Signal>(shared_from_this()); }

void Signal::OnRegistered() {
    // CreateDatabase always makes a database here, but its queue is null when platform services
    // were missing. StopBeforeAbort is then skipped only if an override returns no database.
    hitsDatabase_ = CreateDatabase();
    if (hitsDatabase_) {
        StopBeforeAbort(hitsDatabase_->GetHitQueue());
    }
    RegisterListener<SignalListenerConfigurationResponseContent>(EventType::CONFIGURATION,
                                                                 EventSource::RESPONSE_CONTENT);
    RegisterListener<SignalListenerConfigurationRequestContent>(EventType::CONFIGURATION,
                                                                EventSource::REQUEST_CONTENT);
    RegisterListener<SignalListenerRulesEngineResponseContent>(EventType::RULES_ENGINE,
                                                               EventSource::RESPONSE_CONTENT);
}

void Signal::OnUnregistered() {
    // Without a database there is nothing to dispose, so no task is queued.
    if (!hitsDatabase_) {
        return;
    }
    // The captured shared pointer keeps the module alive until the queued task has run, even if
    // other references are dropped during unregistration.
    auto self = SharedSelf();
    AddTaskToQueue(
        "unregistration", [self] { self->DisposeHitsDatabase(); }, REQUIRED_FOR_UNREGISTRATION);
}

std::size_t Signal::CountRequestsLeftWaiting() { return waitingEvents_.Size(); }

void Signal::DisposeHitsDatabase() {
    // DisposeWithin calls the lambda with each timeout slice. The database's Dispose returns true
    // once the hit queue's worker has ended, or at once when there is no queue.
    DisposeWithin(
        UNREGISTRATION_DISPOSE_LIMIT,
        [this](std::chrono::milliseconds timeout) { return hitsDatabase_->Dispose(timeout); }, LOG_PREFIX,
        "The signal hit queue");
}

std::shared_ptr<SignalHitsDatabase> Signal::CreateDatabase() {
    return std::make_shared<SignalHitsDatabase>(GetPlatformServices());
}

// Status and event number are copied into the task because it runs later, on the module's own
// queue.
void Signal::UpdatePrivacyStatus(MobilePrivacyStatus status, std::int32_t answeredAt) {
    QueueMemberTask(*this, "SignalUpdatePrivacyStatus",
                    [status, answeredAt](Signal& self) { self.ApplyPrivacyStatus(status, answeredAt); });
}

// The postbacks stored before the opt-out are deleted by its answer; the worker must not send one meanwhile.
void Signal::HearOptOutRequest(std::int32_t eventNumber) {
    // This runs on the listener's thread rather than as a task, so the queue is suspended before
    // the task for the configuration answer that follows can run.
    if (hitsDatabase_) {
        hitsDatabase_->StopForOptOut(eventNumber);
    }
}

void Signal::ApplyPrivacyStatus(MobilePrivacyStatus status, std::int32_t answeredAt) {
    // Events still waiting would otherwise be judged later by their own event's configuration,
    // which may come from before the opt-out, and could then be stored.
    if (status == MobilePrivacyStatus::OPT_OUT) {
        waitingEvents_.Clear();
    }
    if (hitsDatabase_) {
        hitsDatabase_->UpdatePrivacyStatus(status, answeredAt);
    }
    // The answer may have made the configuration state of the front waiting event available, so
    // waiting events are tried again.
    TryProcessQueuedEvent();
}

void Signal::HandleSignalConsequenceEvent(const std::shared_ptr<Event>& event) {
    QueueMemberTask(*this, "SignalProcessingRulesConsequence", [event](Signal& self) {
        // Adding before trying keeps arrival order: if an earlier event still waits for its
        // configuration, this one waits behind it.
        self.waitingEvents_.Add(event);
        self.TryProcessQueuedEvent();
    });
}

void Signal::HandleOpenUrlConsequence(const VariantMap& detail) {
    QueueMemberTask(*this, "SignalProcessingRulesOpenUrlConsequence", [detail](Signal& self) { self.OpenUrl(detail); });
}

void Signal::TryProcessQueuedEvent() {
    waitingEvents_.HandleInOrder([this](const std::shared_ptr<Event>& event) { return ProcessSignalEvent(event); });
}

bool Signal::ProcessSignalEvent(const std::shared_ptr<Event>& event) {
    // The configuration state is read as of this event. Pending returns false, which keeps this
    // event and every event behind it waiting. A missing configuration gives no privacy text and
    // so counts as UNKNOWN: the hit is stored but the queue stays suspended.
    const auto configuration = GetSharedEventState(SignalConstants::Configuration::SHARED_STATE_NAME, event);
    if (configuration == SHARED_STATE_PENDING) {
        Log::Debug(LOG_PREFIX,
                   "Can not handle signal consequence, shared state for Configuration module is not ready.");
        return false;
    }
    const MobilePrivacyStatus status =
        PrivacyStatusInConfiguration(configuration).value_or(MobilePrivacyStatus::UNKNOWN);
    if (status == MobilePrivacyStatus::OPT_OUT) {
        Log::Debug(LOG_PREFIX, "Privacy opt out, signal will be dropped.");
        // Returning true removes the dropped event from the waiting queue.
        return true;
    }
    const auto data = event->GetData();
    auto consequence =
        data ? data->GetTypedObject<Consequence>(SignalConstants::RulesEngine::CONSEQUENCE_TRIGGERED)
             : Expected<std::shared_ptr<Consequence>, SdkError>();
    // An unreadable consequence counts as finished; returning false would block every later event
    // behind it.
    if (!consequence.HasValue() || !consequence.Value()) {
        Log::Debug(LOG_PREFIX, "Invalid consequence format for signals");
        return true;
    }
    const auto signalTemplate =
        SignalTemplate::CreateSignalTemplateFromConsequence(consequence.Value(), GetURLService());
    // A consequence that yields no template finishes the event without a hit.
    if (signalTemplate && hitsDatabase_) {
        // The event timestamp is converted from milliseconds to the seconds the database stores,
        // for example 12345678 ms becomes 12345 s. The status is passed so that an opted-in
        // configuration also starts sending.
        hitsDatabase_->Queue(signalTemplate->GetSignalHit(), event->GetTimestamp() / 1000, status);
    }
    return true;
}

void Signal::OpenUrl(const VariantMap& detail) {
    // An empty detail is only logged; the lookup below then finds no URL and returns.
    if (detail.empty()) {
        Log::Debug(LOG_PREFIX, "No signal consequence detail, ingoring event.");
    }
    std::string url;
    const auto found = detail.find(SignalConstants::OPENURL_URL);
    if (found != detail.end()) {
        // If the value is not a string, url stays empty and the check below returns.
        found->second->GetString(url);
    }
    if (url.empty()) {
        Log::Trace(LOG_PREFIX, "Tried to process an OpenURL event, but no URL was found in EventData.");
        return;
    }
    // Without a UI service the URL is not shown; ServiceOf has already logged why.
    if (const auto uiService = GetUIService()) {
        uiService->ShowUrl(url);
    }
}

std::shared_ptr<URLServiceInterface> Signal::GetURLService() {
    return ServiceOf(GetPlatformServices(), &PlatformServicesInterface::GetURLService,
                     "URLService is not available");
}

std::shared_ptr<UIServiceInterface> Signal::GetUIService() {
    return ServiceOf(GetPlatformServices(), &PlatformServicesInterface::GetUIService,
                     "UIService is not available");
}

}  // namespace NuvraMobile
