/*
 * Wraps the persistent analytics hit queue: builds hits from a measured state, stores them,
 * decides when the queue may send, and performs each send and its response handling. Queue,
 * UpdateBackdatedHit and KickWithAdditionalData change rows and then call Kick, which checks the
 * privacy gate and batch limit before pointing every row at the current server and bringing the
 * queue online. mutex_ guards the last state, the privacy status and the opt-out event numbers
 * that the sending side reads, while rowsMutex_ keeps row writes and the cached serverOfAllRows_
 * consistent. A null hit queue or platform services at construction leaves the database inert,
 * with most methods logging and returning.
 */
#include "analytics/AnalyticsHitDatabase.h"

#include <algorithm>
#include <utility>

#include "analytics/AnalyticsConstants.h"
#include "analytics/AnalyticsHitQueue.h"
#include "analytics/AnalyticsProperties.h"
#include "analytics/AnalyticsState.h"
#include "analytics/AnalyticsVersionProvider.h"
#include "analytics/ContextDataBlock.h"
#include "core/execution/Timer.h"
#include "platformShim/HttpConnectionInterface.h"
#include "platformShim/NetworkServiceInterface.h"
#include "platformShim/PlatformServicesInterface.h"
#include "shared/ContextData.h"
#include "util/Log.h"
#include "util/Mutex.h"
#include "util/NetworkConnectionUtil.h"
#include "util/RandomUtil.h"

namespace NuvraMobile {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* CONTEXT_DATA_KEY = AnalyticsConstants::ANALYTICS_REQUEST_CONTEXT_DATA_KEY;

// Never negative: a passed deadline gives 0 ms, so later waits don't block.
std::chrono::milliseconds TimeLeft(Clock::time_point deadline) {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                    std::chrono::milliseconds(0));
}

/** Cancels the timer without waiting; a missing timer counts as stopped. */
bool StopTimer(const std::shared_ptr<Timer>& timer, std::chrono::milliseconds wait) {
    // A false result from Cancel is passed through as not stopped.
    return !timer || timer->Cancel(wait);
}

/** The flat context data of the body's context-data block; empty without one. */
std::map<std::string, std::string> DecodeContextDataBlock(const std::string& body) {
    const auto block = ContextDataBlock::Find(body, CONTEXT_DATA_KEY);
    if (!block) {
        return {};
    }
    // begin and end bound the whole block, and that whole span is what gets decoded.
    return ContextData::DecodeContextData(body.substr(block->begin, block->end - block->begin));
}

}  // namespace

AnalyticsHitDatabase::AnalyticsHitDatabase(const std::shared_ptr<AnalyticsHitQueue>& hitQueue,
                                           const std::shared_ptr<PlatformServicesInterface>& platformServices,
                                           const std::shared_ptr<AnalyticsProperties>& properties,
                                           ResponseHandler responseHandler)
    : properties_(properties),
      platformServices_(platformServices),
      responseHandler_(std::move(responseHandler)) {
    // On either null, the queue, schema and network service stay unset; later methods test
    // hitQueue_ before touching schema_.
    if (!platformServices) {
        Log::Error(LOG_PREFIX, "Failed to initialize hit database (platform services was null)");
        return;
    }
    if (!hitQueue) {
        Log::Error(LOG_PREFIX, "Failed to initialize hit database (hit queue was null)");
        return;
    }
    networkService_ = platformServices->GetNetworkService();
    schema_ = hitQueue->GetHitSchema();
    hitQueue_ = hitQueue;
}

std::shared_ptr<AnalyticsState> AnalyticsHitDatabase::GetLastState() const {
    MutexLock lock(mutex_);
    return lastState_;
}

void AnalyticsHitDatabase::SetLastState(const std::shared_ptr<AnalyticsState>& state) {
    MutexLock lock(mutex_);
    lastState_ = state;
}

void AnalyticsHitDatabase::SetPrivacyStatus(MobilePrivacyStatus status) {
    MutexLock lock(mutex_);
    privacyStatus_ = status;
}

// A status set by the module overrides the fallback, which callers take from the state in hand.
MobilePrivacyStatus AnalyticsHitDatabase::GatePrivacy(MobilePrivacyStatus fallback) const {
    MutexLock lock(mutex_);
    return privacyStatus_.value_or(fallback);
}

void AnalyticsHitDatabase::StopForOptOut(std::int32_t eventNumber) {
    MutexLock lock(mutex_);
    // Only grows, so a late call with an older event number can't undo a newer one.
    optOutHeardAt_ = std::max(optOutHeardAt_, eventNumber);
}

void AnalyticsHitDatabase::OptOutCleared(std::int32_t eventNumber) {
    MutexLock lock(mutex_);
    // Likewise only grows, so an older clearance can't shrink the cleared range.
    optOutClearedThrough_ = std::max(optOutClearedThrough_, eventNumber);
}

// Before the module has set the gate, the worker only runs after a kick whose state was opted in.
bool AnalyticsHitDatabase::IsSendingAllowed() const {
    MutexLock lock(mutex_);
    // Example: an opt-out heard at 7 and cleared through 5 blocks sending; a clearance through 9
    // reopens it.
    return privacyStatus_.value_or(MobilePrivacyStatus::OPT_IN) == MobilePrivacyStatus::OPT_IN &&
           optOutHeardAt_ <= optOutClearedThrough_;
}

bool AnalyticsHitDatabase::IsDebugApiEnabled() const {
    const auto lastState = GetLastState();
    return lastState && lastState->IsDebugApiEnabled();
}

void AnalyticsHitDatabase::FillFromState(AnalyticsHit& hit, const std::shared_ptr<AnalyticsState>& state) {
    if (state) {
        // The base URL depends on the library version and may be empty, which Queue treats as not
        // yet sendable.
        hit.server = state->GetBaseUrl(AnalyticsVersionProvider::GetVersion());
        hit.offlineTracking = state->IsOfflineTrackingEnabled();
        hit.cxmForwarding = state->IsAnalyticsForwardingEnabled();
    } else {
        // Without a state the hit is stored with no server; PointAllRowsAt fills one in on a later
        // kick.
        hit.server.clear();
        hit.offlineTracking = true;
        hit.cxmForwarding = true;
    }
}

void AnalyticsHitDatabase::InsertHit(const std::shared_ptr<AnalyticsHit>& hit) {
    MutexLock lock(rowsMutex_);
    // A stored row with another server invalidates the cache, so the next PointAllRowsAt rewrites
    // every row again.
    if (hitQueue_->Queue(hit) && serverOfAllRows_ != hit->server) {
        serverOfAllRows_.reset();
    }
}

void AnalyticsHitDatabase::PointAllRowsAt(const std::string& server) {
    MutexLock lock(rowsMutex_);
    // Skips the bulk update when every row is already known to point here.
    if (serverOfAllRows_ == server) {
        return;
    }
    // rowsMutex_ is held across the update and the record, so an insert with another server can't
    // land between them unnoticed; a failed update leaves the cache as it was.
    if (hitQueue_->UpdateAllHits(schema_->GenerateServerUpdateMap(server))) {
        serverOfAllRows_ = server;
    }
}

void AnalyticsHitDatabase::Queue(const std::shared_ptr<AnalyticsState>& state, const std::string& payload,
                                 std::int64_t timestampSeconds, bool waiting, bool placeholder) {
    auto hit = std::make_shared<AnalyticsHit>();
    hit->url = payload;
    hit->timestamp = timestampSeconds;
    FillFromState(*hit, state);
    hit->isWaiting = waiting;
    hit->isPlaceholder = placeholder;
    // The check comes after the hit is built, so a missing queue only logs.
    if (!hitQueue_) {
        Log::Trace(LOG_PREFIX, "Failed to queue hit (hit queue was null)");
        return;
    }
    InsertHit(hit);
    // A hit without a server stays stored until a later kick points the rows at one.
    if (state && !hit->server.empty()) {
        Kick(state, false);
    }
    SetLastState(state);
}

void AnalyticsHitDatabase::ForceKick(const std::shared_ptr<AnalyticsState>& state) { Kick(state, true); }

void AnalyticsHitDatabase::Kick(const std::shared_ptr<AnalyticsState>& state, bool force) {
    // While the properties report the database as waiting, kicks do nothing and rows stay stored.
    if (properties_ && properties_->IsDatabaseWaiting()) {
        return;
    }
    // A null state falls back to the last recorded one.
    const auto kickState = state ? state : GetLastState();
    if (!kickState || GatePrivacy(kickState->GetPrivacyStatus()) != MobilePrivacyStatus::OPT_IN) {
        return;
    }
    if (!hitQueue_) {
        Log::Trace(LOG_PREFIX, "Failed to kick database hits (hit queue was null)");
        return;
    }
    // Recorded before the worker may run: it reads the debug flag of its first hit from this state.
    SetLastState(state);
    // Offline tracking batches hits: with a batch limit of 5, five rows are held and a sixth sends
    // them all; a forced kick or no offline tracking always sends.
    const bool batchHoldsRows = kickState->IsOfflineTrackingEnabled() && !force &&
                                hitQueue_->GetSize() <= kickState->GetBatchLimit();
    if (!batchHoldsRows) {
        const std::string server = kickState->GetBaseUrl(AnalyticsVersionProvider::GetVersion());
        // With no base URL nothing is brought online and the rows keep waiting.
        if (!server.empty()) {
            PointAllRowsAt(server);
            hitQueue_->BringOnline();
        }
    }
}

void AnalyticsHitDatabase::KickWithAdditionalData(const std::shared_ptr<AnalyticsState>& state,
                                                  const std::map<std::string, std::string>& data) {
    Log::Trace(LOG_PREFIX, "Additional data was received, trying to kick Analytics queue.");
    // Empty data is a plain kick, without looking for a waiting hit.
    if (data.empty()) {
        Kick(state, false);
        return;
    }
    if (!hitQueue_) {
        Log::Trace(LOG_PREFIX, "Failed to kick database hits with referrer data (hit queue was null)");
        return;
    }
    const auto waitingHit = hitQueue_->QueryHit(schema_->GetFirstWaitingHitQuery());
    // Only the first waiting hit receives the data.
    if (waitingHit && !waitingHit->url.empty()) {
        waitingHit->url = AppendContextData(data, waitingHit->url);
        hitQueue_->UpdateHit(waitingHit);
    }
    Kick(state, false);
    SetLastState(state);
}

std::string AnalyticsHitDatabase::AppendContextData(const std::map<std::string, std::string>& data,
                                                    const std::string& body) {
    // Empty input returns the body unchanged.
    if (body.empty() || data.empty()) {
        return body;
    }
    const auto block = ContextDataBlock::Find(body, CONTEXT_DATA_KEY);
    // With no block, or an empty one, the new data is appended as a new block at the end.
    if (!block || block->innerBegin == block->innerEnd) {
        return body + ContextDataBlock::Wrap(CONTEXT_DATA_KEY, ContextData::EncodeContextData(data));
    }
    auto merged = data;
    // std::map::merge moves only keys not already present, so new data wins: existing {a:1,b:2}
    // plus new {b:3} gives {a:1,b:3}.
    merged.merge(ContextData::DecodeContextData(body.substr(block->begin, block->end - block->begin)));
    // The old block is cut out and the merged block appended, so it ends the body.
    return body.substr(0, block->begin) + body.substr(block->end) +
           ContextDataBlock::Wrap(CONTEXT_DATA_KEY, ContextData::EncodeContextData(merged));
}

void AnalyticsHitDatabase::UpdateBackdatedHit(const std::shared_ptr<AnalyticsState>& state,
                                              const std::string& payload, std::int64_t timestampSeconds) {
    Log::Debug(LOG_PREFIX, "Backdated session info received.");
    if (!hitQueue_) {
        Log::Trace(LOG_PREFIX, "Failed to kick the backdated hit (hit queue was null)");
        return;
    }
    // Fills the latest placeholder row, so the backdated hit takes that reserved place in the
    // order.
    const auto placeholder = hitQueue_->QueryHit(schema_->GetLatestPlaceHolderHitQuery());
    if (!placeholder) {
        // Without a reserved row the hit still goes out, in arrival order.
        Queue(state, payload, timestampSeconds, properties_ && properties_->IsDatabaseWaiting(), false);
        return;
    }
    placeholder->url = payload;
    placeholder->timestamp = timestampSeconds;
    placeholder->isPlaceholder = false;
    // Overwrites the placeholder's server and flags from the current state.
    FillFromState(*placeholder, state);
    {
        MutexLock lock(rowsMutex_);
        // Same server-cache rule as InsertHit, under the same lock.
        if (hitQueue_->UpdateHit(placeholder) && serverOfAllRows_ != placeholder->server) {
            serverOfAllRows_.reset();
        }
    }
    Kick(state, false);
    SetLastState(state);
}

void AnalyticsHitDatabase::ResetIsWaitingFlag() {
    if (!hitQueue_) {
        Log::Trace(LOG_PREFIX, "Failed to reset waiting flag");
        return;
    }
    // Applies the schema's reset values to every row in one update.
    hitQueue_->UpdateAllHits(schema_->GenerateUpdateValuesForResetIsWaitingFlag());
}

bool AnalyticsHitDatabase::IsHitWaiting() {
    if (!hitQueue_) {
        Log::Trace(LOG_PREFIX, "Failed to check for waiting hit, returning false");
        return false;
    }
    return hitQueue_->QueryHit(schema_->GetFirstWaitingHitQuery()) != nullptr;
}

bool AnalyticsHitDatabase::ReleaseWaitingHit(AnalyticsHit& hit) {
    if (properties_ && properties_->IsDatabaseWaiting()) {
        // false tells the caller the hit must keep waiting.
        return false;
    }
    // The hit in hand is the oldest row, so while it is still waiting it is the first waiting row.
    const auto stored = hitQueue_ ? hitQueue_->QueryHit(schema_->GetFirstWaitingHitQuery()) : nullptr;
    if (stored && stored->identifier == hit.identifier) {
        // Picks up context data that KickWithAdditionalData may have written to the stored row
        // since the hit was read.
        hit.url = stored->url;
    }
    // Also true when no stored waiting row matches: the hit goes out with the body it already has.
    return true;
}

void AnalyticsHitDatabase::ClearTrackingQueue() {
    if (!hitQueue_) {
        Log::Trace(LOG_PREFIX, "Failed to clear tracking queue (hit queue was null)");
        return;
    }
    hitQueue_->DeleteAllHits();
}

std::int64_t AnalyticsHitDatabase::GetTrackingQueueSize() {
    if (!hitQueue_) {
        Log::Trace(LOG_PREFIX, "Failed to get tracking queue size (hit queue was null)");
        return 0;
    }
    // Counts only rows matching the schema's regular-hit query, unlike the plain GetSize() used in
    // Kick.
    return hitQueue_->GetSize(schema_->GetRegularHitQuery());
}

bool AnalyticsHitDatabase::Dispose(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const auto referrerTimer = properties_ ? properties_->GetReferrerTimer() : nullptr;
    const auto lifecycleTimer = properties_ ? properties_->GetLifecycleTimer() : nullptr;
    // Timers first get a zero-wait cancel so the queue's dispose keeps the full timeout; any still
    // running then share what is left.
    bool referrerStopped = StopTimer(referrerTimer, std::chrono::milliseconds(0));
    bool lifecycleStopped = StopTimer(lifecycleTimer, std::chrono::milliseconds(0));
    const bool queueDisposed = !hitQueue_ || hitQueue_->Dispose(timeout);
    if (!referrerStopped) {
        // Example: with a 500 ms timeout and a queue dispose taking 300 ms, the first timer may
        // wait up to 200 ms and the second only what remains after that.
        referrerStopped = StopTimer(referrerTimer, TimeLeft(deadline));
    }
    if (!lifecycleStopped) {
        lifecycleStopped = StopTimer(lifecycleTimer, TimeLeft(deadline));
    }
    // true only when the queue and both timers report stopped.
    return queueDisposed && referrerStopped && lifecycleStopped;
}

std::shared_ptr<HttpConnectionInterface> AnalyticsHitDatabase::SendAnalyticsHitToServer(
    const std::string& server, const std::string& body) {
    // A random number is appended to the base URL, e.g. a server ending in "/s" gives "/s4821".
    const std::string url = server + RandomUtil::Rand(RANDOM_INT_BOUND);
    const auto headers = NetworkConnectionUtil::GetHeaders(properties_ ? properties_->GetLocale() : "", "");
    if (!networkService_) {
        Log::Error(LOG_PREFIX, "Failed to send hit with body (%s) (network service is not available)", body);
        return nullptr;
    }
    // The debug flag is read from the last recorded state, not from the hit.
    const std::string payload = IsDebugApiEnabled() ? body + AnalyticsConstants::DEBUG_API_PAYLOAD : body;
    return networkService_->ConnectUrl(url, HttpCommandType::POST, payload, headers, CONNECTION_TIMEOUT_SECONDS,
                                       CONNECTION_TIMEOUT_SECONDS);
}

void AnalyticsHitDatabase::HandleNetworkConnection(const std::shared_ptr<HttpConnectionInterface>& connection,
                                                   const std::shared_ptr<AnalyticsHit>& hit) {
    const std::string response = connection->GetResponse();
    // The handler hears only of non-empty responses, and only when the hit forwards or the debug
    // API is on.
    if (!response.empty() && (hit->cxmForwarding || IsDebugApiEnabled()) && responseHandler_) {
        const std::map<std::string, std::string> headers = {
            {"ETag", connection->GetResponsePropertyValue("ETag")},
            {"Server", connection->GetResponsePropertyValue("Server")},
            {"Content-Type", connection->GetResponsePropertyValue("Content-Type")}};
        const auto contextData = DecodeContextDataBlock(hit->url);
        // The event identifier comes from the hit's own context data; a hit without one reports an
        // empty identifier.
        const auto identifier = contextData.find(AnalyticsConstants::ContextDataKeys::EVENT_IDENTIFIER_KEY);
        responseHandler_(response, headers, identifier == contextData.end() ? "" : identifier->second,
                         hit->server, hit->url);
    }
    // Recorded for every handled connection, whether or not the handler ran.
    lastHitTimestamp_ = hit->timestamp;
    connection->Close();
}

void AnalyticsHitDatabase::UpdateTimestampIfNeeded(const std::shared_ptr<AnalyticsHit>& hit, std::int64_t last) {
    // Hits at or after the last sent time are left untouched.
    if (hit->timestamp >= last) {
        return;
    }
    // Moved to one second after the last sent hit: ts 100 after 105 becomes 106, and "&ts=100" in
    // the body becomes "&ts=106".
    const std::int64_t adjusted = last + 1;
    Log::Debug(AnalyticsConstants::LOG_TAG, "Adjusting out of order hit timestamp (%d->%d)", hit->timestamp,
               adjusted);
    const std::string oldText = "&ts=" + std::to_string(hit->timestamp);
    const size_t found = hit->url.find(oldText);
    // A body without "&ts=" keeps its text, and only the field changes.
    if (found != std::string::npos) {
        hit->url.replace(found, oldText.size(), "&ts=" + std::to_string(adjusted));
    }
    hit->timestamp = adjusted;
}

}  // namespace NuvraMobile
