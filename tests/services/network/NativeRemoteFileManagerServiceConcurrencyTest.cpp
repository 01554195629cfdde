/*
 * Runs a remote file manager against a loopback HTTPS server and checks its results, cache file
 * names and request headers. The fixture builds the real network, file system and threading
 * services over a cache folder in a fresh temporary directory. Each test sets the server's answer
 * to "/file" with Answer, calls the manager, then inspects what came back and what the server
 * received. The server answers on its own thread, so the handler and Answer share answer_ only
 * under mutex_.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/filesystem/NativeFileSystemService.h"
#include "services/network/DownloadCache.h"
#include "services/network/NativeNetworkService.h"
#include "services/network/NativeRemoteFileManagerService.h"
#include "services/network/NetworkTestSettings.h"
#include "services/threading/NativeThreadingService.h"
#include "support/CapturingLoggingService.h"
#include "support/FakeSystemInfoService.h"
#include "support/LoopbackHttpsServer.h"

namespace NuvraMobile {
namespace {

namespace fs = std::filesystem;

// This date is 100 seconds after the epoch, which is the "100" that the expected cache file names
// begin with.
constexpr const char* LAST_MODIFIED = "Thu, 01 Jan 1970 00:01:40 GMT";
// The quotes belong to the tag: the same quoted text must come back verbatim in If-None-Match.
constexpr const char* ENTITY_TAG = "\"ab\"";

// A file that cannot be opened reads as an empty string, because the stream yields nothing.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Turns a result into one comparable string, so that a test can compare an expected error in a
// single EXPECT_EQ; a result with a value gives "no error".
std::string ErrorOf(const RemoteFileResult& result) {
    return result.HasError() ? result.Error().GetCode() + ": " + result.Error().GetMessage() : "no error";
}

/**
 * A remote file manager over the real network service, caching in a temporary folder, against a loopback
 * server whose answer to "/file" the test sets in turn.
 */
class RemoteFileManagerTest : public testing::Test {
protected:
    RemoteFileManagerTest() {
        // mkdtemp overwrites the trailing XXXXXX in place, so the pattern must sit in a writable
        // buffer; cacheDir_ takes a copy of the path it returns.
        std::string pattern = (fs::temp_directory_path() / "remote-files-XXXXXX").string();
        cacheDir_ = mkdtemp(pattern.data());
        FakeSystemInfoService::Answers answers;
        answers.applicationCacheDir = cacheDir_;
        systemInfo_ = std::make_shared<FakeSystemInfoService>(answers);
        // Trusts the loopback server's certificate authority so that HTTPS requests to it succeed;
        // the destructor clears it again for later tests.
        NetworkTestSettings::SetTrustedCertificateAuthority(server_.CertificateAuthorityPem());
        network_ = CreateNativeNetworkService(systemInfo_);
        manager_ = CreateNativeRemoteFileManagerService(network_, CreateNativeFileSystemService(),
                                                        systemInfo_, CreateNativeThreadingService());
        // The server calls this on its own thread, so it copies answer_ under the lock rather than
        // reading it while a test may be changing it through Answer.
        server_.Handle("/file", [this](const LoopbackRequest&) {
            std::lock_guard<std::mutex> lock(mutex_);
            return answer_;
        });
        url_ = server_.Url("/file");
    }

    // The manager is disposed before the network it uses; only then is the folder removed, so
    // nothing is still writing into it.
    ~RemoteFileManagerTest() override {
        manager_->Dispose(1000);
        network_->Dispose(0);
        NetworkTestSettings::SetTrustedCertificateAuthority("");
        fs::remove_all(cacheDir_);
    }

    void Answer(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = LoopbackResponse{status, std::move(headers), std::move(body)};
    }

    // Cache layout: <cacheDir>/nvbdownloadcache/<folder>/<digest of the URL>.<extension>, where
    // the tests' extension is the date in seconds, "_", then a part for the entity tag.
    std::string CachePath(const std::string& folder, const std::string& extension) const {
        return cacheDir_ + "/nvbdownloadcache/" + folder + "/" + DownloadCache::GetDigestForUrl(url_) + "." +
               extension;
    }

    /** Caches "first" under the name of LAST_MODIFIED and ENTITY_TAG; the result is the server's file. */
    std::string CacheFirstCopy() {
        Answer(200, {{"Last-Modified", LAST_MODIFIED}, {"ETag", ENTITY_TAG}}, "first");
        RemoteFileResult result = manager_->GetFileSync("config", url_);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value; on failure the empty path makes the caller's own checks fail.
        EXPECT_TRUE(result.HasValue() && result.ConstValue()->IsFreshDownload());
        return result.HasValue() ? result.ConstValue()->ToUri() : "";
    }

    // Meaningful only after the server has answered at least one request.
    LoopbackRequest LastRequest() const { return server_.Requests().back(); }

    LoopbackHttpsServer server_;
    std::string cacheDir_;
    std::shared_ptr<FakeSystemInfoService> systemInfo_;
    std::shared_ptr<NetworkServiceInterface> network_;
    std::shared_ptr<RemoteFileManagerServiceInterface> manager_;
    std::string url_;
    std::mutex mutex_;
    LoopbackResponse answer_;  // guarded by mutex_
};

TEST_F(RemoteFileManagerTest, FirstDownloadStoresTheBodyUnderTheNameOfItsDateAndEntityTag) {
    std::string path = CacheFirstCopy();
    // "100" comes from LAST_MODIFIED (00:01:40); the part after "_" comes from ENTITY_TAG.
    EXPECT_EQ(CachePath("config", "100_22616222"), path);
    EXPECT_EQ("first", ReadFile(path));
    // With no cached copy yet, neither conditional header goes out.
    EXPECT_FALSE(LastRequest().HasHeader("If-Modified-Since"));
    EXPECT_FALSE(LastRequest().HasHeader("If-None-Match"));
    EXPECT_EQ("first",
              manager_->GetFileFromCache("config", url_, false).ConstValue()->ReadJsonStringFromFile());
}

TEST_F(RemoteFileManagerTest, SecondDownloadIsConditionalAndKeepsTheFileWhenNotModified) {
    std::string path = CacheFirstCopy();
    // A 304 with an empty body must leave the cached file as it is and hand it back as not fresh.
    Answer(304, {}, "");
    RemoteFileResult result = manager_->GetFileSync("config", url_);
    ASSERT_TRUE(result.HasValue()) << ErrorOf(result);
    EXPECT_EQ(path, result.ConstValue()->ToUri());
    EXPECT_EQ("first", result.ConstValue()->ReadJsonStringFromFile());
    EXPECT_FALSE(result.ConstValue()->IsFreshDownload());
    EXPECT_EQ(LAST_MODIFIED, LastRequest().Header("If-Modified-Since"));
    EXPECT_EQ(ENTITY_TAG, LastRequest().Header("If-None-Match"));
}

// The copy handed back is no file the server brought.
TEST_F(RemoteFileManagerTest, AnswersOtherThanOkUseTheCachedCopyExceptNotFound) {
    struct Case {
        int status;
        std::string withCopy;     // the result's text, or its error
        std::string withoutCopy;  // the error
    };
    // Without a copy, every status here is an error naming it; with a copy, 304, 500 and 416 give
    // the copy, and only 404 still gives the error.
    const Case cases[] = {
        {304, "first", "remotefilemanager.request_failed: 304"},
        {500, "first", "remotefilemanager.request_failed: 500"},
        {416, "first", "remotefilemanager.request_failed: 416"},
        {404, "remotefilemanager.request_failed: 404", "remotefilemanager.request_failed: 404"},
    };
    for (const Case& c : cases) {
        // Empties the cache so that the first call of each case meets no copy; CacheFirstCopy then
        // makes one for the second call.
        fs::remove_all(cacheDir_ + "/nvbdownloadcache");
        // The "error page" body must never be stored: the file is checked below to still read
        // "first".
        Answer(c.status, {}, "error page");
        EXPECT_EQ(c.withoutCopy, ErrorOf(manager_->GetFileSync("config", url_))) << c.status;
        std::string path = CacheFirstCopy();
        Answer(c.status, {}, "error page");
        RemoteFileResult result = manager_->GetFileSync("config", url_);
        EXPECT_EQ(c.withCopy,
                  result.HasValue() ? result.ConstValue()->ReadJsonStringFromFile() : ErrorOf(result))
            << c.status;
        // Whether a copy or an error comes back, it is never a fresh download for these statuses.
        EXPECT_FALSE(result.HasValue() && result.ConstValue()->IsFreshDownload()) << c.status;
        EXPECT_EQ("first", ReadFile(path)) << c.status;
    }
}

TEST_F(RemoteFileManagerTest, ANewVersionReplacesTheOldCopy) {
    std::string old = CacheFirstCopy();
    // 00:03:20 is 200 seconds and no ETag is sent, so the new name ends in "200_" with nothing
    // after the underscore.
    Answer(200, {{"Last-Modified", "Thu, 01 Jan 1970 00:03:20 GMT"}}, "second");
    RemoteFileResult result = manager_->GetFileSync("config", url_);
    ASSERT_TRUE(result.HasValue()) << ErrorOf(result);
    EXPECT_EQ(CachePath("config", "200_"), result.ConstValue()->ToUri());
    EXPECT_EQ("second", result.ConstValue()->ReadJsonStringFromFile());
    // A new version removes the file of the old one.
    EXPECT_FALSE(fs::exists(old));

    // Without an entity tag the next request sends only the date.
    Answer(304, {}, "");
    ASSERT_TRUE(manager_->GetFileSync("config", url_).HasValue());
    EXPECT_EQ("Thu, 01 Jan 1970 00:03:20 GMT", LastRequest().Header("If-Modified-Since"));
    EXPECT_FALSE(LastRequest().HasHeader("If-None-Match"));
}

TEST_F(RemoteFileManagerTest, AFailedWriteKeepsAndReturnsTheOldCopy) {
    std::string old = CacheFirstCopy();
    // Files of this process may not grow beyond 1 KiB: writing the new, larger copy fails.
    signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    rlimit small = original;
    // Only the soft limit is lowered, so the original limit can be set back afterwards without
    // privilege.
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    // 4096 bytes exceed the 1024-byte limit, while the cached "first" is already written.
    Answer(200, {{"Last-Modified", "Thu, 01 Jan 1970 00:03:20 GMT"}}, std::string(4096, 'x'));
    RemoteFileResult result = manager_->GetFileSync("config", url_);
    // Restored straight after the call, before any assertion can return early, so that later tests
    // and teardown are not limited.
    setrlimit(RLIMIT_FSIZE, &original);
    ASSERT_TRUE(result.HasValue()) << ErrorOf(result);
    EXPECT_EQ(old, result.ConstValue()->ToUri());
    EXPECT_EQ("first", result.ConstValue()->ReadJsonStringFromFile());
    EXPECT_FALSE(result.ConstValue()->IsFreshDownload());
    // The folder holds only the old file: the failed write left no partial copy behind.
    EXPECT_EQ(std::vector<std::string>{fs::path(old).filename().string()},
              DownloadCache::GetFolderContents(cacheDir_ + "/nvbdownloadcache/config"));
}

TEST_F(RemoteFileManagerTest, WithoutANetworkTheCachedCopyComesOnlyFromTheCache) {
    CacheFirstCopy();
    // With the network disposed, the download fails with the network's own error, and the copy is
    // reached only through the cache.
    network_->Dispose(0);
    EXPECT_EQ("std.logic_error.invalid_argument: Invalid connection interface",
              ErrorOf(manager_->GetFileSync("config", url_)));
    RemoteFileResult cached = manager_->GetFileFromCache("config", url_, true);
    ASSERT_TRUE(cached.HasValue());
    EXPECT_EQ("first", cached.ConstValue()->ReadJsonStringFromFile());
    // The cache answers only for the folder the file was stored in; "configRules" never got a
    // copy.
    EXPECT_EQ("remotefilemanager.cache_failed: URL not cached",
              ErrorOf(manager_->GetFileFromCache("configRules", url_, true)));
}

TEST_F(RemoteFileManagerTest, BadUrlsAreRefused) {
    ScopedCapturingLog log(LoggingMode::Debug);
    const std::string refused[] = {"not a url",
                                   "http://127.0.0.1:" + std::to_string(server_.Port()) + "/file"};
    for (const std::string& url : refused) {
        EXPECT_EQ("std.logic_error.invalid_argument: Invalid url",
                  ErrorOf(manager_->GetFileSync("config", url)));
    }
    EXPECT_TRUE(
        log.Service().Contains("GetFileCommon failed with error code (std.logic_error.invalid_argument)"));
    // Neither refused URL reached the server.
    EXPECT_EQ(0u, server_.RequestCount());
}

TEST_F(RemoteFileManagerTest, CallerConditionalHeadersGoOutOnlyUntilTheCacheHasItsOwn) {
    Answer(200, {{"ETag", ENTITY_TAG}}, "first");
    // No copy is cached yet, so the caller's If-None-Match goes out unchanged, together with its
    // other headers.
    ASSERT_TRUE(
        manager_->GetFileSyncWithProperties("config", url_, {{"If-None-Match", "\"mine\""}, {"X-Extra", "1"}})
            .HasValue());
    EXPECT_EQ("\"mine\"", LastRequest().Header("If-None-Match"));
    EXPECT_EQ("1", LastRequest().Header("X-Extra"));
    ASSERT_TRUE(
        manager_->GetFileSyncWithProperties("config", url_, {{"If-None-Match", "\"mine\""}}).HasValue());
    // Once the cache holds ENTITY_TAG, its own tag replaces the caller's.
    EXPECT_EQ(ENTITY_TAG, LastRequest().Header("If-None-Match"));
}

TEST_F(RemoteFileManagerTest, AsynchronousDownloadAnswersOnAnotherThread) {
    Answer(200, {{"Last-Modified", LAST_MODIFIED}, {"ETag", ENTITY_TAG}}, "async");
    // The promise carries the result and the callback's thread; get() blocks until the callback
    // runs, so a callback that is never called would hang the test.
    std::promise<std::pair<RemoteFileResult, std::thread::id>> answered;
    manager_->GetFileAsync("configRules", url_, [&answered](const RemoteFileResult& result) {
        answered.set_value({result, std::this_thread::get_id()});
    });
    auto [result, thread] = answered.get_future().get();
    ASSERT_TRUE(result.HasValue()) << ErrorOf(result);
    EXPECT_EQ(CachePath("configRules", "100_22616222"), result.ConstValue()->ToUri());
    EXPECT_NE(std::this_thread::get_id(), thread);

    std::promise<RemoteFileResult> refused;
    // A bad URL is reported through the callback too, not thrown at the caller.
    manager_->GetFileAsync("configRules", "not a url",
                           [&refused](const RemoteFileResult& result) { refused.set_value(result); });
    EXPECT_EQ("std.logic_error.invalid_argument: Invalid url", ErrorOf(refused.get_future().get()));
}

TEST_F(RemoteFileManagerTest, CleaningAFolderKeepsOnlyTheListedUrls) {
    CacheFirstCopy();
    std::string other = server_.Url("/other");
    server_.Handle("/other", [](const LoopbackRequest&) { return LoopbackResponse{200, {}, "other"}; });
    // "/other" is cached in both folders, so that the cleaning of one can be seen to spare the
    // other.
    ASSERT_TRUE(manager_->GetFileSync("config", other).HasValue());
    ASSERT_TRUE(manager_->GetFileSync("configRules", other).HasValue());
    // Keeps only url_ in "config": the copy of "/other" there goes, while the one in "configRules"
    // stays.
    manager_->DeleteCachedDataNotInList("config", {url_});
    EXPECT_EQ(std::vector<std::string>{fs::path(CachePath("config", "100_22616222")).filename().string()},
              DownloadCache::GetFolderContents(cacheDir_ + "/nvbdownloadcache/config"));
    EXPECT_TRUE(manager_->GetFileFromCache("configRules", other, true).HasValue());
}

// A cleaning that keeps a URL leaves its copy alone, also one being written as the cleaning runs: each
// download the server answers keeps what it brought.
TEST_F(RemoteFileManagerTest, CleaningLeavesTheCopyOfAListedUrlBeingWritten) {
    // A 4 MiB body (4 << 20) makes each write last long enough for cleanings to run during it.
    Answer(200, {{"Last-Modified", LAST_MODIFIED}, {"ETag", ENTITY_TAG}}, std::string(4 << 20, 'x'));
    // Atomic because the cleaner thread reads it while the main thread clears it.
    std::atomic<bool> downloading{true};
    std::thread cleaner([&] {
        while (downloading) {
            manager_->DeleteCachedDataNotInList("config", {url_});
        }
    });
    int notWritten = 0;
    for (int download = 0; download < 20; ++download) {
        const RemoteFileResult result = manager_->GetFileSync("config", url_);
        // The server answers 200 every time, so each result is expected to be fresh; an error or a
        // non-fresh copy means a cleaning took the file being written.
        notWritten += result.HasError() || !result.ConstValue()->IsFreshDownload() ? 1 : 0;
    }
    // The cleaner is stopped and joined before the check, so it no longer uses manager_ when the
    // fixture disposes of it.
    downloading = false;
    cleaner.join();
    EXPECT_EQ(0, notWritten) << "of 20 downloads";
}

TEST_F(RemoteFileManagerTest, AFileIsReadOnceAndKeptForTheLifeOfTheResult) {
    std::string path = CacheFirstCopy();
    RemoteFileResult first = manager_->GetFileFromCache("config", url_, true);
    EXPECT_EQ("first", first.ConstValue()->ReadJsonStringFromFile());
    // The result has already read the file, so removing the file does not change what it returns.
    fs::remove(path);
    EXPECT_EQ("first", first.ConstValue()->ReadJsonStringFromFile());

    RemoteFileResult gone = manager_->GetFileSync("configRules", url_);
    // Here the file is removed before the first read: that read yields "", and because the result
    // keeps what it first read, the file written back later is never seen.
    fs::remove(gone.ConstValue()->ToUri());
    EXPECT_EQ("", gone.ConstValue()->ReadJsonStringFromFile());
    std::ofstream(gone.ConstValue()->ToUri()) << "back";
    EXPECT_EQ("", gone.ConstValue()->ReadJsonStringFromFile());
}

TEST(RemoteFileManagerCreationTest, AMissingServiceGivesNoManagerAndOnlyATraceLine) {
    ScopedCapturingLog log(LoggingMode::Debug);
    auto systemInfo = std::make_shared<FakeSystemInfoService>();
    auto network = CreateNativeNetworkService(systemInfo);
    auto fileSystem = CreateNativeFileSystemService();
    auto threading = CreateNativeThreadingService();
    // Each call leaves out exactly one of the four services, and each must give no manager.
    EXPECT_EQ(nullptr, CreateNativeRemoteFileManagerService(nullptr, fileSystem, systemInfo, threading));
    EXPECT_EQ(nullptr, CreateNativeRemoteFileManagerService(network, nullptr, systemInfo, threading));
    EXPECT_EQ(nullptr, CreateNativeRemoteFileManagerService(network, fileSystem, nullptr, threading));
    EXPECT_EQ(nullptr, CreateNativeRemoteFileManagerService(network, fileSystem, systemInfo, nullptr));
    // The log may trace the refusals, but may carry no line under the SdkError tag or the download
    // cache's tag.
    for (const CapturingLoggingService::Line& line : log.Service().GetLines()) {
        EXPECT_NE("SdkError", line.tag) << line.message;
        EXPECT_NE(DownloadCache::LOG_TAG, line.tag) << line.message;
    }
    // This network was made outside the fixture, so it is disposed of here.
    network->Dispose(0);
}

}  // namespace
}  // namespace NuvraMobile
