/*
 * Builds one snapshot of what a hit needs from the shared states of configuration, identity,
 * lifecycle and places, and exposes it through getters and setters. The constructor routes each
 * state by its name to its own extractor. Names without an extractor are skipped, and a null state
 * leaves its fields at their defaults. The snapshot then yields the hits' base URL, the visitor
 * parameters and the context data that hits carry by default.
 */
#include "analytics/AnalyticsState.h"

#include <utility>
#include <vector>

#include "analytics/AnalyticsConstants.h"
#include "analytics/AnalyticsRequestSerializer.h"
#include "core/values/EventData.h"
#include "shared/UrlBuilder.h"
#include "shared/VisitorId.h"
#include "shared/VisitorIdSerializer.h"
#include "util/Log.h"

namespace NuvraMobile {

namespace StateKeys = AnalyticsConstants::SharedStateKeys;
namespace ConfigKeys = AnalyticsConstants::SharedStateKeys::Configuration;
namespace LifecycleKeys = AnalyticsConstants::SharedStateKeys::Lifecycle;
namespace PlacesKeys = AnalyticsConstants::SharedStateKeys::Places;
namespace ContextKeys = AnalyticsConstants::ContextDataKeys;
namespace IdentityKeys = AnalyticsConstants::SharedStateKeys::Identity;

namespace {

/** Overwrites `field` only with a string actually present under `key`. */
void ReadString(const EventData& data, const char* key, std::string& field) { data.GetString(key, field); }

}  // namespace

AnalyticsState::AnalyticsState(const std::map<std::string, std::shared_ptr<EventData>>& sharedStates)
    : requestSerializer_(std::make_shared<AnalyticsRequestSerializer>()) {
    using Extractor = void (AnalyticsState::*)(const std::shared_ptr<EventData>&);
    // Never destroyed: the SDK's threads may still use it while the process exits.
    static const auto& kExtractors = *new std::map<std::string, Extractor>{
        {StateKeys::CONFIGURATION, &AnalyticsState::ExtractConfigurationInfo},
        {StateKeys::IDENTITY, &AnalyticsState::ExtractIdentityInfo},
        {StateKeys::LIFECYCLE, &AnalyticsState::ExtractLifecycleInfo},
        {StateKeys::PLACES, &AnalyticsState::ExtractPlacesInfo},
    };
    // Each matching name runs its extractor once. E.g. a map holding configuration plus some other
    // module's state runs only ExtractConfigurationInfo, so identity, lifecycle and places fields
    // stay empty.
    for (const auto& [name, data] : sharedStates) {
        const auto extractor = kExtractors.find(name);
        if (extractor != kExtractors.end()) {
            (this->*(extractor->second))(data);
        }
    }
}

void AnalyticsState::ExtractConfigurationInfo(const std::shared_ptr<EventData>& data) {
    if (!data) {
        Log::Trace(LOG_TAG, "Failed to extract configuration data (event data was null");
        return;
    }
    // An absent string keeps the current value, which is empty on a fresh state.
    // IsAnalyticsConfigured therefore stays false until both server and report suites are present.
    ReadString(*data, ConfigKeys::ANALYTICS_CONFIG_SERVER, host_);
    ReadString(*data, ConfigKeys::ANALYTICS_CONFIG_REPORT_SUITES, rsids_);
    // Absent flags and numbers fall back to false or 0, so a configuration without them gives a
    // batch limit of 0 and a launch hit delay of 0.
    analyticsForwardingEnabled_ = data->OptBoolean(ConfigKeys::ANALYTICS_CONFIG_AAMFORWARDING, false);
    offlineEnabled_ = data->OptBoolean(ConfigKeys::ANALYTICS_CONFIG_OFFLINE_TRACKING, false);
    batchLimit_ = data->OptInteger(ConfigKeys::ANALYTICS_CONFIG_BATCH_LIMIT, 0);
    launchHitDelay_ = data->OptLong(ConfigKeys::ANALYTICS_CONFIG_LAUNCH_HIT_DELAY, 0);
    ReadString(*data, ConfigKeys::GLENMOOR_ORG_ID, glenmoorOrganizationId_);
    backdateSessionInfoEnabled_ = data->OptBoolean(ConfigKeys::ANALYTICS_CONFIG_BACKDATE_PREVIOUS_SESSION, false);
    // Without a privacy the configuration is opted in; one that is not a status text is unknown, as the other
    // modules and the privacy getter read it, so no hit goes while the SDK answers unknown.
    privacyStatus_ = data->ContainsKey(ConfigKeys::GLOBAL_CONFIG_PRIVACY)
                         ? PrivacyStatusInConfiguration(data).value_or(MobilePrivacyStatus::UNKNOWN)
                         : MobilePrivacyStatus::OPT_IN;
    debugApiEnabled_ = data->OptBoolean(ConfigKeys::ANALYTICS_CONFIG_DEBUG_API_ENABLED, false);
}

void AnalyticsState::ExtractIdentityInfo(const std::shared_ptr<EventData>& data) {
    if (!data) {
        Log::Trace(LOG_TAG, "Failed to extract identity data (event data was null");
        return;
    }
    // Each identity string keeps its earlier value when its key is absent.
    ReadString(*data, IdentityKeys::VISITOR_ID_MID, glenmoorId_);
    ReadString(*data, IdentityKeys::VISITOR_ID_BLOB, blob_);
    ReadString(*data, IdentityKeys::VISITOR_ID_LOCATION_HINT, locationHint_);
    ReadString(*data, IdentityKeys::ADVERTISING_IDENTIFIER, advertisingId_);
    // The ids list is serialised once, here. A list that does not read as VisitorIds leaves the
    // earlier serialised string in place.
    if (data->ContainsKey(IdentityKeys::VISITOR_IDS_LIST)) {
        const auto visitorIds = data->GetTypedVector<VisitorId>(IdentityKeys::VISITOR_IDS_LIST);
        if (visitorIds.HasValue()) {
            serializedVisitorIdsList_ = requestSerializer_->GenerateAnalyticsCustomerIdString(visitorIds.Value());
        }
    }
}

void AnalyticsState::ExtractLifecycleInfo(const std::shared_ptr<EventData>& data) {
    if (!data) {
        Log::Trace(LOG_TAG, "Failed to extract lifecycle data (event data was null");
        return;
    }
    // Pairs a key in the lifecycle context data with the key it takes in the hit's default data;
    // built once, as a static.
    static const std::pair<const char*, const char*> kDefaultDataKeys[] = {
        {LifecycleKeys::OPERATING_SYSTEM, ContextKeys::OPERATING_SYSTEM},
        {LifecycleKeys::DEVICE_NAME, ContextKeys::DEVICE_NAME},
        {LifecycleKeys::DEVICE_RESOLUTION, ContextKeys::DEVICE_RESOLUTION},
        {LifecycleKeys::CARRIER_NAME, ContextKeys::CARRIER_NAME},
        {LifecycleKeys::RUN_MODE, ContextKeys::RUN_MODE},
        {LifecycleKeys::APP_ID, ContextKeys::APPLICATION_IDENTIFIER},
    };
    std::map<std::string, std::string> lifecycleData;
    data->GetStringMap(LifecycleKeys::LIFECYCLE_CONTEXT_DATA, lifecycleData);
    // Only keys found in the lifecycle context data are copied. Absent ones leave any earlier
    // default data untouched.
    for (const auto& [lifecycleKey, hitKey] : kDefaultDataKeys) {
        const auto found = lifecycleData.find(lifecycleKey);
        if (found != lifecycleData.end()) {
            defaultData_[hitKey] = found->second;
        }
    }
    // The app id goes into the default data under its hit key and also into applicationId_, which
    // SetApplicationId can later replace.
    const auto appId = lifecycleData.find(LifecycleKeys::APP_ID);
    if (appId != lifecycleData.end()) {
        applicationId_ = appId->second;
    }
}

void AnalyticsState::ExtractPlacesInfo(const std::shared_ptr<EventData>& data) {
    if (!data) {
        Log::Trace(LOG_TAG, "Failed to extract places data (event data was null");
        return;
    }
    // Only the region id and region name of the current point of interest are taken, each only
    // when present.
    std::map<std::string, std::string> poi;
    data->GetStringMap(PlacesKeys::CURRENT_POI, poi);
    const auto regionId = poi.find(PlacesKeys::REGION_ID);
    if (regionId != poi.end()) {
        defaultData_[ContextKeys::REGION_ID] = regionId->second;
    }
    const auto regionName = poi.find(PlacesKeys::REGION_NAME);
    if (regionName != poi.end()) {
        defaultData_[ContextKeys::REGION_NAME] = regionName->second;
    }
}

std::map<std::string, std::string> AnalyticsState::GetAnalyticsIdVisitorParameters() const {
    std::map<std::string, std::string> parameters;
    // Without the glenmoor id the result is empty, even when a blob or a hint is set. E.g. id "M",
    // an empty blob and hint "9" yield two entries: id and location hint.
    if (glenmoorId_.empty()) {
        return parameters;
    }
    parameters[AnalyticsConstants::ANALYTICS_PARAMETER_KEY_MID] = glenmoorId_;
    if (!blob_.empty()) {
        parameters[AnalyticsConstants::ANALYTICS_PARAMETER_KEY_BLOB] = blob_;
    }
    if (!locationHint_.empty()) {
        parameters[AnalyticsConstants::ANALYTICS_PARAMETER_KEY_LOCATION_HINT] = locationHint_;
    }
    return parameters;
}

std::string AnalyticsState::GetBaseUrl(const std::string& version) const {
    // Path segments come in this order: b, ss, the report suites, the response type, the version,
    // s. A change to any of them changes the base URL that rows are pointed at.
    return UrlBuilder()
        .EnableSsl(true)
        .SetHost(host_)
        .AddPath("b")
        .AddPath("ss")
        .AddPath(rsids_)
        .AddPath(GetAnalyticsResponseType())
        .AddPath(version)
        .AddPath("s")
        .Build();
}

std::string AnalyticsState::GetAnalyticsResponseType() const {
    // Turning forwarding on or off changes the response-type segment, and with it the base URL.
    return analyticsForwardingEnabled_ ? AnalyticsConstants::RESPONSE_TYPE_FORWARDING
                                       : AnalyticsConstants::RESPONSE_TYPE_DEFAULT;
}

// Both the server and the report suites must be non-empty.
bool AnalyticsState::IsAnalyticsConfigured() const { return !rsids_.empty() && !host_.empty(); }
bool AnalyticsState::IsVisitorIdServiceEnabled() const { return !glenmoorOrganizationId_.empty(); }
// Unknown and opt-out both count as not opted in.
bool AnalyticsState::IsOptIn() const { return privacyStatus_ == MobilePrivacyStatus::OPT_IN; }
std::string AnalyticsState::GetSerializedVisitorIdsList() const { return serializedVisitorIdsList_; }
std::map<std::string, std::string> AnalyticsState::GetDefaultData() const { return defaultData_; }
std::string AnalyticsState::GetGlenmoorId() const { return glenmoorId_; }
std::string AnalyticsState::GetApplicationId() const { return applicationId_; }
// The setters let the module override values read from the shared states after construction.
void AnalyticsState::SetApplicationId(const std::string& applicationId) { applicationId_ = applicationId; }
std::int64_t AnalyticsState::GetLaunchHitDelay() const { return launchHitDelay_; }
void AnalyticsState::SetLaunchHitDelay(std::int64_t seconds) { launchHitDelay_ = seconds; }
bool AnalyticsState::IsAnalyticsForwardingEnabled() const { return analyticsForwardingEnabled_; }
void AnalyticsState::SetAnalyticsForwardingEnabled(bool enabled) { analyticsForwardingEnabled_ = enabled; }
bool AnalyticsState::IsOfflineTrackingEnabled() const { return offlineEnabled_; }
void AnalyticsState::SetOfflineEnabled(bool enabled) { offlineEnabled_ = enabled; }
std::int32_t AnalyticsState::GetBatchLimit() const { return batchLimit_; }
void AnalyticsState::SetBatchLimit(std::int32_t limit) { batchLimit_ = limit; }
std::string AnalyticsState::GetGlenmoorOrganizationId() const { return glenmoorOrganizationId_; }
void AnalyticsState::SetGlenmoorOrganizationId(const std::string& organizationId) {
    glenmoorOrganizationId_ = organizationId;
}
std::string AnalyticsState::GetRsids() const { return rsids_; }
void AnalyticsState::SetRsids(const std::string& rsids) { rsids_ = rsids; }
std::string AnalyticsState::GetHost() const { return host_; }
void AnalyticsState::SetHost(const std::string& host) { host_ = host; }
std::string AnalyticsState::GetAdvertisingId() const { return advertisingId_; }
MobilePrivacyStatus AnalyticsState::GetPrivacyStatus() const { return privacyStatus_; }
void AnalyticsState::SetPrivacyStatus(MobilePrivacyStatus status) { privacyStatus_ = status; }
void AnalyticsState::SetBackdateSessionInfoEnabled(bool enabled) { backdateSessionInfoEnabled_ = enabled; }
bool AnalyticsState::IsBackdateSessionInfoEnabled() const { return backdateSessionInfoEnabled_; }
bool AnalyticsState::IsDebugApiEnabled() const { return debugApiEnabled_; }

}  // namespace NuvraMobile
