/*
 * Handles what comes back from the identity server and sends the opt-out requests of visitor ids
 * an opt-out cleared. A sync answer stamps the sync time, is applied to the stored ids unless the
 * module is opted out or the sync came before an opt-out, and is then announced to identifier
 * listeners. Opt-outs go from the shared holder list through `TellOptOuts` to `SendOptOut`, which
 * sends one GET per holder. Each request's end is recorded in that list through a copied pointer,
 * and a retry is queued through a weak module pointer.
 */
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
    // Stamped even when the answer is not applied, so the TTL check in `ShouldSync` counts from
    // this answer.
    lastSync_ = clock_();
    // The answer to a sync made before an opt-out is of the visitor it forgot.
    if (privacyStatus_ != MobilePrivacyStatus::OPT_OUT && !IsBeforeAnOptOut(eventNumber)) {
        ParseIDsOnjsonResponseReceivedCallback(answer);
        SavePersistently();
    }
    // The updated identity is announced once with no pair id, and once more to the requester's
    // pair id when the sync carried one.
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
    // A non-empty opt-out field turns the privacy to opt-out through a locally built configuration
    // update; the rest of the answer is still read after it.
    if (!answer->GetOptOut().empty()) {
        Log::Debug(LOG_PREFIX, "ID Service - Got Global Opt Out Response, forcing opt out.");
        auto update = std::make_shared<EventData>();
        update->PutStringMap(
            ConfigKeys::CONFIGURATION_REQUEST_CONTENT_UPDATE_CONFIG,
            {{ConfigKeys::GLOBAL_CONFIG_PRIVACY, MobilePrivacyStatusToString(MobilePrivacyStatus::OPT_OUT)}});
        HandleIdentityConfigurationUpdateEvent(update);
    }
    // An error answer keeps blob, hint and ttl as they were; it only makes sure a visitor id
    // exists, generating one when none is stored.
    if (!answer->GetError().empty()) {
        if (mid_.empty()) {
            mid_ = GenerateMID();
        }
        return;
    }
    // Blob, hint and ttl are replaced only by an answer that carries a mid.
    if (answer->GetMid().empty()) {
        return;
    }
    TrySwallow([&] {
        blob_ = answer->GetBlob();
        locationHint_ = answer->GetHint();
        ttl_ = answer->GetTtl();
        Log::Debug(LOG_PREFIX, "ID Service - Got ID Response (mid: %s, blob: %s, hint: %s, ttl: %d)", mid_,
                   blob_, locationHint_, ttl_);
    });
}

// The holder joins the shared list, so that a later opt-out knows which server to tell.
void Identity::NoteSyncSending(const VisitorIdHolder& holder) { visitorIdHolders_->Add(holder); }

void Identity::QueueChanceAfterSync(const std::string& visitorId) {
    // Only an opt-out replaces the visitor id: one it cleared while its sync was on its way may not have been
    // among the untold when the opt-out told them.
    QueueMemberTask(*this, "IdentityChanceAfterSync", [visitorId](Identity& self) {
        // A changed mid means an opt-out replaced it after this sync began, so the untold opt-outs
        // are offered once more.
        if (visitorId != self.mid_) {
            self.TellUntoldOptOut();
        }
    });
}

void Identity::QueueOptOutAgain(const std::weak_ptr<Identity>& module, const VisitorIdHolder& holder) {
    // Once the module is gone the lock gives nothing and no retry is queued; a retry sends only
    // this one holder.
    if (const auto identity = module.lock()) {
        QueueMemberTask(*identity, "IdentityOptOutAgain",
                        [holder](Identity& self) { self.TellOptOuts({holder}); });
    }
}

// The holder list picks, given the current mid, which opt-outs are due now.
void Identity::TellUntoldOptOut() { TellOptOuts(visitorIdHolders_->TakeUntoldToSend(mid_)); }

void Identity::TellOptOuts(const std::vector<VisitorIdHolder>& untold) {
    // Nothing to tell: returns before looking up the network service, so no warning is logged.
    if (untold.empty()) {
        return;
    }
    std::shared_ptr<NetworkServiceInterface> network;
    // Without a network each holder is recorded as answered and not taken, the same record a
    // failed send leaves below.
    if (!GetNetworkService(network)) {
        Log::Debug(LOG_PREFIX, "Could not send opt-out request as network service is unavailable.");
        for (const auto& holder : untold) {
            visitorIdHolders_->Answered(holder, false);
        }
        return;
    }
    for (const auto& holder : untold) {
        SendOptOut(*network, holder);
    }
}

void Identity::SendOptOut(NetworkServiceInterface& network, const VisitorIdHolder& holder) {
    const auto url = BuildOptOutUrlString(holder);
    // An empty URL means the builder could not use the server; that holder is removed for good
    // instead of being kept for retries.
    if (url.empty()) {
        // The address can never be used: the id cannot be told there, and is not tried again.
        Log::Debug(LOG_PREFIX,
                   "Dropping the opt-out request of a visitor id: its server %s gives no usable URL.",
                   holder.server);
        visitorIdHolders_->Remove(holder);
        return;
    }
    Log::Debug(LOG_PREFIX, "Sending opt-out request to %s.", url);
    const auto timeout = IdentityConstants::Default::TIMEOUT;
    // A copy of the list pointer, so the callback can record its answer even after the module is
    // gone.
    const auto holders = visitorIdHolders_;
    // Weak: a request the module outlives must not keep it.
    const std::weak_ptr<Identity> module = SharedSelf();
    TryCatch(
        [&] {
            network.ConnectUrlAsync(
                url, HttpCommandType::GET, "", {}, timeout, timeout,
                [holders, holder, module](const std::shared_ptr<HttpConnectionInterface>& connection) {
                    // Taken when a connection came back with a code that is not a recoverable
                    // network error; no connection, or a recoverable code, counts as not taken,
                    // while a non-recoverable error code counts as taken.
                    const bool taken = connection && !NetworkConnectionUtil::IsRecoverableNetworkError(
                                                         connection->GetResponseCode());
                    if (!taken) {
                        Log::Debug(
                            LOG_PREFIX,
                            "The opt-out request found no server; it is sent again at the next chance.");
                    }
                    // When recording the answer returns true, the same holder is sent again
                    // through a module task.
                    if (holders->Answered(holder, taken)) {
                        QueueOptOutAgain(module, holder);
                    }
                });
        },
        [&](SdkError& error) {
            // A synchronous failure to start the request is recorded as not taken; no retry is
            // queued from here.
            Log::Debug(LOG_PREFIX,
                       "The opt-out request could not be sent (%s); it is sent again at the next chance.",
                       error.GetMessage());
            visitorIdHolders_->Answered(holder, false);
        });
}

std::string Identity::BuildOptOutUrlString(const VisitorIdHolder& holder) {
    // Host is the holder's own server; the query carries the organisation and the visitor id being
    // opted out.
    return UrlBuilder()
        .EnableSsl(IdentityConstants::Default::DEFAULT_SSL)
        .SetHost(holder.server)
        .AddPath(IdentityConstants::KEY_PATH_OPTOUT)
        .AddQueryParameters({{IdentityConstants::RESPONSE_KEY_ORGID, holder.orgId},
                             {IdentityConstants::RESPONSE_KEY_MID, holder.visitorId}})
        .Build();
}

// Fills `networkService` only on success; a false return logs which of the two services was
// missing.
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
