/*
 * Sends each queued identity sync to the server and reports the outcome to the Identity module.
 * Process first drops hits that the module says were made before an opt-out. For a hit whose URL
 * yields a visitor-id holder, it places Send between NoteSyncSending and QueueChanceAfterSync; any
 * other hit goes straight to Send. Send opens a GET through the network service and parses a 200
 * body into an IdentityObject. Report then passes that answer, or a null answer on any failure
 * that is not retried, to the module with the hit's pair id and event number.
 */
#include "identity/IdentityHitProcessor.h"

#include <utility>
#include <vector>

#include "core/values/SdkError.h"
#include "identity/Identity.h"
#include "identity/IdentityConstants.h"
#include "identity/IdentityObject.h"
#include "platformShim/HttpConnectionInterface.h"
#include "platformShim/JsonArray.h"
#include "platformShim/JsonObject.h"
#include "platformShim/JsonUtilityServiceInterface.h"
#include "platformShim/NetworkServiceInterface.h"
#include "platformShim/SystemInfoServiceInterface.h"
#include "util/HttpConnectionConstants.h"
#include "util/Log.h"
#include "util/NetworkConnectionUtil.h"

namespace NuvraMobile {

namespace {
constexpr const char* kTag = IdentityConstants::LOG_PREFIX;
// Fallback for a missing region hint, turned back into an empty hint below, so a server that
// really sent -1 also yields no hint.
constexpr std::int32_t kNoHint = -1;
}  // namespace

IdentityHitProcessor::IdentityHitProcessor(std::shared_ptr<NetworkServiceInterface> networkService,
                                           std::shared_ptr<SystemInfoServiceInterface> systemInfoService,
                                           std::shared_ptr<JsonUtilityServiceInterface> jsonUtilityService,
                                           const std::shared_ptr<Identity>& identity)
    : networkService_(std::move(networkService)),
      jsonUtilityService_(std::move(jsonUtilityService)),
      systemInfoService_(std::move(systemInfoService)),
      identity_(identity) {}

HitProcessingResult IdentityHitProcessor::Process(const std::shared_ptr<IdentityDatabaseHit>& hit) {
    // A hit with no URL cannot be sent, so it is finished as DONE without any report to the
    // module.
    if (!hit || hit->url.empty()) {
        Log::Debug(kTag, "Cannot process identity hit with no url");
        return HitProcessingResult::DONE;
    }
    // The module may already be gone; a null lock still lets the hit be sent below, and Report
    // then drops the answer.
    const auto identity = identity_.lock();
    // The check uses the hit's event number; such a hit ends with no request and no report.
    if (identity && identity->IsBeforeAnOptOut(hit->eventNumber)) {
        Log::Debug(kTag, "Dropping an ID sync made before an opt-out.");
        return HitProcessingResult::DONE;
    }
    // When OfSync finds no holder in the URL, or the module is gone, the hit is sent without the
    // note and the follow-up.
    const auto holder = VisitorIdHolder::OfSync(hit->url);
    if (!identity || !holder) {
        return Send(*hit);
    }
    // Noted before the request: its server may receive the visitor id whatever comes back, or nothing does.
    identity->NoteSyncSending(*holder);
    const auto result = Send(*hit);
    // Runs after every Send outcome, RETRY included, so the module gets its chance even while the
    // hit stays queued.
    identity->QueueChanceAfterSync(holder->visitorId);
    return result;
}

HitProcessingResult IdentityHitProcessor::Send(const IdentityDatabaseHit& hit) {
    Log::Debug(kTag, "Sending request (%s)", hit.url);
    // Stays null without a network service, which then ends like a failed connection: a null
    // answer and DONE.
    std::shared_ptr<HttpConnectionInterface> connection;
    if (networkService_) {
        const auto timeout = IdentityConstants::Default::TIMEOUT;
        connection = networkService_->ConnectUrl(hit.url, HttpCommandType::GET, "",
                                                 BuildIdentityRequestPropertyMap(), timeout, timeout);
    }
    if (!connection) {
        Log::Debug(kTag, "something went wrong in ids sync network call. Cannot save data.");
        Report(nullptr, hit);
        return HitProcessingResult::DONE;
    }
    const auto status = connection->GetResponseCode();
    if (status != HttpConnectionConstants::HTTP_OK) {
        // A recoverable status keeps the hit queued and reports nothing yet; the retry that
        // finishes is the one that reports.
        if (NetworkConnectionUtil::IsRecoverableNetworkError(status)) {
            Log::Debug(
                kTag,
                "Recoverable network error while processing Identity requests.  Will retry in 30 seconds.");
            return HitProcessingResult::RETRY;
        }
        Log::Debug(kTag,
                   "Un-recoverable network error while processing Identity requests.  Discarding request.");
        Report(nullptr, hit);
        return HitProcessingResult::DONE;
    }
    if (!jsonUtilityService_) {
        Log::Debug(kTag, "json utility service is null. cannot parse data. return");
        Report(nullptr, hit);
        return HitProcessingResult::DONE;
    }
    const auto json = ParseResponse(connection->GetResponse());
    if (!json) {
        Log::Debug(kTag, "json object created is null. cannot parse identity network response.");
        Report(nullptr, hit);
        return HitProcessingResult::DONE;
    }
    // An object with no members converts to null, so a body of {} is reported like a failure.
    Report(CreateIdentityObjectFromResponseJsonObject(json), hit);
    return HitProcessingResult::DONE;
}

std::shared_ptr<JsonObject> IdentityHitProcessor::ParseResponse(const std::string& body) {
    std::shared_ptr<JsonObject> json;
    // A parse error is only logged and leaves json null, which Send reports as an empty answer.
    TryCatch(
        [&] { json = jsonUtilityService_->CreateJsonObject(body); },
        [&](SdkError& error) {
            Log::Debug(
                kTag,
                "json object created is null. cannot parse identity network response:\n%s\nError - %s %s",
                body, error.GetCode(), error.GetMessage());
        });
    return json;
}

void IdentityHitProcessor::Report(const std::shared_ptr<IdentityObject>& answer,
                                  const IdentityDatabaseHit& hit) {
    // The lock fails once the module is destroyed, and the answer is then dropped without a log.
    if (auto identity = identity_.lock()) {
        identity->QueueNetworkResponse(answer, hit.pairId, hit.eventNumber);
    }
}

// The flag is ignored; the headers depend only on the active locale.
std::map<std::string, std::string> IdentityHitProcessor::BuildIdentityRequestPropertyMap(bool) {
    if (!systemInfoService_) {
        Log::Debug(kTag, "Cannot build identity network request without system info service.");
        return {};
    }
    return NetworkConnectionUtil::GetHeaders(systemInfoService_->GetActiveLocaleName(), "");
}

std::shared_ptr<IdentityObject> IdentityHitProcessor::CreateIdentityObjectFromResponseJsonObject(
    const std::shared_ptr<JsonObject>& jsonObject) {
    if (!jsonObject || jsonObject->Length() == 0) {
        Log::Debug(kTag, "json object created is null or empty. cannot parse identity network response.");
        return nullptr;
    }
    auto answer = std::make_shared<IdentityObject>();
    answer->SetBlob(jsonObject->OptString(IdentityConstants::RESPONSE_KEY_BLOB, ""));
    answer->SetMid(jsonObject->OptString(IdentityConstants::RESPONSE_KEY_MID, ""));
    // For example, a hint of 9 becomes "9", while a missing hint stays -1 and becomes an empty
    // string.
    const auto hint = jsonObject->OptInt(IdentityConstants::RESPONSE_KEY_HINT, kNoHint);
    answer->SetHint(hint == kNoHint ? "" : std::to_string(hint));
    // A missing TTL falls back to the 600 default, narrowed to 32 bits for OptInt.
    answer->SetTtl(
        jsonObject->OptInt(IdentityConstants::RESPONSE_KEY_TTL,
                           static_cast<std::int32_t>(IdentityConstants::Default::DEFAULT_TTL_VALUE)));
    answer->SetError(jsonObject->OptString(IdentityConstants::RESPONSE_KEY_ERROR, ""));
    // Elements that are not strings are skipped, so one odd element never keeps the hit in the queue.
    std::vector<std::string> optOut;
    if (const auto list = jsonObject->OptJsonArray(IdentityConstants::RESPONSE_KEY_OPT_OUT)) {
        // For example, ["a", 5, "b"] yields the opt-out list a, b; a missing key leaves it empty.
        for (std::uint32_t index = 0; index < list->Length(); ++index) {
            if (list->GetType(index) == JsonType::JSON_STRING) {
                optOut.push_back(list->GetString(index));
            }
        }
    }
    answer->SetOptOut(optOut);
    return answer;
}

}  // namespace NuvraMobile
