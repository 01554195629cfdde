#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "configuration/Configuration.h"
#include "core/hub/SharedStateMarkers.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "services/json/NativeJsonUtilityService.h"
#include "support/ConfigurationTestSupport.h"
#include "support/FakeEventHub.h"
#include "support/FakePlatformServices.h"
#include "support/FakeSystemInfoService.h"
#include "support/ManualTaskExecutor.h"
#include "support/RulesBundleFakes.h"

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

// The cache keeps the file of the app id asked last, the one the next launch boots with, decided at the fetch's
// own place among the app's requests: a request made before the fetch's end is heard, though still waiting in the
// queue (also one made after the download itself ended), keeps its app id's copy; one made after does not count.
enum class Heard { kWhileFetching, kOnceDownloaded, kAfterTheEnd };

struct HeardBeforeTheEnd {
    const char* label;
    std::vector<std::string> appIds;  // their tasks not run before the fetch's end is handled
    Heard when;
    bool dropsTheOtherCopies;
};

void PrintTo(const HeardBeforeTheEnd& heard, std::ostream* out) { *out << heard.label; }

class ConfigurationCacheAtFetchEndTest : public ConfigurationFetchEndTest,
                                         public ::testing::WithParamInterface<HeardBeforeTheEnd> {};

TEST_P(ConfigurationCacheAtFetchEndTest, KeepsTheCopyOfTheAppIdAskedLastAtTheFetchsEnd) {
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

    using Deletions = std::vector<std::pair<std::string, std::deque<std::string>>>;
    const Deletions keepingItsOwnCopy = {{"config", {"https://config.nuvra.com/app-1.json"}}};
    EXPECT_EQ(GetParam().dropsTheOtherCopies ? keepingItsOwnCopy : Deletions(), files_->deletions);
}

INSTANTIATE_TEST_SUITE_P(
    Heard, ConfigurationCacheAtFetchEndTest,
    ::testing::Values(HeardBeforeTheEnd{"Nothing", {}, Heard::kWhileFetching, true},
                      HeardBeforeTheEnd{"TheSameAppId", {"app-1"}, Heard::kWhileFetching, true},
                      HeardBeforeTheEnd{"AnotherAppId", {"app-2"}, Heard::kWhileFetching, false},
                      HeardBeforeTheEnd{"AnotherThenTheSameAppId", {"app-2", "app-1"}, Heard::kWhileFetching, true},
                      HeardBeforeTheEnd{"AnotherAppIdOnceTheDownloadEnded", {"app-2"}, Heard::kOnceDownloaded, false},
                      HeardBeforeTheEnd{"AnotherAppIdAfterTheEnd", {"app-2"}, Heard::kAfterTheEnd, true}),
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

}  // namespace
}  // namespace NuvraMobile
