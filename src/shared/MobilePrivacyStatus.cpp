/*
 * Converts the privacy status between its enum and its configuration text, and reads it from a
 * configuration or from a configuration request's update. Parsing compares exactly, so any other
 * text becomes UNKNOWN. Writing maps anything that is neither opted in nor opted out to the
 * unknown text, so every status survives a round trip. Both readers return no value, rather than
 * UNKNOWN, when the data, the key or a string under it is missing, which leaves the default to
 * each caller.
 */
#include "shared/MobilePrivacyStatus.h"

#include "core/values/CoreConstants.h"
#include "core/values/EventData.h"
#include "core/values/Variant.h"

namespace NuvraMobile {
namespace {
constexpr char OPTED_IN[] = "optedin";
constexpr char OPTED_OUT[] = "optedout";
constexpr char OPT_UNKNOWN[] = "optunknown";
}  // namespace

// The comparison keeps letter case, so "OptedIn", an empty string and any other text all give
// UNKNOWN.
MobilePrivacyStatus StringToMobilePrivacyStatus(const std::string& text) {
    if (text == OPTED_IN) return MobilePrivacyStatus::OPT_IN;
    if (text == OPTED_OUT) return MobilePrivacyStatus::OPT_OUT;
    return MobilePrivacyStatus::UNKNOWN;
}

std::string MobilePrivacyStatusToString(MobilePrivacyStatus status) {
    switch (status) {
        case MobilePrivacyStatus::OPT_IN:
            return OPTED_IN;
        case MobilePrivacyStatus::OPT_OUT:
            return OPTED_OUT;
        // Covers UNKNOWN and also any integer cast into the enum outside its three values.
        default:
            return OPT_UNKNOWN;
    }
}

std::optional<MobilePrivacyStatus> PrivacyStatusInConfiguration(
    const std::shared_ptr<EventData>& configuration) {
    std::string text;
    if (!configuration ||
        !configuration->GetString(CoreConstants::EventDataKeys::Configuration::GLOBAL_CONFIG_PRIVACY, text)) {
        return std::nullopt;
    }
    return StringToMobilePrivacyStatus(text);
}

std::optional<MobilePrivacyStatus> PrivacyStatusRequested(const std::shared_ptr<EventData>& request) {
    namespace Keys = CoreConstants::EventDataKeys::Configuration;
    EventData::VariantMap updates;
    // Only a request that carries an update map is read; any other configuration request yields no
    // value.
    if (!request || !request->GetVariantMap(Keys::CONFIGURATION_REQUEST_CONTENT_UPDATE_CONFIG, updates)) {
        return std::nullopt;
    }
    const auto privacy = updates.find(Keys::GLOBAL_CONFIG_PRIVACY);
    std::string text;
    // A missing key, a null variant or a value that is not a string each give no value, not
    // UNKNOWN.
    if (privacy == updates.end() || !privacy->second || !privacy->second->GetString(text)) {
        return std::nullopt;
    }
    return StringToMobilePrivacyStatus(text);
}

void ToStringImpl(std::ostream& stream, MobilePrivacyStatus status, const ToStringOptions&) {
    stream << MobilePrivacyStatusToString(status);
}

}  // namespace NuvraMobile
