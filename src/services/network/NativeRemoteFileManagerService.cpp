/*
 * Serves files fetched by HTTP GET through a per-URL disk cache under the application cache
 * directory. Sync and async requests both run GetFileCommon, which sends the conditional headers
 * taken from any cached copy. ProcessConnection then turns the answer into a RemoteFileResult: a
 * freshly written cache file, the older copy, or an error. Async requests are queued on a
 * sequential executor and finish on the network callback. Sync ones block in ConnectUrl and fill
 * their result through the same callback. SdkErrors raised along the way are logged and delivered
 * as error results.
 */
#include "services/network/NativeRemoteFileManagerService.h"

#include <utility>

#include "core/values/SdkError.h"
#include "services/network/DownloadCache.h"
#include "services/network/NativeRemoteFile.h"
#include "util/HttpConnectionConstants.h"
#include "util/Log.h"
#include "util/StringUtils.h"

namespace NuvraMobile {

namespace {

constexpr const char* EXECUTOR_NAME = "ThreadingServiceInterface";

// Throws missing_service naming the service when the pointer is null, else returns it, so the
// constructor can check inline.
template <typename Service>
const std::shared_ptr<Service>& Required(const std::shared_ptr<Service>& service, const char* name) {
    if (!service) {
        Throw(SdkError("platform_services.missing_service", name, CurrentDebugInfo()));
    }
    return service;
}

// freshDownload marks a file just written from a 200 answer.
RemoteFileResult FileAt(const std::string& path, bool freshDownload = false) {
    return RemoteFileResult(
        std::shared_ptr<RemoteFileInterface>(std::make_shared<NativeRemoteFile>(path, freshDownload)));
}

// The error message is the status as text, for example "404".
RemoteFileResult RequestFailed(std::int32_t statusCode) {
    return RemoteFileResult(
        SdkError("remotefilemanager.request_failed", std::to_string(statusCode), CurrentDebugInfo()));
}

void LogFailure(const SdkError& error) {
    Log::Debug(DownloadCache::LOG_TAG, "GetFileCommon failed with error code (%s) and error message (%s)",
               error.GetCode(), error.GetMessage());
}

/** Computes the result, turning an error thrown on the way into the result, and hands it to the callback. */
void Deliver(const RemoteFileManagerServiceInterface::Callback& callback,
             const std::function<RemoteFileResult()>& compute) {
    RemoteFileResult result;
    // Errors from compute are caught here, so in the synchronous path GetFileCommon's handler
    // never sees them and the callback runs once.
    TryCatch([&] { result = compute(); },
             [&](SdkError& error) {
                 LogFailure(error);
                 result = RemoteFileResult(error);
             });
    if (callback) {
        callback(result);
    }
}

}  // namespace

// Any null service throws missing_service here. cacheRoot_ reads the members systemInfoService_
// and fileSystemService_, so both must be declared before it, since members initialize in
// declaration order.
NativeRemoteFileManagerService::NativeRemoteFileManagerService(
    const std::shared_ptr<NetworkServiceInterface>& networkService,
    const std::shared_ptr<FileSystemServiceInterface>& fileSystemService,
    const std::shared_ptr<SystemInfoServiceInterface>& systemInfoService,
    const std::shared_ptr<ThreadingServiceInterface>& threadingService)
    : executor_(Required(threadingService, "Threading Service")->CreateSequentialTaskExecutor(EXECUTOR_NAME)),
      networkService_(Required(networkService, "Network Service")),
      systemInfoService_(Required(systemInfoService, "SystemInfo Service")),
      fileSystemService_(Required(fileSystemService, "FileSystem Service")),
      cacheRoot_(systemInfoService_->GetApplicationCacheDir() + fileSystemService_->GetPathSeparator() +
                 DownloadCache::CACHE_FOLDER_NAME) {}

// Only the executor is disposed, waiting up to timeoutMs; the network service is left alone.
bool NativeRemoteFileManagerService::Dispose(std::int64_t timeoutMs) {
    return executor_->Dispose(std::chrono::milliseconds(timeoutMs));
}

void NativeRemoteFileManagerService::GetFileAsync(const std::string& folder, const std::string& url,
                                                  const Callback& callback) {
    GetFileAsyncWithProperties(folder, url, {}, callback);
}

RemoteFileResult NativeRemoteFileManagerService::GetFileSync(const std::string& folder,
                                                             const std::string& url) {
    return GetFileSyncWithProperties(folder, url, {});
}

void NativeRemoteFileManagerService::GetFileAsyncWithProperties(
    const std::string& folder, const std::string& url, const std::map<std::string, std::string>& properties,
    const Callback& callback) {
    // self keeps the service alive until the queued task runs, and the arguments are copied into
    // the task.
    auto self = ObjectToSharedPtr<NativeRemoteFileManagerService>(*this);
    executor_->AddTask([self, folder, url, properties, callback] {
        self->GetFileCommon(folder, url, properties, false, callback);
    });
}

RemoteFileResult NativeRemoteFileManagerService::GetFileSyncWithProperties(
    const std::string& folder, const std::string& url, const std::map<std::string, std::string>& properties) {
    RemoteFileResult result;
    // On this path GetFileCommon calls the lambda before returning, through Deliver or its failure
    // branch.
    GetFileCommon(folder, url, properties, true,
                  [&result](const RemoteFileResult& answer) { result = answer; });
    return result;
}

RemoteFileResult NativeRemoteFileManagerService::GetFileFromCache(const std::string& folder,
                                                                  const std::string& url, bool /*flag*/) {
    Expected<std::string, SdkError> cached =
        DownloadCache::FindFileInCache(ConstructBaseCachePathForUrl(folder, url));
    return cached.HasValue() ? FileAt(cached.ConstValue()) : RemoteFileResult(cached.Error());
}

void NativeRemoteFileManagerService::DeleteCachedDataNotInList(const std::string& folder,
                                                               const std::deque<std::string>& urls) {
    // An empty folder means the cache root itself; otherwise, with a "/" separator, the path is
    // cacheRoot_ + "/" + folder.
    std::string folderPath =
        folder.empty() ? cacheRoot_ : cacheRoot_ + fileSystemService_->GetPathSeparator() + folder;
    DownloadCache::DeleteEntriesNotInList(folderPath, urls);
}

// With "/" and folder "img" the result is cacheRoot_ + "/img/" + digest; with no folder it is
// cacheRoot_ + "/" + digest.
std::string NativeRemoteFileManagerService::ConstructBaseCachePathForUrl(const std::string& folder,
                                                                         const std::string& url) const {
    std::string separator = fileSystemService_->GetPathSeparator();
    std::string path = cacheRoot_ + separator;
    if (!folder.empty()) {
        path += folder + separator;
    }
    return path + DownloadCache::GetDigestForUrl(url);
}

void NativeRemoteFileManagerService::GetFileCommon(const std::string& folder, const std::string& url,
                                                   const std::map<std::string, std::string>& properties,
                                                   bool synchronous, const Callback& callback) {
    // Only errors raised before the request is handed off land here, and the callback gets them
    // once, after TryCatch.
    std::optional<SdkError> failure;
    TryCatch(
        [&] {
            if (!StringUtils::StringIsUrl(url)) {
                Throw(SdkError("std.logic_error.invalid_argument", "Invalid url", CurrentDebugInfo()));
            }
            std::string basePath = ConstructBaseCachePathForUrl(folder, url);
            // The cache lookup comes first, so its headers can make the request conditional and
            // ProcessConnection can fall back on it.
            Download download{url, folder, basePath, DownloadCache::FindFileInCache(basePath)};
            std::map<std::string, std::string> headers =
                DownloadCache::GetFileRequestProperties(download.cachedPath);
            headers.insert(properties.begin(), properties.end());  // the cache's conditional headers win
            if (synchronous) {
                auto connection = networkService_->ConnectUrl(url, HttpCommandType::GET, "", headers,
                                                              CONNECT_TIMEOUT_SECONDS, READ_TIMEOUT_SECONDS);
                // The callback runs inline on the calling thread.
                Deliver(callback, [&] { return ProcessConnection(download, connection); });
                return;
            }
            auto self = ObjectToSharedPtr<NativeRemoteFileManagerService>(*this);
            // download and callback are copied into the network callback, and self keeps the
            // service alive until the network service completes it.
            networkService_->ConnectUrlAsync(
                url, HttpCommandType::GET, "", headers, CONNECT_TIMEOUT_SECONDS, READ_TIMEOUT_SECONDS,
                [self, download, callback](const std::shared_ptr<HttpConnectionInterface>& connection) {
                    Deliver(callback, [&] { return self->ProcessConnection(download, connection); });
                });
        },
        [&](SdkError& error) {
            LogFailure(error);
            failure = error;
        });
    if (failure && callback) {
        callback(RemoteFileResult(*failure));
    }
}

// A null connection becomes an invalid-argument error, and 404 becomes request_failed even when a
// cached copy exists. Other non-200 codes give the cached copy or request_failed, and 200 writes
// the body as a new entry named from Last-Modified and ETag.
RemoteFileResult NativeRemoteFileManagerService::ProcessConnection(
    const Download& download, const std::shared_ptr<HttpConnectionInterface>& connection) const {
    if (!connection) {
        return RemoteFileResult(
            SdkError("std.logic_error.invalid_argument", "Invalid connection interface", CurrentDebugInfo()));
    }
    std::int32_t statusCode = connection->GetResponseCode();
    if (statusCode == HttpConnectionConstants::HTTP_NOT_FOUND) {
        return RequestFailed(statusCode);
    }
    if (statusCode != HttpConnectionConstants::HTTP_OK) {
        // Not modified, or any other answer: the cached copy, when there is one, stays good.
        return download.cachedPath.HasValue() ? FileAt(download.cachedPath.ConstValue())
                                              : RequestFailed(statusCode);
    }
    std::string lastModified = connection->GetResponsePropertyValue("Last-Modified");
    std::string entityTag = connection->GetResponsePropertyValue("ETag");
    // A missing validator is only logged; the entry is still written with whatever NewCachePath
    // makes of an empty value.
    if (lastModified.empty()) {
        Log::Debug(DownloadCache::LOG_TAG, "Server did not return Last-Modified for %s", download.url);
    }
    if (entityTag.empty()) {
        Log::Debug(DownloadCache::LOG_TAG, "Server did not return ETag for %s", download.url);
    }
    std::string written = DownloadCache::WriteFileToCache(
        connection->GetResponseRawData(), cacheRoot_, download.folder, download.basePath,
        DownloadCache::NewCachePath(download.basePath, lastModified, entityTag));
    // A failed write keeps the older copy; without one, reading the empty lookup raises its error.
    return written.empty() ? FileAt(download.cachedPath.ConstValue()) : FileAt(written, true);
}

std::shared_ptr<RemoteFileManagerServiceInterface> CreateNativeRemoteFileManagerService(
    const std::shared_ptr<NetworkServiceInterface>& networkService,
    const std::shared_ptr<FileSystemServiceInterface>& fileSystemService,
    const std::shared_ptr<SystemInfoServiceInterface>& systemInfoService,
    const std::shared_ptr<ThreadingServiceInterface>& threadingService) {
    std::shared_ptr<RemoteFileManagerServiceInterface> service;
    // Returns null instead of throwing when a service is missing or construction fails.
    TrySwallow([&] {
        service = std::make_shared<NativeRemoteFileManagerService>(networkService, fileSystemService,
                                                                   systemInfoService, threadingService);
    });
    return service;
}

}  // namespace NuvraMobile
