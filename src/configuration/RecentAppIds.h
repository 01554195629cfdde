#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace NuvraMobile {

/**
 * The app ids asked for most recently, newest first: the download cache keeps their copies and no other. The
 * saved app id a launch boots with counts as asked at the boot, before the app's own calls; an app id asked
 * again moves to the front. Told and read on the module's task queue only, so in event order.
 */
class RecentAppIds {
public:
    /** How many app ids are kept: the newest few, so that an app that goes back and forth keeps its files. */
    static constexpr std::size_t kKept = 3;

    void Ask(const std::string& appId);
    const std::deque<std::string>& Newest() const { return appIds_; }

private:
    std::deque<std::string> appIds_;
};

}  // namespace NuvraMobile
