#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/module/InternalModule.h"
#include "core/module/WaitingEventQueue.h"
#include "identity/IdentityConstants.h"
#include "identity/VisitorIdHolders.h"
#include "shared/MobilePrivacyStatus.h"
#include "shared/VisitorId.h"
#include "util/Mutex.h"

namespace NuvraMobile {

class ConfigurationSharedStateIdentity;
class DataStoreInterface;
class Event;
class EventData;
class IdentityDispatcherAnalyticsRequestContent;
class IdentityDispatcherConfigurationRequestContent;
class IdentityDispatcherIdentityResponseIdentity;
class IdentityHitDatabase;
class IdentityObject;
class NetworkServiceInterface;
class Variant;

/**
 * The visitor identifier service. It owns the visitor id ("mid", 38 digits), the customer ids synced
 * so far, the advertising and push identifiers, and the blob, location hint and time-to-live of the
 * identity server; keeps them in the data store "visitorIDServiceDataStore"; syncs them with the
 * identity server through its persistent hit queue; follows the privacy status; decorates URLs; and
 * publishes the shared state "com.nuvra.module.identity". Requests that need the configuration wait in
 * the module's own queue, in arrival order, until the configuration state for their event exists.
 *
 * The privacy is followed in event order. Each configuration request that may change it reserves the
 * identity state at its own version as the hub passes it, and waits in the queue with the other requests:
 * once its configuration is there, the module follows it (an opt-out clears the identifiers, a change away
 * from one makes new ones) and fills the version, so that no reader after the request sees the identifiers
 * from before it. An opt-out the app asks for also stops at once what was made before it: the stored syncs
 * are deleted, and the syncs still waiting are dropped. The visitor id an opt-out clears is told to
 * each organisation and identity server a sync carrying it was sent to, whatever came back, and to no other;
 * an id no request carried is not told. Until a server takes it, it is sent there again at each chance (an
 * opt-out, a configuration, a launch, the end of a sync of an id cleared while it was on its way).
 *
 * Threads: listeners run on the hub's workers and only queue named tasks, but for the reservation of a
 * version, which is written under `stateMutex_` with every other write of the state. Every task, including
 * the handling of a server answer, which the hit processor queues from the hit queue's worker, runs on the
 * module's own sequential queue, so the other members need no lock. The servers that had a visitor id are
 * kept by `visitorIdHolders_`, which the hit queue's worker and the network service's thread write under its
 * own lock, straight to the data store: no task of the module carries them, so no disposal drops them.
 */
class Identity : public InternalModule {
public:
    using CustomerIds = std::vector<std::shared_ptr<VisitorId>>;
    using StringMap = std::map<std::string, std::string>;
    /** Seconds since the Unix epoch. */
    using Clock = std::function<std::int64_t()>;

    static constexpr const char* LOG_PREFIX = IdentityConstants::LOG_PREFIX;
    static constexpr const char* IDENTITY_PROPERTIES_DATA_STORE_NAME = "visitorIDServiceDataStore";

    Identity();
    /** Reads the time through `clock` instead of the system clock. */
    explicit Identity(Clock clock);

    std::string GetSharedStateName() const override;

    // Hub side: each only queues a named task.
    virtual void HandleIdentityRequest(const std::shared_ptr<Event>& event);
    virtual void TryProcessEventQueue();
    virtual void HandleAnalyticsResponseIdentity(const std::shared_ptr<Event>& event);
    virtual void Bootup(const std::shared_ptr<Event>& event);
    void HandleConfigurationResponse(const std::shared_ptr<Event>& event);
    void HandleAudienceResponse(const std::shared_ptr<Event>& event);
    /** Reserves the state at the request's version, then queues the request to be followed in event order. */
    void HearConfigurationRequest(const std::shared_ptr<Event>& event) NVR_EXCLUDES(stateMutex_);
    /** Whether a sync made for this event came before an opt-out the module heard or met: it is not sent. */
    bool IsBeforeAnOptOut(std::int32_t eventNumber) const { return eventNumber < optOutThrough_.load(); }
    /** Called by the hit processor on the hit queue's worker: the answer is applied as a module task. */
    void QueueNetworkResponse(const std::shared_ptr<IdentityObject>& answer, const std::string& pairId,
                              std::int32_t eventNumber);
    /**
     * Called by the hit processor on the hit queue's worker as it sends a sync's request: the holder's server
     * has the visitor id from now on, whatever comes back.
     */
    void NoteSyncSending(const VisitorIdHolder& holder);
    /**
     * Called by the hit processor on the hit queue's worker once the request of a sync carrying `visitorId`
     * ended, whatever came back: when an opt-out cleared that id meanwhile, its servers are told at once, as
     * a module task.
     */
    void QueueChanceAfterSync(const std::string& visitorId);

    // Module side: called from the module's tasks only.
    virtual void ProcessEventQueue();
    /** Applies one server answer (an empty one for a failed request) and announces the identity state. */
    virtual void NetworkResponseLoaded(const std::shared_ptr<IdentityObject>& answer, const std::string& pairId,
                                       std::int32_t eventNumber);
    virtual StringMap ExtractIdentifiers(const std::shared_ptr<EventData>& data,
                                         const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    virtual std::string GenerateURLEncodedValuesCustomerIdString(const CustomerIds& ids);
    virtual CustomerIds MergeCustomerIds(const CustomerIds& newIds);
    /** True when the event is finished; false when it must wait for a configuration with an organisation. */
    virtual bool ProcessIdentityEvent(const std::shared_ptr<Event>& event,
                                      const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    virtual void HandleAppendUrl(const std::shared_ptr<Event>& event,
                                 const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    virtual void HandleGetUrlVariables(const std::shared_ptr<Event>& event,
                                       const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    virtual bool HandleSyncIdentifiers(const std::shared_ptr<Event>& event,
                                       const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    virtual void AppendVisitorInfoForUrl(const std::string& baseUrl, const std::string& pairId,
                                         const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration,
                                         const std::shared_ptr<EventData>& analyticsState);
    virtual void HandleIdentifiersRequest(const std::string& eventName, const std::string& pairId);
    virtual void UpdatePushIdentifier(const std::string& token);
    virtual void UpdateAdvertisingIdentifier(const std::string& identifier);
    virtual void SavePersistently();
    virtual void HandleIdentityResponseEvent(const std::string& eventName, const std::shared_ptr<EventData>& data,
                                             const std::string& pairId);
    /** True when the stored digest of the push token changed. */
    virtual bool ProcessPushToken(const std::string& token);
    /** A new 38-digit visitor id, or empty when a service is missing. */
    virtual std::string GenerateMID();
    virtual std::string GenerateInternalIdString(const StringMap& dpids);
    /**
     * Follows the privacy of the configuration at the event: an opt-out is met (MeetOptOut); a change away
     * from one syncs, so that the visitor has an id again.
     */
    void FollowPrivacy(std::int32_t eventNumber,
                       const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    /**
     * Meets an opt-out at the event: the identifiers are cleared (the servers that had a visitor id it clears
     * are told), the stored syncs deleted and the syncs made before it dropped.
     * True when something changed, so that a state is to be published.
     */
    bool MeetOptOut(std::int32_t eventNumber);
    /**
     * Tells each server that had a visitor id an opt-out cleared (under the organisation its sync named) of
     * that opt-out, for each not taken yet and not on its way, whatever the configuration now names.
     */
    void TellUntoldOptOut();
    virtual void LoadPrivacyStatus(const std::shared_ptr<Event>& event);
    virtual void LoadVariablesFromPersistentData();
    /** The stored text form: "&d_cid_ic=" type "%01" id "%01" state, per id. */
    virtual std::string ConvertVisitorIdObjectsVisitorIDsString(const CustomerIds& ids);
    virtual CustomerIds ConvertVisitorIDsStringToVisitorIdObjects(const std::string& text);
    virtual std::string GenerateVisitorIdPayload(const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration,
                                                 const std::shared_ptr<EventData>& analyticsState);
    virtual std::string AppendParameterToVisitorIdString(const std::string& text, const std::string& key,
                                                         const std::string& value);
    virtual void HandleIdentityConfigurationUpdateEvent(const std::shared_ptr<EventData>& data);
    virtual StringMap ExtractDpid(const std::shared_ptr<EventData>& data);
    /** Whether to send a sync; generates the visitor id when there is none, even when it cannot sync. */
    virtual bool ShouldSync(const StringMap& identifiers, const StringMap& dpids, bool forceSync,
                            const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    virtual std::string BuildUrlString(const CustomerIds& ids, const StringMap& dpids,
                                       const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    /** The opt-out request of the visitor id to its server; empty for an address the URL rule refuses. */
    virtual std::string BuildOptOutUrlString(const VisitorIdHolder& holder);
    virtual CustomerIds GenerateCustomerIds(const StringMap& identifiers, VisitorIdAuthenticationState state);

    void LoadDefaultValues();
    void ParseIDsOnjsonResponseReceivedCallback(const std::shared_ptr<IdentityObject>& answer);
    /** The identity shared state: the identifiers that are set, and always "lastsync". */
    std::shared_ptr<EventData> PackageEventData();
    /** Created on first use; empty (and retried at the next call) when it cannot be made. */
    std::shared_ptr<IdentityHitDatabase> GetIdentityDatabase();
    std::shared_ptr<DataStoreInterface> GetIdentityDataStore();
    std::shared_ptr<Event> CreateForcedSyncEvent(std::int32_t eventNumber);
    bool GetNetworkService(std::shared_ptr<NetworkServiceInterface>& networkService);
    bool IsPushEnabled();
    bool SetPushEnabled(bool enabled);
    void ChangePushStatusAndHitAnalytics(bool enabled);

protected:
    void OnRegistered() override;
    void OnUnregistered() override;
    /** The requests waiting for a configuration, the syncs the module makes itself aside. */
    std::size_t CountRequestsLeftWaiting() override;

private:
    std::shared_ptr<Identity> SharedSelf();
    /** Sends the opt-outs of the holders, each counted as on its way. */
    void TellOptOuts(const std::vector<VisitorIdHolder>& untold);
    /**
     * Sends the opt-out request of the holder's visitor id; its answer is noted on the network service's
     * thread: a holder whose server took it is forgotten, any other is told again at the next chance, which
     * is at once when a chance came while the request was on its way.
     */
    void SendOptOut(NetworkServiceInterface& network, const VisitorIdHolder& holder);
    /** From any thread: the holder's opt-out, sent again as a task of the module (a chance kept for it). */
    static void QueueOptOutAgain(const std::weak_ptr<Identity>& module, const VisitorIdHolder& holder);
    std::shared_ptr<ConfigurationSharedStateIdentity> ConfigurationAt(const std::shared_ptr<Event>& event);
    void AppendAndProcess(const std::shared_ptr<Event>& event);
    /** Answers the requests waiting behind a sync that waits for an organisation id. */
    void AnswerRequestsBehindWaitingSync();
    /** Answers an append-URL request with its URL as given: there is no organisation to decorate with. */
    void AnswerUndecoratedUrl(const std::shared_ptr<Event>& event);
    static bool IsSyncEvent(const Event& event);
    /** Replaces the customer ids and their serialized form, which every answer and shared state share. */
    void SetCustomerIds(CustomerIds ids);
    void ApplyConfigurationResponse(const std::shared_ptr<Event>& event);
    void ApplyAudienceResponse(const std::shared_ptr<Event>& event);
    void ApplyAnalyticsResponse(const std::shared_ptr<Event>& event);
    void ApplyBootup(const std::shared_ptr<Event>& event);
    void ApplyConfigurationRequest(const std::shared_ptr<Event>& event);
    /** Follows the configuration at a configuration request and fills the version it reserved. */
    void FollowConfigurationAt(const std::shared_ptr<Event>& request,
                               const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    /** Syncs at once a visitor whose opt-out is over, or queues the sync to wait for an organisation. */
    void SyncAfterOptOut(std::int32_t eventNumber,
                         const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration);
    /**
     * Clears the identifiers. The servers that had the visitor id are kept by the id itself, so they hold an
     * untold opt-out from now on.
     */
    void ClearIdentifiers();
    bool HasIdentifiers() const;
    /** The hit database follows `status`, but goes online only once every opt-out heard is met. */
    void SetDatabasePrivacy(MobilePrivacyStatus status);
    /**
     * Publishes the identifiers at `version`: in the version reserved there; or, when a later version is
     * reserved, in that one as it is filled; or at `version` when it is the newest; or else from now on.
     */
    void PublishState(std::int32_t version) NVR_EXCLUDES(stateMutex_);
    /**
     * Before any state is published, reserves the version before the first reserved one for the first state,
     * so that a reader before the reservation waits for that state, not for the reserved version.
     */
    void HoldFirstStateBefore(std::int32_t version, std::int32_t newest) NVR_REQUIRES(stateMutex_);
    /** Notes a state published, and fills the first state's version with it if it is held. */
    void FillFirstState(const std::shared_ptr<EventData>& data) NVR_REQUIRES(stateMutex_);
    /** Fills the version reserved at `version`, if it still is, with the identifiers as they stand. */
    void FillReservedState(std::int32_t version) NVR_EXCLUDES(stateMutex_);
    /** At unregistration: no reader may wait for a version that is never filled. */
    void ReleaseReservedStates() NVR_EXCLUDES(stateMutex_);
    /** Waits a bounded time for the hit queue to stop, then lets it go. */
    void DisposeHitDatabase();

    std::string mid_;
    std::string locationHint_;
    std::string blob_;
    std::string advertisingIdentifier_;
    std::string pushIdentifier_;
    CustomerIds customerIds_;
    /** customerIds_ as the shared state lists them; the variants are never changed once made. */
    std::vector<std::shared_ptr<Variant>> serializedCustomerIds_;
    std::int64_t ttl_ = IdentityConstants::Default::DEFAULT_TTL_VALUE;
    std::int64_t lastSync_ = 0;
    /** The privacy of the newest configuration met; none while the boot's was not known yet. */
    std::optional<MobilePrivacyStatus> privacyStatus_;
    /**
     * The newest opt-out heard (as the hub passes the request) or met: syncs made before it are dropped, also
     * those stored already, and their answers not applied. Raised by the listener, so that a task queued
     * before the request cannot release such a sync.
     */
    std::atomic<std::int32_t> optOutThrough_{-1};
    /** The newest opt-out the app asked for whose configuration the module has not followed yet. */
    std::optional<std::int32_t> optOutAhead_;
    /** Shared with the opt-out requests' callbacks, which may end after the module. */
    const std::shared_ptr<VisitorIdHolders> visitorIdHolders_ = std::make_shared<VisitorIdHolders>();
    std::shared_ptr<ConfigurationSharedStateIdentity> lastValidConfiguration_;
    std::shared_ptr<IdentityDispatcherAnalyticsRequestContent> analyticsDispatcher_;
    std::shared_ptr<IdentityDispatcherConfigurationRequestContent> configurationDispatcher_;
    std::shared_ptr<IdentityDispatcherIdentityResponseIdentity> identityResponseDispatcher_;
    WaitingEventQueue<> eventQueue_;
    bool pushEnabled_ = false;
    std::shared_ptr<IdentityHitDatabase> hitDatabase_;
    const Clock clock_;
    Mutex stateMutex_;
    /** The versions reserved and not filled yet; true for an opt-out, which no reader may read past unfilled. */
    std::map<std::int32_t, bool> reservedVersions_ NVR_GUARDED_BY(stateMutex_);
    /** True once a state was published (or carried by a later version): reserved versions then hold one too.
     */
    bool statePublished_ NVR_GUARDED_BY(stateMutex_) = false;
    /** The pending version just before the first reservation, filled by the first state published. */
    std::optional<std::int32_t> firstStateVersion_ NVR_GUARDED_BY(stateMutex_);
};

}  // namespace NuvraMobile
