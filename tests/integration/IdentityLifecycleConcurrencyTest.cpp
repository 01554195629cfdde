// The core, hub, Configuration, Identity and Lifecycle modules and the native services together, over a
// temporary folder, with a loopback HTTPS server as the identity and configuration-file server.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "core/Core.h"
#include "core/hub/EventHub.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "identity/IdentityPublicApi.h"
#include "lifecycle/LifecyclePublicApi.h"
#include "platformShim/DataStoreInterface.h"
#include "platformShim/DatabaseInterface.h"
#include "platformShim/DatabaseServiceInterface.h"
#include "platformShim/LocalStorageServiceInterface.h"
#include "platformShim/NetworkServiceInterface.h"
#include "platformShim/QueryBuilder.h"
#include "platformShim/QueryResultInterface.h"
#include "services/PlatformServices.h"
#include "shared/VisitorIdSerializer.h"
#include "support/ConfigurationTestSupport.h"
#include "support/CoreBoot.h"
#include "support/FakePlatformServices.h"
#include "support/LoopbackHttpsServer.h"
#include "support/ReachableLoopback.h"
#include "support/ScriptedNetworkService.h"

namespace NuvraMobile {
namespace {

using namespace std::chrono_literals;

// Each test gets its own app folders, bundle folder and loopback HTTPS server. The server records
// every path it is asked for in requests_, under mutex_, so tests can wait for and count requests.
// networks_ keeps each network service the core asked for, so IdUrls can read back the URLs the
// module built.
class IdentityIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler runs on the server's thread, so Serve takes mutex_ before it touches the
        // recorded requests or the scripted answer.
        server_.SetDefaultHandler([this](const LoopbackRequest& request) { return Serve(request); });
        shared_ = SharedPlatformServices::Create();
        // The configuration points skyloom.server at the loopback port, so identity requests go to
        // server_. It is written before any StartSession, so the boot reads it.
        std::ofstream(Bundle() / "NVBMobileConfig.json")
            << R"({"skyloom.org": "ORG1", "global.privacy": "optedin", "skyloom.server": "127.0.0.1:)"
            << server_.Port() << R"("})";
    }

    void TearDown() override {
        // The core is disposed while the server still answers. StopSession does nothing when a
        // test has already stopped its session.
        StopSession();
        server_.Stop();
    }

    LoopbackResponse Serve(const LoopbackRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request.path);
        // Waking every waiter after each push lets WaitForRequests recheck its count under the
        // same lock.
        requested_.notify_all();
        if (request.path == "/id") {
            // "/id" gets whatever Answer last set (200 and "{}" until then); "/qzoptout.jpg" gets
            // 200, and any other path gets 404.
            return {idStatus_, {}, idBody_};
        }
        return {request.path == "/qzoptout.jpg" ? 200 : 404, {}, ""};
    }

    // Only requests served after this returns see the new answer. Serve holds the same lock while
    // it reads the answer.
    void Answer(int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        idStatus_ = status;
        idBody_ = body;
    }

    /** Waits until the server has received `count` requests of the path. */
    bool WaitForRequests(const std::string& path, size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before the first wait, so requests already recorded count. The
        // result is false if 10 s pass short of `count`.
        return requested_.wait_for(lock, 10s, [&] { return CountLocked(path) >= count; });
    }

    size_t Count(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return CountLocked(path);
    }

    // The caller must hold mutex_, as Count and the WaitForRequests predicate do.
    size_t CountLocked(const std::string& path) const {
        return static_cast<size_t>(std::count(requests_.begin(), requests_.end(), path));
    }

    void StartSession() {
        // The hub asks for services once for itself and once per module: each set is recorded.
        core_ = Core::Create([this] {
            auto inner = shared_->CreatePlatformServices();
            // The network service recorded and downloads sent to the server.
            auto services = std::make_shared<FakePlatformServices>(inner);
            auto network = std::make_shared<ScriptedNetworkService>(inner->GetNetworkService());
            networks_.push_back(network);
            services->networkService = network;
            // Downloads from the configuration host are rewritten to the loopback server, so the
            // app-id configuration refresh fetches from server_.
            services->remoteFileManagerService = std::make_shared<RewritingRemoteFileManager>(
                inner->GetRemoteFileManagerService(), "https://config.nuvra.com", server_.Url(""));
            return services;
        });
        // The observer is registered before Identity, Lifecycle and the boot, so it sees the boot
        // event and every later response.
        observer_ = std::make_shared<ObserverModule>();
        core_->GetEventHub()->RegisterModule(observer_);
        IdentityPublicApi::Create(core_->GetEventHub(), nullptr)->RegisterIdentity();
        LifecyclePublicApi::Create(core_->GetEventHub(), nullptr)->Register();
        BootCore(*core_);
        // A failed ASSERT here ends StartSession only; the calling test goes on past it.
        booted_ = observer_->WaitForName("EventHub");
        ASSERT_NE(nullptr, booted_);
    }

    void StopSession() {
        if (core_) {
            // Resetting the core and observer lets a test start a second session over the same
            // folders and storage.
            EXPECT_TRUE(core_->Dispose(10s));
            core_.reset();
            observer_.reset();
        }
    }

    /** Sends a sync of the ids and waits for the module's answer to it. */
    std::shared_ptr<Event> Sync(const std::map<std::string, std::string>& ids, int state) {
        auto data = std::make_shared<EventData>();
        data->PutStringMap("visitoridentifiers", ids);
        // The reload check shows how these numbers are read: state 1 comes back as AUTHENTICATED
        // and state 2 as LOGGED_OUT.
        data->PutInteger("authenticationstate", state);
        data->PutBoolean("forcesync", false);
        data->PutBoolean("issyncevent", true);
        const auto request =
            EventBuilder("IdentityRequestIdentity", EventType::IDENTITY, EventSource::REQUEST_IDENTITY).SetData(data).Build();
        core_->GetEventHub()->Dispatch(request);
        return observer_->WaitFor([&](const Event& event) {
            // Matching on the pair ID keeps the boot's answer, or an earlier Sync's answer, from
            // being taken for this one.
            return event.GetName() == "UPDATED_IDENTITY_RESPONSE" && event.GetPairID() == request->GetResponsePairID();
        });
    }

    /** Asks for the identifiers; the answer comes after every task the module had queued before. */
    std::shared_ptr<EventData> AskIdentifiers() {
        const auto request = EventBuilder("IdentityRequestIdentity", EventType::IDENTITY, EventSource::REQUEST_IDENTITY)
                                 .SetData(std::make_shared<EventData>())
                                 .Build();
        core_->GetEventHub()->Dispatch(request);
        const auto answer = observer_->WaitFor([&](const Event& event) {
            return event.GetName() == "IDENTITY_RESPONSE_CONTENT_ONE_TIME" &&
                   event.GetPairID() == request->GetResponsePairID();
        });
        // The result is null when no matching answer came, and callers assert on that.
        return answer ? answer->GetData() : nullptr;
    }

    std::shared_ptr<DataStoreInterface> Store() {
        return shared_->GetLocalStorageService()->GetDataStore("visitorIDServiceDataStore");
    }

    int StoredRequests() {
        const auto database = shared_->GetDatabaseService()->OpenDatabase("NVBMobileIdentity.sqlite");
        const auto result = database->RunQuery(QueryBuilder("IDENTITY_REQUESTS", {"ID"}).Build());
        // -1 tells a failed query apart from an empty queue, which counts 0.
        const int count = result ? result->GetCount() : -1;
        if (result) {
            result->Close();
        }
        return count;
    }

    std::vector<std::string> IdUrls() const {
        std::vector<std::string> urls;
        for (const auto& network : networks_) {
            for (const auto& request : network->Requests()) {
                // Only URLs containing "/id?" are kept, which leaves out configuration downloads
                // and the opt-out pixel.
                if (request.url.find("/id?") != std::string::npos) {
                    urls.push_back(request.url);
                }
            }
        }
        return urls;
    }

    const std::filesystem::path& Bundle() const { return bundle_.Path(); }

    ScopedAppFolders folders_;
    // Members are built in declaration order. bundle_ needs folders_ and reachable_ needs server_,
    // so each must stay below what it uses.
    ScopedBundleFolder bundle_{folders_.Root() / "bundle"};
    LoopbackHttpsServer server_;
    ReachableLoopback reachable_{server_};
    std::mutex mutex_;
    std::condition_variable requested_;
    std::vector<std::string> requests_;
    int idStatus_ = 200;
    std::string idBody_ = "{}";
    std::shared_ptr<SharedPlatformServices> shared_;
    std::vector<std::shared_ptr<ScriptedNetworkService>> networks_;
    std::shared_ptr<Core> core_;
    std::shared_ptr<ObserverModule> observer_;
    std::shared_ptr<Event> booted_;
};

TEST_F(IdentityIntegrationTest, BootSyncsOnceAppliesTheAnswerAndTheNextCoreReloadsTheIds) {
    // The answer is set before the session starts, so the boot's own sync receives it.
    Answer(200, R"({"d_mid": "1", "d_blob": "blob 1", "dcs_region": 7, "id_sync_ttl": 1234})");
    StartSession();
    ASSERT_NE(nullptr, observer_->WaitForName("UPDATED_IDENTITY_RESPONSE"));
    ASSERT_EQ(1u, IdUrls().size());
    EXPECT_EQ(1u, Count("/id"));
    // The boot's URL carries only the org and a 38-digit mid generated by the client, with no
    // customer ids.
    const std::regex bootUrl(R"(https://127\.0\.0\.1:\d+/id\?d_rtbd=json&d_ver=2&d_orgid=ORG1&d_mid=\d{38})");
    EXPECT_TRUE(std::regex_match(IdUrls()[0], bootUrl)) << IdUrls()[0];
    const auto mid = Store()->GetString("NUVRAMOBILE_PERSISTED_MID", "");
    EXPECT_EQ(38u, mid.size());
    EXPECT_EQ("blob 1", Store()->GetString("NUVRAMOBILE_PERSISTED_MID_BLOB", ""));
    // The region number 7 from the answer is stored as the text "7".
    EXPECT_EQ("7", Store()->GetString("NUVRAMOBILE_PERSISTED_MID_HINT", ""));
    EXPECT_EQ(1234, Store()->GetLong("NUVRAMOBILE_VISITORID_TTL", 0));
    EXPECT_NE(0, Store()->GetLong("NUVRAMOBILE_VISITORID_SYNC", 0));

    ASSERT_NE(nullptr, Sync({{"crm", "a b"}}, 1));
    ASSERT_NE(nullptr, Sync({{"odd", "p&q%01r"}}, 2));
    ASSERT_EQ(3u, IdUrls().size());
    // The second URL reuses the blob and region from the boot's answer. The customer id is encoded
    // as type %01 id %01 state, so "a b" with state 1 becomes crm%01a%20b%011.
    EXPECT_NE(std::string::npos, IdUrls()[1].find("&d_blob=blob%201&dcs_region=7&d_cid_ic=crm%01a%20b%011")) << IdUrls()[1];
    // Inside the id, "&" becomes %26 and "%" becomes %25. So "p&q%01r" turns into p%26q%2501r,
    // followed by %012 for state 2.
    EXPECT_NE(std::string::npos, IdUrls()[2].find("&d_cid_ic=odd%01p%26q%2501r%012")) << IdUrls()[2];
    StopSession();

    // The new core shares the old folders, so the mid and the ids must come from storage.
    StartSession();
    const auto state = AskIdentifiers();
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(mid, state->OptString("mid", ""));
    const auto ids = state->GetTypedVector<VisitorId>("visitoridslist");
    ASSERT_TRUE(ids.HasValue());
    ASSERT_EQ(2u, ids.Value().size());
    // The ids come back in the order they were synced.
    EXPECT_EQ("a b", ids.Value()[0]->GetId());
    EXPECT_EQ(VisitorIdAuthenticationState::AUTHENTICATED, ids.Value()[0]->GetAuthenticationState());
    EXPECT_EQ("p&q%01r", ids.Value()[1]->GetId());
    EXPECT_EQ(VisitorIdAuthenticationState::LOGGED_OUT, ids.Value()[1]->GetAuthenticationState());
}

// The boot's sync reaches the server, which so knows the visitor id; the app's sync stays queued, waiting for
// its retry. The opt-out deletes it and the ids, and tells the server.
TEST_F(IdentityIntegrationTest, OptOutEmptiesTheQueueAndTheStoredIdsAndSendsThePixel) {
    // With a 200 answer, the boot's sync completes and leaves nothing queued.
    Answer(200, "{}");
    StartSession();
    ASSERT_NE(nullptr, observer_->WaitForName("UPDATED_IDENTITY_RESPONSE"));
    // From here on /id fails, so the app's sync stays in the request queue.
    Answer(503, "");
    auto data = std::make_shared<EventData>();
    data->PutStringMap("visitoridentifiers", {{"crm", "42"}});
    data->PutBoolean("issyncevent", true);
    core_->GetEventHub()->Dispatch(
        EventBuilder("IdentityRequestIdentity", EventType::IDENTITY, EventSource::REQUEST_IDENTITY).SetData(data).Build());
    // This answer comes after the queued sync has been handled.
    ASSERT_NE(nullptr, AskIdentifiers());
    // Two /id requests are expected: the boot's and the app's failed one.
    ASSERT_TRUE(WaitForRequests("/id", 2));
    EXPECT_EQ(1, StoredRequests());
    EXPECT_TRUE(Store()->Contains("NUVRAMOBILE_VISITORID_IDS"));

    // Opting out must empty the request queue and the stored ids, and request the pixel from the
    // server.
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    ASSERT_TRUE(WaitForRequests("/qzoptout.jpg", 1));
    const auto state = AskIdentifiers();
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(1u, state->Size());  // "lastsync" alone
    EXPECT_EQ(0, StoredRequests());
    EXPECT_FALSE(Store()->Contains("NUVRAMOBILE_VISITORID_IDS"));
    EXPECT_FALSE(Store()->Contains("NUVRAMOBILE_PERSISTED_MID"));
}

TEST_F(IdentityIntegrationTest, LifecycleStartPublishesTheLaunchAndRefreshesTheConfiguration) {
    // The app ID in the bundle's properties makes the boot refresh the configuration once by app
    // ID.
    std::ofstream(Bundle() / "Info.properties") << "CFBundleName=App\nNVBMobileAppID=app-1\n";
    StartSession();
    const auto countRefreshes = [](const std::vector<std::shared_ptr<Event>>& events) {
        return std::count_if(events.begin(), events.end(), [](const std::shared_ptr<Event>& event) {
            return event->GetName() == "Configure with AppID Internal";
        });
    };
    // Waiting for exactly one refresh gives a known baseline before LifecycleStart.
    ASSERT_TRUE(observer_->WaitUntil([&](const auto& events) { return countRefreshes(events) == 1; }));

    // The app's own context entry should appear beside the lifecycle's own entries.
    core_->LifecycleStart({{"own", "x"}});
    const auto start = observer_->WaitForName("LifecycleStart");
    ASSERT_NE(nullptr, start);
    std::map<std::string, std::string> context;
    ASSERT_TRUE(start->GetData()->GetStringMap("lifecyclecontextdata", context));
    // The folders are fresh, so this is the first launch and an install event.
    EXPECT_EQ("1", context["launches"]);
    EXPECT_EQ("InstallEvent", context["installevent"]);
    EXPECT_EQ("x", context["own"]);
    // LifecycleStart must bring a second configuration refresh.
    EXPECT_TRUE(observer_->WaitUntil([&](const auto& events) { return countRefreshes(events) == 2; }));
}

}  // namespace
}  // namespace NuvraMobile
