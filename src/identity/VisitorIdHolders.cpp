/*
 * Keeps the record of which identity servers had which visitor ids: a vector of entries, oldest
 * first, in memory, and one string in the data store. Each entry is stored as its three
 * URL-encoded parts joined by ';', and entries are joined by ','. Load parses that string back and
 * skips damaged entries, and Store rewrites the whole string after each change. OfSync turns a
 * sync URL into a holder and Add records it. TakeUntoldToSend marks the entries of other ids as on
 * their way and returns them, and Answered or Remove ends that state. Until Load is given a store,
 * Store writes nothing.
 */
#include "identity/VisitorIdHolders.h"

#include <algorithm>
#include <utility>

#include "identity/IdentityConstants.h"
#include "platformShim/DataStoreInterface.h"
#include "util/Log.h"
#include "util/StringUtils.h"
#include "util/UrlEncoder.h"
#include "util/UrlUtil.h"

namespace NuvraMobile {

namespace StoreKeys = IdentityConstants::DataStoreKeys;

namespace {

// Each part is encoded, so that neither delimiter can appear inside one.
constexpr char kPartDelimiter = ';';
constexpr char kEntryDelimiter = ',';

/** The pieces of `text` between the delimiters. */
std::vector<std::string> SplitAt(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        // find gives npos when no delimiter is left, and min turns that into the text's end, so
        // the last piece runs to the end. For example, "a,,b" gives "a", "" and "b", and an empty
        // text gives one empty piece.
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
    auto parts = SplitAt(text, kPartDelimiter);
    if (parts.size() != count) {
        return std::nullopt;
    }
    for (auto& part : parts) {
        // Decoding comes after splitting, because only the encoded form is free of delimiters. A
        // part that decodes to nothing rejects the whole entry.
        part = UrlEncoder::Decode(part);
        if (part.empty()) {
            return std::nullopt;
        }
    }
    return parts;
}

std::string ToStoredText(const VisitorIdHolder& holder) {
    return UrlEncoder::Encode(holder.visitorId) + kPartDelimiter + UrlEncoder::Encode(holder.orgId) +
           kPartDelimiter + UrlEncoder::Encode(holder.server);
}

}  // namespace

std::optional<VisitorIdHolder> VisitorIdHolder::OfSync(const std::string& url) {
    // A request the URL rule refuses is never made: no server can have what it carries.
    if (!StringUtils::StringIsUrl(url)) {
        return std::nullopt;
    }
    const auto scheme = url.find("://");
    const auto host = scheme == std::string::npos ? 0 : scheme + 3;
    const auto path = url.find('/', host);
    const auto query = url.find('?', host);
    // Both a path and a query are required: the server is the text up to the first '/', and the
    // parameters come after '?'.
    if (path == std::string::npos || query == std::string::npos) {
        return std::nullopt;
    }
    auto parameters = UrlUtil::ExtractQueryParameters(url.substr(query + 1));
    VisitorIdHolder holder{UrlEncoder::Decode(parameters[IdentityConstants::RESPONSE_KEY_MID]),
                           UrlEncoder::Decode(parameters[IdentityConstants::RESPONSE_KEY_ORGID]),
                           url.substr(host, path - host)};
    // Any empty field rejects the URL, so a holder always has an id, an organisation and a server.
    if (holder.visitorId.empty() || holder.orgId.empty() || holder.server.empty()) {
        return std::nullopt;
    }
    return holder;
}

void VisitorIdHolders::Load(std::shared_ptr<DataStoreInterface> store, const std::string& storedVisitorId) {
    MutexLock lock(mutex_);
    store_ = std::move(store);
    entries_.clear();
    if (!store_) {
        return;
    }
    // An absent key reads as "", which splits into one empty piece that the next check skips.
    for (const auto& entry : SplitAt(store_->GetString(StoreKeys::VISITOR_ID_HOLDERS, ""), kEntryDelimiter)) {
        if (entry.empty()) {
            continue;
        }
        const auto parts = DecodedParts(entry, 3);
        if (!parts) {
            // An id stored without its server cannot be told to the one that had it, and no other may hear
            // it.
            Log::Debug(IdentityConstants::LOG_PREFIX,
                       "Skipping an untold opt-out stored without its server: %s", entry);
            continue;
        }
        AddLoaded({(*parts)[0], (*parts)[1], (*parts)[2]});
    }
    // The last version kept the server of the stored visitor id apart: it joins the record once.
    if (!store_->Contains(StoreKeys::VISITOR_ID_SERVER)) {
        return;
    }
    // The old value holds two encoded parts: the organisation, then the server.
    const auto server = DecodedParts(store_->GetString(StoreKeys::VISITOR_ID_SERVER, ""), 2);
    if (server && !storedVisitorId.empty()) {
        AddLoaded({storedVisitorId, (*server)[0], (*server)[1]});
    }
    // The record is written before the old key is removed. If the removal is never reached, the
    // next Load merges again, and AddLoaded drops the duplicate.
    Store();
    store_->Remove(StoreKeys::VISITOR_ID_SERVER);
}

template <typename Predicate>
bool VisitorIdHolders::DropOldestBeyondLimit(Predicate counted) {
    // For example, with LIMIT 10 and 12 counted entries, the loop erases the first two counted
    // entries from the front, which are the oldest.
    auto count = static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), counted));
    if (count <= LIMIT) {
        return false;
    }
    for (auto entry = entries_.begin(); count > LIMIT;) {
        // The search starts from the iterator that erase returned, so it never rescans entries
        // already passed.
        entry = std::find_if(entry, entries_.end(), counted);
        Log::Debug(IdentityConstants::LOG_PREFIX,
                   "Too many identity servers to tell of opt-outs: the oldest (%s at %s) is no longer kept.",
                   entry->holder.visitorId, entry->holder.server);
        entry = entries_.erase(entry);
        --count;
    }
    return true;
}

void VisitorIdHolders::Add(const VisitorIdHolder& holder) {
    MutexLock lock(mutex_);
    if (Find(holder) != entries_.end()) {
        return;
    }
    entries_.push_back({holder});
    // Only entries of the same id are counted, so each id keeps at most LIMIT servers. The entry
    // just pushed is last, so it is never the one dropped.
    DropOldestBeyondLimit(
        [&holder](const Entry& entry) { return entry.holder.visitorId == holder.visitorId; });
    Store();
}

std::vector<VisitorIdHolder> VisitorIdHolders::TakeUntoldToSend(const std::string& visitorId) {
    MutexLock lock(mutex_);
    if (DropOldestBeyondLimit(
            [&visitorId](const Entry& entry) { return entry.holder.visitorId != visitorId; })) {
        Store();
    }
    std::vector<VisitorIdHolder> toSend;
    for (auto& entry : entries_) {
        if (entry.holder.visitorId == visitorId) {
            continue;
        }
        // An opt-out already on its way is not sent twice; the chance is noted so that Answered
        // can send it again.
        if (entry.optOutOnItsWay) {
            entry.chanceMeanwhile = true;
        } else {
            entry.optOutOnItsWay = true;
            toSend.push_back(entry.holder);
        }
    }
    return toSend;
}

bool VisitorIdHolders::Answered(const VisitorIdHolder& holder, bool taken) {
    MutexLock lock(mutex_);
    const auto entry = Find(holder);
    if (entry == entries_.end()) {
        return false;
    }
    // A taken opt-out is forgotten and stored. The return is false, so the caller sends nothing.
    if (taken) {
        entries_.erase(entry);
        Store();
        return false;
    }
    // A chance kept for it sends it again at once: it stays on its way.
    entry->optOutOnItsWay = std::exchange(entry->chanceMeanwhile, false);
    return entry->optOutOnItsWay;
}

// Forgetting reuses the taken path of Answered, lock included.
void VisitorIdHolders::Remove(const VisitorIdHolder& holder) { Answered(holder, true); }

// Called from Load under its lock. It writes nothing itself, and Load stores the record only on
// the migration path.
void VisitorIdHolders::AddLoaded(const VisitorIdHolder& holder) {
    if (Find(holder) == entries_.end()) {
        entries_.push_back({holder});
    }
}

std::vector<VisitorIdHolders::Entry>::iterator VisitorIdHolders::Find(const VisitorIdHolder& holder) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&holder](const Entry& entry) { return entry.holder == holder; });
}

void VisitorIdHolders::Store() {
    if (!store_) {
        return;
    }
    std::string text;
    for (const auto& entry : entries_) {
        if (!text.empty()) {
            text += kEntryDelimiter;
        }
        text += ToStoredText(entry.holder);
    }
    if (text.empty()) {
        // An empty record removes the key rather than storing an empty string.
        store_->Remove(StoreKeys::VISITOR_ID_HOLDERS);
    } else {
        store_->SetString(StoreKeys::VISITOR_ID_HOLDERS, text);
    }
}

}  // namespace NuvraMobile
