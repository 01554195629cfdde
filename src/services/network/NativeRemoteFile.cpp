/*
 * Serves a cache file's path as its URI and its text through a single lazy read guarded by mutex_.
 */
#include "services/network/NativeRemoteFile.h"

#include "services/system/FileIo.h"
#include "util/Utf8.h"

namespace NuvraMobile {

NativeRemoteFile::NativeRemoteFile(std::string path, bool freshDownload)
    : path_(std::move(path)), freshDownload_(freshDownload) {}

std::string NativeRemoteFile::ToUri() const { return path_; }

std::string NativeRemoteFile::ReadJsonStringFromFile() const {
    MutexLock lock(mutex_);
    if (!loaded_) {
        std::string failure;
        // The read error text in failure is dropped; value_or turns a failed read into empty
        // bytes.
        std::string bytes = ReadWholeFile(path_, failure).value_or("");
        contents_ = IsValidUtf8(bytes) ? std::move(bytes) : std::string();
        loaded_ = true;
    }
    return contents_;
}

}  // namespace NuvraMobile
