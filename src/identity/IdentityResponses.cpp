#include <optional>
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
#include "util/UrlEncoder.h"
#include "util/UrlUtil.h"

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

namespace {

/** The visitor id a sync's request carried and the identity server it went to; nothing for another request.
 */
std::optional<UntoldOptOut> VisitorIdCarriedBy(const std::string& url) {
    const auto scheme = url.find("://");
    const auto host = scheme == std::string::npos ? 0 : scheme + 3;
    const auto path = url.find('/', host);
    const auto query = url.find('?', host);
    if (path == std::string::npos || query == std::string::npos) {
        return std::nullopt;
    }
    auto parameters = UrlUtil::ExtractQueryParameters(url.substr(query + 1));
    UntoldOptOut carried{UrlEncoder::Decode(parameters[IdentityConstants::RESPONSE_KEY_MID]),
                         {UrlEncoder::Decode(parameters[IdentityConstants::RESPONSE_KEY_ORGID]),
                          url.substr(host, path - host)}};
    if (carried.visitorId.empty() || carried.server.orgId.empty() || carried.server.server.empty()) {
        return std::nullopt;
    }
    return carried;
}

}  // namespace

void Identity::NoteVisitorReached(const std::string& reachedUrl) {
    const auto carried = VisitorIdCarriedBy(reachedUrl);
    if (!carried) {
        return;
    }
    if (carried->visitorId == mid_) {
        if (visitorKnownTo_ != carried->server) {
            visitorKnownTo_ = carried->server;
            SavePersistently();
        }
        return;
    }
    // Only an opt-out replaces the visitor id: this one was cleared while its sync was on its way.
    if (untoldOptOuts_.Add(*carried)) {
        SavePersistently();
        TellUntoldOptOut();
    }
}

void Identity::TellUntoldOptOut() {
    if (untoldOptOuts_.Empty()) {
        return;
    }
    std::shared_ptr<NetworkServiceInterface> network;
    if (!GetNetworkService(network)) {
        Log::Debug(LOG_PREFIX, "Could not send opt-out request as network service is unavailable.");
        return;
    }
    for (const auto& optOut : untoldOptOuts_.TakeToSend()) {
        SendOptOut(*network, optOut);
    }
}

void Identity::SendOptOut(NetworkServiceInterface& network, const UntoldOptOut& optOut) {
    const auto url = BuildOptOutUrlString(optOut);
    if (url.empty()) {
        // The address can never be used: the id cannot be told, and is not tried again.
        Log::Debug(LOG_PREFIX,
                   "Dropping the opt-out request of a visitor id: its server %s gives no usable URL.",
                   optOut.server.server);
        untoldOptOuts_.Answered(optOut.visitorId, true);
        ApplyOptOutAnswers();
        return;
    }
    Log::Debug(LOG_PREFIX, "Sending opt-out request to %s.", url);
    const std::weak_ptr<Identity> identity = SharedSelf();
    const auto timeout = IdentityConstants::Default::TIMEOUT;
    const auto visitorId = optOut.visitorId;
    TryCatch(
        [&] {
            network.ConnectUrlAsync(
                url, HttpCommandType::GET, "", {}, timeout, timeout,
                [identity, visitorId](const std::shared_ptr<HttpConnectionInterface>& connection) {
                    const auto self = identity.lock();
                    if (!self) {
                        return;
                    }
                    const bool told = connection && !NetworkConnectionUtil::IsRecoverableNetworkError(
                                                        connection->GetResponseCode());
                    self->untoldOptOuts_.Answered(visitorId, told);
                    QueueMemberTask(*self, "IdentityOptOutAnswered",
                                    [](Identity& module) { module.ApplyOptOutAnswers(); });
                });
        },
        [&](SdkError& error) {
            Log::Debug(LOG_PREFIX,
                       "The opt-out request could not be sent (%s); it is sent again at the next chance.",
                       error.GetMessage());
            untoldOptOuts_.Answered(visitorId, false);
            ApplyOptOutAnswers();
        });
}

void Identity::ApplyOptOutAnswers() {
    bool changed = false;
    for (const auto& [visitorId, told] : untoldOptOuts_.TakeAnswers()) {
        if (told) {
            changed = untoldOptOuts_.Remove(visitorId) || changed;
        } else {
            Log::Debug(LOG_PREFIX,
                       "The opt-out request found no server; it is sent again at the next chance.");
        }
    }
    if (changed) {
        SavePersistently();
    }
}

std::string Identity::BuildOptOutUrlString(const UntoldOptOut& optOut) {
    return UrlBuilder()
        .EnableSsl(IdentityConstants::Default::DEFAULT_SSL)
        .SetHost(optOut.server.server)
        .AddPath(IdentityConstants::KEY_PATH_OPTOUT)
        .AddQueryParameters({{IdentityConstants::RESPONSE_KEY_ORGID, optOut.server.orgId},
                             {IdentityConstants::RESPONSE_KEY_MID, optOut.visitorId}})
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
