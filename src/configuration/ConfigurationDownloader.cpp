/*
 * Fetches one URL's configuration file through the remote-file manager and keeps the cache free of
 * bodies that are not JSON objects. DownloadConfig reads the cached copy's text first and then
 * downloads. A failed or stale result yields "". A refused body is replaced through
 * RestorePreviousCopy, which writes the earlier text with WriteWholeFile: first to a side file,
 * then renamed into place. IsJsonObject accepts any text when no JSON service was given, and
 * LoadCachedConfig only reads the cache.
 */
#include "configuration/ConfigurationDownloader.h"

#include "configuration/Configuration.h"
#include "core/values/SdkError.h"
#include "platformShim/FileHandlerInterface.h"
#include "platformShim/FileSystemServiceInterface.h"
#include "platformShim/JsonUtilityServiceInterface.h"
#include "platformShim/RemoteFileManagerServiceInterface.h"
#include "util/Log.h"
#include "util/StringUtils.h"

namespace NuvraMobile {

ConfigurationDownloader::ConfigurationDownloader(
    const std::shared_ptr<RemoteFileManagerServiceInterface>& remoteFileManager, const std::string& url,
    const std::shared_ptr<JsonUtilityServiceInterface>& jsonUtilityService,
    const std::shared_ptr<FileSystemServiceInterface>& fileSystem)
    : url_(url),
      remoteFileManager_(remoteFileManager),
      jsonUtilityService_(jsonUtilityService),
      fileSystem_(fileSystem) {
    // Checked here so that both fetch methods can use the manager without a check; the JSON
    // service and the file system stay optional.
    if (!remoteFileManager_) {
        Throw(SdkError("platform_services.missing_service", "RemoteFileManagerService is not available.",
                       CurrentDebugInfo()));
    }
}

std::string ConfigurationDownloader::DownloadConfig() {
    const RemoteFileResult previous =
        remoteFileManager_->GetFileFromCache(Configuration::CACHE_FOLDER, url_, true);
    // A result whose value is null counts as having no previous copy.
    const bool hasPrevious = previous.HasValue() && previous.Value();
    // Read now: the download may replace the file.
    const std::string previousText = hasPrevious ? previous.Value()->ReadJsonStringFromFile() : "";
    const RemoteFileResult result = remoteFileManager_->GetFileSync(Configuration::CACHE_FOLDER, url_);
    // Without a value the fetch failed; the caller gets "" and nothing in the cache is changed
    // here.
    if (!result.HasValue()) {
        Log::Warning(LOG_TAG, "Failed to download config from %s", url_);
        return "";
    }
    if (!result.Value()->IsFreshDownload()) {
        Log::Debug(LOG_TAG, "The server brought no config from %s; the cached copy is left as it is", url_);
        return "";
    }
    std::string text = result.Value()->ReadJsonStringFromFile();
    if (text.empty() || !IsJsonObject(text)) {
        // The server answered, but not with a configuration (an error page, a body that is not UTF-8):
        // the cached configuration stays the one a later offline start reads.
        const std::string refusedPath = result.Value()->ToUri();
        // Without a file system the refused body's size cannot be read, and 0 is logged.
        const std::shared_ptr<FileHandlerInterface> refused =
            fileSystem_ ? fileSystem_->CreateFileHandler(refusedPath) : nullptr;
        Log::Warning(LOG_TAG,
                     "Refused the config downloaded from %s: its %d bytes are not a JSON object; the cached "
                     "copy is kept",
                     url_, refused ? refused->Size() : std::uint64_t{0});
        // An empty previous path tells RestorePreviousCopy there is nothing to put back, so it
        // only deletes the refused file.
        RestorePreviousCopy(refusedPath, hasPrevious ? previous.Value()->ToUri() : "", previousText);
        return "";
    }
    return text;
}

void ConfigurationDownloader::RestorePreviousCopy(const std::string& refusedPath,
                                                  const std::string& previousPath,
                                                  const std::string& previousText) const {
    if (!fileSystem_) {
        return;
    }
    TrySwallow([&] {
        // The remote-file manager stored the refused body in the previous copy's place: under the same
        // name it replaced it, under a new name it removed it.
        const bool restored = !previousPath.empty() && IsJsonObject(previousText) &&
                              WriteWholeFile(previousPath, previousText);
        // Warns only when there was a copy to restore; with no previous copy there is nothing to
        // fail.
        if (!restored && !previousPath.empty()) {
            Log::Warning(LOG_TAG, "Could not put the cached config of %s back", url_);
        }
        // Same path and restored means the refused body was overwritten, so nothing is deleted.
        // Under a new path the refused file is separate and goes. Without a restore it must not
        // stay behind as the cached copy.
        if (refusedPath != previousPath || !restored) {
            fileSystem_->DeleteFile(refusedPath);
        }
    });
}

bool ConfigurationDownloader::WriteWholeFile(const std::string& path, const std::string& text) const {
    // A name of its own that is no cached copy's: the cache reads a file's name as its URL's digest.
    const std::string separator = fileSystem_->GetPathSeparator();
    // With separator "/", the path "cache/config/abc" gives rfind 12 and nameStart 13, so partial
    // is "cache/config/.partial-abc"; with no separator the prefix goes before the whole path.
    const size_t nameStart = path.rfind(separator) == std::string::npos ? 0 : path.rfind(separator) + 1;
    const std::string partial = path.substr(0, nameStart) + ".partial-" + path.substr(nameStart);
    const std::shared_ptr<FileHandlerInterface> file = fileSystem_->CreateFileHandler(partial);
    // A short write counts as failure: the count Write returns must equal the text's size.
    const bool written = file && file->OpenForWriting() &&
                         file->Write(static_cast<std::uint32_t>(text.size()), text.data()) == text.size();
    if (file) {
        // Closed even after a failed open or write, before the rename or the delete touches the
        // file.
        file->Close();
    }
    // Only a successful rename reports true; otherwise the side file is deleted, so no partial
    // file stays in the folder.
    if (written && fileSystem_->Rename(partial, path)) {
        return true;
    }
    fileSystem_->DeleteFile(partial);
    return false;
}

std::string ConfigurationDownloader::LoadCachedConfig() {
    const RemoteFileResult result =
        remoteFileManager_->GetFileFromCache(Configuration::CACHE_FOLDER, url_, true);
    // With no cached copy the caller gets "", just as after a failed download.
    if (!result.HasValue()) {
        Log::Warning(LOG_TAG, "Failed to find cacheed config at %s", url_);
        return "";
    }
    return result.Value()->ReadJsonStringFromFile();
}

bool ConfigurationDownloader::IsJsonObject(const std::string& text) const {
    if (!jsonUtilityService_) {
        // Without a JSON service every text passes as an object.
        return true;
    }
    bool parsed = false;
    // The text counts as an object only when CreateJsonObject returns an object that is not null;
    // if it throws, parsed stays false.
    TrySwallow([&] { parsed = jsonUtilityService_->CreateJsonObject(text) != nullptr; });
    return parsed;
}

std::string ConfigurationDownloader::ToStringImpl(const ToStringOptions& options) const {
    // The URL is quoted and cut to options.maxStringLength, and the base Object's text is nested
    // under super.
    return StringUtils::FormatString(options, "{ class: \"ConfigurationDownloader\", url: %s, super: %q }",
                                     StringUtils::Quotify(url_, options.maxStringLength),
                                     Object::ToStringImpl(options));
}

}  // namespace NuvraMobile
