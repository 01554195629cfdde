/*
 * Turns an identifier-sync event into a queued request to the identity server, or drops it.
 * `HandleSyncIdentifiers` first drops syncs from before an opt-out and handles an opt-out privacy,
 * then picks the configuration, extracts push and custom identifiers (storing new push and
 * advertising ids as a side effect), and asks `ShouldSync`, which may also generate the visitor
 * id. Only then are the new customer ids turned into the URL, merged into the stored ones, saved,
 * published as state and queued in the hit database. The visitor id is 38 decimal digits taken
 * from a random UUID's two 8-byte halves.
 */
#include <array>
#include <cstdint>
#include <string>

#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "core/values/SdkError.h"
#include "identity/ConfigurationSharedStateIdentity.h"
#include "identity/Identity.h"
#include "identity/IdentityHitDatabase.h"
#include "platformShim/CryptoServiceInterface.h"
#include "platformShim/PlatformServicesInterface.h"
#include "platformShim/UuidInterface.h"
#include "shared/UrlBuilder.h"
#include "util/Log.h"
#include "util/UrlEncoder.h"

// Identifier sync: the decision, the identifiers of one sync, the visitor id and the request URL.

namespace NuvraMobile {

namespace Keys = IdentityConstants::EventDataKeys::Identity;

namespace {

// The largest magnitude, 2^63 = 9223372036854775808, has 19 digits, so each half fits and the mid
// is always 38 digits.
constexpr std::size_t kMidHalfDigits = 19;

/** Bytes [offset, offset + 8) read most significant first. */
std::uint64_t ReadBigEndian(const std::array<std::uint8_t, 16>& bytes, std::size_t offset) {
    // Shifting in one byte at a time: bytes 00 00 00 00 00 00 01 02 give 0x0102 = 258.
    std::uint64_t value = 0;
    for (std::size_t index = offset; index < offset + 8; ++index) {
        value = (value << 8) | bytes[index];
    }
    return value;
}

/**
 * The magnitude of the half read as a signed 64-bit number, computed unsigned so that the most negative
 * value gives 9223372036854775808; padded with zeros to 19 digits.
 */
std::string MidHalf(std::uint64_t bits) {
    const bool negative = (bits >> 63) != 0;
    // Two's complement negation gives the magnitude, so the sign is dropped: 0xFFFFFFFFFFFFFFFF
    // (-1) gives "0000000000000000001", the same digits as 1.
    const std::uint64_t magnitude = negative ? ~bits + 1 : bits;
    std::string digits = std::to_string(magnitude);
    if (digits.size() < kMidHalfDigits) {
        digits.insert(0, kMidHalfDigits - digits.size(), '0');
    }
    return digits;
}

/** "&key=value" appended to `query` (the "&" only between items). */
void AppendQueryItem(std::string& query, const std::string& item) {
    // "a=1" plus "b=2" gives "a=1&b=2"; an empty query just takes the item.
    if (!query.empty()) {
        query += "&";
    }
    query += item;
}

}  // namespace

bool Identity::HandleSyncIdentifiers(const std::shared_ptr<Event>& event,
                                     const std::shared_ptr<ConfigurationSharedStateIdentity>& view) {
    // Returning true consumes the event, so a sync from before an opt-out is never retried.
    if (IsBeforeAnOptOut(event->GetEventNumber())) {
        Log::Debug(LOG_PREFIX, "Dropping an ID sync made before an opt-out.");
        return true;
    }
    if (view->GetPrivacyStatus() == MobilePrivacyStatus::OPT_OUT) {
        Log::Debug(LOG_PREFIX, "Ignoring ID Sync due to privacy status opt out.");
        // An opt-out read here may be one no request followed yet (the boot's, held for a download).
        if (MeetOptOut(event->GetEventNumber())) {
            PublishState(event->GetEventNumber());
        }
        return true;
    }
    if (view->GetOrgId().empty() && !lastValidConfiguration_) {
        // The only false return: no organisation is known from this event's view or from any
        // earlier valid configuration.
        return false;
    }
    // The organisation may come from the newest configuration heard, but the privacy is the one at the sync's
    // own event: an answer heard last may be an earlier version's, published late (a held one).
    const auto configuration = !view->GetOrgId().empty() ? view : lastValidConfiguration_->WithPrivacyOf(*view);
    const auto data = event->GetData();
    // Read before `ShouldSync`, so a new push token is stored even when this sync sends nothing.
    const auto dpids = ExtractDpid(data);
    const auto identifiers = ExtractIdentifiers(data, configuration);
    // An event without a state reads 0 before conversion; an absent force flag reads false.
    const auto state = IntegerToVisitorIdAuthenticationState(data->OptInteger(Keys::AUTHENTICATION_STATE, 0));
    const bool force = data->OptBoolean(Keys::FORCE_SYNC, false);
    if (!ShouldSync(identifiers, dpids, force, configuration)) {
        Log::Debug(LOG_PREFIX, "Ignoring ID sync because nothing new to sync after the last sync.");
        return true;
    }
    const auto newIds = GenerateCustomerIds(identifiers, state);
    // The URL is built from the new ids only, while the stored list gets the merged ones, which
    // are saved and published before the request is queued.
    const auto url = BuildUrlString(newIds, dpids, configuration);
    SetCustomerIds(MergeCustomerIds(newIds));
    SavePersistently();
    PublishState(event->GetEventNumber());
    // Without a hit database no request is queued, though the ids were already saved and
    // published.
    if (const auto database = GetIdentityDatabase()) {
        database->Queue(url, configuration, event);
    }
    return true;
}

Identity::StringMap Identity::ExtractDpid(const std::shared_ptr<EventData>& data) {
    // The key alone decides: a present but empty token still gives a dpid entry with an empty
    // value.
    if (!data || !data->ContainsKey(Keys::PUSH_IDENTIFIER)) {
        return {};
    }
    const auto token = data->OptString(Keys::PUSH_IDENTIFIER, "");
    UpdatePushIdentifier(token);
    return {{Keys::SLPNS_DPID, token}};
}

Identity::StringMap Identity::ExtractIdentifiers(const std::shared_ptr<EventData>& data,
                                                 const std::shared_ptr<ConfigurationSharedStateIdentity>&) {
    StringMap identifiers;
    if (!data || data->IsEmpty()) {
        return identifiers;
    }
    data->GetStringMap(Keys::IDENTIFIERS, identifiers);
    if (!data->ContainsKey(Keys::ADVERTISING_IDENTIFIER)) {
        return identifiers;
    }
    TryCatch(
        [&] {
            const auto advertisingIdentifier = data->OptString(Keys::ADVERTISING_IDENTIFIER, "");
            // The same value as stored adds nothing; with "abc" stored, "abc" is skipped while
            // "xyz" or "" is sent and stored.
            const bool unchanged = advertisingIdentifier == advertisingIdentifier_;
            if (unchanged) {
                return;
            }
            // An empty value while one is stored withdraws it.
            identifiers[Keys::ADID_DSID] = advertisingIdentifier;
            UpdateAdvertisingIdentifier(advertisingIdentifier);
        },
        [](SdkError& error) {
            Log::Error(LOG_PREFIX, "Error updating the advertising identifier (%s)", error.GetMessage());
        });
    return identifiers;
}

bool Identity::ShouldSync(const StringMap& identifiers, const StringMap& dpids, bool forceSync,
                          const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration) {
    const bool canSync = configuration && configuration->CanSyncIdentifiersWithCurrentConfiguration();
    if (!canSync) {
        Log::Debug(LOG_PREFIX, "Ignoring ID Sync due to privacy status opt out OR missing OrgID.");
    }
    // Strict comparison: with ttl_ 600 and lastSync_ 1000, a clock of 1600 is not expired, 1601
    // is.
    const bool expired = ttl_ < clock_() - lastSync_;
    const bool needed = expired || forceSync || !identifiers.empty() || !dpids.empty() || mid_.empty();
    if (!needed) {
        return false;
    }
    // A missing mid is generated whenever a sync is needed, even when the configuration then
    // forbids sending.
    if (mid_.empty()) {
        mid_ = GenerateMID();
    }
    return canSync;
}

Identity::CustomerIds Identity::GenerateCustomerIds(const StringMap& identifiers,
                                                    VisitorIdAuthenticationState state) {
    CustomerIds ids;
    for (const auto& [type, id] : identifiers) {
        TryCatch(
            // Captured by name: C++17 lambdas cannot capture structured bindings.
            [&, &type = type, &id = id] {
                // The advertising id is always sent as authenticated, whatever state the event
                // asked for.
                const auto idState = type == Keys::ADID_DSID ? VisitorIdAuthenticationState::AUTHENTICATED : state;
                ids.push_back(std::make_shared<VisitorId>(IdentityConstants::VISITOR_ID_PARAMETER_KEY_CUSTOMER, type,
                                                          id, idState));
            },
            [](SdkError& error) {
                // An id that fails to build is logged and left out; the others still go.
                Log::Debug(LOG_PREFIX, "Unable to create VisitorID object (%s)", error.GetMessage());
            });
    }
    return ids;
}

Identity::CustomerIds Identity::MergeCustomerIds(const CustomerIds& newIds) {
    // Stored order is kept; a new id that equals no stored one is appended at the end.
    CustomerIds merged = customerIds_;
    for (const auto& newId : newIds) {
        bool replaced = false;
        for (auto& existing : merged) {
            if (existing->Equals(*newId)) {
                // Visitor ids are immutable: the replacement keeps the stored origin and position.
                existing = std::make_shared<VisitorId>(existing->GetIdOrigin(), existing->GetIdType(), newId->GetId(),
                                                       newId->GetAuthenticationState());
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            merged.push_back(newId);
        }
    }
    return merged;
}

std::string Identity::GenerateMID() {
    const auto platformServices = GetPlatformServices();
    if (!platformServices) {
        Log::Warning(LOG_PREFIX, "Unable to generate mid. Platform services is null.");
        // Each missing service yields an empty mid, which leaves `mid_` empty, so the next
        // `ShouldSync` counts a sync as needed again.
        return "";
    }
    const auto crypto = platformServices->GetCryptoService();
    if (!crypto) {
        Log::Warning(LOG_PREFIX, "Unable to generate mid. Crypto services is null.");
        return "";
    }
    const auto uuid = crypto->GetRandomUuid();
    if (!uuid) {
        Log::Warning(LOG_PREFIX, "Unable to generate mid. UUID Interface is null.");
        return "";
    }
    std::array<std::uint8_t, 16> bytes{};
    uuid->GetBytes(bytes.data());
    // The first 8 bytes give the first 19 digits and the last 8 bytes the rest.
    return MidHalf(ReadBigEndian(bytes, 0)) + MidHalf(ReadBigEndian(bytes, 8));
}

std::string Identity::BuildUrlString(const CustomerIds& ids, const StringMap& dpids,
                                     const std::shared_ptr<ConfigurationSharedStateIdentity>& configuration) {
    // Values the server gave us (and the stored ones next to them) are encoded: a space or "&" in them must
    // not break the query.
    std::string query = std::string(IdentityConstants::RESPONSE_KEY_ORGID) + "=" + configuration->GetOrgId();
    // Pointers avoid copying the members; the order mid, blob, hint is the order they appear in
    // the query, and each is skipped when empty.
    const std::pair<const char*, const std::string*> stored[] = {
        {IdentityConstants::RESPONSE_KEY_MID, &mid_},
        {IdentityConstants::RESPONSE_KEY_BLOB, &blob_},
        {IdentityConstants::RESPONSE_KEY_HINT, &locationHint_},
    };
    for (const auto& [key, value] : stored) {
        if (!value->empty()) {
            AppendQueryItem(query, std::string(key) + "=" + UrlEncoder::Encode(*value));
        }
    }
    // Customer ids come after the stored values and dpids last; the org id always comes first.
    const auto customerIds = GenerateURLEncodedValuesCustomerIdString(ids);
    if (!customerIds.empty()) {
        AppendQueryItem(query, customerIds);
    }
    const auto internalIds = GenerateInternalIdString(dpids);
    if (!internalIds.empty()) {
        AppendQueryItem(query, internalIds);
    }
    // The query is added with no encoding because its parts were encoded above; encoding again
    // would turn each "%" into a new escape.
    return UrlBuilder()
        .EnableSsl(IdentityConstants::Default::DEFAULT_SSL)
        .SetHost(configuration->GetSkyloomServer())
        .AddPath(IdentityConstants::KEY_PATH_ID)
        .AddQueryParameters({{IdentityConstants::KEY_API_VERSION, IdentityConstants::VALUE_API_VERSION},
                             {IdentityConstants::KEY_RESPONSE_TYPE, IdentityConstants::VALUE_RESPONSE_TYPE}})
        .AddQuery(query, UrlBuilder::EncodeType::NONE)
        .Build();
}

std::string Identity::GenerateURLEncodedValuesCustomerIdString(const CustomerIds& ids) {
    std::string text;
    for (const auto& id : ids) {
        // Each id becomes key=type, delimiter, id, delimiter, state as an integer; type and id are
        // encoded, the state is digits only.
        AppendQueryItem(text, std::string(IdentityConstants::VISITOR_ID_PARAMETER_KEY_CUSTOMER) + "=" +
                                  UrlEncoder::Encode(id->GetIdType()) + IdentityConstants::Default::CID_DELIMITER +
                                  UrlEncoder::Encode(id->GetId()) + IdentityConstants::Default::CID_DELIMITER +
                                  std::to_string(static_cast<std::int32_t>(id->GetAuthenticationState())));
    }
    return text;
}

std::string Identity::GenerateInternalIdString(const StringMap& dpids) {
    std::string text;
    for (const auto& [dpid, value] : dpids) {
        // Each dpid gives KEY_DPID=name, delimiter, value, with name and value encoded.
        AppendQueryItem(text, std::string(IdentityConstants::KEY_DPID) + "=" + UrlEncoder::Encode(dpid) +
                                  IdentityConstants::Default::CID_DELIMITER + UrlEncoder::Encode(value));
    }
    return text;
}

}  // namespace NuvraMobile
