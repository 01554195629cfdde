#pragma once

#include <set>
#include <string>

#include "util/Mutex.h"

namespace NuvraMobile {

/**
 * Which base configuration the app asked for last, an app id's file or a file of its own, and which app ids'
 * files are being fetched. Each base the app asks for stands over every base asked before it, so the file
 * fetched for an app id, which may come long after a later request, applies only while the app's last base
 * is still that app id; the saved app id that a launch or a lifecycle start fetches counts as asked before
 * the app's own calls. A file of the app's that cannot be read is no base: the one before it still stands.
 *
 * The module notes each base on its task queue, so in event order; the fetches read it from their own
 * threads to give up once their file no longer applies. A fetch is under way until its end is heard, in event
 * order: requests for its app id heard before then share it. Any thread; its own mutex.
 */
class BaseConfigurationOrder {
public:
    /** The app asked for the file of `appId`, or stood a file of its own when empty. */
    void Ask(const std::string& appId) NVR_EXCLUDES(mutex_);
    /**
     * Whether the file of `appId` applies: the app asked for no base in this run, or its last is that app id.
     */
    bool Wants(const std::string& appId) const NVR_EXCLUDES(mutex_);
    /**
     * Notes a fetch of `appId`'s file; false when one is already under way, which the request then shares.
     */
    bool StartFetch(const std::string& appId) NVR_EXCLUDES(mutex_);
    /**
     * Ends the fetch of `appId`'s file if that file no longer applies (true): it hands nothing back, and a
     * later request for the app id starts a fetch of its own rather than share one that gave up.
     */
    bool GiveUpFetchUnlessWanted(const std::string& appId) NVR_EXCLUDES(mutex_);
    /**
     * The fetch of `appId`'s file is done with: what it handed back is heard, or it was not run. A later request
     * starts another.
     */
    void EndFetch(const std::string& appId) NVR_EXCLUDES(mutex_);

private:
    /** The last base asked for. */
    struct LastAsked {
        bool asked = false;
        std::string appId;

        void Note(const std::string& asked);
        bool IsLastOrNone(const std::string& candidate) const { return !asked || appId == candidate; }
    };

    mutable Mutex mutex_;
    /** The app's last base as processed, an app id or a file (empty). */
    LastAsked processed_ NVR_GUARDED_BY(mutex_);
    std::set<std::string> fetchesUnderWay_ NVR_GUARDED_BY(mutex_);
};

}  // namespace NuvraMobile
