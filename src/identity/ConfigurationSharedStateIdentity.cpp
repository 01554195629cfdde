/*
 * Turns a configuration shared state into the settings Identity uses. The initializer list sets
 * the default privacy and server, and the body overwrites them only when data is given. The other
 * methods only read the fields set here.
 */
#include "identity/ConfigurationSharedStateIdentity.h"

#include "core/values/EventData.h"
#include "identity/IdentityConstants.h"
#include "util/Log.h"

namespace NuvraMobile {

namespace ConfigKeys = IdentityConstants::EventDataKeys::Configuration;

ConfigurationSharedStateIdentity::ConfigurationSharedStateIdentity(const std::shared_ptr<EventData>& configuration)
    : privacyStatus_(IdentityConstants::Default::DEFAULT_MOBILE_PRIVACY),
      skyloomServer_(IdentityConstants::Default::SERVER) {
    if (!configuration) {
        Log::Trace(IdentityConstants::LOG_PREFIX, "Current config state is null. Using defaults");
        return;
    }
    orgId_ = configuration->OptString(ConfigKeys::CONFIG_SKYLOOM_ORGID_KEY, "");
    // When data is present, a missing privacy value gives UNKNOWN, not the default privacy that
    // null data keeps.
    privacyStatus_ = PrivacyStatusInConfiguration(configuration).value_or(MobilePrivacyStatus::UNKNOWN);
    skyloomServer_ =
        configuration->OptString(ConfigKeys::CONFIG_SKYLOOM_SERVER_KEY, IdentityConstants::Default::SERVER);
}

std::shared_ptr<ConfigurationSharedStateIdentity> ConfigurationSharedStateIdentity::WithPrivacyOf(
    const ConfigurationSharedStateIdentity& other) const {
    auto copy = std::make_shared<ConfigurationSharedStateIdentity>(*this);
    copy->privacyStatus_ = other.privacyStatus_;
    return copy;
}

bool ConfigurationSharedStateIdentity::CanSyncIdentifiersWithCurrentConfiguration() const {
    // For example, an empty org id gives false whatever the privacy, and an org id with UNKNOWN
    // privacy gives true.
    return !orgId_.empty() && privacyStatus_ != MobilePrivacyStatus::OPT_OUT;
}

}  // namespace NuvraMobile
