/*
 * Fakes for the rules-bundle path. A remote-file manager answers downloads and cache look-ups with
 * results the test set beforehand and logs each request and deletion. An extractor writes a fixed
 * file tree, then succeeds, refuses or throws. File results are either a real file on disk or
 * in-memory text behind a fixed cache URI.
 */
#include "support/RulesBundleFakes.h"

#include <filesystem>

#include "support/FileSystemTestFolder.h"

namespace NuvraMobile {

std::string FixedRemoteFile::ReadJsonStringFromFile() const { return ReadFileBytes(path_); }

namespace {

class TextFile : public Object, public virtual RemoteFileInterface {
public:
    explicit TextFile(std::string text) : text_(std::move(text)) {}
    std::string ToUri() const override { return "/cache/file"; }
    std::string ReadJsonStringFromFile() const override { return text_; }
    bool IsFreshDownload() const override { return true; }

private:
    const std::string text_;
};

}  // namespace

RemoteFileResult FixedRemoteFileManager::FileAt(const std::string& path) {
    return std::shared_ptr<RemoteFileInterface>(std::make_shared<FixedRemoteFile>(path));
}

RemoteFileResult FixedRemoteFileManager::FileWith(const std::string& text) {
    return std::shared_ptr<RemoteFileInterface>(std::make_shared<TextFile>(text));
}

void FixedRemoteFileManager::GetFileAsync(const std::string& folder, const std::string& url,
                                          const Callback& callback) {
    // The callback runs on the caller's thread before GetFileAsync returns, so no wait is needed.
    callback(GetFileSync(folder, url));
}

RemoteFileResult FixedRemoteFileManager::GetFileSync(const std::string& folder, const std::string& url) {
    // Every download returns the same scripted result; the property variants forward here, so they
    // are logged the same way and their properties are dropped.
    requests.push_back("download " + folder + " " + url);
    return download;
}

void FixedRemoteFileManager::GetFileAsyncWithProperties(const std::string& folder, const std::string& url,
                                                        const std::map<std::string, std::string>&,
                                                        const Callback& callback) {
    GetFileAsync(folder, url, callback);
}

RemoteFileResult FixedRemoteFileManager::GetFileSyncWithProperties(
    const std::string& folder, const std::string& url, const std::map<std::string, std::string>&) {
    return GetFileSync(folder, url);
}

RemoteFileResult FixedRemoteFileManager::GetFileFromCache(const std::string& folder, const std::string& url,
                                                          bool) {
    // The flag is ignored and not logged; only folder and URL are recorded.
    requests.push_back("cache " + folder + " " + url);
    return cached;
}

void FixedRemoteFileManager::DeleteCachedDataNotInList(const std::string& folder,
                                                       const std::deque<std::string>& urls) {
    // Records the folder and the kept list, and deletes nothing.
    deletions.emplace_back(folder, urls);
}

bool ScriptedExtractor::Extract(const std::string&, CompressedFileType, const std::string& destination) {
    ++calls;
    // The files are written before the outcome is checked, so a refusal or a throw still leaves
    // rules.json and nested/asset.txt in the destination.
    std::filesystem::create_directories(destination + "/nested");
    WriteFileBytes(destination + "/rules.json", rulesJson);
    WriteFileBytes(destination + "/nested/asset.txt", "a");
    if (outcome == Outcome::THROW) {
        Throw("compressed-file.damaged", "damaged archive");
    }
    // REFUSE lands here and returns false.
    return outcome == Outcome::SUCCEED;
}

}  // namespace NuvraMobile
