#include <algorithm>
#include <string>

#include "core/module/ModuleMemberTask.h"
#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "core/values/SdkError.h"
#include "identity/ConfigurationSharedStateIdentity.h"
#include "identity/Identity.h"
#include "identity/IdentityObject.h"
#include "platformShim/HttpConnectionInterface.h"
#include "platformShim/NetworkServiceInterface.h"
#include "platformShim/PlatformServicesInterface.h"
#include "shared/UrlBuilder.h"
#include "util/Log.h"
#include "util/NetworkConnectionUtil.h"

// Answers of the identity server, the server-forced opt-out and the opt-out request.

namespace NuvraMobile {

namespace ConfigKeys = IdentityConstants::EventDataKeys::Configuration;
namespace Names = IdentityConstants::EventNames;

void Identity::NetworkResponseLoaded(const std::shared_ptr<IdentityObject>& answer, const std::string& pairId,
                                     std::int32_t eventNumber) {
    lastSync_ = clock_();
    // The answer to a sync made before an opt-out is of the visitor it forgot.
    if (privacyStatus_ != MobilePrivacyStatus::OPT_OUT && !IsBeforeAnOptOut(eventNumber)) {
        ParseIDsOnjsonResponseReceivedCallback(answer);
        SavePersistently();
    }
    HandleIdentifiersRequest(Names::UPDATED_IDENTITY_RESPONSE, "");
    if (!pairId.empty()) {
        HandleIdentifiersRequest(Names::UPDATED_IDENTITY_RESPONSE, pairId);
    }
}

void Identity::ParseIDsOnjsonResponseReceivedCallback(const std::shared_ptr<IdentityObject>& answer) {
    if (!answer) {
        Log::Debug(LOG_PREFIX, "empty json object");
        return;
    }
    if (!answer->GetOptOut().empty()) {
        Log::Debug(LOG_PREFIX, "ID Service - Got Global Opt Out Response, forcing opt out.");
        auto update = std::make_shared<EventData>();
        update->PutStringMap(ConfigKeys::CONFIGURATION_REQUEST_CONTENT_UPDATE_CONFIG,
                             {{ConfigKeys::GLOBAL_CONFIG_PRIVACY, MobilePrivacyStatusToString(MobilePrivacyStatus::OPT_OUT)}});
        HandleIdentityConfigurationUpdateEvent(update);
    }
    if (!answer->GetError().empty()) {
        if (mid_.empty()) {
            mid_ = GenerateMID();
        }
        return;
    }
    if (answer->GetMid().empty()) {
        return;
    }
    TrySwallow([&] {
        blob_ = answer->GetBlob();
        locationHint_ = answer->GetHint();
        ttl_ = answer->GetTtl();
        Log::Debug(LOG_PREFIX, "ID Service - Got ID Response (mid: %s, blob: %s, hint: %s, ttl: %d)", mid_, blob_,
                   locationHint_, ttl_);
    });
}

void Identity::TellUntoldOptOut(const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration,
                                bool evenWithAudience) {
    if (untoldOptOutMids_.empty()) {
        return;
    }
    const auto& withOrganisation =
        configuration && !configuration->GetOrgId().empty() ? configuration : lastValidConfiguration_;
    if (!withOrganisation || withOrganisation->GetOrgId().empty()) {
        Log::Debug(LOG_PREFIX, "The opt-out request waits for a configuration with an organisation.");
        return;
    }
    if (withOrganisation->HasAudienceServer() && !evenWithAudience) {
        return;  // the audience module tells it first, and says whether it did
    }
    std::shared_ptr<NetworkServiceInterface> network;
    if (!GetNetworkService(network)) {
        Log::Debug(LOG_PREFIX, "Could not send opt-out request as network service is unavailable.");
        return;
    }
    for (const auto& visitorId : untoldOptOutMids_) {
        if (optOutsOnTheirWay_.insert(visitorId).second) {
            SendOptOut(*network, BuildOptOutUrlString(withOrganisation, visitorId), visitorId);
        }
    }
}

void Identity::SendOptOut(NetworkServiceInterface& network, const std::string& url,
                          const std::string& visitorId) {
    Log::Debug(LOG_PREFIX, "Sending opt-out request to %s.", url);
    const std::weak_ptr<Identity> identity = SharedSelf();
    const auto timeout = IdentityConstants::Default::TIMEOUT;
    network.ConnectUrlAsync(
        url, HttpCommandType::GET, "", {}, timeout, timeout,
        [identity, visitorId](const std::shared_ptr<HttpConnectionInterface>& connection) {
            const auto self = identity.lock();
            if (!self) {
                return;
            }
            const bool told = connection && !NetworkConnectionUtil::IsRecoverableNetworkError(
                                                connection->GetResponseCode());
            QueueMemberTask(*self, "IdentityOptOutAnswered",
                            [visitorId, told](Identity& module) { module.OptOutAnswered(visitorId, told); });
        });
}

void Identity::OptOutAnswered(const std::string& visitorId, bool told) {
    optOutsOnTheirWay_.erase(visitorId);
    if (!told) {
        Log::Debug(LOG_PREFIX, "The opt-out request found no server; it is sent again at the next chance.");
        return;
    }
    const auto rest = std::remove(untoldOptOutMids_.begin(), untoldOptOutMids_.end(), visitorId);
    if (rest != untoldOptOutMids_.end()) {
        untoldOptOutMids_.erase(rest, untoldOptOutMids_.end());
        SavePersistently();
    }
}

std::string Identity::BuildOptOutUrlString(const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration,
                                           const std::string& visitorId) {
    if (!configuration || configuration->GetOrgId().empty() || visitorId.empty()) {
        return "";
    }
    return UrlBuilder()
        .EnableSsl(IdentityConstants::Default::DEFAULT_SSL)
        .SetHost(configuration->GetSkyloomServer())
        .AddPath(IdentityConstants::KEY_PATH_OPTOUT)
        .AddQueryParameters({{IdentityConstants::RESPONSE_KEY_ORGID, configuration->GetOrgId()},
                             {IdentityConstants::RESPONSE_KEY_MID, visitorId}})
        .Build();
}

bool Identity::GetNetworkService(std::shared_ptr<NetworkServiceInterface>& networkService) {
    const auto platformServices = GetPlatformServices();
    if (!platformServices) {
        Log::Warning(LOG_PREFIX, "Platform services are not available");
        return false;
    }
    networkService = platformServices->GetNetworkService();
    if (!networkService) {
        Log::Warning(LOG_PREFIX, "Network services are not available");
        return false;
    }
    return true;
}

}  // namespace NuvraMobile
