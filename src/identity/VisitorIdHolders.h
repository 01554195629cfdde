#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/Mutex.h"

namespace NuvraMobile {

class DataStoreInterface;

/** A visitor id and the organisation and identity server that a request carried it to. */
struct VisitorIdHolder {
    std::string visitorId;
    std::string orgId;
    std::string server;

    bool operator==(const VisitorIdHolder& other) const {
        return visitorId == other.visitorId && orgId == other.orgId && server == other.server;
    }

    /** The holder a sync's request names (its `d_mid`, `d_orgid` and host); nothing for any other request. */
    static std::optional<VisitorIdHolder> OfSync(const std::string& url);
};

/**
 * The identity servers that had a visitor id and have not taken its opt-out, oldest first, kept in the data
 * store as they change. A server has the id once a sync carrying it was sent to it, whatever came back. Those
 * of an id that is no longer the visitor's (an opt-out cleared it) are the untold opt-outs: each is told to
 * its own server, under its own organisation, until that server takes it.
 *
 * At most `LIMIT` untold ones are kept, and at most `LIMIT` servers of any one id: a newer one pushes the
 * oldest out (a debug line says so), so that a server that never takes them, or an app whose configuration
 * names server after server, cannot make the record, or the requests of each chance, grow without bound.
 * Each chance sends each at most once, and none while its request is on its way: a chance that comes
 * meanwhile is kept for that request's end, which, when the server did not take it, sends it again once.
 *
 * Threads: every member is guarded by `mutex_`, and each change is written to the store before the lock is
 * let go, so that the store never holds an older record than one already acted on. `Add` is called from the
 * identity hit queue's worker, `Answered` from the network service's thread, the rest from the module's
 * tasks.
 */
class VisitorIdHolders {
public:
    static constexpr std::size_t LIMIT = 10;

    /**
     * Replaces the record with the one in `store`, which later changes are written to. The server the last
     * version kept for `storedVisitorId` apart joins it; entries stored without their server (or damaged) are
     * skipped.
     */
    void Load(std::shared_ptr<DataStoreInterface> store, const std::string& storedVisitorId)
        NVR_EXCLUDES(mutex_);
    /** The holder had the id: a sync carrying it is being sent there. Drops the id's oldest past `LIMIT`. */
    void Add(const VisitorIdHolder& holder) NVR_EXCLUDES(mutex_);
    /**
     * The holders of ids other than `visitorId` whose opt-out is not on its way, which are then counted as on
     * their way; those whose opt-out is on its way keep the chance for its end. Drops the oldest untold
     * beyond `LIMIT` first.
     */
    std::vector<VisitorIdHolder> TakeUntoldToSend(const std::string& visitorId) NVR_EXCLUDES(mutex_);
    /**
     * The opt-out request to the holder ended: `taken` when its server took it, which is then forgotten. True
     * when it was not taken and a chance came while it was on its way: it stays on its way, and the caller
     * sends it again now, and no other.
     */
    bool Answered(const VisitorIdHolder& holder, bool taken) NVR_EXCLUDES(mutex_);
    /** The holder can never be told (no request can be made to it): it is forgotten. */
    void Remove(const VisitorIdHolder& holder) NVR_EXCLUDES(mutex_);

private:
    struct Entry {
        VisitorIdHolder holder;
        bool optOutOnItsWay = false;
        /** A chance came while the opt-out was on its way. */
        bool chanceMeanwhile = false;
    };

    /** Adds the holder unless it is there already. */
    void AddLoaded(const VisitorIdHolder& holder) NVR_REQUIRES(mutex_);
    std::vector<Entry>::iterator Find(const VisitorIdHolder& holder) NVR_REQUIRES(mutex_);
    /** Drops the oldest holders that `counted` picks beyond `LIMIT`; true when it dropped any. */
    template <typename Predicate>
    bool DropOldestBeyondLimit(Predicate counted) NVR_REQUIRES(mutex_);
    void Store() NVR_REQUIRES(mutex_);

    Mutex mutex_;
    std::shared_ptr<DataStoreInterface> store_ NVR_GUARDED_BY(mutex_);
    std::vector<Entry> entries_ NVR_GUARDED_BY(mutex_);
};

}  // namespace NuvraMobile
