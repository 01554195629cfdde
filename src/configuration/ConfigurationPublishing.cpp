/*
 * Fills the module's shared-state versions with configurations and answers each configuration
 * request. A base configuration comes from the app id's downloaded or cached file, a JSON file
 * path, a packaged file or a JSON string. Stored overrides and updateConfiguration entries are
 * merged over it, and environment-specific keys are resolved when it is published. Until the first
 * base arrives, each request's version is held with a snapshot of its own overrides; PublishHeld
 * later fills them all against the base that came. configMutex_ guards currentConfig_,
 * overriddenConfig_, configured_ and fetchingFirstConfiguration_, while stateVersions_ and
 * baseOrder_ track which event and which app id each result belongs to.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <utility>

#include "configuration/Configuration.h"
#include "configuration/ConfigurationData.h"
#include "configuration/ConfigurationDispatchers.h"
#include "configuration/ConfigurationDownloader.h"
#include "core/execution/TaskExecutorInterface.h"
#include "core/hub/SharedStateMarkers.h"
#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "core/values/SdkError.h"
#include "core/values/Variant.h"
#include "platformShim/DataStoreInterface.h"
#include "platformShim/FileSystemServiceInterface.h"
#include "platformShim/JsonUtilityServiceInterface.h"
#include "platformShim/LocalStorageServiceInterface.h"
#include "platformShim/PlatformServicesInterface.h"
#include "platformShim/RemoteFileManagerServiceInterface.h"
#include "platformShim/SystemInfoServiceInterface.h"
#include "shared/MobilePrivacyStatus.h"
#include "shared/UrlBuilder.h"
#include "util/Log.h"
#include "util/Mutex.h"
#include "util/StringUtils.h"

// How the Configuration module obtains, merges, resolves, persists and publishes a configuration.

namespace NuvraMobile {

namespace Keys = ConfigurationConstants::EventDataKeys::Configuration;

namespace {

/** Shared between a network wait and the one-time listener that ends it; outlives the wait if need be. */
struct NetworkWaitState {
    // Guards the two fields below and is the mutex the wait sleeps on.
    Mutex mutex;
    // Notified by the listener after it counts a change.
    std::condition_variable changed;
    // True while a one-time listener is pending; the listener clears it when it fires, so the next
    // round of the wait registers a new one.
    bool listenerRegistered NVR_GUARDED_BY(mutex) = false;
    // Counts listener calls, so a wait that recorded the count earlier can tell a real wake-up
    // from a spurious one or a timeout.
    uint64_t changes NVR_GUARDED_BY(mutex) = 0;
};

/** Registers the one-time listener that wakes the wait; false (and a warning) when the platform refuses. */
bool RegisterNetworkListener(const std::shared_ptr<SystemInfoServiceInterface>& systemInfoService,
                             const std::shared_ptr<NetworkWaitState>& state) {
    // Stays true unless the platform throws an SdkError, which TryCatch hands to the handler
    // below.
    bool registered = true;
    TryCatch(
        [&] {
            systemInfoService->RegisterOneTimeNetworkConnectionStatusListener(
                "configuration_listener", [state] {
                    MutexLock lock(state->mutex);
                    state->listenerRegistered = false;
                    ++state->changes;
                    state->changed.notify_all();
                });
        },
        [&](SdkError& error) {
            Log::Warning(Configuration::LOG_PREFIX, "Unable to listen for network changes: %s",
                         error.GetMessage());
            registered = false;
        });
    return registered;
}

// Caps each sleep of the network wait, so it rechecks the status, the module's registration and
// whether the file is still wanted even when no listener call comes.
constexpr std::chrono::seconds kNetworkRecheckInterval{1};

/** Whether `key` is an environment's key of the plain key `plain`: "__" + environment + "__" + plain. */
bool IsEnvironmentKeyOf(const std::string& key, const std::string& plain) {
    // With the "__" delimiter, key "__dev__a.b" and plain "a.b": 10 > 3 + 4, it starts with "__"
    // and ends with "__a.b", so it matches. The strict size test requires a non-empty environment,
    // and a plain key that itself starts with the delimiter never matches.
    const std::string delimiter = Keys::ENVIRONMENT_PREFIX_DELIMITER;
    return !StringUtils::StartsWith(plain, delimiter) && key.size() > plain.size() + 2 * delimiter.size() &&
           StringUtils::StartsWith(key, delimiter) && StringUtils::EndsWith(key, delimiter + plain);
}

/** Whether an update under `key` replaces the override under `other`: the same key or its setting's other. */
bool Replaces(const std::string& key, const std::string& other) {
    // Checked both ways, so a plain key replaces its environment keys and an environment key
    // replaces its plain key, while two environment keys of different environments never replace
    // each other.
    return other == key || IsEnvironmentKeyOf(key, other) || IsEnvironmentKeyOf(other, key);
}

/** How much a privacy status keeps from leaving the device: an opt-out most, an opt-in least. */
int Restraint(const std::shared_ptr<Variant>& privacy) {
    std::string text;
    // A missing value or a non-string value counts as unknown, so it outranks an opt-in but yields
    // to an opt-out.
    if (!privacy || !privacy->GetString(text)) {
        return 1;
    }
    switch (StringToMobilePrivacyStatus(text)) {
        case MobilePrivacyStatus::OPT_IN:
            return 0;
        case MobilePrivacyStatus::UNKNOWN:
            return 1;
        case MobilePrivacyStatus::OPT_OUT:
            break;
    }
    // Reached for OPT_OUT, the highest restraint.
    return 2;
}

/**
 * `overrides` with the privacy under its plain key alone, as it stands in every environment. An environment's
 * key of it comes from a store an earlier version wrote, or from an update naming that key: it is the user's
 * choice all the same, and of several, whose order is not known, the one that lets the least leave stands.
 */
Configuration::VariantMap WithPrivacyForEveryEnvironment(Configuration::VariantMap overrides) {
    std::shared_ptr<Variant> privacy;
    // Erases as it goes, keeping the iterator that erase returns so the walk stays valid.
    for (auto entry = overrides.begin(); entry != overrides.end();) {
        if (!Replaces(Keys::GLOBAL_CONFIG_PRIVACY, entry->first)) {
            ++entry;
            continue;
        }
        // Strictly greater, so when several entries tie, the first met in the map's order stands.
        // For example, an opt-in under the plain key and an opt-out under an environment key leave
        // one opt-out under the plain key.
        if (!privacy || Restraint(entry->second) > Restraint(privacy)) {
            privacy = entry->second;
        }
        entry = overrides.erase(entry);
    }
    // With no privacy entry at all, none is added, and the map comes back with only the privacy
    // forms removed.
    if (privacy) {
        overrides[Keys::GLOBAL_CONFIG_PRIVACY] = privacy;
    }
    return overrides;
}

/**
 * Warns of each server address that the URL rule refuses: nothing would be sent to that server, and
 * nothing else would say why.
 */
void WarnOfRefusedServerAddresses(const EventData& configuration) {
    for (const char* key : ConfigurationConstants::SERVER_ADDRESS_KEYS) {
        std::string address;
        // A refused address is one for which the builder returns an empty URL once SSL and this
        // host are set. Absent or empty addresses are not checked.
        if (configuration.GetString(key, address) && !address.empty() &&
            UrlBuilder().EnableSsl(true).SetHost(address).Build().empty()) {
            Log::Warning(
                Configuration::LOG_PREFIX,
                "The server address of %s, \"%s\", is refused, so nothing is sent to that server: give a "
                "host name or a public IPv4 address with an optional port, without a scheme (private and "
                "link-local addresses such as 10.x, 172.16-31.x, 192.168.x and 169.254.x are refused)",
                key, address);
        }
    }
}

}  // namespace

// Service lookups.

template <class Service>
std::shared_ptr<Service> Configuration::GetPlatformService(
    std::shared_ptr<Service> (PlatformServicesInterface::*getter)() const, const char* missingMessage) {
    // Returns null with a warning at either missing level, so callers only need to test the
    // returned pointer.
    const auto platformServices = GetPlatformServices();
    if (!platformServices) {
        Log::Warning(LOG_PREFIX, "Platform services are not available");
        return nullptr;
    }
    // Calls the getter through the member pointer, so one body serves each service kind.
    auto service = ((*platformServices).*getter)();
    if (!service) {
        Log::Warning(LOG_PREFIX, missingMessage);
    }
    return service;
}

bool Configuration::GetPlatformSystemInfoService(std::shared_ptr<SystemInfoServiceInterface>& out) {
    out = GetPlatformService(&PlatformServicesInterface::GetSystemInfoService,
                             "System Info services are not available");
    return out != nullptr;
}

bool Configuration::GetPlatformJsonUtilityService(std::shared_ptr<JsonUtilityServiceInterface>& out) {
    out = GetPlatformService(&PlatformServicesInterface::GetJsonUtilityService,
                             "JSON services are not available");
    return out != nullptr;
}

// Still returns the null service after logging; ConfigurationData instances built from it receive
// that null.
std::shared_ptr<JsonUtilityServiceInterface> Configuration::GetJsonUtilityServiceOrLog(
    const char* missingMessage) {
    std::shared_ptr<JsonUtilityServiceInterface> service;
    if (!GetPlatformJsonUtilityService(service)) {
        Log::Debug(LOG_PREFIX, missingMessage);
    }
    return service;
}

bool Configuration::GetFileSystemService(std::shared_ptr<FileSystemServiceInterface>& out) {
    // Unlike the other lookups, this one throws an SdkError on a missing service, so when it
    // returns it has always set a non-null service.
    const auto platformServices = GetPlatformServices();
    if (!platformServices) {
        Throw(SdkError("platform_services.missing_service", "Platform services are not available.",
                       CurrentDebugInfo()));
    }
    out = platformServices->GetFileSystemService();
    if (!out) {
        Throw(SdkError("platform_services.missing_service",
                       "Failed to retrieve file system storage, platform services are not available.",
                       CurrentDebugInfo()));
    }
    return true;
}

std::shared_ptr<DataStoreInterface> Configuration::GetDataStore() {
    const auto localStorage = GetPlatformService(&PlatformServicesInterface::GetLocalStorageService,
                                                 "Storage services are not available");
    // Every persisted value of the module, the app id and the overrides included, lives in the
    // store named DATASTORE_KEY.
    return localStorage ? localStorage->GetDataStore(DATASTORE_KEY) : nullptr;
}

std::shared_ptr<ConfigurationDownloader> Configuration::GetConfigDownloader(const std::string& appId) {
    const auto remoteFileManager = GetPlatformService(&PlatformServicesInterface::GetRemoteFileManagerService,
                                                      "Remote file manager services are not available");
    // Only a missing remote file manager yields null here; a missing JSON service is passed to the
    // downloader as null.
    if (!remoteFileManager) {
        return nullptr;
    }
    std::shared_ptr<JsonUtilityServiceInterface> jsonUtilityService;
    GetPlatformJsonUtilityService(jsonUtilityService);
    const std::shared_ptr<PlatformServicesInterface> services = GetPlatformServices();
    return std::make_shared<ConfigurationDownloader>(remoteFileManager, ConfigurationUrlOf(appId),
                                                     jsonUtilityService, services->GetFileSystemService());
}

std::string Configuration::ConfigurationUrlOf(const std::string& appId) {
    // The same URL names the download and its cache entry, which SettleDownloadCache relies on to
    // keep the cached files of recent app ids.
    return StringUtils::FormatString(CONFIGURATION_URL_BASE, appId);
}

// App id.

std::string Configuration::RetrieveAppIdFromPersistence() {
    const auto dataStore = GetDataStore();
    if (!dataStore) {
        Log::Debug(LOG_PREFIX, "Unable to load appId from persistence, Storage service not initialized");
        return "";
    }
    // An unset key yields the empty default, which callers take as "no app id".
    std::string appId = dataStore->GetString(PERSISTED_APPID, "");
    Log::Trace(LOG_PREFIX, "AppID loaded from persistence - %s", appId);
    return appId;
}

std::string Configuration::GetAppIdFromManifest() {
    std::shared_ptr<SystemInfoServiceInterface> systemInfo;
    if (!GetPlatformSystemInfoService(systemInfo)) {
        Log::Debug(LOG_PREFIX, "Unable to read AppID from manifest, SystemInfo service not available");
        return "";
    }
    std::string appId = systemInfo->GetProperty(CONFIG_MANIFEST_APPID_KEY);
    // Persisting the manifest's id means later calls to GetValidAppID find it in the store without
    // reading the manifest again.
    if (!appId.empty()) {
        Log::Trace(LOG_PREFIX, "Valid AppID was retrieved from manifest - %s", appId);
        SaveAppIdToPersistence(appId);
    }
    return appId;
}

std::string Configuration::GetValidAppID() {
    std::string appId = RetrieveAppIdFromPersistence();
    // The persisted id wins over the manifest, so an id set through an event outlives a different
    // manifest value.
    if (!appId.empty()) {
        Log::Trace(LOG_PREFIX, "Valid AppID is retrieved from persistence - %s", appId);
        return appId;
    }
    return GetAppIdFromManifest();
}

void Configuration::SaveAppIdToPersistence(const std::string& appId) {
    const auto dataStore = GetDataStore();
    if (!dataStore) {
        Log::Debug(LOG_PREFIX, "Unable to save appId to persistence, Storage service not initialized");
        return;
    }
    Log::Trace(LOG_PREFIX, "Saving appID to persistence - %s", appId);
    dataStore->SetString(PERSISTED_APPID, appId);
}

bool Configuration::ValidateForInternalEventAppIDChange(const std::shared_ptr<EventData>& data,
                                                        std::string appId) {
    // Only internal events are checked; an app's own request is always valid here.
    if (!data->OptBoolean(Keys::CONFIGURATION_REQUEST_CONTENT_IS_INTERNAL_EVENT, false)) {
        return true;
    }
    // Fails when the app id was changed after the internal event was queued: the stored id is then
    // the newer one.
    return appId == GetValidAppID();
}

// Requests.

void Configuration::UpdateSharedStateToPreviousConfig(int32_t eventNumber) {
    // Lets the event's version show the previous configuration again, so readers of that version
    // see no change.
    stateVersions_.RollBack(eventNumber);
    Log::Trace(LOG_PREFIX, "Shared state is updated for event number %s with PREV", eventNumber);
}

void Configuration::EndWithoutConfiguration(const std::shared_ptr<Event>& event) {
    bool wasHolding = false;
    {
        MutexLock lock(configMutex_);
        // Read and cleared in one step under the lock, so only one caller acts on the hold.
        wasHolding = std::exchange(fetchingFirstConfiguration_, false);
    }
    // Fills the held versions with no base, so each holds only its own overrides, or the previous
    // state when they are empty, and their requests are answered.
    PublishHeld(nullptr);
    // When a hold was in place and overrides exist, those overrides alone become the
    // configuration; otherwise the event's version rolls back.
    if (!wasHolding || !LoadOverriddenConfig(event)) {
        UpdateSharedStateToPreviousConfig(event->GetEventNumber());
    }
}

bool Configuration::IsConfigured() {
    MutexLock lock(configMutex_);
    return configured_;
}

void Configuration::HoldForFetch(const std::shared_ptr<Event>& event) {
    // Built before the lock is taken, because it only looks up the JSON service.
    const auto overrides = CreateConfigurationToParse();
    {
        MutexLock lock(configMutex_);
        // Holding happens only before the first base configuration; once configured_ is set, a
        // fetch updates the versions directly when it ends.
        fetchingFirstConfiguration_ = !configured_;
        if (!fetchingFirstConfiguration_) {
            return;
        }
        // Reads the store afresh, so the snapshot is the overrides as they stand at this event.
        RetrieveOverriddenConfigFromPersistence();
        overrides->Put(overriddenConfig_);
    }
    HoldForFirstFetch(event, overrides);
}

// An opt-out is answered at once too: the hits and ids it clears cannot wait for a download that may never
// come. Its version stays held, so the events after it still read the file under it.
void Configuration::HoldForFirstFetch(const std::shared_ptr<Event>& event,
                                      const std::shared_ptr<ConfigurationData>& overrides) {
    // The version is held with the overrides snapshot and the pair id, so that PublishHeld can
    // answer the request later.
    stateVersions_.Hold(event->GetEventNumber(), {overrides, event->GetPairID()});
    // The overrides alone, with privacy defaulted to unknown when unset and environment keys
    // resolved.
    const auto standing = ToPublished(overrides->GetEventData());
    if (PrivacyStatusInConfiguration(standing) == MobilePrivacyStatus::OPT_OUT) {
        responseContentDispatcher_->DispatchConfigResponseWithEventData(standing, event->GetPairID());
    }
}

bool Configuration::HoldsForFirstFetch() {
    MutexLock lock(configMutex_);
    return fetchingFirstConfiguration_;
}

// Each held version gets the configuration that came with the overrides of its own request, so that an event
// reads the choices made before it and none made after it. All are filled at once, and only then is each
// request answered, oldest first, as it would have been without the hold: a module that places an answer
// among the versions (an opt-out among the hits made before it) finds every one of them.
void Configuration::PublishHeld(const std::shared_ptr<ConfigurationData>& base) {
    // Takes every held version at once, so a later hold starts a new set instead of joining this
    // one.
    const auto held = stateVersions_.TakeHeld();
    std::map<int32_t, std::shared_ptr<EventData>> published;
    for (const auto& [version, request] : held) {
        auto configuration = CreateConfigurationToParse();
        // Each version starts from its own copy of the base, so one version's overrides never leak
        // into another's.
        configuration->Put(base);
        ApplyOverrides(*configuration, *request.overrides);
        // A version with neither base nor overrides shows the previous state and gets no answer
        // below.
        published.emplace(version, configuration->IsEmpty() ? SHARED_STATE_PREV
                                                            : ToPublished(configuration->GetEventData()));
    }
    // Published in one step before any answer goes out, so that a module reacting to an answer
    // finds every held version already filled.
    stateVersions_.PublishTogether(published);
    // The std::map keeps versions in ascending order, so the oldest request is answered first.
    for (const auto& [version, configuration] : published) {
        if (configuration != SHARED_STATE_PREV) {
            responseContentDispatcher_->DispatchConfigResponseWithEventData(configuration,
                                                                            held.at(version).pairId);
        }
    }
}

void Configuration::ProcessConfigureWithAppIdEvent(const std::shared_ptr<Event>& event) {
    const auto& data = event->GetData();
    std::string appId;
    // A missing key leaves appId empty, which is handled as a missing app id.
    data->GetString(Keys::CONFIGURATION_REQUEST_CONTENT_JSON_APP_ID, appId);
    if (appId.empty()) {
        Log::Error(LOG_PREFIX, "App ID was not found processing event - %s", appId);
        UpdateSharedStateToPreviousConfig(event->GetEventNumber());
        return;
    }
    // The internal-event flag marks an app id that comes from the store rather than from the app.
    const bool savedAppId = data->OptBoolean(Keys::CONFIGURATION_REQUEST_CONTENT_IS_INTERNAL_EVENT, false);
    // A saved id yields to the id the app asked for since; the event ends here.
    if (savedAppId && !baseOrder_.Wants(appId)) {
        Log::Debug(LOG_PREFIX, "The saved app id %s is not fetched: the app asked for another configuration",
                   appId);
        return;
    }
    if (!ValidateForInternalEventAppIDChange(data, appId)) {
        Log::Error(LOG_PREFIX, "App ID is changed. Ignoring the setAppID Internal event");
        EndWithoutConfiguration(event);
        return;
    }
    if (!savedAppId) {
        // Only the app's own requests update the wanted base and the recent ids that decide which
        // cached files are kept.
        baseOrder_.Ask(appId);
        recentAppIds_.Ask(appId);
    }
    Log::Trace(LOG_PREFIX, "Processing ConfigureWithAppID event. AppID -(%s)", appId);
    SaveAppIdToPersistence(appId);

    const auto downloader = GetConfigDownloader(appId);
    if (!downloader) {
        Log::Error(LOG_PREFIX,
                   "Failed to retrieve Configuration Downloader. Rolling back to previous configuraiton.");
        EndWithoutConfiguration(event);
        return;
    }
    // Done before the fetch starts, so versions of events that come before the download's result
    // stay held for it.
    HoldForFetch(event);
    // Returns false while a fetch of the same app id is in flight; this request then relies on
    // that fetch's result.
    if (!baseOrder_.StartFetch(appId)) {
        Log::Debug(LOG_PREFIX, "The file of app id %s is being fetched already: the request waits for it",
                   appId);
        return;
    }
    // Handed back also when nothing was fetched: the end of the fetch takes its place in event order.
    const auto fetch = [self = SharedSelf(), downloader, appId] {
        // Starts as an empty, non-fresh text, so a thrown error still dispatches an empty result
        // that closes the fetch at its place in event order.
        std::optional<FetchedText> fetched = FetchedText{};
        TryCatch([&] { fetched = self->FetchConfiguration(appId, *downloader); },
                 [](SdkError& error) {
                     Log::Warning(LOG_PREFIX, "Fetching the configuration failed: %s", error.GetMessage());
                 });
        // Empty only when FetchConfiguration gave up; no result is then dispatched.
        if (!fetched) {
            return;
        }
        if (fetched->text.empty()) {
            Log::Error(LOG_PREFIX, "Unable to fetch config. Rolling back to previous configuration.");
        }
        self->requestContentDispatcher_->DispatchInternalDownloadedConfigurationEvent(fetched->text, appId,
                                                                                      fetched->fresh);
    };
    // When no task could be queued, the fetch is ended at once and the event rolls back or takes
    // the overrides.
    if (!downloadsExecutor_ || !downloadsExecutor_->AddTask(fetch)) {
        baseOrder_.EndFetch(appId);
        EndWithoutConfiguration(event);
    }
}

// Fetches run side by side, and each step that may take long (the wait for the network, a download) is
// skipped once a later base made the file of no use, or the module was unregistered (its core disposed, the
// network with it): nothing is then handed back.
std::optional<Configuration::FetchedText> Configuration::FetchConfiguration(
    const std::string& appId, ConfigurationDownloader& downloader) {
    // Checked before each long step; GiveUpFetchUnlessWanted is asked only while the module is
    // still registered.
    const auto givenUp = [this, &appId] { return !IsRegistered() || baseOrder_.GiveUpFetchUnlessWanted(appId); };
    const auto wanted = [this, &appId] { return baseOrder_.Wants(appId); };
    const auto download = [&downloader] {
        const std::string text = downloader.DownloadConfig();
        // Only a non-empty download counts as fresh; only a fresh result settles the download
        // cache in ProcessDownloadedConfigEvent.
        return FetchedText{text, !text.empty()};
    };
    if (givenUp()) {
        return std::nullopt;
    }
    // The sequence is: network, then the cached copy, then waiting for a connection and trying the
    // network once more.
    FetchedText fetched = download();
    if (fetched.fresh) {
        return fetched;
    }
    // A cached copy is returned as not fresh, so the cache is left as it is.
    fetched.text = downloader.LoadCachedConfig();
    if (!fetched.text.empty()) {
        return fetched;
    }
    std::shared_ptr<SystemInfoServiceInterface> systemInfo;
    // A missing system-info service skips the wait and goes straight to the second download.
    if (GetPlatformSystemInfoService(systemInfo) &&
        systemInfo->GetNetworkConnectionStatus() != ConnectionStatus::CONNECTED) {
        WaitForNetworkConnection(systemInfo, wanted);
    }
    if (givenUp()) {
        return std::nullopt;
    }
    // May return an empty text, which ProcessDownloadedConfigEvent treats as no configuration.
    return download();
}

void Configuration::ProcessDownloadedConfigEvent(const std::shared_ptr<Event>& event) {
    const auto& data = event->GetData();
    const std::string appId = data->OptString(Keys::CONFIGURATION_REQUEST_CONTENT_DOWNLOADED_FOR, "");
    // Requests for the app id heard from now on start a fetch of their own.
    baseOrder_.EndFetch(appId);
    // Only a fresh download triggers SettleDownloadCache; a cached or empty result leaves the
    // cache unchanged.
    if (data->OptBoolean(Keys::CONFIGURATION_REQUEST_CONTENT_DOWNLOADED_FRESH, false)) {
        SettleDownloadCache();
    }
    // A result for an app id that is no longer wanted is dropped, and its event's version is
    // neither published nor rolled back here.
    if (!baseOrder_.Wants(appId)) {
        Log::Debug(LOG_PREFIX,
                   "The configuration fetched for an app id is not applied: the app asked for another "
                   "configuration since");
        return;
    }
    const auto configuration = CreateConfigurationToParse();
    // A missing text parses to an empty configuration, which falls through to
    // EndWithoutConfiguration below.
    configuration->Put(data->OptString(Keys::CONFIGURATION_REQUEST_CONTENT_DOWNLOADED_CONFIG, ""));
    if (!configuration->IsEmpty()) {
        ApplyConfiguration(configuration, event, true);
        return;
    }
    EndWithoutConfiguration(event);
}

// At the download's place in event order, on the module's queue where the recent app ids are told: a copy
// goes only once its app id left them, whichever downloads run or write meanwhile. Any other answer leaves
// the cache.
void Configuration::SettleDownloadCache() {
    const auto remoteFileManager = GetPlatformService(&PlatformServicesInterface::GetRemoteFileManagerService,
                                                      "Remote file manager services are not available");
    if (!remoteFileManager) {
        return;
    }
    std::deque<std::string> kept;
    // Newest yields the recent app ids; their URLs are the only cache entries kept.
    for (const auto& appId : recentAppIds_.Newest()) {
        kept.push_back(ConfigurationUrlOf(appId));
    }
    // Deletes every cached file in CACHE_FOLDER whose URL is not in the kept list.
    remoteFileManager->DeleteCachedDataNotInList(CACHE_FOLDER, kept);
}

bool Configuration::WaitForNetworkConnection(
    const std::shared_ptr<SystemInfoServiceInterface>& systemInfoService,
    const std::function<bool()>& wanted) {
    // Shared with each listener the loop registers, so a listener firing after the return still
    // finds its state.
    auto state = std::make_shared<NetworkWaitState>();
    // Returns true only on a connection; it returns false once the module is unregistered or the
    // file stops being wanted.
    while (IsRegistered() && wanted()) {
        if (systemInfoService->GetNetworkConnectionStatus() == ConnectionStatus::CONNECTED) {
            return true;
        }
        MutexLock lock(state->mutex);
        // Recorded before registering, so a listener call during the unlocked registration still
        // ends the wait below.
        const uint64_t seenChanges = state->changes;
        if (!state->listenerRegistered) {
            state->listenerRegistered = true;
            // Registered without the lock: a platform may call the listener at once.
            lock.Unlock();
            const bool registered = RegisterNetworkListener(systemInfoService, state);
            lock.Lock();
            // False if the listener already fired during registration or if registration failed;
            // either way the next round registers again.
            state->listenerRegistered = state->listenerRegistered && registered;
        }
        const auto recheckAt = std::chrono::steady_clock::now() + kNetworkRecheckInterval;
        // Sleeps until a listener call is counted or WaitUntil returns false, which the fixed
        // recheckAt deadline bounds.
        while (state->changes == seenChanges && lock.WaitUntil(state->changed, recheckAt)) {
        }
    }
    return false;
}

void Configuration::ProcessConfigWithFilePathEvent(const std::shared_ptr<Event>& event) {
    std::string path;
    event->GetData()->GetString(Keys::CONFIGURATION_REQUEST_CONTENT_JSON_FILE_PATH, path);
    if (path.empty()) {
        Log::Error(LOG_PREFIX, "JSON file path was not found processing event - %s", path);
        UpdateSharedStateToPreviousConfig(event->GetEventNumber());
        return;
    }
    std::shared_ptr<FileSystemServiceInterface> fileSystem;
    // Throws when the file system service is missing, so the event ends here without a rollback.
    GetFileSystemService(fileSystem);
    Log::Trace(LOG_PREFIX, "Processing configWithFilePath Event. \n %s", path);
    std::string text;
    // A read error is swallowed and leaves text empty, so ConfigureWithJsonString rolls the
    // version back.
    TrySwallow([&] { text = fileSystem->ReadStringFromFile(path); });
    Log::Trace(LOG_PREFIX, "Configuration obtained from file path %s is \n %s", path, text);
    // A file that brings no configuration is no base: the one before it, or the fetch it waits for, stands.
    if (ConfigureWithJsonString(text, event, true)) {
        // The empty id records the file as the newest base in baseOrder_.
        baseOrder_.Ask("");
    }
}

bool Configuration::ConfigureWithJsonString(const std::string& json, const std::shared_ptr<Event>& event,
                                            bool downloadRules) {
    // Parsing goes through the JSON service looked up now; a missing service is only logged.
    const auto configuration = CreateConfigurationToParse();
    configuration->Put(json);
    return ApplyConfiguration(configuration, event, downloadRules);
}

std::shared_ptr<ConfigurationData> Configuration::CreateConfigurationToParse() {
    return std::make_shared<ConfigurationData>(
        GetJsonUtilityServiceOrLog("Unable to configure, JSONUtilityService service not available"));
}

bool Configuration::ApplyConfiguration(const std::shared_ptr<ConfigurationData>& configuration,
                                       const std::shared_ptr<Event>& event, bool downloadRules) {
    // An empty parse, for example from unreadable JSON, changes nothing but the rollback of this
    // event's version.
    if (configuration->IsEmpty()) {
        Log::Debug(
            LOG_PREFIX,
            "Empty configuration found when processing JSON string. Rolling back to previous configuration.");
        UpdateSharedStateToPreviousConfig(event->GetEventNumber());
        return false;
    }
    // Before the overrides of now are merged into it.
    PublishHeld(configuration);
    std::shared_ptr<EventData> data;
    {
        MutexLock lock(configMutex_);
        // From here on, HoldForFetch no longer holds versions.
        configured_ = true;
        RetrieveOverriddenConfigFromPersistence();
        currentConfig_ = configuration;
        ApplyOverrides(*currentConfig_, *overriddenConfig_);
        data = currentConfig_->GetEventData();
    }
    ChangeConfiguration(event, data, downloadRules);
    return true;
}

void Configuration::ApplyOverrides(ConfigurationData& configuration, const ConfigurationData& overrides) {
    configuration.Put(overrides.GetEntries());
    std::string environment;
    const auto& entries = configuration.GetEntries();
    // Without a non-empty build environment, the plain merge above is the whole result.
    const auto environmentEntry = entries.find(Keys::BUILD_ENVIRONMENT);
    if (environmentEntry == entries.end() || !environmentEntry->second->GetString(environment) ||
        environment.empty()) {
        return;
    }
    // An environment-specific key would otherwise win over the override when published.
    VariantMap environmentOverrides;
    // Example: with environment "dev" and a configuration holding both "a" and "__dev__a", an
    // override a=x also writes "__dev__a"=x, so the published "a" is x.
    for (const auto& [key, value] : overrides.GetEntries()) {
        // Override keys already specific to an environment were merged as they are above.
        if (StringUtils::StartsWith(key, Keys::ENVIRONMENT_PREFIX_DELIMITER)) {
            continue;
        }
        const std::string environmentKey = GetKeyForEnvironment(key, environment);
        // Only environment keys that the merged configuration already has are written; none are
        // created.
        if (entries.count(environmentKey) != 0) {
            environmentOverrides.emplace(environmentKey, value);
        }
    }
    configuration.Put(environmentOverrides);
}

void Configuration::RetrieveOverriddenConfigFromPersistence() {
    const auto jsonUtilityService = GetJsonUtilityServiceOrLog(
        "Unable to load overridden config from persistence, JSONUtilityService service not available");
    // Replaced by a new object each time, so references taken earlier keep their old contents.
    // Every caller shown holds configMutex_ around this call.
    overriddenConfig_ = std::make_shared<ConfigurationData>(jsonUtilityService);
    const auto dataStore = GetDataStore();
    if (!dataStore) {
        Log::Debug(LOG_PREFIX,
                   "Unable to load overridden config from persistence, Storage service not initialized");
        return;
    }
    const std::string text = dataStore->GetString(PERSISTED_OVERRIDDEN_CONFIG, "");
    Log::Trace(LOG_PREFIX, "Loading overridden configuration from persistence - \n %s", text);
    VariantMap entries =
        WithPrivacyForEveryEnvironment(ConfigurationData(jsonUtilityService).Put(text).GetEntries());
    // While privacyStoredAhead_ is set, the store holds its value, but a read here sees the
    // privacy the overrides had without it, or none.
    if (privacyStoredAhead_) {
        // The tasks before the choice's own read the privacy they stored themselves.
        entries.erase(Keys::GLOBAL_CONFIG_PRIVACY);
        if (privacyStoredAhead_->overridden) {
            entries.emplace(Keys::GLOBAL_CONFIG_PRIVACY, privacyStoredAhead_->overridden);
        }
    }
    overriddenConfig_->Put(entries);
}

void Configuration::HoldPrivacyAfterLostStore() {
    // Acts only when the store reports lost values and no privacy override exists; it expects
    // overriddenConfig_ to be loaded already.
    const auto dataStore = GetDataStore();
    if (!dataStore || !dataStore->LostEarlierValues() ||
        overriddenConfig_->GetEntries().count(Keys::GLOBAL_CONFIG_PRIVACY) != 0) {
        return;
    }
    Log::Error(
        LOG_PREFIX,
        "The stored settings were damaged or emptied, so the user's privacy choice is unknown: privacy "
        "is optunknown and nothing is sent until the app sets privacy again");
    // Setting unknown explicitly and saving it means later reads find a privacy choice instead of
    // treating the key as unset.
    overriddenConfig_->Put(
        VariantMap{{Keys::GLOBAL_CONFIG_PRIVACY,
                    Variant::FromString(MobilePrivacyStatusToString(MobilePrivacyStatus::UNKNOWN))}});
    SaveOverriddenConfigToPersistence(overriddenConfig_);
}

void Configuration::ProcessUpdateConfigEvent(const std::shared_ptr<Event>& event) {
    VariantMap updates;
    event->GetData()->GetVariantMap(Keys::CONFIGURATION_REQUEST_CONTENT_UPDATE_CONFIG, updates);
    // Environment keys are chosen first, then every privacy form is folded into the plain key.
    updates = WithPrivacyForEveryEnvironment(GetEnvironmentAwareOverriddenConfig(updates));
    // Also empty when the event carried no update map, since GetVariantMap then leaves updates
    // empty.
    if (updates.empty()) {
        Log::Error(LOG_PREFIX, "Configuration update data was either not provided in event or is empty.");
        UpdateSharedStateToPreviousConfig(event->GetEventNumber());
        return;
    }
    const auto jsonUtilityService = GetJsonUtilityServiceOrLog(
        "Unable to create current configuration, JSONUtilityService service not available");
    Log::Trace(LOG_PREFIX, "Processing updateConfiguration Event. \n %s", updates);
    std::shared_ptr<EventData> data;
    const auto overrides = std::make_shared<ConfigurationData>(jsonUtilityService);
    {
        MutexLock lock(configMutex_);
        RetrieveOverriddenConfigFromPersistence();
        const auto updated = std::make_shared<ConfigurationData>(jsonUtilityService);
        // WithUpdates removes the other forms of each updated key before writing it.
        updated->Put(WithUpdates(overriddenConfig_->GetEntries(), updates));
        overriddenConfig_ = updated;
        // Once the event that stored the privacy ahead is processed, its privacy is part of the
        // overrides and the ahead value is dropped.
        if (privacyStoredAhead_ && privacyStoredAhead_->eventNumber == event->GetEventNumber()) {
            // Its own update stands in the overrides from now on.
            privacyStoredAhead_.reset();
        }
        SaveOverriddenConfigToPersistence(overriddenConfig_);
        // Overrides can arrive before any base; they then form the current configuration alone.
        if (!currentConfig_) {
            currentConfig_ = std::make_shared<ConfigurationData>(jsonUtilityService);
        }
        ApplyOverrides(*currentConfig_, *overriddenConfig_);
        data = currentConfig_->GetEventData();
        // A snapshot of the overrides as of this event, used if the version must be held.
        overrides->Put(overriddenConfig_);
    }
    // Checked after the lock is released; while the first base is awaited, this update's version
    // is held with its overrides and answered from PublishHeld.
    if (HoldsForFirstFetch()) {
        Log::Debug(LOG_PREFIX, "The configuration update waits for the app id's file being fetched");
        HoldForFirstFetch(event, overrides);
        return;
    }
    ChangeConfiguration(event, data, true);
}

Configuration::VariantMap Configuration::GetEnvironmentAwareOverriddenConfig(const VariantMap& updates) {
    std::shared_ptr<EventData> current;
    {
        MutexLock lock(configMutex_);
        current = currentConfig_ ? currentConfig_->GetEventData() : nullptr;
    }
    // With no current configuration, no environment is known and every key is kept as given.
    if (!current) {
        return updates;
    }
    const std::string environment = current->OptString(Keys::BUILD_ENVIRONMENT, "");
    VariantMap result;
    for (const auto& [key, value] : updates) {
        // With an empty environment, this is the key itself, so the branch below leaves it
        // unchanged.
        const std::string environmentKey = GetKeyForEnvironment(key, environment);
        // The privacy keeps its plain key: an update may name it under this environment's key too, and both
        // must reach WithPrivacyForEveryEnvironment, which keeps the one that lets the least leave.
        if (key != Keys::GLOBAL_CONFIG_PRIVACY && current->ContainsKey(environmentKey)) {
            Log::Trace(
                LOG_PREFIX,
                "Input key from UpdateConfiguration call has been modified to be specific to the current "
                "build environment.  Old key: %s.  New key: %s.",
                key, environmentKey);
            result.emplace(environmentKey, value);
        } else {
            result.emplace(key, value);
        }
    }
    return result;
}

Configuration::VariantMap Configuration::WithUpdates(VariantMap overrides, const VariantMap& updates) {
    for (const auto& [key, value] : updates) {
        // Example: overrides {"__dev__a": 1} and update {"a": 2} give {"a": 2}, since a plain key
        // replaces its environment forms and the reverse.
        for (auto entry = overrides.begin(); entry != overrides.end();) {
            entry = Replaces(key, entry->first) ? overrides.erase(entry) : std::next(entry);
        }
        overrides[key] = value;
    }
    return overrides;
}

std::string Configuration::GetKeyForEnvironment(const std::string& key, const std::string& environment) {
    // An empty environment adds no prefix, so the key maps to itself.
    if (environment.empty()) {
        return key;
    }
    return StringUtils::FormatString("%s%s%s%s", Keys::ENVIRONMENT_PREFIX_DELIMITER, environment,
                                     Keys::ENVIRONMENT_PREFIX_DELIMITER, key);
}

void Configuration::SaveOverriddenConfigToPersistence(const std::shared_ptr<ConfigurationData>& overrides) {
    const auto dataStore = GetDataStore();
    if (!dataStore) {
        Log::Debug(LOG_PREFIX,
                   "Unable to save overridden config to persistence, Storage service not initialized");
        return;
    }
    // Checked first, so the pretty string is built only when trace logging is on.
    if (Log::Precheck(LoggingMode::Trace)) {
        Log::Trace(LOG_PREFIX, "Saving the overridden configuration to persistence - \n %s",
                   overrides->ToString(ToStringOptions::Pretty()));
    }
    auto stored = overrides;
    // The stored copy carries the privacy stored ahead, while the overrides passed in are left as
    // they are.
    if (privacyStoredAhead_) {
        stored = CreateConfigurationToParse();
        stored->Put(overrides).Put(VariantMap{{Keys::GLOBAL_CONFIG_PRIVACY, privacyStoredAhead_->value}});
    }
    const std::string text = stored->GetJsonString();
    // Empty overrides are still written as their empty text.
    if (text.empty() && !stored->IsEmpty()) {
        // Writing the empty text would erase the overrides stored so far.
        Log::Debug(LOG_PREFIX,
                   "Unable to save overridden config to persistence, it could not be written as JSON");
        return;
    }
    dataStore->SetString(PERSISTED_OVERRIDDEN_CONFIG, text);
    if (privacyStoredAhead_) {
        const auto& entries = overrides->GetEntries();
        const auto privacy = entries.find(Keys::GLOBAL_CONFIG_PRIVACY);
        // Records the overrides' own privacy, or null, for RetrieveOverriddenConfigFromPersistence
        // to restore on later reads.
        privacyStoredAhead_->overridden = privacy != entries.end() ? privacy->second : nullptr;
    }
}

// Publication.

std::shared_ptr<EventData> Configuration::ToPublished(const std::shared_ptr<EventData>& data) {
    // Writes into the given data itself, so callers passing a shared object see the default
    // privacy added to it.
    if (!data->ContainsKey(Keys::GLOBAL_CONFIG_PRIVACY)) {
        data->PutString(Keys::GLOBAL_CONFIG_PRIVACY,
                        MobilePrivacyStatusToString(MobilePrivacyStatus::UNKNOWN));
    }
    // The published map is a new object built from the data.
    return GetEnvironmentAwareEventData(data);
}

void Configuration::ChangeConfiguration(const std::shared_ptr<Event>& event,
                                        const std::shared_ptr<EventData>& data, bool downloadRules) {
    const auto published = ToPublished(data);
    WarnOfRefusedServerAddresses(*published);
    {
        MutexLock lock(configMutex_);
        // A published base ends any hold for a first fetch.
        fetchingFirstConfiguration_ = false;
    }
    // Publish returns false when the configuration only carries into a version other than this
    // event's own.
    const bool ownVersion = stateVersions_.Publish(event->GetEventNumber(), published);
    if (Log::Precheck(LoggingMode::Debug)) {
        Log::Debug(LOG_PREFIX, "Shared state has been created for event #%s with data: %s",
                   event->GetEventNumber(), published->PrettyString(1));
    }
    if (downloadRules) {
        // Rules are fetched from the published configuration, so they use its environment-resolved
        // values.
        DownloadRules(published);
    }
    // A carried configuration is one no event had: the later version's answer says what stands.
    if (ownVersion) {
        responseContentDispatcher_->DispatchConfigResponseWithEventData(published, event->GetPairID());
    }
}

std::shared_ptr<EventData> Configuration::GetEnvironmentAwareEventData(
    const std::shared_ptr<EventData>& data) {
    // A missing build environment yields the empty string, and each key then looks itself up.
    const std::string environment = data->OptString(Keys::BUILD_ENVIRONMENT, "");
    const VariantMap entries = data->AsMapCopy();
    VariantMap published;
    for (const auto& [key, value] : entries) {
        // Environment keys are dropped from the output, including those with no plain counterpart.
        if (StringUtils::StartsWith(key, Keys::ENVIRONMENT_PREFIX_DELIMITER)) {
            continue;
        }
        const auto environmentEntry = entries.find(GetKeyForEnvironment(key, environment));
        // Example: {"a":1, "__dev__a":2, "__dev__b":3} with environment "dev" publishes {"a":2}
        // together with the environment entry itself.
        published.emplace_hint(published.end(), key,
                               environmentEntry != entries.end() ? environmentEntry->second : value);
    }
    return std::make_shared<EventData>(published);
}

bool Configuration::LoadCachedConfig(const std::string& appId, const std::shared_ptr<Event>& event) {
    const auto downloader = GetConfigDownloader(appId);
    if (!downloader) {
        return false;
    }
    const std::string text = downloader->LoadCachedConfig();
    if (text.empty()) {
        Log::Trace(LOG_PREFIX, "Cached configuration not found");
        return false;
    }
    Log::Trace(LOG_PREFIX, "Cached configuration loaded");
    // False for the rules argument: a cached configuration does not trigger a rules download.
    return ConfigureWithJsonString(text, event, false);
}

std::string Configuration::GetBundledFileContent() {
    std::shared_ptr<SystemInfoServiceInterface> systemInfo;
    if (!GetPlatformSystemInfoService(systemInfo)) {
        return "";
    }
    std::string text;
    // A missing asset or a read error leaves the text empty, which LoadBundledConfig treats as
    // nothing to load.
    TrySwallow([&] { text = systemInfo->GetAsset(CONFIG_BUNDLED_FILE_NAME); });
    return text;
}

std::string Configuration::GetBundledFilePath() {
    std::shared_ptr<SystemInfoServiceInterface> systemInfo;
    const std::string folder =
        GetPlatformSystemInfoService(systemInfo) ? systemInfo->GetApplicationBaseDir() : "";
    // Used only in the refusal message; with no base directory, the bare file name is shown.
    return folder.empty() ? CONFIG_BUNDLED_FILE_NAME : folder + "/" + CONFIG_BUNDLED_FILE_NAME;
}

bool Configuration::LoadBundledConfig(const std::shared_ptr<Event>& event) {
    const std::string text = GetBundledFileContent();
    if (text.empty()) {
        Log::Trace(LOG_PREFIX, "Nothing is loaded from bundled file");
        return false;
    }
    Log::Debug(LOG_PREFIX, "Bundled configuration loaded. \n %s", text);
    const auto configuration = CreateConfigurationToParse();
    // ParseAndPut returns a non-empty refusal text when the content is not a JSON object.
    const std::string refusal = configuration->ParseAndPut(text);
    if (!refusal.empty()) {
        // At the default level: the app runs on, its tracked calls waiting for a configuration.
        Log::Error(
            LOG_PREFIX,
            "The packaged configuration %s is not a JSON object, so it is not used and the SDK waits for "
            "another configuration: %s",
            GetBundledFilePath(), refusal);
    }
    // Still applied after a refusal: ApplyConfiguration then sees it empty, rolls back and returns
    // false.
    return ApplyConfiguration(configuration, event, true);
}

bool Configuration::LoadOverriddenConfig(const std::shared_ptr<Event>& event) {
    std::shared_ptr<EventData> data;
    {
        MutexLock lock(configMutex_);
        // Returns false for overrides that are absent or empty, so the caller can roll back
        // instead.
        if (!overriddenConfig_ || overriddenConfig_->IsEmpty()) {
            return false;
        }
        data = overriddenConfig_->GetEventData();
    }
    // Publishes the overrides alone as the configuration, with environment keys resolved and
    // privacy defaulted.
    ChangeConfiguration(event, data, true);
    return true;
}

void Configuration::ProcessPublishConfigurationEvent(const std::shared_ptr<Event>& event) {
    Log::Trace(LOG_PREFIX, "Processing publish configuration event");
    const auto jsonUtilityService = GetJsonUtilityServiceOrLog(
        "Unable to publish current configuration, JSONUtilityService service not available");
    auto answer = std::make_shared<ConfigurationData>(jsonUtilityService);
    {
        MutexLock lock(configMutex_);
        // Overrides are merged over the current configuration, but unlike a published version,
        // environment keys are not resolved and privacy is not defaulted.
        answer->Put(currentConfig_).Put(overriddenConfig_);
    }
    // Addressed with the event's response pair id, not the pair id used for request answers
    // elsewhere.
    responseContentDispatcher_->DispatchConfigResponseWithEventData(answer->GetEventData(),
                                                                    event->GetResponsePairID());
}

}  // namespace NuvraMobile
