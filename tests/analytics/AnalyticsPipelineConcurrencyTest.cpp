// The whole measurement road on a real core and hub over the native services: Configuration, Identity
// and Analytics, with a loopback HTTPS server as the measurement and the identity server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <utility>

#include "analytics/AnalyticsPublicApi.h"
#include "analytics/AnalyticsTestSupport.h"
#include "analytics/AnalyticsVersionProvider.h"
#include "core/Core.h"
#include "core/hub/EventHub.h"
#include "core/hub/SharedStateMarkers.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "core/values/Variant.h"
#include "identity/IdentityConstants.h"
#include "identity/IdentityPublicApi.h"
#include "platformShim/DataStoreInterface.h"
#include "platformShim/LocalStorageServiceInterface.h"
#include "services/PlatformServices.h"
#include "services/storage/NativeLocalStorageService.h"
#include "services/system/AppFolders.h"
#include "services/system/Reachability.h"
#include "shared/MobilePrivacyStatus.h"
#include "shared/VisitorIdAuthenticationState.h"
#include "support/CapturingLoggingService.h"
#include "support/ConfigurationTestSupport.h"
#include "support/HeldHub.h"
#include "support/LoopbackHttpsServer.h"
#include "support/MeasuringCore.h"
#include "support/ReachableLoopback.h"
#include "support/RecordingModule.h"
#include "support/StoredAnalyticsHits.h"
#include "support/ThreadSignals.h"
#include "support/UnwritableVfs.h"

namespace NuvraMobile {
namespace {

using namespace std::chrono_literals;

template <class Value, class Call>
Value Await(Call call) {
    auto answer = std::make_shared<std::promise<Value>>();
    auto future = answer->get_future();
    call([answer](Value value) { answer->set_value(value); });
    EXPECT_EQ(std::future_status::ready, future.wait_for(10s));
    return future.get();
}

class AnalyticsPipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppFolders::SetBundleDirectory((folders_.Root() / "bundle").string());
        server_.SetDefaultHandler([this](const LoopbackRequest& request) { return Serve(request); });
        server_.Handle("/id", [](const LoopbackRequest&) {
            return LoopbackResponse{200, {}, R"({"d_mid": "M1", "id_sync_ttl": 600})"};
        });
        shared_ = SharedPlatformServices::Create();
    }

    void TearDown() override {
        StopSession();
        AnalyticsVersionProvider::SetVersion("");
        server_.Stop();
        AppFolders::SetBundleDirectory("");
    }

    /** Records measurement hits; the identity service's other requests are answered and not recorded. */
    LoopbackResponse Serve(const LoopbackRequest& request) {
        if (request.path.rfind("/b/ss/", 0) != 0) {
            return {200, {}, ""};
        }
        std::lock_guard<std::mutex> lock(mutex_);
        hits_.push_back(request);
        received_.notify_all();
        int status = 200;
        if (!statuses_.empty()) {
            status = statuses_.front();
            statuses_.pop_front();
        }
        return {status, {}, ""};
    }

    void AnswerNextWith(int status) {
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_.push_back(status);
    }

    std::vector<LoopbackRequest> WaitForHits(size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> lock(mutex_);
        received_.wait_for(lock, timeout, [&] { return hits_.size() >= count; });
        return hits_;
    }

    void StartSession(bool withLifecycle = false) {
        auto started = StartMeasuringCore(*shared_, server_, withLifecycle, coreLog_);
        core_ = std::move(started.core);
        observer_ = std::move(started.observer);
    }

    void StopSession() {
        if (core_) {
            EXPECT_TRUE(core_->Dispose(10s));
            core_.reset();
            observer_.reset();
        }
    }

    void Configure(std::map<std::string, std::shared_ptr<Variant>> configuration) {
        configuration.emplace("analytics.server", Variant::FromString("127.0.0.1:" + std::to_string(server_.Port())));
        configuration.emplace("analytics.rsids", Variant::FromString("rs"));
        configuration.emplace("global.privacy", Variant::FromString("optedin"));
        configuration.emplace("skyloom.org", Variant::FromString("ORG1"));
        configuration.emplace("skyloom.server", Variant::FromString("127.0.0.1:" + std::to_string(server_.Port())));
        core_->UpdateConfiguration(configuration);
        // A track is built with the configuration valid at its own event: wait until this one is out.
        WaitForConfiguration([](const EventData& data) { return data.OptString("analytics.rsids", "") == "rs"; });
    }

    void TrackAction(const std::string& action) {
        auto data = std::make_shared<EventData>();
        data->PutString("action", action);
        data->PutStringMap("contextdata", {{"user", "a b"}});
        core_->Track(data);
    }

    /**
     * A track waits in memory until the identity state exists, and what waits in memory ends with the core:
     * tracks once the state is there, so the hit goes to the table, then ends the session unsent.
     */
    void TrackIntoTheTableAndEndTheSession(const std::string& action) {
        ASSERT_NE(nullptr, observer_->WaitFor([](const Event& event) {
            return event.GetName() == "STATE_CHANGE_EVENT" &&
                   event.GetData()->OptString("stateowner", "") ==
                       IdentityConstants::EventDataKeys::Identity::SHARED_STATE_NAME;
        }));
        TrackAction(action);
        EXPECT_EQ(1, QueueSize());
        StopSession();
        EXPECT_TRUE(WaitForHits(1, 0ms).empty());
    }

    /** The stored hits plus the waiting track requests, as the module answers. */
    std::int64_t QueueSize() { return QueueSizeThroughCore(*core_); }

    /** Returns once a configuration that matches was published. */
    void WaitForConfiguration(const std::function<bool(const EventData&)>& matches) {
        ASSERT_NE(nullptr, observer_->WaitFor([&](const Event& event) {
            return event.GetName() == "Configuration Response Event" && event.GetPairID().empty() &&
                   matches(*event.GetData());
        }));
    }

    /** A configuration of the collector with that privacy status by default. */
    std::string CollectorConfiguration(const std::string& privacy) {
        const std::string server = "127.0.0.1:" + std::to_string(server_.Port());
        return R"({"analytics.server": ")" + server + R"(", "analytics.rsids": "rs", "global.privacy": ")" +
               privacy + R"(", "skyloom.org": "ORG1", "skyloom.server": ")" + server + R"("})";
    }

    /** Packages the configuration as the app's own file. */
    void Package(const std::string& configuration) {
        std::filesystem::create_directories(folders_.Root() / "bundle");
        std::ofstream(folders_.Root() / "bundle" / "NVBMobileConfig.json") << configuration;
    }

    /** Returns once `count` configurations with the privacy were published. */
    void WaitForConfigurationCount(const std::string& privacy, int count) {
        ASSERT_TRUE(observer_->WaitUntil([&](const std::vector<std::shared_ptr<Event>>& events) {
            int published = 0;
            for (const auto& event : events) {
                published += event->GetName() == "Configuration Response Event" && event->GetPairID().empty() &&
                             event->GetData()->OptString("global.privacy", "") == privacy;
            }
            return published >= count;
        }));
    }

    void WaitForPrivacy(const std::string& privacy) {
        WaitForConfiguration(
            [&](const EventData& data) { return data.OptString("global.privacy", "") == privacy; });
    }

    ScopedTimeZone utc_{"UTC"};
    ScopedAppFolders folders_;
    LoopbackHttpsServer server_;
    ReachableLoopback reachable_{server_};
    std::mutex mutex_;
    std::condition_variable received_;
    std::vector<LoopbackRequest> hits_;
    std::deque<int> statuses_;
    std::shared_ptr<SharedPlatformServices> shared_;
    std::shared_ptr<Core> core_;
    std::shared_ptr<ObserverModule> observer_;
    /** The log of the cores started from then on, when a test reads it. */
    std::shared_ptr<LoggingServiceInterface> coreLog_;
};

TEST_F(AnalyticsPipelineTest, TrackedActionIsPostedOnceWithTheExpectedBody) {
    StartSession();
    Configure({});
    TrackAction("Login");
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ("POST", hits[0].method);
    EXPECT_TRUE(std::regex_match(hits[0].path, std::regex(R"(/b/ss/rs/0/unknown/s\d+)"))) << hits[0].path;
    EXPECT_TRUE(std::regex_match(
        hits[0].body, std::regex(R"(ndh=1&c\.&a\.&action=Login&\.a&user=a%20b&\.c&ce=UTF-8&cp=foreground&mid=\d{38})"
                                 R"(&pe=lnk_o&pev2=NMACTION%3ALogin&t=00%2F00%2F0000%2000%3A00%3A00%200%200)")))
        << hits[0].body;
    EXPECT_EQ("application/x-www-form-urlencoded", hits[0].Header("Content-Type"));
    EXPECT_EQ(1u, WaitForHits(2, 200ms).size());
}

TEST_F(AnalyticsPipelineTest, OfflineBatchIsSentWithTheHitAfterTheLimit) {
    StartSession();
    Configure({{"analytics.offlineEnabled", Variant::FromBoolean(true)},
               {"analytics.batchLimit", Variant::FromInteger(3)}});
    for (const char* action : {"A1", "A2", "A3"}) {
        TrackAction(action);
    }
    EXPECT_EQ(3, QueueSize());
    TrackAction("A4");
    const auto hits = WaitForHits(4);
    ASSERT_EQ(4u, hits.size());
    for (size_t index = 0; index < hits.size(); ++index) {
        EXPECT_NE(std::string::npos, hits[index].body.find("action=A" + std::to_string(index + 1)));
        EXPECT_NE(std::string::npos, hits[index].body.find("&ts="));
    }
}

TEST_F(AnalyticsPipelineTest, HitsKeptUnderUnknownPrivacyAreSentAfterOptIn) {
    StartSession();
    Configure({{"global.privacy", Variant::FromString("optunknown")}});
    TrackAction("Kept1");
    TrackAction("Kept2");
    EXPECT_EQ(2, QueueSize());
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    const auto hits = WaitForHits(2);
    ASSERT_EQ(2u, hits.size());
    EXPECT_NE(std::string::npos, hits[0].body.find("&privacy.&mode=unknown&.privacy"));
}

// A sending worker drains whatever the table holds, so this batch is built where none was ever sent.
TEST_F(AnalyticsPipelineTest, OptOutEmptiesTheTableOfBatchedHits) {
    StartSession();
    Configure({{"analytics.offlineEnabled", Variant::FromBoolean(true)},
               {"analytics.batchLimit", Variant::FromInteger(10)}});
    TrackAction("Stored");
    EXPECT_EQ(1, QueueSize());
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    WaitForPrivacy("optedout");
    EXPECT_EQ(0, QueueSize());
    EXPECT_TRUE(WaitForHits(1, 200ms).empty());
}

TEST_F(AnalyticsPipelineTest, HitAnsweredWithAnErrorIsFinishedAndUnsentHitWaitsForTheNetwork) {
    StartSession();
    Configure({});
    AnswerNextWith(500);
    TrackAction("Unavailable");
    ASSERT_EQ(1u, WaitForHits(1).size());

    Reachability::SetStatusForTesting(Reachability::Status::NOT_REACHABLE);
    TrackAction("Offline");
    Reachability::SetStatusForTesting(Reachability::Status::REACHABLE);
    TrackAction("Online");
    // The answered hit is not sent again: the next two are the later ones, in order.
    const auto hits = WaitForHits(3);
    ASSERT_EQ(3u, hits.size());
    EXPECT_NE(std::string::npos, hits[1].body.find("action=Offline"));
    EXPECT_NE(std::string::npos, hits[2].body.find("action=Online"));
}

// The queue's retry pause outlasts the launch: the hit the server did not take is sent by the next one.
TEST_F(AnalyticsPipelineTest, HitTheServerDidNotTakeIsSentAgainByTheNextLaunch) {
    StartSession();
    Configure({});
    AnswerNextWith(503);
    TrackAction("Unavailable");
    ASSERT_EQ(1u, WaitForHits(1).size());
    StopSession();
    EXPECT_EQ(1u, StoredAnalyticsPayloads(shared_->GetSystemInfoService()->GetApplicationCacheDir()).size());

    StartSession();
    const auto hits = WaitForHits(2);
    ASSERT_EQ(2u, hits.size());
    EXPECT_NE(std::string::npos, hits[1].body.find("action=Unavailable"));
}

TEST_F(AnalyticsPipelineTest, HitStoredBeforeARestartIsSentByTheNextCore) {
    StartSession();
    Configure({{"analytics.offlineEnabled", Variant::FromBoolean(true)},
               {"analytics.batchLimit", Variant::FromInteger(10)}});
    TrackIntoTheTableAndEndTheSession("BeforeRestart");

    StartSession();
    core_->UpdateConfiguration({{"analytics.batchLimit", Variant::FromInteger(0)}});
    WaitForConfiguration([](const EventData& data) { return data.OptInteger("analytics.batchLimit", -1) == 0; });
    TrackAction("AfterRestart");
    const auto hits = WaitForHits(2);
    ASSERT_EQ(2u, hits.size());
    EXPECT_NE(std::string::npos, hits[0].body.find("action=BeforeRestart"));
    EXPECT_NE(std::string::npos, hits[1].body.find("action=AfterRestart"));
}

// An earlier launch's hits in a file that later launches cannot write (a read-only file, or a read-only
// folder) stay there, unsent: each reaches the server once, from the first launch that can write the file.
// Each launch meanwhile sends its own hits from memory and leaves the file byte for byte as it was.
TEST_F(AnalyticsPipelineTest, StoredHitsOfAFileLaunchesCannotWriteAreSentOnceByTheFirstLaunchThatCan) {
    UnwritableVfs& disk = UnwritableVfs::Install();
    const std::string cacheDir = shared_->GetSystemInfoService()->GetApplicationCacheDir();
    const std::string file = cacheDir + "/NVBMobileAnalytics.sqlite";
    const auto bytesOfTheFile = [&file] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The app's road at the end of a launch disposes the core, then the services.
    const auto endLaunch = [this] {
        StopSession();
        shared_->Dispose(0ms);
    };
    // A launch of its own: fresh services over the same folders.
    const auto launch = [&] {
        endLaunch();
        shared_ = SharedPlatformServices::Create();
        StartSession();
    };
    constexpr int kUnwritableLaunches = 3;
    const struct {
        const char* name;
        std::function<void()> refuseWrites;
    } unwritable[] = {
        {"a read-only file", [&] { disk.MakeFileReadOnly(file); }},
        {"a read-only folder", [&] { disk.MakeFolderReadOnly(cacheDir); }},
    };
    for (const auto& refused : unwritable) {
        SCOPED_TRACE(refused.name);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hits_.clear();
        }
        launch();
        Configure({{"analytics.offlineEnabled", Variant::FromBoolean(true)},
                   {"analytics.batchLimit", Variant::FromInteger(10)}});
        // Tracked once the identity state is there, so that the hits go to the table (see above).
        ASSERT_NE(nullptr, observer_->WaitFor([](const Event& event) {
            return event.GetName() == "STATE_CHANGE_EVENT" &&
                   event.GetData()->OptString("stateowner", "") ==
                       IdentityConstants::EventDataKeys::Identity::SHARED_STATE_NAME;
        }));
        TrackAction("Stored1");
        TrackAction("Stored2");
        EXPECT_EQ(2, QueueSize());
        endLaunch();
        const std::string stored = bytesOfTheFile();
        refused.refuseWrites();

        std::vector<std::string> actions = {"Stored1", "Stored2", "Writable"};
        for (int index = 0; index < kUnwritableLaunches; ++index) {
            launch();
            Configure({{"analytics.batchLimit", Variant::FromInteger(0)}});
            actions.push_back("Unwritable" + std::to_string(index));
            TrackAction(actions.back());
            EXPECT_EQ(static_cast<size_t>(index + 1), WaitForHits(index + 1).size());
        }
        endLaunch();
        EXPECT_EQ(stored, bytesOfTheFile());
        disk.Clear();

        launch();
        Configure({{"analytics.batchLimit", Variant::FromInteger(0)}});
        TrackAction("Writable");
        const auto hits = WaitForHits(actions.size());
        EXPECT_EQ(actions.size(), WaitForHits(actions.size() + 1, 200ms).size());
        for (const std::string& action : actions) {
            const auto sent = std::count_if(hits.begin(), hits.end(), [&](const LoopbackRequest& hit) {
                return hit.body.find("action=" + action + "&") != std::string::npos;
            });
            EXPECT_EQ(1, sent) << action;
        }
    }
}

// The opt-in is seen by the track dispatched right after it, however soon the track is read, also while
// the opt-out before it is still being applied. A track made while opted out is never sent.
TEST_F(AnalyticsPipelineTest, ATrackRightAfterAnOptInIsSentRoundAfterRound) {
    StartSession();
    Configure({});
    struct Case {
        const char* name;
        bool waitForTheOptOut;
    };
    constexpr int kRounds = 20;
    int optOuts = 0;
    size_t sent = 0;
    for (const Case& each : {Case{"opt-out published first", true}, Case{"all at once", false}}) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(each.name) + ", round " + std::to_string(round));
            core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
            ++optOuts;
            if (each.waitForTheOptOut) {
                WaitForConfigurationCount("optedout", optOuts);
            }
            TrackAction("WhileOptedOut");
            core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
            const std::string action = "Round" + std::to_string(round);
            TrackAction(action);
            const auto hits = WaitForHits(++sent);
            ASSERT_EQ(sent, hits.size()) << action << " was dropped";
            EXPECT_NE(std::string::npos, hits.back().body.find("action=" + action + "&")) << hits.back().body;
        }
    }
    EXPECT_EQ(sent, WaitForHits(sent + 1, 200ms).size()) << "a track made while opted out was sent";
}

// The first track after privacy becomes unknown is built with the unknown configuration, possibly before
// Analytics has handled that configuration's answer; the opt-out after it clears its hit. Each round ends
// with an opt-in and a marked track, whose hit comes after any hit that was left: only the marks arrive.
TEST_F(AnalyticsPipelineTest, AHitTrackedWhilePrivacyIsUnknownIsNeverSentBeforeAnOptIn) {
    StartSession();
    Configure({});
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const std::string mark = "Mark" + std::to_string(round);
        SCOPED_TRACE(mark);
        core_->SetPrivacyStatus(MobilePrivacyStatus::UNKNOWN);
        TrackAction("WhileUnknown");
        core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
        WaitForConfigurationCount("optedout", round + 1);
        core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
        TrackAction(mark);
        const auto hits = WaitForHits(static_cast<size_t>(round) + 1);
        ASSERT_EQ(static_cast<size_t>(round) + 1, hits.size());
        EXPECT_NE(std::string::npos, hits.back().body.find("action=" + mark + "&")) << hits.back().body;
    }
    EXPECT_EQ(static_cast<size_t>(kRounds), WaitForHits(kRounds + 1, 200ms).size());
}

// With the packaged configuration standing, the configuration module's fetch of an app id's file waits on a
// server that has not answered. The update made meanwhile applies at once, the track right after it reads
// it, and the hit reaches the new server before the fetch ends; the identity getter answers meanwhile. The
// fetched file, which names no server, leaves the new one.
TEST_F(AnalyticsPipelineTest, AHitTrackedRightAfterANewServerIsSentToItWhileAFetchWaits) {
    SignalCounter downloads;
    Gate downloadAnswered;
    server_.Handle("/app-1.json", [&](const LoopbackRequest&) {
        downloads.Raise();
        downloadAnswered.Wait(60s);
        return LoopbackResponse{200, {}, R"({"analytics.batchLimit": 0})"};
    });
    // Answers nothing: its certificate is not trusted.
    LoopbackHttpsServer oldServer;
    Package(CollectorConfiguration("optedin"));
    StartSession();
    const auto identity = IdentityPublicApi::Create(core_->GetEventHub(), nullptr);
    Configure({{"analytics.server", Variant::FromString("127.0.0.1:" + std::to_string(oldServer.Port()))}});
    core_->ConfigureWithAppId("app-1");
    ASSERT_TRUE(downloads.WaitFor(1));

    core_->UpdateConfiguration(
        {{"analytics.server", Variant::FromString("127.0.0.1:" + std::to_string(server_.Port()))}});
    TrackAction("AfterTheMove");
    auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size()) << "the track waited for the fetch";
    EXPECT_NE(std::string::npos, hits[0].body.find("action=AfterTheMove&")) << hits[0].body;
    EXPECT_FALSE(Await<std::string>([&](auto callback) { identity->GetSkyloomId(callback); }).empty());

    downloadAnswered.Open();
    WaitForConfiguration([](const EventData& data) { return data.OptInteger("analytics.batchLimit", -1) == 0; });
    TrackAction("AfterTheFetch");
    hits = WaitForHits(2);
    ASSERT_EQ(2u, hits.size());
    EXPECT_NE(std::string::npos, hits[1].body.find("action=AfterTheFetch&")) << hits[1].body;
}

// A first launch offline asks for an app id's file, which cannot come, opts in and tracks; the packaged
// configuration, whose default is opted out, stands meanwhile. The track reads the opt-in and its hit is
// stored. The next launch is online, and its fetched file, opted out by default again, answers: the
// opt-in stands and the stored hit is sent.
TEST_F(AnalyticsPipelineTest, ATrackMadeOfflineDuringAFetchIsSentByTheNextLaunchOnline) {
    const std::string configuration = CollectorConfiguration("optedout");
    Package(configuration);
    // Offline, the configuration server cannot be reached either. The server outlives the test's body.
    const auto offline = std::make_shared<std::atomic<bool>>(true);
    server_.Handle("/app-1.json", [offline, configuration](const LoopbackRequest&) {
        return *offline ? LoopbackResponse{503, {}, ""} : LoopbackResponse{200, {}, configuration};
    });

    Reachability::SetStatusForTesting(Reachability::Status::NOT_REACHABLE);
    StartSession();
    core_->ConfigureWithAppId("app-1");
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    TrackIntoTheTableAndEndTheSession("Offline");

    *offline = false;
    Reachability::SetStatusForTesting(Reachability::Status::REACHABLE);
    StartSession();
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size());
    EXPECT_NE(std::string::npos, hits[0].body.find("action=Offline&")) << hits[0].body;
}

// The app's packaged configuration leaves privacy unknown; the app id's file, opted out by default, comes
// before or after the opt-in that the app made right after asking for it. The track made after the opt-in
// is sent either way, and a file that comes last is applied under the opt-in: no module hears of an
// opt-out that no event had, which would clear the track.
struct AnswerOrderCase {
    const char* name;
    bool fileComesFirst;
};

class AnalyticsAnswerOrderTest : public AnalyticsPipelineTest,
                                 public ::testing::WithParamInterface<AnswerOrderCase> {
protected:
    void TearDown() override {
        answer_.Open();
        AnalyticsPipelineTest::TearDown();
    }

    Gate answer_;
};

TEST_P(AnalyticsAnswerOrderTest, ATrackAfterAnOptInIsSent) {
    Package(CollectorConfiguration("optunknown"));
    const std::string optedOut = CollectorConfiguration("optedout");
    const std::string file = optedOut.substr(0, optedOut.size() - 1) + R"(, "fetched": "yes"})";
    server_.Handle("/app-1.json", [this, file](const LoopbackRequest&) {
        answer_.Wait(60s);
        return LoopbackResponse{200, {}, file};
    });
    StartSession();
    core_->ConfigureWithAppId("app-1");
    if (GetParam().fileComesFirst) {
        answer_.Open();
        WaitForConfiguration([](const EventData& data) { return data.OptString("fetched", "") == "yes"; });
    }
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    TrackAction("AfterTheOptIn");
    answer_.Open();
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size()) << "the track after the opt-in was dropped";
    EXPECT_NE(std::string::npos, hits[0].body.find("action=AfterTheOptIn&")) << hits[0].body;

    WaitForConfiguration([](const EventData& data) { return data.OptString("fetched", "") == "yes"; });
    const auto optIn = observer_->WaitFor([](const Event& event) {
        return event.GetName() == "Configuration Response Event" &&
               event.GetData()->OptString("global.privacy", "") == "optedin";
    });
    ASSERT_NE(nullptr, optIn);
    for (const auto& event : observer_->Events()) {
        EXPECT_FALSE(event->GetEventNumber() > optIn->GetEventNumber() &&
                     event->GetName() == "Configuration Response Event" &&
                     event->GetData()->OptString("global.privacy", "") == "optedout")
            << "an opt-out after the opt-in";
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, AnalyticsAnswerOrderTest,
                         ::testing::Values(AnswerOrderCase{"FileFirst", true},
                                           AnswerOrderCase{"FileLast", false}),
                         [](const ::testing::TestParamInfo<AnswerOrderCase>& info) { return info.param.name; });

/** A first launch, nothing packaged or cached: the file of "app-1" is held until the test lets it come. */
class AnalyticsHeldFetchTest : public AnalyticsPipelineTest {
protected:
    void TearDown() override {
        answer_.Open();
        AnalyticsPipelineTest::TearDown();
    }

    void HoldTheFileOfApp1(const std::string& file) {
        server_.Handle("/app-1.json", [this, file](const LoopbackRequest&) {
            asked_.Raise();
            answer_.Wait(60s);
            return LoopbackResponse{200, {}, file};
        });
    }

    SignalCounter asked_;
    Gate answer_;
};

// The app asks for an app id's file and makes a request, before it or while the file is fetched, and tracks
// while it is fetched. A request alone names no server: the track waits for the file, whatever its default
// privacy, and is sent with the request over it. A file that cannot be read changes nothing.
enum class RequestMade { OptIn, Update, FileThatCannotBeRead };

struct FirstLaunchCase {
    const char* name;
    const char* fetchedPrivacy;
    RequestMade request;
    bool beforeTheAppId;
};

void PrintTo(const FirstLaunchCase& c, std::ostream* out) { *out << c.name; }

class AnalyticsFirstLaunchTest : public AnalyticsHeldFetchTest,
                                 public ::testing::WithParamInterface<FirstLaunchCase> {
protected:
    void MakeTheRequest() {
        switch (GetParam().request) {
            case RequestMade::OptIn:
                core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
                break;
            case RequestMade::Update:
                core_->UpdateConfiguration({{"marker", Variant::FromString("update")}});
                break;
            case RequestMade::FileThatCannotBeRead:
                core_->ConfigureWithFileInPath((folders_.Root() / "no-such-file.json").string());
                break;
        }
    }
};

TEST_P(AnalyticsFirstLaunchTest, ATrackMadeDuringTheFetchAfterARequestIsSent) {
    HoldTheFileOfApp1(CollectorConfiguration(GetParam().fetchedPrivacy));
    StartSession();
    if (GetParam().beforeTheAppId) {
        MakeTheRequest();
    }
    core_->ConfigureWithAppId("app-1");
    ASSERT_TRUE(asked_.WaitFor(1));
    if (!GetParam().beforeTheAppId) {
        MakeTheRequest();
    }
    TrackAction("DuringTheFetch");
    answer_.Open();
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size()) << "the track was dropped";
    EXPECT_NE(std::string::npos, hits[0].body.find("action=DuringTheFetch&")) << hits[0].body;
}

INSTANTIATE_TEST_SUITE_P(
    FirstLaunch, AnalyticsFirstLaunchTest,
    ::testing::Values(
        FirstLaunchCase{"OptInOverOptedIn", "optedin", RequestMade::OptIn, false},
        FirstLaunchCase{"OptInOverOptedOut", "optedout", RequestMade::OptIn, false},
        FirstLaunchCase{"OptInOverUnknown", "optunknown", RequestMade::OptIn, false},
        FirstLaunchCase{"UpdateOverOptedIn", "optedin", RequestMade::Update, false},
        FirstLaunchCase{"OptInBeforeTheAppIdOverOptedOut", "optedout", RequestMade::OptIn, true},
        FirstLaunchCase{"UpdateBeforeTheAppIdOverOptedIn", "optedin", RequestMade::Update, true},
        FirstLaunchCase{"AFileThatCannotBeReadOverOptedIn", "optedin", RequestMade::FileThatCannotBeRead,
                        false}),
    [](const ::testing::TestParamInfo<FirstLaunchCase>& info) { return info.param.name; });

// The longest wait of a track held for the first file: the device is offline when the app opts in, asks for
// its app id and tracks; the track is sent once the network comes back and the file with it.
TEST_F(AnalyticsPipelineTest, ATrackMadeOfflineAfterAnOptInBeforeTheFirstFileIsSentWhenTheFileComes) {
    const auto offline = std::make_shared<std::atomic<bool>>(true);
    const auto asked = std::make_shared<SignalCounter>();
    server_.Handle("/app-1.json", [offline, asked, file = CollectorConfiguration("optedout")](const LoopbackRequest&) {
        asked->Raise();
        return *offline ? LoopbackResponse{503, {}, ""} : LoopbackResponse{200, {}, file};
    });
    Reachability::SetStatusForTesting(Reachability::Status::NOT_REACHABLE);
    StartSession();
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    core_->ConfigureWithAppId("app-1");
    ASSERT_TRUE(asked->WaitFor(1));
    TrackAction("Offline");
    *offline = false;
    Reachability::SetStatusForTesting(Reachability::Status::REACHABLE);
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size()) << "the track was dropped";
    EXPECT_NE(std::string::npos, hits[0].body.find("action=Offline&")) << hits[0].body;
}

// A track made while the user had opted out is never sent, whatever the user chooses after it before the file
// comes, and after.
TEST_F(AnalyticsHeldFetchTest, ATrackMadeWhileOptedOutDuringTheFirstFetchIsNeverSent) {
    HoldTheFileOfApp1(CollectorConfiguration("optedin"));
    StartSession();
    core_->ConfigureWithAppId("app-1");
    ASSERT_TRUE(asked_.WaitFor(1));
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    TrackAction("WhileOptedOut");
    core_->SetPrivacyStatus(MobilePrivacyStatus::UNKNOWN);
    answer_.Open();
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    TrackAction("AfterTheOptIn");
    // Stored hits are sent oldest first: the one made while opted out would come first.
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size());
    EXPECT_NE(std::string::npos, hits[0].body.find("action=AfterTheOptIn&")) << hits[0].body;
    StopSession();
    EXPECT_EQ(1u, WaitForHits(2, 0ms).size());
}

// A first launch: the app chooses its privacy, in a call of its own or inside its update of the collector and
// the organisation, tracks, and only then asks for its app id, whose file never comes. The track came before
// the app id and applies at once: it is sent without waiting for the file.
class AnalyticsTrackBeforeTheAppIdTest : public AnalyticsHeldFetchTest,
                                         public ::testing::WithParamInterface<bool> {};

TEST_P(AnalyticsTrackBeforeTheAppIdTest, IsSentThoughTheDownloadNeverEnds) {
    const bool privacyChosenAlone = GetParam();
    HoldTheFileOfApp1(CollectorConfiguration("optedin"));
    StartSession();
    const std::string server = "127.0.0.1:" + std::to_string(server_.Port());
    std::map<std::string, std::shared_ptr<Variant>> update{{"analytics.server", Variant::FromString(server)},
                                                           {"analytics.rsids", Variant::FromString("rs")},
                                                           {"skyloom.org", Variant::FromString("ORG1")},
                                                           {"skyloom.server", Variant::FromString(server)}};
    if (privacyChosenAlone) {
        core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    } else {
        update.emplace("global.privacy", Variant::FromString("optedin"));
    }
    core_->UpdateConfiguration(update);
    TrackAction("BeforeTheAppId");
    core_->ConfigureWithAppId("app-1");
    ASSERT_TRUE(asked_.WaitFor(1));
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size()) << "the track waits for the download";
    EXPECT_NE(std::string::npos, hits[0].body.find("action=BeforeTheAppId&")) << hits[0].body;
}

INSTANTIATE_TEST_SUITE_P(Privacy, AnalyticsTrackBeforeTheAppIdTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ChosenAlone" : "InsideTheUpdate";
                         });

// A first launch that ends while the app id's file is still being fetched: the track made meanwhile waits in
// Analytics for the first configuration, and is lost with the core. The Dispose says so, in its answer and
// in its one line.
TEST_F(AnalyticsPipelineTest, ATrackWaitingForTheFirstConfigurationAtDisposeIsCountedAsDropped) {
    ScopedCapturingLog log(LoggingMode::Warning);
    coreLog_ = log.ServicePtr();
    // Shared with the server's thread, which may still hold the fetch when the body ends.
    const auto asked = std::make_shared<SignalCounter>();
    const auto answer = std::make_shared<Gate>();
    server_.Handle("/app-1.json", [asked, answer, file = CollectorConfiguration("optedin")](const LoopbackRequest&) {
        asked->Raise();
        answer->Hold();
        return LoopbackResponse{200, {}, file};
    });
    StartSession();
    core_->ConfigureWithAppId("app-1");
    ASSERT_TRUE(asked->WaitFor(1));
    TrackAction("DuringTheFetch");
    // Answered once the track has been handed to the module's waiting queue.
    ASSERT_EQ(1, QueueSize());

    EXPECT_FALSE(core_->Dispose(10s));
    answer->Open();
    EXPECT_TRUE(core_->Dispose(10s)) << "said false twice";
    core_.reset();
    observer_.reset();
    const auto dropped = log.Service().GetMessages(LoggingMode::Warning);
    const auto lines = std::count_if(dropped.begin(), dropped.end(), [](const std::string& line) {
        return line.rfind("Dispose dropped work dispatched before it and not yet done: ", 0) == 0;
    });
    EXPECT_EQ(1, lines);
    EXPECT_TRUE(log.Service().Contains("1 events waiting in com.nuvra.module.analytics")) << ::testing::PrintToString(dropped);
}

/**
 * A configuration file whose read waits for the test: a named pipe, opened by the test's end once the reader
 * has opened it, and read to its end once the test writes the text and closes its end.
 */
class FileReadHeldOpen {
public:
    explicit FileReadHeldOpen(std::filesystem::path path) : path_(std::move(path)) {
        EXPECT_EQ(0, mkfifo(path_.c_str(), 0600));
    }
    ~FileReadHeldOpen() { Finish(""); }
    FileReadHeldOpen(const FileReadHeldOpen&) = delete;
    FileReadHeldOpen& operator=(const FileReadHeldOpen&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    /** True once a reader has the file open; it then waits in its read. */
    bool WaitForTheReader() {
        return WaitUntil([this] { return (writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
    }

    /** Lets the reader read `text` and end. */
    void Finish(const std::string& text) {
        if (writer_ < 0) {
            return;
        }
        EXPECT_EQ(static_cast<ssize_t>(text.size()), write(writer_, text.data(), text.size()));
        close(std::exchange(writer_, -1));
    }

private:
    const std::filesystem::path path_;
    int writer_ = -1;
};

// The app opts out while the configuration's queue reads a slow file, and disposes with too little time for
// it: the disposal drops the opt-out's task, and says so. The next launch boots opted out all the same, and
// the hit made before the opt-out, still stored, is sent neither then nor after a later opt-in.
TEST_F(AnalyticsPipelineTest, AnOptOutWhoseTaskADisposalDroppedStandsAtTheNextLaunch) {
    ScopedCapturingLog log(LoggingMode::Warning);
    coreLog_ = log.ServicePtr();
    StartSession();
    Configure({{"global.privacy", Variant::FromString("optunknown")}});
    // Identity's state for the configuration's privacy is out: the track is stored at once, not kept in
    // memory, where the short disposal would drop it.
    ASSERT_TRUE(WaitUntil([&] {
        const auto identity = observer_->GetSharedEventState(
            IdentityConstants::EventDataKeys::Identity::SHARED_STATE_NAME, observer_->Events().back());
        return identity && identity != SHARED_STATE_PENDING;
    }));
    TrackAction("BeforeTheOptOut");
    ASSERT_EQ(1, QueueSize());
    FileReadHeldOpen slowFile(folders_.Root() / "slow.json");
    core_->ConfigureWithFileInPath(slowFile.Path().string());
    ASSERT_TRUE(slowFile.WaitForTheReader());
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    // Answered behind the opt-out's pass: the hub has passed it to every module.
    QueueSize();
    EXPECT_FALSE(core_->Dispose(50ms));
    slowFile.Finish(CollectorConfiguration("optedin"));
    EXPECT_TRUE(core_->Dispose(10s)) << "said false twice";
    core_.reset();
    observer_.reset();
    ASSERT_TRUE(log.Service().Contains("tasks of com.nuvra.module.configuration"))
        << ::testing::PrintToString(log.Service().GetMessages(LoggingMode::Warning));
    const auto stored = StoredAnalyticsPayloads(shared_->GetSystemInfoService()->GetApplicationCacheDir());
    ASSERT_EQ(1u, stored.size());
    EXPECT_NE(std::string::npos, stored[0].find("action=BeforeTheOptOut&")) << stored[0];

    coreLog_.reset();
    StartSession();
    EXPECT_EQ(MobilePrivacyStatus::OPT_OUT,
              Await<MobilePrivacyStatus>([&](auto callback) { core_->GetPrivacyStatus(callback); }));
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    TrackAction("AfterTheOptIn");
    // Stored hits are sent oldest first: the one made before the opt-out would come first.
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size());
    EXPECT_NE(std::string::npos, hits[0].body.find("action=AfterTheOptIn&")) << hits[0].body;
}

// The app opts out while the hub is held by an earlier event's listener and an earlier update's task waits on
// the configuration's queue behind a slow file. That task runs before the hub passes the opt-out, and a
// disposal with no time then drops the opt-out's event, and says so. The next launch boots opted out all the
// same.
TEST_F(AnalyticsPipelineTest,
       AnOptOutWhoseEventADisposalDroppedAfterAnEarlierUpdatesTaskStandsAtTheNextLaunch) {
    ScopedCapturingLog log(LoggingMode::Warning);
    coreLog_ = log.ServicePtr();
    StartSession();
    Configure({});
    FileReadHeldOpen slowFile(folders_.Root() / "slow.json");
    core_->ConfigureWithFileInPath(slowFile.Path().string());
    ASSERT_TRUE(slowFile.WaitForTheReader());
    core_->UpdateConfiguration({{"analytics.rsids", Variant::FromString("rs2")}});
    HeldHub hub;
    ASSERT_TRUE(hub.Hold(*core_));
    // Passed before the held event: the update's own.
    const auto events = observer_->Events();
    const auto update = *std::find_if(events.rbegin(), events.rend(), [](const auto& event) {
        return event->GetName() == "Configuration Update";
    });
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    slowFile.Finish(CollectorConfiguration("optedin"));
    ASSERT_TRUE(WaitUntil(
        [&] { return observer_->ConfigurationStateAt(update->GetEventNumber()) != SHARED_STATE_PENDING; }));
    EXPECT_FALSE(core_->Dispose(0ms));
    hub.Release();
    EXPECT_TRUE(core_->Dispose(10s)) << "said false twice";
    core_.reset();
    observer_.reset();
    ASSERT_TRUE(log.Service().Contains("Dispose dropped work dispatched before it and not yet done"))
        << ::testing::PrintToString(log.Service().GetMessages(LoggingMode::Warning));

    coreLog_.reset();
    StartSession();
    EXPECT_EQ(MobilePrivacyStatus::OPT_OUT,
              Await<MobilePrivacyStatus>([&](auto callback) { core_->GetPrivacyStatus(callback); }));
}

// The file's build environment changes from launch to launch (its app id's file edited on the server), each
// file naming its own privacy for its environment. An opt-out made in an earlier launch, under whatever
// environment, stands over every later file's: the last launch publishes it, and a track made then is never
// sent.
class PrivacyInEveryEnvironmentTest : public AnalyticsPipelineTest,
                                      public ::testing::WithParamInterface<std::vector<std::string>> {
protected:
    /** The collector's file, opted in, and opted in again for the environment it names (none: ""). */
    std::string FileOfEnvironment(const std::string& environment) {
        std::string file = CollectorConfiguration("optedin");
        if (environment.empty()) {
            return file;
        }
        file.pop_back();
        return file + R"(, "build.environment": ")" + environment + R"(", "__)" + environment +
               R"(__global.privacy": "optedin"})";
    }
};

TEST_P(PrivacyInEveryEnvironmentTest, AnOptOutStandsWhateverEnvironmentALaterFileNames) {
    for (const auto& environment : GetParam()) {
        Package(FileOfEnvironment(environment));
        StartSession();
        // Made once the launch's file stands, as an app's call after the boot.
        WaitForConfiguration(
            [](const EventData& data) { return data.OptString("analytics.rsids", "") == "rs"; });
        core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
        StopSession();
    }

    Package(FileOfEnvironment("prod"));
    StartSession();
    const auto booted = observer_->WaitFor([](const Event& event) {
        return event.GetName() == "Configuration Response Event" && event.GetPairID().empty();
    });
    ASSERT_NE(nullptr, booted);
    EXPECT_EQ("optedout", booted->GetData()->OptString("global.privacy", ""));
    EXPECT_EQ(MobilePrivacyStatus::OPT_OUT,
              Await<MobilePrivacyStatus>([&](auto callback) { core_->GetPrivacyStatus(callback); }));
    TrackAction("WhileOptedOut");
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    TrackAction("AfterTheOptIn");
    // A hit tracked while opted in would be sent first.
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size());
    EXPECT_NE(std::string::npos, hits[0].body.find("action=AfterTheOptIn&")) << hits[0].body;
}

INSTANTIATE_TEST_SUITE_P(Launches, PrivacyInEveryEnvironmentTest,
                         ::testing::Values(std::vector<std::string>{"", "dev"},
                                           std::vector<std::string>{"dev"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             return info.param.size() == 2 ? "OptedOutWithoutAnEnvironmentThenUnderDev"
                                                           : "OptedOutUnderDev";
                         });

/** The identity server's and the analytics-id answers on "/id", told apart by the query; records the queries. */
class IdAnswers {
public:
    static constexpr const char* kAid = "0123456789ABCDEF-0123456789ABCDEF";

    LoopbackResponse Answer(const LoopbackRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        queries_.push_back(request.query);
        changed_.notify_all();
        if (request.query.find("d_rtbd=json") != std::string::npos) {
            return {200, {}, R"({"d_mid": "M1", "id_sync_ttl": 600})"};
        }
        return {200, {}, std::string(R"({"id": ")") + kAid + "\"}"};
    }

    /** Waits up to 10 s for a query that contains `part`. */
    bool WaitForQueryWith(const std::string& part) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] {
            for (const auto& query : queries_) {
                if (query.find(part) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> queries_;
};


TEST_F(AnalyticsPipelineTest, LaunchHitAndIdentifiersReachTheServersAndTheFacade) {
    const auto ids = std::make_shared<IdAnswers>();
    server_.Handle("/id", [ids](const LoopbackRequest& request) { return ids->Answer(request); });
    StartSession(/*withLifecycle=*/true);
    const auto analytics = AnalyticsPublicApi::Create(core_->GetEventHub(), nullptr, "OIP-test");
    Configure({});
    core_->LifecycleStart({});
    const auto hits = WaitForHits(1);
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ(0u, hits[0].path.find("/b/ss/rs/0/OIP-test/s")) << hits[0].path;
    EXPECT_NE(std::string::npos, hits[0].body.find("LaunchEvent=LaunchEvent")) << hits[0].body;
    EXPECT_NE(std::string::npos, hits[0].body.find("Launches=1")) << hits[0].body;
    EXPECT_NE(std::string::npos, hits[0].body.find("internalaction=Lifecycle")) << hits[0].body;
    // Identity syncs the analytics id the server gave, once.
    EXPECT_TRUE(ids->WaitForQueryWith(std::string("d_cid_ic=AVID%01") + IdAnswers::kAid));

    EXPECT_EQ(IdAnswers::kAid, Await<std::string>([&](auto callback) { analytics->GetTrackingIdentifier(callback); }));
    analytics->UpdateVisitorIdentifier("visitor-7");
    EXPECT_EQ("visitor-7", Await<std::string>([&](auto callback) { analytics->GetVisitorIdentifier(callback); }));
    EXPECT_LE(0, Await<std::int64_t>([&](auto callback) { analytics->GetQueueSize(callback); }));
    EXPECT_EQ(1u, WaitForHits(2, 200ms).size()) << "one launch hit";
}

// Privacy choices in event order, on the whole road: whatever the app asks right after an opt-out, nothing
// the opt-out cleared leaves the device after it, and the identity server hears the opt-out of the visitor.
class PrivacyOrderTest : public AnalyticsPipelineTest {
protected:
    void SetUp() override {
        AnalyticsPipelineTest::SetUp();
        server_.Handle("/id", [this](const LoopbackRequest& request) { return AnswerId(request); });
        server_.SetDefaultHandler([this](const LoopbackRequest& request) {
            // Decided before the hit is recorded: the test sets it once it saw the hits before.
            const bool hold = request.path.rfind("/b/ss/", 0) == 0 && holdNextHit_.exchange(false);
            auto response = Serve(request);
            if (hold) {
                hitAnswer_.Wait(60s);
            }
            return response;
        });
        server_.Handle("/qzoptout.jpg", [this](const LoopbackRequest& request) {
            // Read once: the answer and what is noted of it must agree though a test changes it meanwhile.
            const std::int32_t status = optOutStatus_.load();
            Record(request, status == 200);
            return LoopbackResponse{status, {}, ""};
        });
    }

    void TearDown() override {
        syncAnswer_.Open();
        fileAnswer_.Open();
        hitAnswer_.Open();
        AnalyticsPipelineTest::TearDown();
    }

    LoopbackResponse AnswerId(const LoopbackRequest& request) {
        Record(request);
        if (request.query.find("d_rtbd=json") == std::string::npos) {
            return {200, {}, std::string(R"({"id": ")") + IdAnswers::kAid + "\"}"};
        }
        if (holdSyncs_) {
            syncAnswer_.Wait(60s);
        }
        if (syncStatus_ != 200) {
            return {syncStatus_.load(), {}, ""};
        }
        return {200, {}, R"({"d_mid": "M1", "d_blob": "B1", "dcs_region": 9, "id_sync_ttl": 600})"};
    }

    void Record(const LoopbackRequest& request, bool takenOptOut = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        identityRequests_.push_back(request.path + "?" + request.query);
        takenOptOuts_ += takenOptOut ? 1 : 0;
        received_.notify_all();
    }

    /** Waits up to 10 s for an identity request that contains every part; returns it, or empty. */
    std::string WaitForIdentityRequest(const std::vector<std::string>& parts) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string found;
        received_.wait_for(lock, 10s, [&] {
            for (const auto& request : identityRequests_) {
                if (std::all_of(parts.begin(), parts.end(),
                                [&](const std::string& part) { return request.find(part) != std::string::npos; })) {
                    found = request;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::vector<std::string> IdentityRequests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return identityRequests_;
    }

    /** Opted in, with a visitor id synced and an analytics id; returns the visitor id a hit carries. */
    std::string KnownVisitor() {
        StartSession();
        identity_ = IdentityPublicApi::Create(core_->GetEventHub(), nullptr);
        Configure({});
        EXPECT_FALSE(WaitForIdentityRequest({"d_cid_ic=AVID%01"}).empty()) << "the analytics id";
        TrackAction("Before");
        const auto hits = WaitForHits(1);
        EXPECT_EQ(1u, hits.size());
        std::smatch mid;
        const std::string body = hits.empty() ? "" : hits[0].body;
        EXPECT_TRUE(std::regex_search(body, mid, std::regex("(^|&)mid=([0-9]+)"))) << body;
        EXPECT_NE(std::string::npos, body.find(std::string("aid=") + IdAnswers::kAid)) << body;
        return mid.size() > 2 ? mid[2].str() : "no visitor id";
    }

    std::string VisitorIdAnswered() {
        return Await<std::string>([&](auto callback) { identity_->GetSkyloomId(callback); });
    }

    /** Waits up to 10 s for a hit of the tracked action; true once one came. */
    bool WaitForHitOf(const std::string& action) {
        std::unique_lock<std::mutex> lock(mutex_);
        return received_.wait_for(lock, 10s, [&] {
            return std::any_of(hits_.begin(), hits_.end(), [&](const LoopbackRequest& hit) {
                return hit.body.find("action=" + action + "&") != std::string::npos;
            });
        });
    }

    /** The server of the loopback collector, as a configuration names it. */
    std::string LoopbackServer() const { return "127.0.0.1:" + std::to_string(server_.Port()); }

    /** The opt-out requests the identity server received. */
    std::vector<std::string> OptOutRequests() {
        std::vector<std::string> optOuts;
        for (const auto& request : IdentityRequests()) {
            if (request.rfind("/qzoptout.jpg", 0) == 0) {
                optOuts.push_back(request);
            }
        }
        return optOuts;
    }

    /** Waits up to 10 s until the identity server received `count` opt-out requests. */
    bool WaitForOptOutRequests(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return received_.wait_for(lock, 10s, [&] {
            return static_cast<size_t>(std::count_if(identityRequests_.begin(), identityRequests_.end(),
                                                     [](const std::string& request) {
                                                         return request.rfind("/qzoptout.jpg", 0) == 0;
                                                     })) >= count;
        });
    }

    /**
     * Ends the launch, then starts the next one with the identity server taking opt-outs: true once the server
     * took one (up to 10 s). A request of the first launch still on its way may be the one, which is as good:
     * the server heard the opt-out.
     */
    bool NextLaunchTellsAnOptOut() {
        StopSession();
        optOutStatus_ = 200;
        StartSession();
        std::unique_lock<std::mutex> lock(mutex_);
        return received_.wait_for(lock, 10s, [&] { return takenOptOuts_ > 0; });
    }

    std::shared_ptr<IdentityPublicApi> identity_;
    std::vector<std::string> identityRequests_;
    /** The opt-out requests the identity server answered 200. */
    int takenOptOuts_ = 0;
    std::atomic<bool> holdSyncs_{false};
    /** The next measurement hit is answered only once `hitAnswer_` opens. */
    std::atomic<bool> holdNextHit_{false};
    Gate hitAnswer_;
    /** What the identity server answers an opt-out request. */
    std::atomic<int> optOutStatus_{200};
    /** What the identity server answers a sync, once `syncAnswer_` lets it when `holdSyncs_`. */
    std::atomic<int> syncStatus_{200};
    Gate syncAnswer_;
    SignalCounter fileAsked_;
    Gate fileAnswer_;
};

struct QuickChoiceCase {
    const char* name;
    MobilePrivacyStatus next;
    bool afterTheOptOutsAnswer;
};

void PrintTo(const QuickChoiceCase& c, std::ostream* out) { *out << c.name; }

class PrivacyQuickChoiceTest : public PrivacyOrderTest, public ::testing::WithParamInterface<QuickChoiceCase> {};

// The app opts out, then chooses again at once (or once the opt-out was answered), then tracks and asks for the
// visitor id: neither the hit nor the answer carries an identifier the opt-out cleared.
TEST_P(PrivacyQuickChoiceTest, NothingTheOptOutClearedLeavesWithWhatComesAfterIt) {
    const std::string forgotten = KnownVisitor();
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    if (GetParam().afterTheOptOutsAnswer) {
        WaitForPrivacy("optedout");
    }
    core_->SetPrivacyStatus(GetParam().next);
    TrackAction("After");
    EXPECT_NE(forgotten, VisitorIdAnswered());
    const auto urlVariables = Await<std::string>([&](auto callback) { identity_->GetUrlVariables(callback); });
    EXPECT_EQ(std::string::npos, urlVariables.find(forgotten)) << urlVariables;
    EXPECT_EQ(std::string::npos, urlVariables.find(IdAnswers::kAid)) << urlVariables;
    if (GetParam().next != MobilePrivacyStatus::OPT_IN) {
        core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    }
    const auto hits = WaitForHits(2);
    ASSERT_EQ(2u, hits.size());
    EXPECT_NE(std::string::npos, hits[1].body.find("action=After&")) << hits[1].body;
    EXPECT_EQ(std::string::npos, hits[1].body.find("mid=" + forgotten)) << hits[1].body;
    EXPECT_EQ(std::string::npos, hits[1].body.find(std::string("aid=") + IdAnswers::kAid)) << hits[1].body;
    EXPECT_EQ(std::string::npos, hits[1].body.find("cxmb=B1")) << hits[1].body;
    EXPECT_FALSE(WaitForIdentityRequest({"/qzoptout.jpg", "d_mid=" + forgotten}).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PrivacyQuickChoiceTest,
    ::testing::Values(QuickChoiceCase{"OptInAtOnce", MobilePrivacyStatus::OPT_IN, false},
                      QuickChoiceCase{"UnknownAtOnce", MobilePrivacyStatus::UNKNOWN, false},
                      QuickChoiceCase{"OptInAfterTheOptOutsAnswer", MobilePrivacyStatus::OPT_IN, true}),
    [](const ::testing::TestParamInfo<QuickChoiceCase>& info) { return info.param.name; });

// A sync right after the opt-out reads it already: the server hears the opt-out of the visitor, once, and no
// sync after it carries the visitor id.
TEST_F(PrivacyOrderTest, TheIdentityServerHearsAnOptOutFollowedAtOnceByASync) {
    const std::string forgotten = KnownVisitor();
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    identity_->SyncIdentifier("crm", "u1", VisitorIdAuthenticationState::AUTHENTICATED);
    EXPECT_FALSE(WaitForIdentityRequest({"/qzoptout.jpg", "d_mid=" + forgotten}).empty());
    StopSession();
    const auto requests = IdentityRequests();
    EXPECT_EQ(1, std::count_if(requests.begin(), requests.end(),
                               [](const std::string& request) { return request.rfind("/qzoptout.jpg", 0) == 0; }));
    EXPECT_EQ(0, std::count_if(requests.begin(), requests.end(),
                               [](const std::string& request) { return request.find("crm") != std::string::npos; }));
}

// An identity server too busy to take the opt-out: the next launch tells it again.
TEST_F(PrivacyOrderTest, AnOptOutTheIdentityServerDidNotTakeIsToldByTheNextLaunch) {
    const std::string forgotten = KnownVisitor();
    optOutStatus_ = 503;
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    ASSERT_FALSE(WaitForIdentityRequest({"/qzoptout.jpg", "d_mid=" + forgotten}).empty());
    ASSERT_TRUE(NextLaunchTellsAnOptOut()) << ::testing::PrintToString(IdentityRequests());
    for (const auto& request : OptOutRequests()) {
        EXPECT_NE(std::string::npos, request.find("d_mid=" + forgotten)) << request;
    }
}

// A sync stored before the opt-out waits behind one on the wire: once the opt-out is asked for, it is never
// sent, though the opt-out's configuration comes after.
TEST_F(PrivacyOrderTest, ASyncStoredBeforeAnOptOutIsNeverSentAfterIt) {
    KnownVisitor();
    holdSyncs_ = true;
    identity_->SyncIdentifier("crm", "on-the-wire", VisitorIdAuthenticationState::AUTHENTICATED);
    ASSERT_FALSE(WaitForIdentityRequest({"d_rtbd=json", "on-the-wire"}).empty());
    identity_->SyncIdentifier("crm", "stored", VisitorIdAuthenticationState::AUTHENTICATED);
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    ASSERT_FALSE(WaitForIdentityRequest({"/qzoptout.jpg"}).empty());
    syncAnswer_.Open();
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    identity_->SyncIdentifier("crm", "after", VisitorIdAuthenticationState::AUTHENTICATED);
    ASSERT_FALSE(WaitForIdentityRequest({"d_rtbd=json", "after"}).empty());
    const auto requests = IdentityRequests();
    EXPECT_EQ(0, std::count_if(requests.begin(), requests.end(),
                               [](const std::string& request) { return request.find("stored") != std::string::npos; }));
}

// A hit stored behind one on the wire when the app opts out is never sent once the SDK has heard the opt-out
// (a getter asked after it was answered), whatever the app chooses next.
TEST_F(PrivacyOrderTest, AHitStoredBeforeAnOptOutIsNeverSentAfterIt) {
    KnownVisitor();
    holdNextHit_ = true;
    TrackAction("OnTheWire");
    ASSERT_EQ(2u, WaitForHits(2).size());
    TrackAction("Stored");
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    Await<MobilePrivacyStatus>([&](auto callback) { core_->GetPrivacyStatus(callback); });
    hitAnswer_.Open();
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    TrackAction("After");
    const auto hits = WaitForHits(3);
    ASSERT_EQ(3u, hits.size());
    for (const auto& hit : hits) {
        EXPECT_EQ(std::string::npos, hit.body.find("action=Stored&")) << hit.body;
    }
}

// A first launch with a visitor id stored, which an earlier launch synced with ORG1's server: the opt-out is
// held for the app id's file. It is told at once to that server, the boot's sync made before it is never
// sent, and nothing is told again once the file comes.
TEST_F(PrivacyOrderTest, AnOptOutHeldForTheFirstFileIsToldAtOnceToTheServerThatKnewTheStoredVisitorId) {
    const std::string stored = "12345678901234567890123456789012345678";
    const auto store = CreateNativeLocalStorageService()->GetDataStore("visitorIDServiceDataStore");
    store->SetString("NUVRAMOBILE_PERSISTED_MID", stored);
    store->SetString("NUVRAMOBILE_PERSISTED_MID_SERVER", "ORG1;" + LoopbackServer());
    server_.Handle("/app-1.json", [this](const LoopbackRequest&) {
        fileAsked_.Raise();
        fileAnswer_.Wait(60s);
        return LoopbackResponse{200, {}, CollectorConfiguration("optedin")};
    });
    StartSession();
    core_->ConfigureWithAppId("app-1");
    ASSERT_TRUE(fileAsked_.WaitFor(1));
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    EXPECT_FALSE(WaitForIdentityRequest({"/qzoptout.jpg", "d_mid=" + stored, "d_orgid=ORG1"}).empty());
    fileAnswer_.Open();
    WaitForConfiguration([](const EventData& data) { return data.OptString("skyloom.org", "") == "ORG1"; });
    StopSession();
    EXPECT_EQ(1u, OptOutRequests().size());
    const auto requests = IdentityRequests();
    EXPECT_EQ(0, std::count_if(requests.begin(), requests.end(), [](const std::string& request) {
                  return request.find("d_rtbd=json") != std::string::npos;
              })) << "the boot's sync was made before the opt-out";
}

// The visitor's server (ORG1's) is too busy to take the opt-out, and the organisation changes: by an update
// in that launch, then in the next one. Each chance tells ORG1 again, never ORG2, which never knew the
// visitor.
TEST_F(PrivacyOrderTest, AnOptOutIsToldOnlyToTheOrganisationThatKnewTheVisitor) {
    const std::string forgotten = KnownVisitor();
    optOutStatus_ = 503;
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    ASSERT_TRUE(WaitForOptOutRequests(1));
    core_->UpdateConfiguration({{"skyloom.org", Variant::FromString("ORG2")}});
    WaitForConfiguration([](const EventData& data) { return data.OptString("skyloom.org", "") == "ORG2"; });
    ASSERT_TRUE(WaitForOptOutRequests(2)) << "the configuration is a chance";
    ASSERT_TRUE(NextLaunchTellsAnOptOut()) << "the next launch is one";
    StopSession();
    for (const auto& request : OptOutRequests()) {
        EXPECT_NE(std::string::npos, request.find("d_orgid=ORG1")) << request;
        EXPECT_NE(std::string::npos, request.find("d_mid=" + forgotten)) << request;
    }
}

/** The visitor id a request carries. */
std::string VisitorIdIn(const std::string& request) {
    std::smatch mid;
    return std::regex_search(request, mid, std::regex("d_mid=([0-9]+)")) ? mid[1].str() : "no visitor id";
}

struct ReceivedSyncCase {
    const char* name;
    /** A visitor id the last version stored without its server. */
    bool storedWithoutServer;
    int syncStatus;
    /** The sync's answer never comes: the request times out. */
    bool syncTimesOut;
};

void PrintTo(const ReceivedSyncCase& c, std::ostream* out) { *out << c.name; }

class ReceivedSyncTest : public PrivacyOrderTest, public ::testing::WithParamInterface<ReceivedSyncCase> {};

// The server received a sync carrying the visitor id, whatever came back: it hears the id's opt-out, and
// while it refuses it, the next launch tells it again.
TEST_P(ReceivedSyncTest, TheServerASyncWasSentToHearsTheOptOut) {
    const std::string stored = "12345678901234567890123456789012345678";
    if (GetParam().storedWithoutServer) {
        CreateNativeLocalStorageService()
            ->GetDataStore("visitorIDServiceDataStore")
            ->SetString("NUVRAMOBILE_PERSISTED_MID", stored);
    }
    syncStatus_ = GetParam().syncStatus;
    holdSyncs_ = GetParam().syncTimesOut;
    optOutStatus_ = 503;
    StartSession();
    identity_ = IdentityPublicApi::Create(core_->GetEventHub(), nullptr);
    Configure({});
    const auto sync = WaitForIdentityRequest({"d_rtbd=json", "d_orgid=ORG1", "d_mid="});
    ASSERT_FALSE(sync.empty());
    const auto visitorId = VisitorIdIn(sync);
    if (GetParam().storedWithoutServer) {
        EXPECT_EQ(stored, visitorId);
    }
    if (GetParam().syncTimesOut) {
        // The queue sends the next sync only once the first one's request has ended.
        identity_->SyncIdentifier("crm", "next", VisitorIdAuthenticationState::AUTHENTICATED);
        ASSERT_FALSE(WaitForIdentityRequest({"d_rtbd=json", "next"}).empty());
    }
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    const std::vector<std::string> optOut{"/qzoptout.jpg", "d_mid=" + visitorId, "d_orgid=ORG1"};
    EXPECT_FALSE(WaitForIdentityRequest(optOut).empty());
    syncAnswer_.Open();
    EXPECT_TRUE(NextLaunchTellsAnOptOut()) << "the next launch";
    StopSession();
    for (const auto& request : OptOutRequests()) {
        EXPECT_NE(std::string::npos, request.find("d_mid=" + visitorId + "&d_orgid=ORG1")) << request;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReceivedSyncTest,
    ::testing::Values(ReceivedSyncCase{"BootSyncAnswered503", false, 503, false},
                      ReceivedSyncCase{"StoredWithoutServerSyncAnswered503", true, 503, false},
                      ReceivedSyncCase{"SyncAnswerTimedOut", false, 200, true}),
    [](const ::testing::TestParamInfo<ReceivedSyncCase>& info) { return info.param.name; });

// The visitor id went to ORG1 in one launch; the next carries it to ORG2, and the opt-out comes while that
// sync is on its way, its answer late. Each organisation hears it, and no other.
TEST_F(PrivacyOrderTest,
       AnIdSentToTwoOrganisationsIsToldToEachThoughTheOptOutCameWhileTheSecondSyncWasOnItsWay) {
    const std::string forgotten = KnownVisitor();
    StopSession();
    server_.Handle("/id", [this](const LoopbackRequest& request) {
        if (request.query.find("d_orgid=ORG2") == std::string::npos) {
            return AnswerId(request);
        }
        Record(request);
        syncAnswer_.Wait(60s);
        return LoopbackResponse{200, {}, "{}"};
    });
    StartSession();
    identity_ = IdentityPublicApi::Create(core_->GetEventHub(), nullptr);
    Configure({{"skyloom.org", Variant::FromString("ORG2")}});
    identity_->SyncIdentifier("crm", "to-org2", VisitorIdAuthenticationState::AUTHENTICATED);
    ASSERT_FALSE(WaitForIdentityRequest({"d_rtbd=json", "d_orgid=ORG2", "d_mid=" + forgotten}).empty());
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    for (const char* org : {"ORG1", "ORG2"}) {
        EXPECT_FALSE(
            WaitForIdentityRequest({"/qzoptout.jpg", "d_mid=" + forgotten + "&d_orgid=" + org}).empty())
            << org;
    }
    syncAnswer_.Open();
    StopSession();
    for (const auto& request : OptOutRequests()) {
        EXPECT_TRUE(request.find("d_mid=" + forgotten + "&d_orgid=ORG1") != std::string::npos ||
                    request.find("d_mid=" + forgotten + "&d_orgid=ORG2") != std::string::npos)
            << request;
    }
}

// A visitor id known to a server whose address the URL rule refuses, and an untold opt-out stored with it:
// their opt-out can never be told there. It gives no request, and neither the launch that holds them nor the
// next stops: an opt-out and an opt-in are followed, and the track after them is sent, not held behind the
// one made while opted out. The boot's sync is held on the wire in the first launch, so that the visitor id
// is still known only to the refused server at the opt-out.
TEST_F(PrivacyOrderTest, AnOptOutWhoseServerCannotBeUsedStopsNoLaunch) {
    const std::string refusedUntold = "98765432109876543210987654321098765432";
    holdSyncs_ = true;
    const char* launches[] = {"First", "Next"};
    for (size_t launch = 0; launch < 2; ++launch) {
        const auto store = CreateNativeLocalStorageService()->GetDataStore("visitorIDServiceDataStore");
        store->SetString("NUVRAMOBILE_PERSISTED_MID", "12345678901234567890123456789012345678");
        store->SetString("NUVRAMOBILE_PERSISTED_MID_SERVER", "ORG1;10.0.0.1");
        store->SetString("NUVRAMOBILE_UNTOLD_OPT_OUT_MID", refusedUntold + ";ORG1;10.0.0.1");
        StartSession();
        identity_ = IdentityPublicApi::Create(core_->GetEventHub(), nullptr);
        Configure({});
        core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
        EXPECT_EQ("", VisitorIdAnswered());
        TrackAction("WhileOptedOut");
        core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
        TrackAction(launches[launch]);
        // A hit whose answer a disposal cut may come once more: the launch's own is looked for.
        EXPECT_TRUE(WaitForHitOf(launches[launch])) << launches[launch] << ": the tracks wait behind the opt-out";
        syncAnswer_.Open();
        StopSession();
    }
    for (const auto& hit : WaitForHits(0, 0ms)) {
        EXPECT_EQ(std::string::npos, hit.body.find("action=WhileOptedOut&")) << hit.body;
    }
    for (const auto& request : OptOutRequests()) {
        EXPECT_EQ(std::string::npos, request.find(refusedUntold)) << request;
    }
}

}  // namespace
}  // namespace NuvraMobile
