/*
 * Fronts the Signal hit queue and decides when it may send, based on privacy answers and the order
 * of opt-out requests. Two event numbers kept under the mutex record the newest opt-out request
 * heard and the newest configuration answer applied. An opt-in brings the queue online only once
 * an answer newer than that opt-out has been applied. StopForOptOut can come from any thread, so
 * the suspend and bring-online calls are made under the same lock as these numbers. Without
 * platform services there is no queue, and each method returns early.
 */
#include "signal/SignalHitsDatabase.h"

#include <algorithm>
#include <utility>

#include "platformShim/PlatformServicesInterface.h"
#include "signal/SignalHitQueue.h"
#include "util/Log.h"

namespace NuvraMobile {

namespace {

// The services are dereferenced unchecked; the constructor only calls this after its null check.
std::shared_ptr<SignalHitQueue> BuildQueue(const std::shared_ptr<PlatformServicesInterface>& services) {
    auto processor =
        std::make_shared<SignalHitProcessor>(services->GetNetworkService(), services->GetSystemInfoService());
    return std::make_shared<SignalHitQueue>(services, std::make_shared<SignalDatabaseHitSchema>(), processor);
}

}  // namespace

SignalHitsDatabase::SignalHitsDatabase(const std::shared_ptr<PlatformServicesInterface>& platformServices)
    : SignalHitsDatabase(platformServices, nullptr) {}

SignalHitsDatabase::SignalHitsDatabase(const std::shared_ptr<PlatformServicesInterface>& platformServices,
                                       std::shared_ptr<SignalHitQueue> hitQueue) {
    // hitQueue_ stays null, so every later call takes its early return.
    if (!platformServices) {
        Log::Error(LOG_TAG, "Failed to initialize hit database (platform services was null)");
        return;
    }
    // A supplied queue is used as is; one is built only when none is given.
    hitQueue_ = hitQueue ? std::move(hitQueue) : BuildQueue(platformServices);
}

bool SignalHitsDatabase::Dispose(std::chrono::milliseconds timeout) {
    return hitQueue_ ? hitQueue_->Dispose(timeout) : true;
}

void SignalHitsDatabase::StopForOptOut(std::int32_t eventNumber) {
    if (!hitQueue_) {
        return;
    }
    MutexLock lock(mutex_);
    // Taking the maximum means a late call with an older number cannot lower it; -1 means no
    // opt-out has been heard.
    optOutHeardAt_ = std::max(optOutHeardAt_, eventNumber);
    hitQueue_->Suspend();
}

// An answer given before the opt-out was heard (an opt-in, say) would let the worker send what the opt-out's
// own answer is about to delete.
void SignalHitsDatabase::BringOnlineUnlessAnOptOutIsUnanswered() {
    // Example: opt-out heard at 10 and answers through 9 gives 9 <= 10, so the queue stays
    // suspended; an answer at 11 gives 11 > 10, so it comes online. An answer at exactly 10 still
    // counts as unanswered.
    const bool optOutUnanswered = optOutHeardAt_ >= 0 && answeredThrough_ <= optOutHeardAt_;
    if (!optOutUnanswered) {
        hitQueue_->BringOnline();
    }
}

void SignalHitsDatabase::UpdatePrivacyStatus(MobilePrivacyStatus status, std::int32_t answeredAt) {
    if (!hitQueue_) {
        Log::Trace(LOG_TAG, "Hit queue is null");
        return;
    }
    MutexLock lock(mutex_);
    // The number is raised before the switch so that this answer already counts in the opt-in
    // check.
    answeredThrough_ = std::max(answeredThrough_, answeredAt);
    switch (status) {
        case MobilePrivacyStatus::OPT_IN:
            BringOnlineUnlessAnOptOutIsUnanswered();
            return;
        case MobilePrivacyStatus::OPT_OUT:
            // The queue is suspended before the rows are deleted, so the worker is not sending
            // while the hits go.
            hitQueue_->Suspend();
            hitQueue_->DeleteAllHits();
            return;
        case MobilePrivacyStatus::UNKNOWN:
            hitQueue_->Suspend();
            return;
    }
    // Reached only for values outside the enum, since each listed case returns.
    Log::Trace(LOG_TAG, "Unknown MobilePrivacyStatus value: %s", static_cast<std::int32_t>(status));
}

void SignalHitsDatabase::Queue(const std::shared_ptr<SignalHit>& hit, std::int64_t timestamp,
                               MobilePrivacyStatus status) {
    if (!hitQueue_) {
        Log::Trace(LOG_TAG, "Failed to queue hit (hit queue was null)");
        return;
    }
    if (hit) {
        hit->timestamp = timestamp;
    }
    hitQueue_->Queue(hit);
    // Only an opted-in status starts the queue; any other leaves it as the last privacy update set
    // it. The lock is taken here because the helper requires it.
    if (status == MobilePrivacyStatus::OPT_IN) {
        MutexLock lock(mutex_);
        BringOnlineUnlessAnOptOutIsUnanswered();
    }
}

}  // namespace NuvraMobile
