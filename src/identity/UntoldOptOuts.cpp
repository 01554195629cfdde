/*
 * Keeps the visitor ids whose opt-out their server has not taken, and persists them as text. Each
 * entry stores the visitor id, organisation and server, each encoded, so parsing only splits on
 * the two delimiters and rejects any entry without exactly its parts. `Add` and `Remove` keep the
 * ids unique and at most `LIMIT`. `TakeToSend` marks ids as on their way, `Answered` (from any
 * thread) ends that and queues the result, and `TakeAnswers` hands the results back once; these
 * three share `mutex_`.
 */
#include "identity/UntoldOptOuts.h"

#include <algorithm>
#include <iterator>

#include "identity/IdentityConstants.h"
#include "util/Log.h"
#include "util/UrlEncoder.h"

namespace NuvraMobile {

namespace {

// Each part is encoded, so that neither delimiter can appear inside one.
constexpr char kPartDelimiter = ';';
constexpr char kEntryDelimiter = ',';

/** The pieces of `text` between the delimiters. */
std::vector<std::string> SplitAt(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    // "a,,b" splits into "a", "", "b"; an empty text gives one empty piece, which `Load` skips.
    for (std::size_t start = 0;;) {
        const auto end = std::min(text.find(delimiter, start), text.size());
        pieces.push_back(text.substr(start, end - start));
        if (end == text.size()) {
            return pieces;
        }
        start = end + 1;
    }
}

/** The encoded parts, or nothing when a part is empty or their count is not `count`. */
std::optional<std::vector<std::string>> DecodedParts(const std::string& text, std::size_t count) {
    // "x;y" asked for 3 parts gives nothing, as does any part that decodes to empty.
    auto parts = SplitAt(text, kPartDelimiter);
    if (parts.size() != count) {
        return std::nullopt;
    }
    for (auto& part : parts) {
        part = UrlEncoder::Decode(part);
        if (part.empty()) {
            return std::nullopt;
        }
    }
    return parts;
}

}  // namespace

// The `orgId;server` form `Parse` reads back with exactly two parts.
std::string IdentityServerOfVisitor::ToStoredText() const {
    return UrlEncoder::Encode(orgId) + kPartDelimiter + UrlEncoder::Encode(server);
}

std::optional<IdentityServerOfVisitor> IdentityServerOfVisitor::Parse(const std::string& text) {
    const auto parts = DecodedParts(text, 2);
    if (!parts) {
        return std::nullopt;
    }
    return IdentityServerOfVisitor{(*parts)[0], (*parts)[1]};
}

void UntoldOptOuts::Load(const std::string& stored) {
    // Cleared first, so a damaged stored text leaves only the entries that parse.
    untold_.clear();
    for (const auto& entry : SplitAt(stored, kEntryDelimiter)) {
        if (entry.empty()) {
            continue;
        }
        const auto parts = DecodedParts(entry, 3);
        if (!parts) {
            // An id stored without its server cannot be told to the one that knew it, and no other may hear
            // it.
            Log::Debug(IdentityConstants::LOG_PREFIX,
                       "Skipping an untold opt-out stored without its server: %s", entry);
            continue;
        }
        // Going through `Add` drops duplicate ids and keeps the cap: a text of 12 entries keeps
        // its last 10.
        Add(UntoldOptOut{(*parts)[0], {(*parts)[1], (*parts)[2]}});
    }
}

std::string UntoldOptOuts::ToStoredText() const {
    std::string text;
    for (const auto& optOut : untold_) {
        if (!text.empty()) {
            text += kEntryDelimiter;
        }
        // visitorId;orgId;server, the three parts `Load` expects.
        text += UrlEncoder::Encode(optOut.visitorId) + kPartDelimiter + optOut.server.ToStoredText();
    }
    return text;
}

bool UntoldOptOuts::Add(UntoldOptOut optOut) {
    const auto same = [&optOut](const UntoldOptOut& untold) { return untold.visitorId == optOut.visitorId; };
    // Uniqueness is by visitor id only: the same id with another server is not added.
    if (std::any_of(untold_.begin(), untold_.end(), same)) {
        return false;
    }
    untold_.push_back(std::move(optOut));
    // With 10 held, an 11th is appended and the front (oldest) is erased, back to 10.
    if (untold_.size() > LIMIT) {
        Log::Debug(IdentityConstants::LOG_PREFIX,
                   "Too many opt-outs the identity server has not taken: the oldest (%s) is no longer sent.",
                   untold_.front().visitorId);
        untold_.erase(untold_.begin());
    }
    return true;
}

bool UntoldOptOuts::Remove(const std::string& visitorId) {
    // Erases every entry with that id, not only the first.
    const auto rest =
        std::remove_if(untold_.begin(), untold_.end(),
                       [&visitorId](const UntoldOptOut& untold) { return untold.visitorId == visitorId; });
    const bool removed = rest != untold_.end();
    untold_.erase(rest, untold_.end());
    return removed;
}

std::vector<UntoldOptOut> UntoldOptOuts::TakeToSend() {
    std::vector<UntoldOptOut> toSend;
    MutexLock lock(mutex_);
    for (const auto& optOut : untold_) {
        // An answer not applied yet may be the server's taking it: that id is not sent again meanwhile.
        const bool answered = std::any_of(answers_.begin(), answers_.end(), [&optOut](const Answer& answer) {
            return answer.first == optOut.visitorId;
        });
        // `insert` returns false for an id already on its way, so no id is handed out twice before
        // its answer.
        if (!answered && onTheirWay_.insert(optOut.visitorId).second) {
            toSend.push_back(optOut);
        }
    }
    return toSend;
}

void UntoldOptOuts::Answered(const std::string& visitorId, bool told) {
    MutexLock lock(mutex_);
    // The id is no longer on its way, but its queued answer keeps `TakeToSend` from handing it out
    // until the answer is taken.
    onTheirWay_.erase(visitorId);
    answers_.emplace_back(visitorId, told);
}

std::vector<UntoldOptOuts::Answer> UntoldOptOuts::TakeAnswers() {
    MutexLock lock(mutex_);
    // Leaves the queue empty, so each answer is handed out once.
    return std::exchange(answers_, {});
}

}  // namespace NuvraMobile
