/*
 * Stamps cache writes with a counter under one mutex: Download marks a URL as under way, then
 * stamps it with the next mark once it returns a text that is not empty; Remove spares URLs under
 * way and URLs stamped after the mark the caller took from Now().
 */
#include "configuration/ConfigurationCacheWrites.h"

#include <utility>

#include "core/values/SdkError.h"

namespace NuvraMobile {

std::string ConfigurationCacheWrites::Download(const std::string& url,
                                               const std::function<std::string()>& download) {
    {
        MutexLock lock(mutex_);
        downloading_.insert(url);
    }
    std::string text;
    TryFinally([&] { text = download(); },
               [&] {
                   MutexLock lock(mutex_);
                   // Erases one entry of the multiset, so a second download of the same URL still
                   // counts as under way.
                   downloading_.erase(downloading_.find(url));
                   if (!text.empty()) {
                       lastWrites_[url] = ++writes_;
                   }
               });
    return text;
}

ConfigurationCacheWrites::Mark ConfigurationCacheWrites::Now() const {
    MutexLock lock(mutex_);
    return writes_;
}

void ConfigurationCacheWrites::Remove(Mark decided,
                                      const std::function<void(std::deque<std::string> spared)>& remove) {
    MutexLock lock(mutex_);
    std::deque<std::string> spared(downloading_.begin(), downloading_.end());
    for (const auto& [url, written] : lastWrites_) {
        // With decided 3 from Now(), a copy written afterwards gets mark 4, and 4 > 3 spares it.
        if (written > decided) {
            spared.push_back(url);
        }
    }
    remove(std::move(spared));
}

}  // namespace NuvraMobile
