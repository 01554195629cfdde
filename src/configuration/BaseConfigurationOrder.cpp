#include "configuration/BaseConfigurationOrder.h"

namespace NuvraMobile {

void BaseConfigurationOrder::Ask(const std::string& appId) {
    MutexLock lock(mutex_);
    appAsked_ = true;
    appIdAsked_ = appId;
}

bool BaseConfigurationOrder::Wants(const std::string& appId) const {
    MutexLock lock(mutex_);
    return WantsLocked(appId);
}

bool BaseConfigurationOrder::WantsLocked(const std::string& appId) const {
    return !appAsked_ || appIdAsked_ == appId;
}

bool BaseConfigurationOrder::StartFetch(const std::string& appId) {
    MutexLock lock(mutex_);
    if (!fetchesUnderWay_.insert(appId).second) {
        return false;
    }
    ++fetchesUnheard_[appId];
    return true;
}

bool BaseConfigurationOrder::GiveUpFetchUnlessWanted(const std::string& appId) {
    MutexLock lock(mutex_);
    if (WantsLocked(appId)) {
        return false;
    }
    ForgetFetch(appId);
    return true;
}

void BaseConfigurationOrder::CancelFetch(const std::string& appId) {
    MutexLock lock(mutex_);
    ForgetFetch(appId);
}

void BaseConfigurationOrder::EndFetch(const std::string& appId) {
    MutexLock lock(mutex_);
    fetchesUnderWay_.erase(appId);
}

bool BaseConfigurationOrder::HearFetchEnd(const std::string& appId) {
    MutexLock lock(mutex_);
    NoteFetchHeard(appId);
    return fetchesUnheard_.count(appId) != 0;
}

void BaseConfigurationOrder::ForgetFetch(const std::string& appId) {
    fetchesUnderWay_.erase(appId);
    NoteFetchHeard(appId);
}

void BaseConfigurationOrder::NoteFetchHeard(const std::string& appId) {
    const auto unheard = fetchesUnheard_.find(appId);
    if (unheard != fetchesUnheard_.end() && --unheard->second <= 0) {
        fetchesUnheard_.erase(unheard);
    }
}

}  // namespace NuvraMobile
