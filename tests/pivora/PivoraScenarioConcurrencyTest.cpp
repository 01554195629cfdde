// The personalisation module on a real core and hub with the Configuration module and the native
// services, against a loopback HTTPS server standing in for the delivery server. Identity and Lifecycle
// are fixed states published under those modules' names, and in the last test the real modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/Core.h"
#include "core/hub/EventHub.h"
#include "core/module/InternalModule.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/SdkError.h"
#include "core/values/Variant.h"
#include "identity/IdentityPublicApi.h"
#include "lifecycle/LifecyclePublicApi.h"
#include "pivora/PivoraObject.h"
#include "pivora/PivoraPublicApi.h"
#include "platformShim/DataStoreInterface.h"
#include "platformShim/LocalStorageServiceInterface.h"
#include "platformShim/NetworkServiceInterface.h"
#include "services/PlatformServices.h"
#include "services/ui/RecordingUiBackend.h"
#include "services/ui/RecordingUrlOpener.h"
#include "services/ui/UiPlatform.h"
#include "support/CapturingLoggingService.h"
#include "support/ConfigurationTestSupport.h"
#include "support/CoreBoot.h"
#include "support/FakePlatformServices.h"
#include "support/LoopbackHttpsServer.h"
#include "support/ReachableLoopback.h"
#include "support/RedirectingNetworkService.h"
#include "util/TimeUtils.h"
#include "util/UrlEncoder.h"

namespace NuvraMobile {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kDeliveryPath = "/rest/v1/delivery/";

/** Publishes one shared state under a given owner name when it is registered. */
class StatePublisher : public InternalModule {
public:
    // The owner name goes both to InternalModule and to owner_, so the state name returned below
    // matches the name the Pivora module reads, such as "com.nuvra.module.identity".
    StatePublisher(std::string owner, std::shared_ptr<EventData> state)
        : InternalModule(owner), owner_(std::move(owner)), state_(std::move(state)) {}
    std::string GetSharedStateName() const override { return owner_; }

protected:
    // Publishing from OnRegistered sets the state once, when the hub takes the module; both fields
    // are const, so the published data never changes afterwards.
    void OnRegistered() override { CreateSharedState(0, state_); }

private:
    const std::string owner_;
    const std::shared_ptr<EventData> state_;
};

/** What the callbacks received, by name, for the test thread to wait on. */
class Inbox {
public:
    // Each value the returned callback receives is appended under `name` in arrival order, and
    // waiters are woken. The callback captures `this`, so it must not run after the Inbox is gone;
    // TearDown disposes the core before the fixture's members are destroyed.
    PivoraPublicApi::StringCallback For(const std::string& name) {
        return [this, name](const std::string& value) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // operator[] creates the list on first use, so a name whose callback never fired
                // reads as empty instead of failing.
                values_[name].push_back(value);
            }
            // Notifying after the lock is released lets the woken waiter take the mutex at once.
            changed_.notify_all();
        };
    }
    /** The first value given to `name`'s callback, waiting up to 10 s; "<none>" when none came. */
    std::string Wait(const std::string& name) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate form copes with spurious wakeups and with a value that arrived before the
        // wait began. After 10 s it gives up with the list still empty.
        changed_.wait_for(lock, 10s, [&] { return !values_[name].empty(); });
        // Only the first value counts: if the callback got "x" and then "y", every later Wait
        // returns "x" while Count returns 2.
        return values_[name].empty() ? "<none>" : values_[name].front();
    }
    // Number of values received so far under `name`, without waiting.
    size_t Count(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_[name].size();
    }

private:
    // Guards values_; changed_ is signalled under the same mutex's protocol whenever a value is
    // added.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::vector<std::string>> values_;
};

// Test fixture that runs a real core with the Pivora module. Each platform-services object routes
// its network traffic to the loopback server and records it in one shared NetworkLog, so tests can
// assert on the bodies the server saw and the URLs the module used.
class PivoraScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler is installed before the core exists, so no request from the module can reach
        // the server before the server can answer it.
        server_.Handle(kDeliveryPath, [this](const LoopbackRequest& request) { return Serve(request); });
        // Holds what every per-core services object shares, such as local storage, which Store()
        // reads directly.
        shared_ = SharedPlatformServices::Create();
        // Like the real factory, a new per-core services object for every caller.
        const auto makeServices = [this] {
            // Each call wraps a fresh services object and swaps in a redirecting network service
            // built on its own network service. All of them log into the one network_, so
            // network_->Urls() holds requests from every module in order.
            auto services = std::make_shared<FakePlatformServices>(shared_->CreatePlatformServices());
            services->networkService = std::make_shared<RedirectingNetworkService>(
                services->GetNetworkService(), server_.Url(""), network_);
            return services;
        };
        // The core receives the factory, not an object, so it can make its own services the way
        // the real one does.
        core_ = Core::Create(makeServices);
        const auto hub = core_->GetEventHub();
        // Registered first, so the observer records events from the start of boot, including the
        // one awaited below.
        observer_ = std::make_shared<ObserverModule>();
        hub->RegisterModule(observer_);
        // Virtual hook: the base publishes fixed states, while PivoraWithIdentityAndLifecycleTest
        // registers the real modules instead.
        RegisterNeighbours(hub, makeServices());
        api_ = PivoraPublicApi::Create(hub, makeServices());
        api_->RegisterPivora();
        api_->RegisterPivora();
        // Boot runs only after every module is registered, so all of them take part in the first
        // configuration.
        BootCore(*core_);
        // An ASSERT in SetUp stops the test if boot never produces the "EventHub" event within the
        // observer's wait.
        ASSERT_NE(nullptr, observer_->WaitForName("EventHub"));
    }

    /** The Identity and Lifecycle shared states: here fixed ones, published under those modules' names. */
    virtual void RegisterNeighbours(const std::shared_ptr<EventHub>& hub,
                                    const std::shared_ptr<PlatformServicesInterface>& /*services*/) {
        // The first test expects "mid-1" as id.glenmoorVisitorId and "blob-1" as
        // skyloom.cohortix.blob in the delivery body.
        hub->RegisterModule(std::make_shared<StatePublisher>(
            "com.nuvra.module.identity",
            std::make_shared<EventData>(EventData::VariantMap{{"mid", Variant::FromString("mid-1")},
                                                              {"blob", Variant::FromString("blob-1")}})));
        auto lifecycle = std::make_shared<EventData>();
        // The first test expects launches "3" to reach an mbox as parameter "a.Launches" and
        // "custom" to pass through unchanged.
        lifecycle->PutStringMap("lifecyclecontextdata", {{"launches", "3"}, {"custom", "c"}});
        hub->RegisterModule(std::make_shared<StatePublisher>("com.nuvra.module.lifecycle", lifecycle));
    }

    void TearDown() override {
        // EXPECT rather than ASSERT, so the server is still stopped when disposal times out. The
        // server stops only after the core, so requests still in flight get an answer.
        EXPECT_TRUE(core_->Dispose(10s));
        server_.Stop();
    }

    /** Publishes a configuration and waits until it is the current one. */
    void Configure(const std::string& clientCode, const std::string& privacy = "optedin") {
        // The core publishes the new values and the method waits for a response event carrying
        // both of them. Matching both keeps an earlier response from passing for this one, as when
        // "acme"/"optedout" follows "acme"/"optedin".
        core_->UpdateConfiguration({{"pivora.clientCode", Variant::FromString(clientCode)},
                                    {"global.privacy", Variant::FromString(privacy)}});
        ASSERT_NE(nullptr, observer_->WaitFor([&](const Event& event) {
            return event.GetName() == "Configuration Response Event" &&
                   event.GetData()->OptString("pivora.clientCode", "") == clientCode &&
                   event.GetData()->OptString("global.privacy", "") == privacy;
        }));
    }

    /** The delivery server: prefetched and loaded mboxes named after the request, "edgeHost" when set. */
    LoopbackResponse Serve(const LoopbackRequest& request) {
        // With exceptions disabled, a malformed body parses to a discarded value instead of
        // throwing on the server thread; contains() is then false and no mbox is answered.
        const json body = json::parse(request.body, nullptr, false);
        // Every answer carries qtxId "q.1", which the first test later reads back through
        // PivoraGetQtxId and the module's shared state.
        json answer = {{"id", {{"qtxId", "q.1"}}}};
        // Guards status_, edgeHost_ and bodies_, which the test thread changes through SetServer
        // and reads through WaitForBodies.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!edgeHost_.empty()) {
            answer["edgeHost"] = edgeHost_;
        }
        // Each requested mbox is answered in its own block. For example, prefetch "a" gets content
        // "a-prefetched", execute "c" gets "c-loaded", and their tokens are "a-display" and
        // "c-click".
        for (const char* block : {"prefetch", "execute"}) {
            if (!body.contains(block) || !body[block].contains("mboxes")) {
                continue;
            }
            for (const auto& mbox : body[block]["mboxes"]) {
                const std::string name = mbox["name"];
                // `block` is a const char*, so it is compared through std::string to compare text,
                // not pointers.
                const std::string content = name + (block == std::string("prefetch") ? "-prefetched" : "-loaded");
                // Indexing a missing key creates a null value, which push_back turns into an
                // array.
                answer[block]["mboxes"].push_back(
                    {{"name", name},
                     {"options", {{{"type", "html"}, {"content", content}, {"eventToken", name + "-display"}}}},
                     {"metrics", {{{"type", "click"}, {"eventToken", name + "-click"}}}},
                     {"analytics", {{"payload", {{"pe", "tnt"}}}}}});
            }
        }
        // A body is recorded even when status_ is 500, so WaitForBodies also counts failed
        // requests; the server-error test depends on this.
        bodies_.push_back(body);
        served_.notify_all();
        // The JSON answer is sent with whatever status SetServer set last, including an error
        // status.
        return {status_, {}, answer.dump()};
    }

    /** The bodies the server received, once there are at least `count`. */
    std::vector<json> WaitForBodies(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        served_.wait_for(lock, 10s, [&] { return bodies_.size() >= count; });
        return bodies_;
    }

    // Affects only answers served after the call; an empty edgeHost leaves the field out of the
    // answer.
    void SetServer(int status, const std::string& edgeHost) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        edgeHost_ = edgeHost;
    }

    // The default content is the name plus "-default", which the callback receives when no content
    // is delivered; for example "b-default" while the server answers 500.
    std::shared_ptr<PivoraRequest> Request(const std::string& name) {
        return std::make_shared<PivoraRequest>(name, name + "-default", nullptr, inbox_.For(name));
    }

    /** Loads the names and waits for their answers. */
    std::vector<std::string> Load(const std::vector<std::string>& names) {
        std::vector<std::shared_ptr<PivoraRequest>> requests;
        for (const auto& name : names) {
            requests.push_back(Request(name));
        }
        api_->PivoraGetLocationContent(requests, nullptr);
        std::vector<std::string> contents;
        for (const auto& name : names) {
            contents.push_back(inbox_.Wait(name));
        }
        return contents;
    }

    // The callback receives an error text: "" on success, "Unable to open connection" when no
    // connection can be opened. Because Inbox keeps the first value for the name "prefetch", each
    // test calls this at most once.
    std::string Prefetch(const std::vector<std::string>& names) {
        std::vector<std::shared_ptr<PivoraPrefetch>> prefetches;
        for (const auto& name : names) {
            prefetches.push_back(std::make_shared<PivoraPrefetch>(name, nullptr));
        }
        api_->PivoraPrefetchContent(prefetches, std::shared_ptr<PivoraParameters>(), inbox_.For("prefetch"));
        return inbox_.Wait("prefetch");
    }

    std::shared_ptr<DataStoreInterface> Store() {
        // Reads the named store straight from the shared local storage, the store whose keys the
        // tests check and edit.
        return shared_->GetLocalStorageService()->GetDataStore("NUVRAMOBILE_PIVORA");
    }

    /** The module's shared state as it stands now. */
    std::shared_ptr<EventData> PivoraState() {
        // Reads the module's state without an event or callback, as it stands now.
        return core_->GetEventHub()->GetSharedEventState("com.nuvra.module.pivora", nullptr, nullptr);
    }

    static std::string Query(const std::string& url, const std::string& key) {
        const size_t start = url.find(key + "=");
        if (start == std::string::npos) {
            return "<absent>";
        }
        const size_t end = url.find('&', start);
        return url.substr(start + key.size() + 1, end == std::string::npos ? std::string::npos : end - start - key.size() - 1);
    }

    static std::string Host(const std::string& url) {
        const size_t start = url.find("://") + 3;
        return url.substr(start, url.find('/', start) - start);
    }

    // The mbox names of one block in the order sent; empty when the block or its mboxes are
    // absent.
    static std::vector<std::string> Names(const json& body, const char* block) {
        std::vector<std::string> names;
        if (body.contains(block) && body[block].contains("mboxes")) {
            for (const auto& mbox : body[block]["mboxes"]) {
                names.push_back(mbox["name"]);
            }
        }
        return names;
    }

    // Declared first, so it is constructed before and destroyed after every other member.
    ScopedAppFolders folders_;
    LoopbackHttpsServer server_;
    // Constructed after server_ by declaration order, which it needs because it takes server_.
    ReachableLoopback reachable_{server_};
    std::shared_ptr<SharedPlatformServices> shared_;
    // Initialised at declaration, because the services factory in SetUp already captures it.
    std::shared_ptr<NetworkLog> network_ = std::make_shared<NetworkLog>();
    std::shared_ptr<Core> core_;
    std::shared_ptr<ObserverModule> observer_;
    std::shared_ptr<PivoraPublicApi> api_;
    Inbox inbox_;
    std::mutex mutex_;
    std::condition_variable served_;
    std::vector<json> bodies_;
    int status_ = 200;
    std::string edgeHost_;
};

// Prefetch, then a load that mixes a cached and an uncached mbox, then the display and click
// notifications, and finally the qtxId the answers carried.
TEST_F(PivoraScenarioTest, PrefetchLoadDisplayAndClick) {
    Configure("acme");
    EXPECT_EQ("", Prefetch({"a", "b"}));
    auto bodies = WaitForBodies(1);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names(bodies[0], "prefetch"));
    EXPECT_EQ("mid-1", bodies[0]["id"]["glenmoorVisitorId"]);
    EXPECT_EQ("blob-1", bodies[0]["skyloom"]["cohortix"]["blob"]);

    // "a" comes from the prefetch cache, so the second request asks only for "c" in execute and
    // has no prefetch block.
    EXPECT_EQ((std::vector<std::string>{"a-prefetched", "c-loaded"}), Load({"a", "c"}));
    bodies = WaitForBodies(2);
    ASSERT_EQ(2u, bodies.size());
    EXPECT_EQ(std::vector<std::string>{"c"}, Names(bodies[1], "execute"));
    EXPECT_FALSE(bodies[1].contains("prefetch"));
    EXPECT_EQ("3", bodies[1]["execute"]["mboxes"][0]["parameters"]["a.Launches"]);
    EXPECT_EQ("c", bodies[1]["execute"]["mboxes"][0]["parameters"]["custom"]);
    const auto urls = network_->Urls();
    ASSERT_EQ(2u, urls.size());
    // urls[1] is the load's request; with no edgeHost answered it goes to the client's default
    // host under the session id the prefetch used.
    EXPECT_EQ("acme", Query(urls[1], "client"));
    EXPECT_FALSE(Query(urls[1], "sessionId").empty());
    EXPECT_EQ(Query(urls[0], "sessionId"), Query(urls[1], "sessionId"));
    EXPECT_EQ(0u, urls[1].find("https://acme."));

    // A display of "a" sends a notification-only request carrying the token "a-display" that the
    // prefetch answer gave.
    api_->PivoraLocationsDisplayed({Variant::FromString("a")}, nullptr);
    bodies = WaitForBodies(3);
    ASSERT_EQ(3u, bodies.size());
    EXPECT_FALSE(bodies[2].contains("execute"));
    EXPECT_FALSE(bodies[2].contains("prefetch"));
    ASSERT_EQ(1u, bodies[2]["notifications"].size());
    EXPECT_EQ("display", bodies[2]["notifications"][0]["type"]);
    EXPECT_EQ("a", bodies[2]["notifications"][0]["mbox"]["name"]);
    EXPECT_EQ(json::array({"a-display"}), bodies[2]["notifications"][0]["tokens"]);
    ASSERT_NE(nullptr, observer_->WaitFor([](const Event& event) {
        return event.GetName() == "Analytics Request Content" &&
               event.GetData()->OptString("action", "") == "AnalyticsForPivora";
    }));

    // A click on the loaded "c" sends its click token "c-click".
    api_->PivoraLocationClicked("c", nullptr);
    bodies = WaitForBodies(4);
    ASSERT_EQ(4u, bodies.size());
    ASSERT_EQ(1u, bodies[3]["notifications"].size());
    EXPECT_EQ("click", bodies[3]["notifications"][0]["type"]);
    EXPECT_EQ(json::array({"c-click"}), bodies[3]["notifications"][0]["tokens"]);

    api_->PivoraGetQtxId(inbox_.For("qtx"));
    EXPECT_EQ("q.1", inbox_.Wait("qtx"));
    EXPECT_EQ("q.1", PivoraState()->OptString("qtxid", ""));
}

// After the first answer names "edge.example", the next request goes there under the same session
// id.
TEST_F(PivoraScenarioTest, ExpiredSessionGoesToTheDefaultHostWithANewSessionId) {
    Configure("acme");
    SetServer(200, "edge.example");
    Load({"x"});
    Load({"y"});
    auto urls = network_->Urls();
    ASSERT_EQ(2u, urls.size());
    EXPECT_EQ("acme.pivora.nuvra.com", Host(urls[0]));
    EXPECT_EQ("edge.example", Host(urls[1]));
    EXPECT_EQ(Query(urls[0], "sessionId"), Query(urls[1], "sessionId"));

    // 1801 s is one second past 30 minutes, and the expectations below treat the session as
    // expired. The next request returns to the default host with a new session id.
    Store()->SetLong("SESSION_TIMESTAMP", TimeUtils::GetUnixTimeInSeconds() - 1801);
    Load({"z"});
    urls = network_->Urls();
    ASSERT_EQ(3u, urls.size());
    EXPECT_EQ("acme.pivora.nuvra.com", Host(urls[2]));
    EXPECT_NE(Query(urls[1], "sessionId"), Query(urls[2], "sessionId"));
}

// A load after a third-party id is set stores all five keys; opting out must remove them, empty
// the shared state and stop further requests.
TEST_F(PivoraScenarioTest, OptOutForgetsTheVisitor) {
    Configure("acme");
    SetServer(200, "edge.example");
    api_->PivoraSetThirdPartyId("tp-1");
    Load({"x"});
    const auto store = Store();
    for (const char* key : {"QTX_ID", "THIRD_PARTY_ID", "EDGE_HOST", "SESSION_ID", "SESSION_TIMESTAMP"}) {
        EXPECT_TRUE(store->Contains(key)) << key;
    }
    EXPECT_EQ("tp-1", PivoraState()->OptString("thirdpartyid", ""));

    Configure("acme", "optedout");
    api_->PivoraGetQtxId(inbox_.For("qtx"));
    EXPECT_EQ("", inbox_.Wait("qtx"));
    for (const char* key : {"QTX_ID", "THIRD_PARTY_ID", "EDGE_HOST", "SESSION_ID", "SESSION_TIMESTAMP"}) {
        EXPECT_FALSE(store->Contains(key)) << key;
    }
    EXPECT_TRUE(PivoraState()->IsEmpty());
    // Once opted out, the load answers with its default and sends nothing, so the URL count stays
    // at the earlier 1.
    EXPECT_EQ(std::vector<std::string>{"y-default"}, Load({"y"}));
    EXPECT_EQ(1u, network_->Urls().size());
}

// The user opts out, then opts in again at once: the identifier set before the opt-out is forgotten, as any
// opt-out forgets it, though the opt-out's answer may come when the opt-in already stands. On a first launch
// every answer comes so, once the first configuration's download ends.
class PivoraOptOutThenOptInTest : public PivoraScenarioTest, public ::testing::WithParamInterface<bool> {};

// true configures by an app id, the case the suite names FirstDownloadUnderWay; false first makes
// a configuration with privacy "optunknown" current.
TEST_P(PivoraOptOutThenOptInTest, ForgetsTheVisitor) {
    api_->PivoraSetThirdPartyId("tp-1");
    api_->PivoraGetThirdPartyId(inbox_.For("before"));
    ASSERT_EQ("tp-1", inbox_.Wait("before"));

    const bool firstDownloadUnderWay = GetParam();
    if (firstDownloadUnderWay) {
        core_->ConfigureWithAppId("not-served");
    } else {
        Configure("acme", "optunknown");
    }
    // The two choices are made back to back without waiting, so their configuration answers may
    // arrive after both are made.
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    ASSERT_NE(nullptr, observer_->WaitFor([](const Event& event) {
        return event.GetName() == "Configuration Response Event" &&
               event.GetData()->OptString("global.privacy", "") == "optedin";
    }));
    // Asked after every answer was dispatched: the module has handled them when it answers.
    api_->PivoraGetThirdPartyId(inbox_.For("after"));
    EXPECT_EQ("", inbox_.Wait("after"));
    // Forgetting also removes the id from storage, not only from the module's memory.
    EXPECT_FALSE(Store()->Contains("THIRD_PARTY_ID"));
}

// Asked right after both choices, before any answer: the opt-out has forgotten the visitor at its own place.
TEST_P(PivoraOptOutThenOptInTest, ForgetsTheVisitorForAGetterRightAfter) {
    // Unlike the test above, the getter follows the two choices without any wait, so it runs
    // before their answers arrive.
    api_->PivoraSetThirdPartyId("tp-1");
    api_->PivoraGetThirdPartyId(inbox_.For("before"));
    ASSERT_EQ("tp-1", inbox_.Wait("before"));
    if (GetParam()) {
        core_->ConfigureWithAppId("not-served");
    } else {
        Configure("acme", "optunknown");
    }
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_OUT);
    core_->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    api_->PivoraGetThirdPartyId(inbox_.For("after"));
    EXPECT_EQ("", inbox_.Wait("after"));
}

// Names each instance after its parameter instead of an index.
INSTANTIATE_TEST_SUITE_P(Launches, PivoraOptOutThenOptInTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FirstDownloadUnderWay" : "ConfigurationStanding";
                         });

// A client code with '/', '?' and '=' leads to no request at all, while every callback still
// answers: loads get defaults and the prefetch gets its connection error.
TEST_F(PivoraScenarioTest, UnusableClientCodesAndRefusedRequestsStillAnswerEveryCallback) {
    Configure("evil.example/steal?x=");
    EXPECT_EQ((std::vector<std::string>{"a-default", "b-default"}), Load({"a", "b"}));
    EXPECT_TRUE(network_->Urls().empty());
    EXPECT_EQ("Unable to open connection", Prefetch({"p"}));

    Configure("ACME");
    // The refused request is still logged, which is why urls holds two entries after the next
    // load.
    network_->SetRefuse(true);
    api_->PivoraGetLocationContent({Request("c")}, nullptr);
    EXPECT_EQ("c-default", inbox_.Wait("c"));
    network_->SetRefuse(false);
    EXPECT_EQ(std::vector<std::string>{"d-loaded"}, Load({"d"}));
    const auto urls = network_->Urls();
    ASSERT_EQ(2u, urls.size());
    // The host is lower-cased from "ACME", while the client query keeps the configured case.
    EXPECT_EQ("acme.pivora.nuvra.com", Host(urls[1]));
    EXPECT_EQ("ACME", Query(urls[1], "client"));
}

// bodies[1] is the failed display request. The notification rides again on the failed load of "b"
// (bodies[2]) and on the successful load of "c" (bodies[3]), and is gone from "d" (bodies[4]).
TEST_F(PivoraScenarioTest, ServerErrorKeepsThePendingNotificationsForTheNextRequest) {
    Configure("acme");
    EXPECT_EQ("", Prefetch({"a"}));
    SetServer(500, "");
    api_->PivoraLocationsDisplayed({Variant::FromString("a")}, nullptr);
    auto bodies = WaitForBodies(2);
    ASSERT_EQ(1u, bodies[1]["notifications"].size());

    EXPECT_EQ(std::vector<std::string>{"b-default"}, Load({"b"}));
    SetServer(200, "");
    EXPECT_EQ(std::vector<std::string>{"c-loaded"}, Load({"c"}));
    EXPECT_EQ(std::vector<std::string>{"d-loaded"}, Load({"d"}));
    bodies = WaitForBodies(5);
    ASSERT_EQ(5u, bodies.size());
    EXPECT_EQ(1u, bodies[2]["notifications"].size());
    EXPECT_EQ(1u, bodies[3]["notifications"].size());
    EXPECT_FALSE(bodies[4].contains("notifications"));
}

TEST_F(PivoraScenarioTest, AnswersOnTheRequestsResponsePairId) {
    Configure("acme");
    api_->PivoraSetThirdPartyId("tp-1");
    // Raw events dispatched on the hub, to check that each answer is paired with the request it
    // answers.
    const auto reset = EventBuilder("reset", EventType::PIVORA, EventSource::REQUEST_RESET)
                           .SetData(std::make_shared<EventData>(EventData::VariantMap{
                               {"resetexperience", Variant::FromBoolean(true)}}))
                           .Build();
    const auto views = EventBuilder("views", EventType::PIVORA, EventSource::REQUEST_CONTENT)
                           .SetData(std::make_shared<EventData>(EventData::VariantMap{
                               {"shouldprefetchviews", Variant::FromBoolean(true)}}))
                           .Build();
    // Dispatched back to back, so each answer must be found by its pair id and not by its order.
    core_->GetEventHub()->Dispatch(reset);
    core_->GetEventHub()->Dispatch(views);
    const auto identity = observer_->WaitFor([&](const Event& event) {
        return event.GetName() == "Pivora Response Identity" && event.GetPairID() == reset->GetResponsePairID();
    });
    ASSERT_NE(nullptr, identity);
    // The default "unset" keeps an absent field apart from the empty id that the reset leaves.
    EXPECT_EQ("", identity->GetData()->OptString("thirdpartyid", "unset"));
    const auto viewAnswer = observer_->WaitFor([&](const Event& event) {
        return event.GetName() == "Pivora View Prefetch Response" && event.GetPairID() == views->GetResponsePairID();
    });
    ASSERT_NE(nullptr, viewAnswer);
    EXPECT_EQ("No prefetch view content in Pivora response", viewAnswer->GetData()->OptString("prefetcherror", ""));
    EXPECT_TRUE(viewAnswer->GetData()->OptBoolean("cacheonly", false));
}

/** Preview mode against the process's recording UI, acting as the person who previews. */
class PivoraPreviewScenarioTest : public PivoraScenarioTest {
protected:
    // Served page path; it contains the configured client code "acme".
    static constexpr const char* kPagePath = "/ui/admin/acme/preview";

    void SetUp() override {
        // The base SetUp runs first; the page handler is added to the already running server.
        PivoraScenarioTest::SetUp();
        server_.Handle(kPagePath, [](const LoopbackRequest&) {
            return LoopbackResponse{200, {{"Content-Type", "text/html"}}, "<html>preview page</html>"};
        });
    }

    void TearDown() override {
        // The recording UI belongs to the process, so each test must leave no image or web view
        // behind for the next test.
        EXPECT_TRUE(Eventually([&] { return backend_->GetImageViews().empty() && backend_->GetWebViews().empty(); }));
        PivoraScenarioTest::TearDown();
    }

    /** Waits, a main-queue turn at a time, until `condition` holds; false after 10 s. */
    bool Eventually(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline || !ui_.mainQueue->RunAndWait([] {}, 10s)) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    void OpenDeepLink(const std::string& deepLink) {
        // The deep link reaches the module as collected data, as an opened link would.
        core_->CollectData({{"deeplink", Variant::FromString(deepLink)}});
    }

    // Counts every request the loopback server received for the preview page across the whole
    // test.
    size_t PageRequests() {
        size_t count = 0;
        for (const auto& request : server_.Requests()) {
            count += request.path == kPagePath ? 1 : 0;
        }
        return count;
    }

    // On screen means exactly one web view, in the key window, showing the served page.
    bool PageOnScreen() {
        const auto webViews = backend_->GetWebViews();
        return webViews.size() == 1 && webViews[0].inKeyWindow && webViews[0].html == "<html>preview page</html>";
    }

    size_t LifecycleEvents() {
        size_t count = 0;
        for (const auto& event : observer_->Events()) {
            count += event->GetName() == "Pivora Preview Lifecycle" ? 1 : 0;
        }
        return count;
    }

    UiPlatform ui_ = GetUiPlatform();
    // The dynamic casts give null unless the process's UI platform uses the recording types these
    // tests drive.
    std::shared_ptr<RecordingUiBackend> backend_ = std::dynamic_pointer_cast<RecordingUiBackend>(ui_.backend);
    std::shared_ptr<RecordingUrlOpener> opener_ = std::dynamic_pointer_cast<RecordingUrlOpener>(ui_.urlOpener);
};

TEST_F(PivoraPreviewScenarioTest, DeepLinkButtonPageConfirmThenCancel) {
    Configure("acme");
    const size_t openedBefore = opener_->GetOpenedUrls().size();  // the process's opener keeps every URL
    api_->PivoraSetPreviewRestartDeepLink("app://restart");
    // The token "tok%201" decodes to "tok 1" and is encoded again in the page URL; the endpoint
    // has no scheme and is fetched over https.
    OpenDeepLink("app://open?kw_preview_token=tok%201&kw_preview_endpoint=preview.example.com");

    // The page is shown along with one image view, the button that reopens it.
    ASSERT_TRUE(Eventually([&] { return PageOnScreen() && backend_->GetImageViews().size() == 1; }));
    const auto page = server_.Requests().back();
    EXPECT_EQ("GET", page.method);
    EXPECT_EQ("text/html", page.Header("Accept"));
    const auto urls = network_->Urls();
    EXPECT_EQ("https://preview.example.com/ui/admin/acme/preview?token=tok%201", urls.back());

    // An ordinary link of the page loads as usual.
    EXPECT_EQ(std::optional<bool>(true), backend_->FollowLink("https://help.example.com/"));

    // The confirm link carries the qaMode block URL-encoded. The page's own-scheme links answer
    // false, as the expectations show, while the ordinary link above answered true.
    const json blocks = {{"qaMode", {{"token", "tok 1"}, {"previewIndexes", {{{"activityIndex", 1}}}}}}};
    EXPECT_EQ(std::optional<bool>(false),
              backend_->FollowLink("nvbinapp://confirm?kw_preview_params=" + UrlEncoder::Encode(blocks.dump())));
    ASSERT_NE(nullptr, observer_->WaitFor([](const Event& event) {
        return event.GetName() == "Pivora Preview Lifecycle" && event.GetData()->OptBoolean("ispreviewinitiated", false);
    }));
    ASSERT_TRUE(Eventually([&] { return backend_->GetWebViews().empty(); }));
    const auto opened = opener_->GetOpenedUrls();
    EXPECT_EQ(std::vector<std::string>{"app://restart"},
              std::vector<std::string>(opened.begin() + static_cast<std::ptrdiff_t>(openedBefore), opened.end()));

    // Once confirmed, the next delivery body carries the qaMode block unchanged.
    Load({"hero"});
    auto bodies = WaitForBodies(1);
    ASSERT_EQ(1u, bodies.size());
    EXPECT_EQ(blocks["qaMode"], bodies[0]["qaMode"]);

    // The button stays: a tap fetches and shows the page again.
    ASSERT_TRUE(backend_->TapImageView());
    ASSERT_TRUE(Eventually([&] { return PageOnScreen(); }));
    EXPECT_EQ(2u, PageRequests());

    // Cancelling sends a second lifecycle event with ispreviewinitiated false, removes both views,
    // and later loads carry no qaMode.
    EXPECT_EQ(std::optional<bool>(false), backend_->FollowLink("nvbinapp://cancel"));
    ASSERT_TRUE(observer_->WaitUntil([](const std::vector<std::shared_ptr<Event>>& events) {
        return std::any_of(events.begin(), events.end(), [](const std::shared_ptr<Event>& event) {
            return event->GetName() == "Pivora Preview Lifecycle" &&
                   !event->GetData()->OptBoolean("ispreviewinitiated", true);
        });
    }));
    EXPECT_EQ(2u, LifecycleEvents());
    ASSERT_TRUE(Eventually([&] { return backend_->GetImageViews().empty() && backend_->GetWebViews().empty(); }));

    Load({"after"});
    bodies = WaitForBodies(2);
    ASSERT_EQ(2u, bodies.size());
    EXPECT_FALSE(bodies[1].contains("qaMode"));
}

TEST_F(PivoraPreviewScenarioTest, ARefusedFetchOrAPlainHttpEndpointSendsNothingAndLeavesTheButtonWorking) {
    Configure("acme");
    ScopedCapturingLog log(LoggingMode::Debug);
    OpenDeepLink("app://open?kw_preview_token=t&kw_preview_endpoint=http%3A%2F%2Fpreview.example.com");
    ASSERT_TRUE(Eventually([&] { return backend_->GetImageViews().size() == 1; }));
    ASSERT_TRUE(Eventually([&] {
        return log.Service().Contains("Refusing the preview endpoint http://preview.example.com, only https is allowed");
    }));
    EXPECT_EQ(0u, PageRequests());

    // The network refuses the next request: the error stays in the manager, the next tap fetches.
    network_->SetRefuse(true);
    // The failure is only logged; the tap after the network is allowed again fetches the page, the
    // first page request of this test.
    OpenDeepLink("app://open?kw_preview_token=t&kw_preview_endpoint=preview.example.com");
    ASSERT_TRUE(Eventually([&] { return log.Service().Contains("Failed to send preview request ("); }));
    network_->SetRefuse(false);
    ASSERT_TRUE(backend_->TapImageView());
    ASSERT_TRUE(Eventually([&] { return PageOnScreen(); }));
    EXPECT_EQ(1u, PageRequests());

    // A page without a token-bearing deep link shows nothing new; cancel ends it all.
    OpenDeepLink("app://open?kw_preview_token=");
    EXPECT_EQ(std::optional<bool>(false), backend_->FollowLink("nvbinapp://cancel"));
    ASSERT_TRUE(Eventually([&] { return backend_->GetImageViews().empty() && backend_->GetWebViews().empty(); }));
    EXPECT_EQ(1u, PageRequests());
}

/** The same, with the real Identity and Lifecycle modules publishing their states. */
class PivoraWithIdentityAndLifecycleTest : public PivoraScenarioTest {
protected:
    // Registers the real modules with the services object SetUp made, in place of the fixed
    // states.
    void RegisterNeighbours(const std::shared_ptr<EventHub>& hub,
                            const std::shared_ptr<PlatformServicesInterface>& services) override {
        IdentityPublicApi::Create(hub, services)->RegisterIdentity();
        LifecyclePublicApi::Create(hub, services)->Register();
    }
};

TEST_F(PivoraWithIdentityAndLifecycleTest, TheirStatesRideInTheDeliveryRequest) {
    // Sets the identity settings before the Pivora configuration, so both are in place when the
    // identity module starts.
    core_->UpdateConfiguration({{"skyloom.org", Variant::FromString("ORG1")},
                                {"skyloom.server", Variant::FromString("identity.example")}});
    Configure("acme");
    core_->LifecycleStart({});
    const auto hub = core_->GetEventHub();
    // The predicate ignores the event list and reads the hub's states, waiting until identity has
    // a mid and lifecycle has a launch count.
    ASSERT_TRUE(observer_->WaitUntil([&](const std::vector<std::shared_ptr<Event>>&) {
        const auto identity = hub->GetSharedEventState("com.nuvra.module.identity", nullptr, nullptr);
        const auto lifecycle = hub->GetSharedEventState("com.nuvra.module.lifecycle", nullptr, nullptr);
        std::map<std::string, std::string> contextData;
        return identity && !identity->OptString("mid", "").empty() && lifecycle &&
               lifecycle->GetStringMap("lifecyclecontextdata", contextData) && contextData.count("launches") != 0;
    }));
    const std::string mid = hub->GetSharedEventState("com.nuvra.module.identity", nullptr, nullptr)->OptString("mid", "");

    EXPECT_EQ(std::vector<std::string>{"a-loaded"}, Load({"a"}));
    const auto bodies = WaitForBodies(1);
    ASSERT_EQ(1u, bodies.size());
    EXPECT_EQ(mid, bodies[0]["id"]["glenmoorVisitorId"]);
    // On this fresh store the single lifecycle start gives a launch count of "1", which appears as
    // "a.Launches".
    EXPECT_EQ("1", bodies[0]["execute"]["mboxes"][0]["parameters"]["a.Launches"]);
}

}  // namespace
}  // namespace NuvraMobile
