/*
 * Tests ConfigurationDownloader in two setups: over FixedRemoteFileManager, which records each
 * request and deletion, and over the native remote-file manager, which uses a scripted network and
 * a fault-injecting file system in a temporary cache folder. The first setup checks what the
 * downloader asks for and what it returns or logs. The second checks, through the real cache, that
 * refused or missing answers yield an empty string. It also checks that they leave the earlier
 * cached copy readable through LoadCachedConfig.
 */
#include <gtest/gtest.h>

#include <vector>

#include "configuration/ConfigurationDownloader.h"
#include "core/values/SdkError.h"
#include "platformShim/RemoteFileManagerServiceInterface.h"
#include "services/filesystem/NativeFileSystemService.h"
#include "services/json/NativeJsonUtilityService.h"
#include "services/network/NativeRemoteFileManagerService.h"
#include "services/threading/NativeThreadingService.h"
#include "support/CapturingLoggingService.h"
#include "support/ConfigurationTestSupport.h"
#include "support/FakeSystemInfoService.h"
#include "support/FaultInjectingFileSystemService.h"
#include "support/FileSystemTestFolder.h"
#include "support/RulesBundleFakes.h"
#include "support/ScriptedNetworkService.h"

namespace NuvraMobile {
namespace {

constexpr const char* kUrl = "https://config.nuvra.com/app.json";

class ConfigurationDownloaderTest : public ::testing::Test {
protected:
    std::shared_ptr<FixedRemoteFileManager> files_ = std::make_shared<FixedRemoteFileManager>();
    // Members initialize in declaration order, so files_ exists before the downloader is built
    // from it.
    ConfigurationDownloader downloader_{files_, kUrl, CreateNativeJsonUtilityService()};
    ScopedCapturingLog log_;
};

// The download only adds its copy: which copies the cache keeps is the module's to decide, in event order.
TEST_F(ConfigurationDownloaderTest, SuccessfulDownloadAddsItsCopyAndRemovesNone) {
    files_->download = FixedRemoteFileManager::FileWith(R"({"a": 1})");
    EXPECT_EQ(R"({"a": 1})", downloader_.DownloadConfig());
    // The fake logs one entry per call in call order: a single DownloadConfig asks for the cached
    // copy first, then the download.
    EXPECT_EQ((std::vector<std::string>{std::string("cache config ") + kUrl,
                                        std::string("download config ") + kUrl}),
              files_->requests);
    EXPECT_TRUE(files_->deletions.empty());
}

TEST_F(ConfigurationDownloaderTest, FailedDownloadLeavesTheCacheAlone) {
    // No download is set on files_, so the fake has no file to give and the downloader returns an
    // empty string.
    EXPECT_EQ("", downloader_.DownloadConfig());
    EXPECT_TRUE(files_->deletions.empty());
    EXPECT_TRUE(log_.Service().Contains(std::string("Failed to download config from ") + kUrl));
}

TEST_F(ConfigurationDownloaderTest, EmptyDownloadYieldsNothing) {
    files_->download = FixedRemoteFileManager::FileWith("");
    EXPECT_EQ("", downloader_.DownloadConfig());
}

TEST_F(ConfigurationDownloaderTest, BodyThatIsNotAJsonObjectIsAFailureAndLeavesTheCache) {
    // An HTML page, a JSON array and a JSON string each fail to parse as a JSON object.
    for (const char* body : {"<html>maintenance</html>", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(body);
        files_->download = FixedRemoteFileManager::FileWith(body);
        EXPECT_EQ("", downloader_.DownloadConfig());
        EXPECT_TRUE(files_->deletions.empty());
        EXPECT_TRUE(log_.Service().Contains(std::string("Refused the config downloaded from ") + kUrl));
    }
}

// One refused-body case: name labels the instantiated test, and headers go out with the scripted
// 200 answer.
struct RefusedBody {
    const char* name;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// gtest prints a case by its name here, and PrintToStringParamName turns that into the test name.
std::ostream& operator<<(std::ostream& stream, const RefusedBody& refused) { return stream << refused.name; }

/** The downloader over the real download cache, fed by a scripted server. */
class ConfigurationDownloadCacheTest : public testing::Test {
protected:
    // The cache folder is set before the remote-file manager below reads it.
    static std::shared_ptr<FakeSystemInfoService> SystemInfoCachingIn(const std::string& folder) {
        auto systemInfo = std::make_shared<FakeSystemInfoService>();
        systemInfo->Update(
            [&](FakeSystemInfoService::Answers& answers) { answers.applicationCacheDir = folder; });
        return systemInfo;
    }

    FileSystemTestFolder cache_;
    // cache_ is declared above, so its path exists when the system info is built.
    std::shared_ptr<FakeSystemInfoService> systemInfo_ = SystemInfoCachingIn(cache_.Path());
    std::shared_ptr<ScriptedNetworkService> network_ = std::make_shared<ScriptedNetworkService>();
    std::shared_ptr<FaultInjectingFileSystemService> fileSystem_ =
        std::make_shared<FaultInjectingFileSystemService>(CreateNativeFileSystemService());
    std::shared_ptr<ThreadingServiceInterface> threading_ = CreateNativeThreadingService();
    std::shared_ptr<RemoteFileManagerServiceInterface> remoteFiles_ =
        CreateNativeRemoteFileManagerService(network_, fileSystem_, systemInfo_, threading_);
    // The same fault-injecting file system is handed to both the remote-file manager and the
    // downloader.
    ConfigurationDownloader downloader_{remoteFiles_, kUrl, CreateNativeJsonUtilityService(), fileSystem_};
    ScopedCapturingLog log_{LoggingMode::Warning};
};

class ConfigurationRefusedBodyTest : public ConfigurationDownloadCacheTest,
                                     public testing::WithParamInterface<RefusedBody> {};

TEST_P(ConfigurationRefusedBodyTest, LeavesTheCachedConfigurationInPlace) {
    // Each DownloadConfig takes the next scripted answer: a good body that carries an ETag, then
    // the case's body, then another good body.
    network_->ThenAnswer(200, R"({"a": 1})", {{"ETag", "\"v1\""}})
        .ThenAnswer(200, GetParam().body, GetParam().headers)
        .ThenAnswer(200, R"({"b": 2})");
    ASSERT_EQ(R"({"a": 1})", downloader_.DownloadConfig());

    EXPECT_EQ("", downloader_.DownloadConfig());
    EXPECT_EQ(R"({"a": 1})", downloader_.LoadCachedConfig());
    // The message carries the refused body's length, e.g. "<html>maintenance</html>" gives 24
    // bytes and Empty gives 0.
    EXPECT_TRUE(log_.Service().Contains(std::string("Refused the config downloaded from ") + kUrl + ": its " +
                                        std::to_string(GetParam().body.size()) + " bytes"));

    // A later accepted body replaces the copy kept from the first download.
    EXPECT_EQ(R"({"b": 2})", downloader_.DownloadConfig());
    EXPECT_EQ(R"({"b": 2})", downloader_.LoadCachedConfig());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ConfigurationRefusedBodyTest,
    testing::Values(RefusedBody{"HtmlPage", "<html>maintenance</html>", {{"Content-Type", "text/html"}}},
                    RefusedBody{
                        "HtmlPageWithItsOwnEntityTag", "<html>maintenance</html>", {{"ETag", "\"v2\""}}},
                    RefusedBody{"NotUtf8", "{\"a\": \"\xff\xfe\"}", {}}, RefusedBody{"Empty", "", {}}),
    testing::PrintToStringParamName());

// An answer for which the cache hands back its copy (not modified, the server unavailable) brought no file:
// the download yields nothing, and the copy stays for LoadCachedConfig.
TEST_F(ConfigurationDownloadCacheTest, AnAnswerOtherThanAFileYieldsNothingAndLeavesTheCopy) {
    // Each status gets a fresh 200 answer first, so a cached copy exists before the status is
    // served.
    for (const int status : {304, 500, 503}) {
        SCOPED_TRACE(status);
        network_->ThenAnswer(200, R"({"a": 1})").ThenAnswer(status, "");
        ASSERT_EQ(R"({"a": 1})", downloader_.DownloadConfig());
        EXPECT_EQ("", downloader_.DownloadConfig());
        EXPECT_EQ(R"({"a": 1})", downloader_.LoadCachedConfig());
    }
}

TEST_F(ConfigurationDownloadCacheTest, APreviousCopyThatCannotBeWrittenWholeIsNotLeftHalfWritten) {
    network_->ThenAnswer(200, R"({"a": 1, "padding": "0123456789"})").ThenAnswer(200, "<html></html>");
    ASSERT_FALSE(downloader_.DownloadConfig().empty());
    // Faults are injected only after the first download has succeeded, so the earlier copy is what
    // the next write would touch.
    fileSystem_->FailWritesAfter(10);

    EXPECT_EQ("", downloader_.DownloadConfig());
    // After a failed write, the cache answers with nothing at all instead of the part that was
    // written.
    EXPECT_EQ("", downloader_.LoadCachedConfig());
    EXPECT_TRUE(log_.Service().Contains("Could not put the cached config of"));
}

TEST_F(ConfigurationDownloaderTest, CachedCopyOrNothing) {
    // A new fixture's fake has no cached file, so the downloader returns an empty string and logs
    // the miss.
    EXPECT_EQ("", downloader_.LoadCachedConfig());
    EXPECT_TRUE(log_.Service().Contains(std::string("Failed to find cacheed config at ") + kUrl));
    files_->cached = FixedRemoteFileManager::FileWith(R"({"b": 2})");
    EXPECT_EQ(R"({"b": 2})", downloader_.LoadCachedConfig());
}

TEST_F(ConfigurationDownloaderTest, MissingRemoteFileManagerIsRefused) {
    // ADD_FAILURE runs only if the constructor returns without throwing.
    try {
        ConfigurationDownloader(nullptr, kUrl);
        ADD_FAILURE() << "no error";
    } catch (const SdkError& error) {
        EXPECT_EQ("platform_services.missing_service", error.GetCode());
        EXPECT_EQ("RemoteFileManagerService is not available.", error.GetMessage());
    }
}

TEST_F(ConfigurationDownloaderTest, DescribesItsUrl) {
    // The description shows the URL in double quotes after "url: ".
    EXPECT_NE(std::string::npos, downloader_.ToString().find(std::string("url: \"") + kUrl + "\""));
}

}  // namespace
}  // namespace NuvraMobile
