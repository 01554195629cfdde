#include "identity/Identity.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/execution/BoundedDisposal.h"
#include "core/hub/EventHub.h"
#include "core/hub/SharedStateMarkers.h"
#include "core/module/ModuleMemberTask.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "core/values/SdkError.h"
#include "identity/ConfigurationSharedStateIdentity.h"
#include "identity/IdentityDispatchers.h"
#include "identity/IdentityHitDatabase.h"
#include "identity/IdentityListeners.h"
#include "identity/IdentityObject.h"
#include "platformShim/DataStoreInterface.h"
#include "util/AtomicMax.h"
#include "util/Log.h"
#include "util/TimeUtils.h"

// The module object: registration, the request queue and its routing, boot, the reactions to
// configuration, audience and analytics events, privacy changes and unregistration.

namespace NuvraMobile {

namespace Keys = IdentityConstants::EventDataKeys::Identity;
namespace ConfigKeys = IdentityConstants::EventDataKeys::Configuration;
namespace Names = IdentityConstants::EventNames;

namespace {

/**
 * The configuration requests that may change the privacy: a privacy choice, or a new base whose file may name
 * one. Other updates leave the identity state readable at once.
 */
bool MayChangePrivacy(const std::shared_ptr<EventData>& request) {
    if (PrivacyStatusRequested(request)) {
        return true;
    }
    for (const char* key : {ConfigKeys::CONFIGURATION_REQUEST_CONTENT_JSON_APP_ID,
                            ConfigKeys::CONFIGURATION_REQUEST_CONTENT_JSON_FILE_PATH,
                            ConfigKeys::CONFIGURATION_REQUEST_CONTENT_DOWNLOADED_CONFIG}) {
        if (request->ContainsKey(key)) {
            return true;
        }
    }
    return false;
}

bool IsConfigurationRequest(const Event& event) { return event.GetEventType() == EventType::CONFIGURATION; }

}  // namespace

Identity::Identity() : Identity(TimeUtils::GetUnixTimeInSeconds) {}

Identity::Identity(Clock clock) : InternalModule(Keys::SHARED_STATE_NAME), clock_(std::move(clock)) {}

std::string Identity::GetSharedStateName() const { return Keys::SHARED_STATE_NAME; }

void Identity::OnRegistered() {
    RegisterListener<IdentityListenerRequestIdentity>(EventType::IDENTITY, EventSource::REQUEST_IDENTITY);
    RegisterListener<IdentityListenerHubSharedState>(EventType::HUB, EventSource::SHARED_STATE);
    RegisterListener<IdentityListenerBootedEvent>(EventType::HUB, EventSource::BOOTED);
    RegisterListener<IdentityListenerConfigurationResponseContent>(EventType::CONFIGURATION,
                                                                   EventSource::RESPONSE_CONTENT);
    RegisterListener<IdentityListenerConfigurationRequestContent>(EventType::CONFIGURATION,
                                                                  EventSource::REQUEST_CONTENT);
    RegisterListener<IdentityListenerAudienceResponseContent>(EventType::COHORTIX, EventSource::RESPONSE_CONTENT);
    RegisterListener<IdentityListenerAnalyticsResponseIdentity>(EventType::ANALYTICS,
                                                                EventSource::RESPONSE_IDENTITY);
    RegisterListener<IdentityListenerGenericIdentityRequestContent>(EventType::GENERIC_IDENTITY,
                                                                    EventSource::REQUEST_CONTENT);
    eventQueue_.Clear();
    analyticsDispatcher_ = CreateDispatcher<IdentityDispatcherAnalyticsRequestContent>();
    configurationDispatcher_ = CreateDispatcher<IdentityDispatcherConfigurationRequestContent>();
    identityResponseDispatcher_ = CreateDispatcher<IdentityDispatcherIdentityResponseIdentity>();
}

void Identity::OnUnregistered() {
    auto self = SharedSelf();
    AddTaskToQueue(
        "unregistration", [self] { self->DisposeHitDatabase(); }, ModuleTaskOptions{true});
    ReleaseReservedStates();
}

// An opt-out's version reads as invalid, not as the identifiers from before it.
void Identity::ReleaseReservedStates() {
    const auto hub = GetEventHub();
    MutexLock lock(stateMutex_);
    if (hub && firstStateVersion_) {
        hub->UpdateSharedState(SharedSelf(), *std::exchange(firstStateVersion_, std::nullopt),
                               SHARED_STATE_PREV);
    }
    for (const auto& [version, optOut] : std::exchange(reservedVersions_, {})) {
        if (hub) {
            hub->UpdateSharedState(SharedSelf(), version, optOut ? SHARED_STATE_INVALID : SHARED_STATE_PREV);
        }
    }
}

std::size_t Identity::CountRequestsLeftWaiting() {
    return eventQueue_.CountIf([](const std::shared_ptr<Event>& event) {
        return event && event->GetName() != Names::FORCED_SYNC && event->GetName() != Names::AVID_SYNC &&
               !IsConfigurationRequest(*event);
    });
}

void Identity::DisposeHitDatabase() {
    if (!hitDatabase_) {
        return;
    }
    const auto hitDatabase = hitDatabase_;
    DisposeWithin(
        MODULE_HIT_QUEUE_DISPOSE_LIMIT,
        [&hitDatabase](std::chrono::milliseconds timeout) { return hitDatabase->Dispose(timeout); }, LOG_PREFIX,
        "The identity hit queue");
    hitDatabase_.reset();
}

std::shared_ptr<Identity> Identity::SharedSelf() {
    return std::dynamic_pointer_cast<Identity>(shared_from_this());
}

void Identity::HandleIdentityRequest(const std::shared_ptr<Event>& event) {
    if (event) {
        QueueMemberTask(*this, "IdentityHandleIdentityRequest", &Identity::AppendAndProcess, event);
    }
}

void Identity::AppendAndProcess(const std::shared_ptr<Event>& event) {
    eventQueue_.Add(event);
    ProcessEventQueue();
}

void Identity::TryProcessEventQueue() {
    QueueMemberTask(*this, "TryProcessEventQueue", [](Identity& self) { self.ProcessEventQueue(); });
}

void Identity::Bootup(const std::shared_ptr<Event>& event) {
    QueueMemberTask(*this, "IdentityBootup", &Identity::ApplyBootup, event);
}

void Identity::HandleConfigurationResponse(const std::shared_ptr<Event>& event) {
    if (event && event->GetData()) {
        QueueMemberTask(*this, "HandleConfigurationResponse", &Identity::ApplyConfigurationResponse, event);
    }
}

void Identity::HearConfigurationRequest(const std::shared_ptr<Event>& event) {
    if (!event || !event->GetData() || !MayChangePrivacy(event->GetData())) {
        return;
    }
    const std::int32_t version = event->GetEventNumber();
    const bool optOut = PrivacyStatusRequested(event->GetData()) == MobilePrivacyStatus::OPT_OUT;
    {
        MutexLock lock(stateMutex_);
        // A state published from now on after the request was numbered already stands for it.
        const auto newest = GetNewestSharedStateVersion(Keys::SHARED_STATE_NAME);
        if (!newest || *newest < version) {
            HoldFirstStateBefore(version, newest.value_or(-1));
            reservedVersions_.emplace(version, optOut);
            CreateSharedState(version, SHARED_STATE_PENDING);
        }
    }
    if (optOut) {
        RaiseAtomicTo(optOutThrough_, version);
    }
    QueueMemberTask(*this, "IdentityConfigurationRequest", &Identity::ApplyConfigurationRequest, event);
}

void Identity::HandleAudienceResponse(const std::shared_ptr<Event>& event) {
    if (event && event->GetData()) {
        QueueMemberTask(*this, "HandleAudienceResponse", &Identity::ApplyAudienceResponse, event);
    }
}

void Identity::HandleAnalyticsResponseIdentity(const std::shared_ptr<Event>& event) {
    if (event && event->GetData()) {
        QueueMemberTask(*this, "HandleAnalyticsResponseIdentity", &Identity::ApplyAnalyticsResponse, event);
    }
}

void Identity::QueueNetworkResponse(const std::shared_ptr<IdentityObject>& answer, const std::string& pairId,
                                    std::int32_t eventNumber) {
    QueueMemberTask(*this, "IdentityNetworkResponseLoaded", [answer, pairId, eventNumber](Identity& self) {
        TryCatch([&] { self.NetworkResponseLoaded(answer, pairId, eventNumber); },
                 [](SdkError& error) {
                     Log::Error(LOG_PREFIX, "Failed to apply the identity server's answer: %s",
                                error.GetMessage());
                 });
    });
}

std::shared_ptr<ConfigurationSharedStateIdentity> Identity::ConfigurationAt(const std::shared_ptr<Event>& event) {
    const auto state = GetSharedEventState(ConfigKeys::SHARED_STATE_NAME, event);
    return state ? std::make_shared<ConfigurationSharedStateIdentity>(state) : nullptr;
}

void Identity::ProcessEventQueue() {
    eventQueue_.HandleInOrder([this](const std::shared_ptr<Event>& event) {
        const auto configuration = ConfigurationAt(event);
        if (!configuration) {
            Log::Trace(LOG_PREFIX, "Config not available at the time to process identity event.");
            return false;
        }
        if (!ProcessIdentityEvent(event, configuration)) {
            Log::Trace(LOG_PREFIX,
                       "Config settings not valid to process the identity event. Processing will resume when a "
                       "valid configuration is obtained.");
            AnswerRequestsBehindWaitingSync();
            return false;
        }
        return true;
    });
}

void Identity::AnswerRequestsBehindWaitingSync() {
    // Only syncs need an organisation id: the requests behind a waiting sync are answered now, the syncs
        // keep their order. Nothing passes a request whose configuration is still to come.
    bool blocked = false;
    const auto scope = WaitingEventQueue<>::Scope::BEHIND_FRONT;
    eventQueue_.RemoveIf(scope, [this, &blocked](const std::shared_ptr<Event>& event) {
        const auto configuration = blocked || IsSyncEvent(*event) ? nullptr : ConfigurationAt(event);
        blocked = blocked || (!configuration && !IsSyncEvent(*event));
        return configuration && ProcessIdentityEvent(event, configuration);
    });
}

bool Identity::IsSyncEvent(const Event& event) {
    return event.GetEventType() == EventType::GENERIC_IDENTITY ||
           (event.GetData() && event.GetData()->OptBoolean(Keys::IS_SYNC_EVENT, false));
}

bool Identity::ProcessIdentityEvent(const std::shared_ptr<Event>& event,
                                    const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration) {
    if (!event) {
        Log::Trace(LOG_PREFIX, "Null event.");
        return true;
    }
    const auto data = event->GetData();
    Log::Trace(LOG_PREFIX, "Processing event %s with data: %s.", *event, *data);
    if (IsConfigurationRequest(*event)) {
        FollowConfigurationAt(event, configuration);
        return true;
    }
    if (IsSyncEvent(*event)) {
        return HandleSyncIdentifiers(event, configuration);
    }
    const bool hasOrganisation = !configuration->GetOrgId().empty() || lastValidConfiguration_;
    if (data->ContainsKey(Keys::BASE_URL)) {
        if (hasOrganisation) {
            HandleAppendUrl(event, configuration);
        } else {
            AnswerUndecoratedUrl(event);
        }
    } else if (data->OptBoolean(Keys::URL_VARIABLES, false)) {
        if (hasOrganisation) {
            HandleGetUrlVariables(event, configuration);
        } else {
            auto answer = std::make_shared<EventData>();
            answer->PutString(Keys::URL_VARIABLES, "");
            HandleIdentityResponseEvent(Names::IDENTITY_URL_VARIABLES, answer, event->GetResponsePairID());
        }
    } else {
        HandleIdentifiersRequest(Names::IDENTITY_RESPONSE_CONTENT_ONE_TIME, event->GetResponsePairID());
    }
    return true;
}

void Identity::AnswerUndecoratedUrl(const std::shared_ptr<Event>& event) {
    auto answer = std::make_shared<EventData>();
    answer->PutString(Keys::UPDATED_URL, event->GetData()->OptString(Keys::BASE_URL, ""));
    HandleIdentityResponseEvent(Names::IDENTITY_APPENDED_URL, answer, event->GetResponsePairID());
}

std::shared_ptr<Event> Identity::CreateForcedSyncEvent(std::int32_t eventNumber) {
    auto data = std::make_shared<EventData>();
    data->PutBoolean(Keys::FORCE_SYNC, true);
    data->PutBoolean(Keys::IS_SYNC_EVENT, true);
    data->PutInteger(Keys::AUTHENTICATION_STATE, static_cast<std::int32_t>(VisitorIdAuthenticationState::UNKNOWN));
    return EventBuilder(Names::FORCED_SYNC, EventType::IDENTITY, EventSource::REQUEST_IDENTITY)
        .SetData(data)
        .SetEventNumber(eventNumber)
        .Build();
}

// A configuration still to come (pending, which reads as null; held for a download) is no privacy met: the
// requests that wait for it follow it later.
void Identity::LoadPrivacyStatus(const std::shared_ptr<Event>& event) {
    if (const auto state = GetSharedEventState(ConfigKeys::SHARED_STATE_NAME, event)) {
        privacyStatus_ = PrivacyStatusInConfiguration(state).value_or(MobilePrivacyStatus::UNKNOWN);
    }
}

void Identity::ApplyBootup(const std::shared_ptr<Event>& event) {
    LoadPrivacyStatus(event);
    LoadVariablesFromPersistentData();
    TrySwallow([this] {
        SetDatabasePrivacy(privacyStatus_.value_or(IdentityConstants::Default::DEFAULT_MOBILE_PRIVACY));
    });
    if (privacyStatus_ == MobilePrivacyStatus::OPT_OUT) {
        // Identifiers stored under an opt-out are ones no launch could clear yet (its configuration never came).
        MeetOptOut(event->GetEventNumber());
        PublishState(event->GetEventNumber());
    }
    eventQueue_.Add(CreateForcedSyncEvent(event->GetEventNumber()));
    ProcessEventQueue();
    TellUntoldOptOut();
}

void Identity::ApplyConfigurationResponse(const std::shared_ptr<Event>& event) {
    const auto data = event->GetData();
    if (!data->OptString(ConfigKeys::CONFIG_SKYLOOM_ORGID_KEY, "").empty()) {
        lastValidConfiguration_ = std::make_shared<ConfigurationSharedStateIdentity>(data);
        ProcessEventQueue();
    }
    TellUntoldOptOut();
}

// An opt-out the app asks for is one whatever the files say: what was made before it stops, and the
// visitor is forgotten, at once, also while its configuration is still to come (held for a download that
// may never end, and a choice made after it must not bring the visitor back in a later launch).
void Identity::ApplyConfigurationRequest(const std::shared_ptr<Event>& event) {
    const std::int32_t version = event->GetEventNumber();
    if (PrivacyStatusRequested(event->GetData()) == MobilePrivacyStatus::OPT_OUT) {
        optOutAhead_ = std::max(optOutAhead_.value_or(version), version);
        SetDatabasePrivacy(MobilePrivacyStatus::OPT_OUT);
        ClearIdentifiers();
        TellUntoldOptOut();
    }
    eventQueue_.Add(event);
    ProcessEventQueue();
}

void Identity::FollowConfigurationAt(const std::shared_ptr<Event>& request,
                                     const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration) {
    const std::int32_t version = request->GetEventNumber();
    const bool passesOptOutAhead = optOutAhead_ && *optOutAhead_ <= version;
    if (passesOptOutAhead) {
        optOutAhead_.reset();
    }
    FollowPrivacy(version, configuration);
    if (passesOptOutAhead && privacyStatus_) {
        // The hit queue was stopped at the request; an update the configuration refused opted nothing out.
        SetDatabasePrivacy(*privacyStatus_);
    }
    FillReservedState(version);
}

void Identity::FollowPrivacy(std::int32_t eventNumber,
                             const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration) {
    const auto status = configuration->GetPrivacyStatus();
    if (status == MobilePrivacyStatus::OPT_OUT) {
        MeetOptOut(eventNumber);
        return;
    }
    if (status == privacyStatus_) {
        return;
    }
    const auto previous = std::exchange(privacyStatus_, status);
    // Before an opt-out already heard nothing syncs: what it clears would be sent after it.
    if (IsBeforeAnOptOut(eventNumber)) {
        return;
    }
    SetDatabasePrivacy(status);
    // An opt-out cleared the visitor id. Before a first privacy is met, the boot's own sync is waiting already.
    if (previous && mid_.empty()) {
        SyncAfterOptOut(eventNumber, configuration);
    }
}

void Identity::SyncAfterOptOut(std::int32_t eventNumber,
                               const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration) {
    const auto sync = CreateForcedSyncEvent(eventNumber);
    if (!HandleSyncIdentifiers(sync, configuration)) {
        eventQueue_.Add(sync);
    }
}

bool Identity::MeetOptOut(std::int32_t eventNumber) {
    RaiseAtomicTo(optOutThrough_, eventNumber);
    const bool clearsVisitorId = !mid_.empty();
    const bool changed = privacyStatus_ != MobilePrivacyStatus::OPT_OUT || HasIdentifiers();
    privacyStatus_ = MobilePrivacyStatus::OPT_OUT;
    SetDatabasePrivacy(MobilePrivacyStatus::OPT_OUT);
    if (changed) {
        ClearIdentifiers();
    }
    // An opt-out the app asked for told them as its request came: following its configuration is the same
    // chance, not another.
    if (clearsVisitorId) {
        TellUntoldOptOut();
    }
    return changed;
}

bool Identity::HasIdentifiers() const {
    return !mid_.empty() || !advertisingIdentifier_.empty() || !blob_.empty() || !locationHint_.empty() ||
           !customerIds_.empty() || !pushIdentifier_.empty();
}

void Identity::ClearIdentifiers() {
    mid_.clear();
    advertisingIdentifier_.clear();
    blob_.clear();
    locationHint_.clear();
    SetCustomerIds({});
    if (const auto store = GetIdentityDataStore()) {
        store->Remove(IdentityConstants::DataStoreKeys::AID_SYNCED_KEY);
    }
    UpdatePushIdentifier("");
    SavePersistently();
}

void Identity::SetDatabasePrivacy(MobilePrivacyStatus status) {
    if (optOutAhead_ && status != MobilePrivacyStatus::OPT_OUT) {
        return;
    }
    if (const auto database = GetIdentityDatabase()) {
        database->UpdatePrivacyStatus(status);
    }
}

// Until the module has published identifiers, the readers before a reserved version wait for the first ones
// (the boot's sync), not for the request: its configuration may be held for a download that never ends.
void Identity::HoldFirstStateBefore(std::int32_t version, std::int32_t newest) {
    if (statePublished_ || firstStateVersion_ || version - 1 <= newest) {
        return;
    }
    firstStateVersion_ = version - 1;
    CreateSharedState(*firstStateVersion_, SHARED_STATE_PENDING);
}

void Identity::FillFirstState(const std::shared_ptr<EventData>& data) {
    statePublished_ = true;
    if (firstStateVersion_) {
        UpdateSharedState(*std::exchange(firstStateVersion_, std::nullopt), data);
    }
}

void Identity::PublishState(std::int32_t version) {
    const auto data = PackageEventData();
    MutexLock lock(stateMutex_);
    FillFirstState(data);
    if (reservedVersions_.erase(version) != 0) {
        UpdateSharedState(version, data);
        return;
    }
    if (!reservedVersions_.empty() && reservedVersions_.rbegin()->first > version) {
        return;  // the later reserved version is filled with what stands then
    }
    const auto newest = GetNewestSharedStateVersion(Keys::SHARED_STATE_NAME);
    if (!newest || *newest < version) {
        CreateSharedState(version, data);
    } else {
        CreateOrUpdateSharedState(data);
    }
}

// Until the module has published identifiers, a version it reserved stands for none: its readers (the tracks)
// go on waiting for the first sync, as without the reservation. An opt-out is always published.
void Identity::FillReservedState(std::int32_t version) {
    MutexLock lock(stateMutex_);
    const bool stands = statePublished_ || privacyStatus_ == MobilePrivacyStatus::OPT_OUT;
    const auto data = stands ? PackageEventData() : SHARED_STATE_PREV;
    if (stands) {
        FillFirstState(data);
    }
    if (reservedVersions_.erase(version) != 0) {
        UpdateSharedState(version, data);
    }
}

// The audience module says whether it sent its own opt-out hit; when it did not, the opt-out it met is met
// here too. The identity server hears of it from this module either way.
void Identity::ApplyAudienceResponse(const std::shared_ptr<Event>& event) {
    bool sent = true;
    if (!event->GetData()->GetBoolean(IdentityConstants::EventDataKeys::Audience::OPTED_OUT_HIT_SENT, sent) ||
        sent) {
        return;
    }
    const auto configuration = ConfigurationAt(event);
    if (!configuration) {
        Log::Trace(LOG_PREFIX, "Configuration state not available at time to proces Audience event.");
        return;
    }
    if (configuration->GetPrivacyStatus() == MobilePrivacyStatus::OPT_OUT &&
        MeetOptOut(event->GetEventNumber())) {
        PublishState(event->GetEventNumber());
    }
}

void Identity::ApplyAnalyticsResponse(const std::shared_ptr<Event>& event) {
    const auto aid = event->GetData()->OptString(IdentityConstants::EventDataKeys::Analytics::ANALYTICS_ID, "");
    if (aid.empty()) {
        return;
    }
    const auto store = GetIdentityDataStore();
    if (!store || store->Contains(IdentityConstants::DataStoreKeys::AID_SYNCED_KEY)) {
        return;
    }
    store->SetBoolean(IdentityConstants::DataStoreKeys::AID_SYNCED_KEY, true);
    auto data = std::make_shared<EventData>();
    data->PutStringMap(Keys::IDENTIFIERS, {{Keys::ANALYTICS_ID, aid}});
    data->PutBoolean(Keys::FORCE_SYNC, false);
    data->PutBoolean(Keys::IS_SYNC_EVENT, true);
    data->PutInteger(Keys::AUTHENTICATION_STATE, static_cast<std::int32_t>(VisitorIdAuthenticationState::UNKNOWN));
    eventQueue_.Add(EventBuilder(Names::AVID_SYNC, EventType::IDENTITY, EventSource::REQUEST_IDENTITY)
                        .SetData(data)
                        .SetEventNumber(event->GetEventNumber())
                        .Build());
    ProcessEventQueue();
}

void Identity::HandleIdentifiersRequest(const std::string& eventName, const std::string& pairId) {
    HandleIdentityResponseEvent(eventName, PackageEventData(), pairId);
}

void Identity::HandleIdentityResponseEvent(const std::string& eventName, const std::shared_ptr<EventData>& data,
                                           const std::string& pairId) {
    if (identityResponseDispatcher_) {
        identityResponseDispatcher_->DispatchIdentityResponse(eventName, data, pairId);
    }
}

void Identity::HandleIdentityConfigurationUpdateEvent(const std::shared_ptr<EventData>& data) {
    if (configurationDispatcher_) {
        configurationDispatcher_->DispatchConfigUpdateRequest(data);
    }
}

}  // namespace NuvraMobile
