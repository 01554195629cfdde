/*
 * Decides for each stored hit that the worker hands over whether it ends, is offered again or
 * stops the worker, and sends it through a hit database reached by a weak reference. Checks run in
 * a fixed order, and only a hit that passes all of them is posted.
 */
#include "analytics/AnalyticsHitProcessor.h"

#include "analytics/AnalyticsConstants.h"
#include "analytics/AnalyticsHitDatabase.h"
#include "analytics/AnalyticsHitQueue.h"
#include "platformShim/HttpConnectionInterface.h"
#include "util/Log.h"
#include "util/Mutex.h"
#include "util/NetworkConnectionUtil.h"
#include "util/TimeUtils.h"

namespace NuvraMobile {

namespace {

constexpr const char* LOG_TAG = AnalyticsConstants::LOG_TAG;
constexpr const char* BODY_PREFIX = "ndh";

/** The stored body, or the query of an older stored full URL. */
std::string BodyOf(const std::string& url) {
    if (url.rfind(BODY_PREFIX, 0) == 0) {
        return url;
    }
    const size_t question = url.find('?');
    return question == std::string::npos ? url : url.substr(question + 1);
}

}  // namespace

void AnalyticsHitProcessor::SetHitDatabase(const std::shared_ptr<AnalyticsHitDatabase>& hitDatabase) {
    MutexLock lock(mutex_);
    hitDatabase_ = hitDatabase;
}

std::shared_ptr<AnalyticsHitDatabase> AnalyticsHitProcessor::GetHitDatabase() const {
    MutexLock lock(mutex_);
    // Empty once the database has been released; Process then finishes the hit unsent.
    return hitDatabase_.lock();
}

HitProcessingResult AnalyticsHitProcessor::Process(const std::shared_ptr<AnalyticsHit>& hit) {
    if (!hit) {
        Log::Trace(LOG_TAG, "Failed to process hit (hit was null)");
        return HitProcessingResult::DONE;
    }
    if (hit->isPlaceholder) {
        return HitProcessingResult::DONE;
    }
    const auto hitDatabase = GetHitDatabase();
    if (!hitDatabase) {
        Log::Trace(LOG_TAG, "Failed to process hit (hit database was null)");
        return HitProcessingResult::DONE;
    }
    if (!hitDatabase->IsSendingAllowed()) {
        return HitProcessingResult::STOP;  // a kick after the next opt-in restarts the worker
    }
    // Checked only after the gate. RETRY leaves the row for a later kick, which writes the current
    // base URL into every row.
    if (hit->server.empty()) {
        return HitProcessingResult::RETRY;
    }
    if (hit->isWaiting && !hitDatabase->ReleaseWaitingHit(*hit)) {
        return HitProcessingResult::STOP;  // the end of the wait kicks the queue again
    }
    // Offline hits are never dropped for their age; one older than the last sent hit is moved just
    // after it.
    if (hit->offlineTracking) {
        const std::int64_t lastHitTimestamp = hitDatabase->GetLastHitTimestamp();
        if (hit->timestamp < lastHitTimestamp) {
            hitDatabase->UpdateTimestampIfNeeded(hit, lastHitTimestamp);
        }
    } else if (hit->timestamp < TimeUtils::GetUnixTimeInSeconds() -
                                    AnalyticsHitDatabase::TIMESTAMP_DISABLED_WAIT_THRESHOLD_SECONDS) {
        // Without offline tracking, a hit more than 60 seconds old is deleted unsent. With now =
        // 1000, a hit at 939 is deleted because 939 < 940; a hit at 940 is sent.
        const auto hitQueue = hitDatabase->GetHitQueue();
        if (!hitQueue) {
            Log::Trace(LOG_TAG, "Failed to process hit (hit queue was null)");
        } else if (!hitQueue->DeleteHitWithIdentifier(hit->identifier)) {
            Log::Trace(LOG_TAG, "Failed to delete hit (invalid identifier)");
        }
        return HitProcessingResult::DONE;
    }
    const std::string body = BodyOf(hit->url);
    const auto connection = hitDatabase->SendAnalyticsHitToServer(hit->server, body);
    if (!connection) {
        Log::Debug(LOG_TAG, "Failed to process hit (connection was null)");
        return HitProcessingResult::RETRY;
    }
    // The server did not take the hit: its body is no answer to hand on, and the row stays to be sent again.
    if (const std::int32_t status = connection->GetResponseCode();
        NetworkConnectionUtil::IsRecoverableNetworkError(status)) {
        Log::Debug(LOG_TAG, "The server did not take the hit (status %d), it is sent again later", status);
        connection->Close();
        return HitProcessingResult::RETRY;
    }
    Log::Debug(LOG_TAG, "Analytics request was sent with body (%s)", body);
    // The answer is read and recorded only for a hit the server took.
    hitDatabase->HandleNetworkConnection(connection, hit);
    return HitProcessingResult::DONE;
}

}  // namespace NuvraMobile
