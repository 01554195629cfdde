#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "configuration/Configuration.h"
#include "configuration/ConfigurationDownloader.h"
#include "core/hub/SharedStateMarkers.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "services/filesystem/NativeFileSystemService.h"
#include "services/json/NativeJsonUtilityService.h"
#include "services/network/NativeRemoteFileManagerService.h"
#include "services/threading/NativeThreadingService.h"
#include "support/ConfigurationTestSupport.h"
#include "support/FakeEventHub.h"
#include "support/FakePlatformServices.h"
#include "support/FakeSystemInfoService.h"
#include "support/FileSystemTestFolder.h"
#include "support/ManualTaskExecutor.h"
#include "support/RulesBundleFakes.h"
#include "support/ScriptedNetworkService.h"
#include "support/ThreadSignals.h"

namespace NuvraMobile {
namespace {

/**
 * The module on a fake hub, its queue and its fetches run when the test says: a request can be heard while its
 * task still waits in the queue, and a fetch can end before the module heard what it handed back.
 */
class ConfigurationFetchEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        services_->systemInfoService = std::make_shared<FakeSystemInfoService>();
        services_->jsonUtilityService = CreateNativeJsonUtilityService();
        services_->localStorageService = std::make_shared<MemoryLocalStorageService>();
        services_->remoteFileManagerService = files_;
        services_->threadingService = std::make_shared<ManualThreadingService>(fetches_);
        hub_->Register(module_, queue_, services_);
    }

    void TearDown() override {
        queue_->Dispose();
        fetches_->Dispose();
    }

    /** The hub numbers the event and its listener pass hears it; its task waits in the queue. */
    std::shared_ptr<Event> Hear(const std::string& name, const std::shared_ptr<EventData>& data) {
        auto event = EventBuilder(name, EventType::CONFIGURATION, EventSource::REQUEST_CONTENT)
                         .SetData(data)
                         .SetEventNumber(nextNumber_++)
                         .Build();
        hub_->DriveListeners(module_, event);
        return event;
    }

    std::shared_ptr<Event> HearAppId(const std::string& appId) {
        auto data = std::make_shared<EventData>();
        data->PutString("config.appId", appId);
        return Hear("Configure with AppID", data);
    }

    /** Hears the text the first fetch handed back, then what `meanwhile` makes heard, and runs the queue. */
    void HearFirstFetchEnd(const std::function<void()>& meanwhile = [] {}) {
        std::shared_ptr<Event> handedBack;
        for (const auto& event : hub_->DispatchedEvents()) {
            if (!handedBack && event->GetName() == "Downloaded Configuration Internal") {
                handedBack = event;
            }
        }
        ASSERT_NE(nullptr, handedBack);
        Hear(handedBack->GetName(), handedBack->GetData());
        meanwhile();
        queue_->RunAll();
    }

    /** Hears the newest text a fetch of `appId` handed back; its task waits in the queue. */
    std::shared_ptr<Event> HearNewestFetchEndOf(const std::string& appId) {
        std::shared_ptr<Event> handedBack;
        for (const auto& event : hub_->DispatchedEvents()) {
            if (event->GetName() == "Downloaded Configuration Internal" &&
                event->GetData()->OptString("config.downloaded.for", "") == appId) {
                handedBack = event;
            }
        }
        EXPECT_NE(nullptr, handedBack) << "nothing handed back for " << appId;
        return handedBack ? Hear(handedBack->GetName(), handedBack->GetData()) : nullptr;
    }

    /** The shared state's version as last created or filled. */
    std::shared_ptr<EventData> StateOf(const std::shared_ptr<Event>& request) const {
        std::shared_ptr<EventData> state;
        for (const auto& call : hub_->Calls()) {
            if ((call.operation == "CreateSharedState" || call.operation == "UpdateSharedState") &&
                call.version == request->GetEventNumber()) {
                state = call.data;
            }
        }
        return state;
    }

    int32_t nextNumber_ = 0;
    std::shared_ptr<FakeEventHub> hub_ = std::make_shared<FakeEventHub>();
    std::shared_ptr<ManualTaskExecutor> queue_ = std::make_shared<ManualTaskExecutor>();
    std::shared_ptr<ManualTaskExecutor> fetches_ = std::make_shared<ManualTaskExecutor>();
    std::shared_ptr<FakePlatformServices> services_ = std::make_shared<FakePlatformServices>();
    std::shared_ptr<FixedRemoteFileManager> files_ = std::make_shared<FixedRemoteFileManager>();
    std::shared_ptr<Configuration> module_ = std::make_shared<Configuration>();
};

// At a download that brought a file, the cache keeps the copies of the app ids asked most recently as of the
// download's own place among the app's requests: one made before it, though still waiting in the queue (also
// one made after the download itself ended), counts; one made after does not. The newest few are kept, the
// download's own app id among them or not.
enum class Heard { kWhileFetching, kOnceDownloaded, kAfterTheEnd };

struct HeardBeforeTheEnd {
    const char* label;
    std::vector<std::string> appIds;  // their tasks not run before the fetch's end is handled
    Heard when;
    /** The app ids whose copies are kept, newest first. */
    std::vector<std::string> kept;
};

void PrintTo(const HeardBeforeTheEnd& heard, std::ostream* out) { *out << heard.label; }

class ConfigurationCacheAtFetchEndTest : public ConfigurationFetchEndTest,
                                         public ::testing::WithParamInterface<HeardBeforeTheEnd> {};

TEST_P(ConfigurationCacheAtFetchEndTest, KeepsTheCopiesOfTheAppIdsAskedMostRecentlyAtTheFetchsEnd) {
    HearAppId("app-1");
    queue_->RunAll();
    ASSERT_EQ(1u, fetches_->PendingCount());
    const auto hearTheRequests = [this](Heard when) {
        if (GetParam().when == when) {
            for (const auto& appId : GetParam().appIds) {
                HearAppId(appId);
            }
        }
    };
    hearTheRequests(Heard::kWhileFetching);
    files_->download = FixedRemoteFileManager::FileWith(R"({"s": "app-1"})");
    ASSERT_TRUE(fetches_->RunNext());
    hearTheRequests(Heard::kOnceDownloaded);
    EXPECT_TRUE(files_->deletions.empty()) << "decided at the fetch's end, not as the download ends";
    HearFirstFetchEnd([&] { hearTheRequests(Heard::kAfterTheEnd); });

    std::deque<std::string> kept;
    for (const auto& appId : GetParam().kept) {
        kept.push_back("https://config.nuvra.com/" + appId + ".json");
    }
    using Deletions = std::vector<std::pair<std::string, std::deque<std::string>>>;
    EXPECT_EQ((Deletions{{"config", kept}}), files_->deletions);
}

INSTANTIATE_TEST_SUITE_P(
    Heard, ConfigurationCacheAtFetchEndTest,
    ::testing::Values(
        HeardBeforeTheEnd{"Nothing", {}, Heard::kWhileFetching, {"app-1"}},
        HeardBeforeTheEnd{"TheSameAppId", {"app-1"}, Heard::kWhileFetching, {"app-1"}},
        HeardBeforeTheEnd{"AnotherAppId", {"app-2"}, Heard::kWhileFetching, {"app-2", "app-1"}},
        HeardBeforeTheEnd{
            "AnotherThenTheSameAppId", {"app-2", "app-1"}, Heard::kWhileFetching, {"app-1", "app-2"}},
        HeardBeforeTheEnd{
            "AnotherAppIdOnceTheDownloadEnded", {"app-2"}, Heard::kOnceDownloaded, {"app-2", "app-1"}},
        HeardBeforeTheEnd{"AnotherAppIdAfterTheEnd", {"app-2"}, Heard::kAfterTheEnd, {"app-1"}},
        HeardBeforeTheEnd{"ThreeOtherAppIds",
                          {"app-2", "app-3", "app-4"},
                          Heard::kWhileFetching,
                          {"app-4", "app-3", "app-2"}},
        HeardBeforeTheEnd{"ThreeOthersAndTheSameAgain",
                          {"app-2", "app-3", "app-4", "app-1"},
                          Heard::kOnceDownloaded,
                          {"app-1", "app-4", "app-3"}}),
    [](const ::testing::TestParamInfo<HeardBeforeTheEnd>& info) { return info.param.label; });

// A fetch's end takes its place in event order when what it handed back is heard: a request for its app id heard
// before then shares it, also when the fetch has already ended, and is answered by what it brought (the file, or
// nothing: the hold for the first configuration then ends); a request heard after it downloads again.
class ConfigurationFetchSharingTest : public ConfigurationFetchEndTest,
                                      public ::testing::WithParamInterface<std::string> {};

TEST_P(ConfigurationFetchSharingTest, ARequestHeardBeforeTheEndOfItsAppIdsFetchSharesIt) {
    const auto first = HearAppId("app-1");
    queue_->RunAll();
    files_->download = FixedRemoteFileManager::FileWith(GetParam());
    ASSERT_TRUE(fetches_->RunNext());

    const auto second = HearAppId("app-1");
    queue_->RunAll();
    EXPECT_EQ(0u, fetches_->PendingCount()) << "no second download";
    HearFirstFetchEnd();
    const std::string fetched = GetParam().empty() ? "" : "fetched";
    for (const auto& request : {first, second}) {
        const auto state = StateOf(request);
        ASSERT_TRUE(state && state != SHARED_STATE_PENDING) << "the request still waits";
        EXPECT_EQ(fetched, state == SHARED_STATE_PREV ? "" : state->OptString("s", ""));
    }

    HearAppId("app-1");
    queue_->RunAll();
    EXPECT_EQ(1u, fetches_->PendingCount()) << "a request heard after the end downloads again";
}

INSTANTIATE_TEST_SUITE_P(Fetched, ConfigurationFetchSharingTest,
                         ::testing::Values(R"({"s": "fetched"})", ""),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param.empty() ? "Nothing" : "TheFile";
                         });

// A fetch whose end is heard once the app asked for another app id ends all the same: a later request for its
// app id downloads the file again, and that file applies.
TEST_F(ConfigurationFetchEndTest, AFetchHeardOnceItsAppIdWasLeftEndsSoThatAskingForItAgainDownloadsAgain) {
    HearAppId("app-1");
    queue_->RunAll();
    files_->download = FixedRemoteFileManager::FileWith(R"({"s": "app-1 before"})");
    ASSERT_TRUE(fetches_->RunNext());
    HearAppId("app-2");
    queue_->RunAll();
    HearNewestFetchEndOf("app-1");
    queue_->RunAll();
    files_->download = FixedRemoteFileManager::FileWith(R"({"s": "app-2"})");
    ASSERT_TRUE(fetches_->RunNext());
    HearNewestFetchEndOf("app-2");
    queue_->RunAll();

    HearAppId("app-1");
    queue_->RunAll();
    ASSERT_EQ(1u, fetches_->PendingCount()) << "app-1 is downloaded again";
    files_->download = FixedRemoteFileManager::FileWith(R"({"s": "app-1 again"})");
    ASSERT_TRUE(fetches_->RunNext());
    const auto end = HearNewestFetchEndOf("app-1");
    queue_->RunAll();
    const auto state = StateOf(end);
    ASSERT_TRUE(state && state != SHARED_STATE_PENDING && state != SHARED_STATE_PREV);
    EXPECT_EQ("app-1 again", state->OptString("s", ""));
}

/**
 * Holds the first download of the URL named by HoldFirstDownloadOf once it has written its copy, until
 * `landing` opens.
 */
class LandingHeldFiles : public RewritingRemoteFileManager {
public:
    explicit LandingHeldFiles(std::shared_ptr<RemoteFileManagerServiceInterface> inner)
        : RewritingRemoteFileManager(std::move(inner), "", "") {}

    /** Before the download starts. */
    void HoldFirstDownloadOf(const std::string& url) { heldUrl_ = url; }

    RemoteFileResult GetFileSync(const std::string& folder, const std::string& url) override {
        RemoteFileResult result = RewritingRemoteFileManager::GetFileSync(folder, url);
        if (url == heldUrl_ && written.Count() == 0) {
            written.Raise();
            landing.Hold();
        }
        return result;
    }

    SignalCounter written;
    Gate landing;

private:
    std::string heldUrl_;
};

/** Opens the gate as the scope ends, so that a held fetch ends also when an assertion ends the test. */
struct OpenedOnExit {
    Gate& gate;
    ~OpenedOnExit() { gate.Open(); }
};

/**
 * The module over the real download cache in a temporary folder, fed by a server that answers each app id's
 * file by its URL; a download can be held once its copy is written. What the cache keeps is read as a launch
 * booting with an app id reads it.
 */
class ConfigurationModuleCacheTest : public ConfigurationFetchEndTest {
protected:
    void SetUp() override {
        ConfigurationFetchEndTest::SetUp();
        services_->remoteFileManagerService = heldFiles_;
        services_->fileSystemService = fileSystem_;
    }

    static std::string UrlOf(const std::string& appId) {
        return "https://config.nuvra.com/" + appId + ".json";
    }
    /** The app id of a URL made by UrlOf. */
    static std::string AppIdOf(const std::string& url) {
        const size_t start = url.rfind('/') + 1;
        return url.substr(start, url.size() - start - std::string(".json").size());
    }
    static std::string FileOf(const std::string& appId) { return R"({"s": ")" + appId + R"("})"; }

    void TearDown() override {
        silence_.Open();
        ConfigurationFetchEndTest::TearDown();
    }

    /** The server answers the app id's file with `status` (and the file when 200) from now on. */
    void Answer(const std::string& appId, int status) {
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_[UrlOf(appId)] = status;
    }

    /** The server holds each request for the app id's file without an answer until the test ends. */
    void Silence(const std::string& appId) { Answer(appId, kSilent); }

    /** Puts the app id's file in the cache as an earlier launch left it. */
    void Cache(const std::string& appId) {
        ConfigurationDownloader(cache_, UrlOf(appId), nullptr, fileSystem_).DownloadConfig();
        ASSERT_EQ(FileOf(appId), CachedCopyOf(appId));
    }

    /** The text of the app id's cached copy, as a launch booting with it reads it; empty when none. */
    std::string CachedCopyOf(const std::string& appId) {
        const RemoteFileResult cached = cache_->GetFileFromCache("config", UrlOf(appId), true);
        return cached.HasValue() ? cached.Value()->ReadJsonStringFromFile() : "";
    }

    /** The app ids of `appIds` whose copies the cache holds. */
    std::vector<std::string> CachedOf(const std::vector<std::string>& appIds) {
        std::vector<std::string> cached;
        for (const auto& appId : appIds) {
            if (!CachedCopyOf(appId).empty()) {
                cached.push_back(appId);
            }
        }
        return cached;
    }

    /** The app asks for the app id, whose download lands at once with what the server answers. */
    void AskAndLand(const std::string& appId) {
        HearAppId(appId);
        queue_->RunAll();
        ASSERT_TRUE(fetches_->RunNext());
        HearNewestFetchEndOf(appId);
        queue_->RunAll();
    }

    std::shared_ptr<HttpConnectionInterface> Serve(const std::string& url) {
        int status = 200;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = statuses_.find(url);
            status = found == statuses_.end() ? 200 : found->second;
        }
        if (status == kSilent) {
            silenced_.Raise();
            silence_.Hold();
            return nullptr;
        }
        return ScriptedNetworkService::Connection(status, status == 200 ? FileOf(AppIdOf(url)) : "");
    }

    static constexpr int kSilent = 0;
    SignalCounter silenced_;
    Gate silence_;
    FileSystemTestFolder folder_;
    std::mutex mutex_;
    std::map<std::string, int> statuses_;
    std::shared_ptr<FakeSystemInfoService> cacheDir_ = std::make_shared<FakeSystemInfoService>([this] {
        FakeSystemInfoService::Answers answers;
        answers.applicationCacheDir = folder_.Path();
        return answers;
    }());
    std::shared_ptr<ScriptedNetworkService> network_ = std::make_shared<ScriptedNetworkService>(
        [this](const ScriptedNetworkService::Request& request) { return Serve(request.url); });
    std::shared_ptr<FileSystemServiceInterface> fileSystem_ = CreateNativeFileSystemService();
    std::shared_ptr<RemoteFileManagerServiceInterface> cache_ = CreateNativeRemoteFileManagerService(
        network_, fileSystem_, cacheDir_, CreateNativeThreadingService());
    std::shared_ptr<LandingHeldFiles> heldFiles_ = std::make_shared<LandingHeldFiles>(cache_);
};

// The copies of the recent app ids are kept whatever order the downloads end and their tasks run in. app-a's
// download has written its copy, but not ended, when app-b is asked for and its download ends and is heard;
// the cache is settled before app-a's download ends or after, app-a asked for again meanwhile or not. Both
// app ids are among the recent ones, so both copies stay.
struct CacheOrderCase {
    const char* label;
    bool askedAgain;  // app-a asked for again once app-b's download was heard
    bool queueHeld;   // the module's queue held until app-a's download ended
};

void PrintTo(const CacheOrderCase& c, std::ostream* out) { *out << c.label; }

class ConfigurationCacheOrderTest : public ConfigurationModuleCacheTest,
                                    public ::testing::WithParamInterface<CacheOrderCase> {};

TEST_P(ConfigurationCacheOrderTest, KeepsTheCopiesOfTheRecentAppIdsWhateverOrderTheDownloadsEndIn) {
    heldFiles_->HoldFirstDownloadOf(UrlOf("app-a"));
    HearAppId("app-a");
    queue_->RunAll();
    auto fetchingA = std::async(std::launch::async, [this] { fetches_->RunNext(); });
    const OpenedOnExit letItLand{heldFiles_->landing};
    ASSERT_TRUE(heldFiles_->written.WaitFor(1)) << "app-a's download has written its copy";

    HearAppId("app-b");
    queue_->RunAll();
    ASSERT_TRUE(fetches_->RunNext());
    HearNewestFetchEndOf("app-b");
    if (!GetParam().queueHeld) {
        queue_->RunAll();
    }
    if (GetParam().askedAgain) {
        HearAppId("app-a");
    }
    heldFiles_->landing.Open();
    fetchingA.get();
    queue_->RunAll();
    HearNewestFetchEndOf("app-a");
    queue_->RunAll();

    for (const std::string appId : {"app-a", "app-b"}) {
        EXPECT_EQ(FileOf(appId), CachedCopyOf(appId)) << appId;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ConfigurationCacheOrderTest,
    ::testing::Values(CacheOrderCase{"AskedAgainEndingBeforeTheCacheIsSettled", true, true},
                      CacheOrderCase{"AskedAgainEndingAfterTheCacheIsSettled", true, false},
                      CacheOrderCase{"LeftEndingBeforeTheCacheIsSettled", false, true},
                      CacheOrderCase{"LeftEndingAfterTheCacheIsSettled", false, false}),
    [](const ::testing::TestParamInfo<CacheOrderCase>& info) { return info.param.label; });

// app-b, asked for before app-a, is among the recent app ids when app-a's file lands: whether its download
// runs, has not started, never ends or gave up once app-a was asked for (as here), its copy stays. The next
// launch, should the app ask for app-b again, still finds it.
TEST_F(ConfigurationModuleCacheTest, TheCopyOfARecentAppIdStaysWhateverItsFetchDid) {
    Cache("app-b");
    HearAppId("app-b");
    queue_->RunAll();
    HearAppId("app-a");
    queue_->RunAll();
    ASSERT_TRUE(fetches_->RunNext());  // app-b's, which gives up: app-a is asked for now
    ASSERT_TRUE(fetches_->RunNext());  // app-a's
    HearNewestFetchEndOf("app-a");
    queue_->RunAll();

    EXPECT_EQ(FileOf("app-a"), CachedCopyOf("app-a"));
    EXPECT_EQ(FileOf("app-b"), CachedCopyOf("app-b"));
}

// The newest three app ids asked keep their copies: an app id asked again comes back among them, and the copy
// of one that left them goes at the next file that lands, also while its own download never ends.
TEST_F(ConfigurationModuleCacheTest, KeepsTheCopiesOfTheThreeAppIdsAskedLast) {
    const std::vector<std::string> all = {"app-a", "app-b", "app-c", "app-d"};
    for (const auto& appId : all) {
        Cache(appId);
    }
    struct Landing {
        std::string asked;
        std::vector<std::string> cached;
    };
    const Landing landings[] = {
        {"app-a", {"app-a"}},
        {"app-b", {"app-a", "app-b"}},
        {"app-c", {"app-a", "app-b", "app-c"}},
        {"app-a", {"app-a", "app-b", "app-c"}},
        {"app-d", {"app-a", "app-c", "app-d"}},
    };
    for (const auto& landing : landings) {
        SCOPED_TRACE(landing.asked);
        AskAndLand(landing.asked);
        EXPECT_EQ(landing.cached, CachedOf(all));
    }

    Silence("app-c");
    HearAppId("app-c");
    queue_->RunAll();
    auto unending = std::async(std::launch::async, [this] { fetches_->RunNext(); });
    const OpenedOnExit letItEnd{silence_};
    ASSERT_TRUE(silenced_.WaitFor(1)) << "app-c's download waits for its server";
    AskAndLand("app-b");
    EXPECT_EQ((std::vector<std::string>{"app-b", "app-c"}), CachedOf({"app-b", "app-c"}))
        << "app-c is among the three asked last, its download under way";
    AskAndLand("app-a");
    AskAndLand("app-d");
    EXPECT_EQ((std::vector<std::string>{"app-a", "app-b", "app-d"}), CachedOf(all))
        << "app-c left them while its download never ended";
}

// An answer that brings no file (a 404, or a 503 for which the cache hands back its copy) writes and removes
// nothing, for the app id asked last as for one the app left while its download was under way: the copies of
// the app ids no longer among the recent ones stay as well. Only a file the server brought settles the cache.
struct FailedDownloadCase {
    int status;
    bool itsOwnCopyCached;
    bool leftWhileDownloading;
};

void PrintTo(const FailedDownloadCase& c, std::ostream* out) {
    *out << c.status << (c.itsOwnCopyCached ? " own copy" : " no copy")
         << (c.leftWhileDownloading ? " left" : "");
}

class ConfigurationFailedDownloadTest : public ConfigurationModuleCacheTest,
                                        public ::testing::WithParamInterface<FailedDownloadCase> {};

TEST_P(ConfigurationFailedDownloadTest, WritesAndRemovesNothing) {
    const auto& param = GetParam();
    Cache("app-b");  // of an earlier launch: no longer among the recent app ids
    if (param.itsOwnCopyCached) {
        Cache("app-a");
    }
    Answer("app-a", param.status);
    HearAppId("app-a");
    queue_->RunAll();
    if (param.leftWhileDownloading) {
        HearAppId("app-c");  // its task, and so its fetch, waits until app-a's download ended
    }
    ASSERT_TRUE(fetches_->RunNext());
    const auto end = HearNewestFetchEndOf("app-a");
    queue_->RunAll();

    EXPECT_EQ(FileOf("app-b"), CachedCopyOf("app-b"));
    EXPECT_EQ(param.itsOwnCopyCached ? FileOf("app-a") : "", CachedCopyOf("app-a"));
    if (!param.leftWhileDownloading) {
        const auto state = StateOf(end);
        ASSERT_TRUE(state && state != SHARED_STATE_PENDING);
        EXPECT_EQ(param.itsOwnCopyCached ? "app-a" : "",
                  state == SHARED_STATE_PREV ? "" : state->OptString("s", ""));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfigurationFailedDownloadTest,
                         ::testing::Values(FailedDownloadCase{404, true, false},
                                           FailedDownloadCase{404, false, false},
                                           FailedDownloadCase{503, true, false},
                                           FailedDownloadCase{503, false, false},
                                           FailedDownloadCase{503, true, true}),
                         [](const ::testing::TestParamInfo<FailedDownloadCase>& info) {
                             return std::to_string(info.param.status) +
                                    (info.param.itsOwnCopyCached ? "ItsOwnCopy" : "NoCopyOfItsOwn") +
                                    (info.param.leftWhileDownloading ? "LeftWhileDownloading" : "");
                         });

/**
 * A launch booting on the saved app id whose copy an earlier launch left: the boot's request for it may be
 * heard before or after the app's first request, which the app makes at once.
 */
class ConfigurationBootCacheTest : public ConfigurationModuleCacheTest,
                                   public ::testing::WithParamInterface<bool> {
protected:
    void SaveAppId(const std::string& appId) {
        services_->localStorageService->GetDataStore(Configuration::DATASTORE_KEY)
            ->SetString(Configuration::PERSISTED_APPID, appId);
    }

    std::shared_ptr<Event> Boot() {
        auto event = EventBuilder("EventHub", EventType::HUB, EventSource::BOOTED)
                         .SetEventNumber(nextNumber_++)
                         .Build();
        hub_->DriveListeners(module_, event);
        return event;
    }

    /** Hears the request for the saved app id that the boot dispatched. */
    void HearTheBootsRequest() {
        for (const auto& event : hub_->DispatchedEvents()) {
            if (event->GetData()->OptBoolean("config.isinternalevent", false)) {
                Hear(event->GetName(), event->GetData());
                return;
            }
        }
        ADD_FAILURE() << "the boot asked for no saved app id";
    }

    /** A new launch over the same folders and stores, its app id's server silent: what its boot publishes. */
    std::shared_ptr<EventData> NextLaunchBootsWith() {
        queue_->Dispose();
        fetches_->Dispose();
        hub_ = std::make_shared<FakeEventHub>();
        queue_ = std::make_shared<ManualTaskExecutor>();
        fetches_ = std::make_shared<ManualTaskExecutor>();
        services_->threadingService = std::make_shared<ManualThreadingService>(fetches_);
        module_ = std::make_shared<Configuration>();
        hub_->Register(module_, queue_, services_);
        return StateOf(Boot());
    }
};

// The app asks for app-c at once, then for app-b again, whose download never ends (a Dispose cuts it).
// Whichever of the app's request and the boot's was heard first, app-b counts as asked at the boot, so
// app-c's landing keeps its copy, and the next launch boots with it while its server does not answer.
TEST_P(ConfigurationBootCacheTest, TheSavedAppIdsCopyOutlivesAnotherAppIdAskedAtOnce) {
    const bool bootsRequestFirst = GetParam();
    Cache("app-b");
    SaveAppId("app-b");
    Boot();
    if (bootsRequestFirst) {
        HearTheBootsRequest();
    }
    HearAppId("app-c");
    if (!bootsRequestFirst) {
        HearTheBootsRequest();
    }
    queue_->RunAll();
    while (fetches_->RunNext()) {
        // The boot's fetch of app-b, if any, ends as its server answers; app-c's lands.
    }
    HearNewestFetchEndOf("app-c");
    queue_->RunAll();
    ASSERT_EQ(FileOf("app-c"), CachedCopyOf("app-c"));

    Silence("app-b");
    HearAppId("app-b");
    queue_->RunAll();  // its fetch is never run: the launch ends with it

    EXPECT_EQ(FileOf("app-b"), CachedCopyOf("app-b"));
    const auto booted = NextLaunchBootsWith();
    ASSERT_TRUE(booted && booted != SHARED_STATE_PENDING && booted != SHARED_STATE_PREV);
    EXPECT_EQ("app-b", booted->OptString("s", ""));
}

INSTANTIATE_TEST_SUITE_P(Orders, ConfigurationBootCacheTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TheBootsRequestHeardFirst" : "TheAppsRequestHeardFirst";
                         });

}  // namespace
}  // namespace NuvraMobile
