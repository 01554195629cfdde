#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util/Mutex.h"

namespace NuvraMobile {

/** The organisation and the host of the identity server that a visitor id reached. */
struct IdentityServerOfVisitor {
    std::string orgId;
    std::string server;

    bool operator==(const IdentityServerOfVisitor& other) const {
        return orgId == other.orgId && server == other.server;
    }
    bool operator!=(const IdentityServerOfVisitor& other) const { return !(*this == other); }

    /** The stored text form; `Parse` reads it back, and gives nothing for a damaged text. */
    std::string ToStoredText() const;
    static std::optional<IdentityServerOfVisitor> Parse(const std::string& text);
};

/** A visitor id an opt-out cleared, with the identity server that knew it: the only one told of it. */
struct UntoldOptOut {
    std::string visitorId;
    IdentityServerOfVisitor server;
};

/**
 * The visitor ids whose opt-out their identity server has not taken yet, oldest first, and the opt-out
 * requests on their way.
 *
 * At most `LIMIT` ids are kept: a newer one pushes the oldest out (a debug line says so), so that a server
 * that never takes them cannot make the list, or the requests of each chance, grow without bound. Each chance
 * sends each id at most once, and none while its request is on its way.
 *
 * Threads: the list is the Identity module's and is touched from its tasks only. `Answered` is called from
 * the network service's thread; the requests on their way and the answers not applied yet are guarded by
 * `mutex_`, so that an answer is kept even when the task that would apply it is dropped by a disposal.
 */
class UntoldOptOuts {
public:
    static constexpr std::size_t LIMIT = 10;
    /** The answer to one request: the visitor id, and whether its server took the opt-out. */
    using Answer = std::pair<std::string, bool>;

    /** Replaces the list with the stored text; entries without their server (or damaged) are skipped. */
    void Load(const std::string& stored);
    std::string ToStoredText() const;

    /** Adds the id, unless it is there already; true when the list changed. */
    bool Add(UntoldOptOut optOut);
    /** Removes the id; true when it was there. */
    bool Remove(const std::string& visitorId);
    bool Empty() const { return untold_.empty(); }

    /** The untold ids whose request is not on its way, which are then counted as on their way. */
    std::vector<UntoldOptOut> TakeToSend() NVR_EXCLUDES(mutex_);
    /** Any thread: the request of `visitorId` ended; its answer waits for `TakeAnswers`. */
    void Answered(const std::string& visitorId, bool told) NVR_EXCLUDES(mutex_);
    std::vector<Answer> TakeAnswers() NVR_EXCLUDES(mutex_);

private:
    std::vector<UntoldOptOut> untold_;
    Mutex mutex_;
    std::set<std::string> onTheirWay_ NVR_GUARDED_BY(mutex_);
    std::vector<Answer> answers_ NVR_GUARDED_BY(mutex_);
};

}  // namespace NuvraMobile
