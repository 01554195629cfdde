#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "util/Mutex.h"

namespace NuvraMobile {

/**
 * Orders the deletions in the configuration download cache against the downloads that write into it. Which
 * copies the cache keeps is decided as a download's end is heard, in event order, and carried out later on
 * the module's queue, while other downloads go on writing their copies: a deletion spares every copy written
 * after its decision and every copy a download under way may be writing. Any thread; its own mutex.
 */
class ConfigurationCacheWrites {
public:
    /** A point among the cache's writes. */
    using Mark = std::uint64_t;

    /**
     * Runs `download`, which may write the copy of `url` into the cache; a text that is not empty counts as
     * written when it ends. Waits for a deletion under way before it starts, not while it runs.
     */
    std::string Download(const std::string& url, const std::function<std::string()>& download)
        NVR_EXCLUDES(mutex_);
    /** The point at which a decision made now stands. */
    Mark Now() const NVR_EXCLUDES(mutex_);
    /**
     * Runs `remove` with the URLs whose copies it must spare: written after `decided`, or being downloaded.
     * No download starts or ends meanwhile.
     */
    void Remove(Mark decided, const std::function<void(std::deque<std::string> spared)>& remove)
        NVR_EXCLUDES(mutex_);

private:
    mutable Mutex mutex_;
    Mark writes_ NVR_GUARDED_BY(mutex_) = 0;
    /** The point of each URL's last written copy. */
    std::map<std::string, Mark> lastWrites_ NVR_GUARDED_BY(mutex_);
    std::multiset<std::string> downloading_ NVR_GUARDED_BY(mutex_);
};

}  // namespace NuvraMobile
