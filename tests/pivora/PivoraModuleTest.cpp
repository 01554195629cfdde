// The personalisation module on a fake hub with its tasks run by hand: event routing, identity and
// session rules, and the delivery roads over a scripted network.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/Variant.h"
#include "pivora/Pivora.h"
#include "pivora/PivoraObject.h"
#include "pivora/PivoraSerializers.h"
#include "platformShim/DataStoreInterface.h"
#include "platformShim/LocalStorageServiceInterface.h"
#include "platformShim/NetworkServiceInterface.h"
#include "services/crypto/NativeCryptoService.h"
#include "services/json/NativeJsonUtilityService.h"
#include "services/storage/NativeLocalStorageService.h"
#include "support/CapturingLoggingService.h"
#include "support/ConfigurationTestSupport.h"
#include "support/FakeEventHub.h"
#include "support/FakeHttpConnection.h"
#include "support/FakePlatformServices.h"
#include "support/FakeSystemInfoService.h"
#include "support/ManualTaskExecutor.h"
#include "support/ScriptedNetworkService.h"
#include "support/VariantShorthands.h"
#include "util/TimeUtils.h"

namespace NuvraMobile {
namespace {

using nlohmann::json;
using VariantMap = std::map<std::string, std::shared_ptr<Variant>>;

/** The module with its identity and session operations open to the test. */
class OpenPivora : public Pivora {
public:
    using Pivora::GetEdgeHost;
    using Pivora::GetSessionId;
    using Pivora::IsSessionExpired;
    using Pivora::PrepareForPivoraRequest;
    using Pivora::QtxIdValuesAreEqual;
    using Pivora::RetrieveConfigurationSharedEventState;
    using Pivora::SetEdgeHost;
    using Pivora::SetQtxId;
    using Pivora::SetThirdPartyIdInternal;
};

/** The module with its listener-facing operations recorded instead of queued. */
class RoutingPivora : public Pivora {
public:
    // Each override appends one entry naming the operation it stands for, sometimes followed by an
    // argument. The routing test compares this whole vector with its expected list, so both the
    // order and the number of entries matter. For example, the reset case expects "ResetIdentity"
    // and then "ClearPrefetchCache".
    std::vector<std::string> calls;

    // Records the number of requests, so that an empty request list ("LoadRequests 0") can be told
    // apart from a key that did not apply (no entry at all).
    void LoadRequests(const Requests& requests, const std::shared_ptr<PivoraParameters>&,
                      const std::shared_ptr<Event>&) override {
        calls.push_back("LoadRequests " + std::to_string(requests.size()));
    }
    void HandleMboxPrefetch(const Prefetches&, const std::shared_ptr<PivoraParameters>&,
                            const std::shared_ptr<Event>&) override {
        calls.push_back("HandleMboxPrefetch");
    }
    void HandleViewPrefetch(const std::shared_ptr<Event>&) override { calls.push_back("HandleViewPrefetch"); }
    void HandleLocationsDisplayed(const std::vector<std::shared_ptr<Variant>>&, const std::shared_ptr<PivoraParameters>&,
                                  const std::shared_ptr<Event>&) override {
        calls.push_back("HandleLocationsDisplayed");
    }
    // The name follows a single space. A click event without a name therefore records
    // "HandleLocationClicked " with a trailing space, which shows that the operation ran with an
    // empty name.
    void HandleLocationClicked(const std::string& name, const std::shared_ptr<PivoraParameters>&,
                               const std::shared_ptr<Event>&) override {
        calls.push_back("HandleLocationClicked " + name);
    }
    // Records the token taken from the event's "propertytoken" key. The "view notifications" case
    // expects "HandleViewNotifications t" because its token is "t".
    void HandleViewNotifications(const std::shared_ptr<Event>&, const std::vector<std::shared_ptr<Variant>>&,
                                 const std::string& token) override {
        calls.push_back("HandleViewNotifications " + token);
    }
    void ProcessIdentityRequest(const std::string&) override { calls.push_back("ProcessIdentityRequest"); }
    void HandleConfigurationResponse(const std::shared_ptr<Event>&) override {
        calls.push_back("HandleConfigurationResponse");
    }
    void ResetIdentity(int32_t, const std::string&) override { calls.push_back("ResetIdentity"); }
    // An empty "thirdpartyid" text still reaches this operation and records "SetThirdPartyId ". A
    // number under the same key goes to ProcessIdentityRequest instead.
    void SetThirdPartyId(int32_t, const std::string& id) override { calls.push_back("SetThirdPartyId " + id); }
    void ClearPrefetchCache() override { calls.push_back("ClearPrefetchCache"); }
    void SetPreviewRestartDeepLink(const std::string& link) override { calls.push_back("SetPreviewRestartDeepLink " + link); }
    void ProcessPreviewDeepLink(const std::shared_ptr<Event>&, const std::string& link) override {
        calls.push_back("ProcessPreviewDeepLink " + link);
    }
};

// Short form for the boolean flags that the routing cases put in event data.
std::shared_ptr<Variant> Flag(bool value) { return Variant::FromBoolean(value); }

// Builds an event named "test" that carries `data`. Tests pass an empty map when only the event's
// type and source matter.
std::shared_ptr<Event> MakeEvent(const std::shared_ptr<EventType>& type, const std::shared_ptr<EventSource>& source,
                                 VariantMap data) {
    return EventBuilder("test", type, source).SetData(std::make_shared<EventData>(data)).Build();
}

// Each case expects a list of operations; an empty list means no operation may be called. A
// non-empty `logged` also requires that text to appear in the captured log.
TEST(PivoraRoutingTest, ListenersCallExactlyOneOperationByTheFirstKeyThatApplies) {
    const auto request = PivoraFromTypedObject(std::make_shared<PivoraRequest>("r", "d", nullptr, nullptr));
    const auto prefetch = PivoraFromTypedObject(std::make_shared<PivoraPrefetch>("p", nullptr));
    const auto content = [](VariantMap data) { return MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, data); };
    struct Case {
        const char* name;
        std::shared_ptr<Event> event;
        std::vector<std::string> calls;
        std::string logged;
    };
    // The cases show the order of keys. "request" wins over "prefetch", but only when its entries
    // can be read; one Text entry makes it fall through to the prefetch. "prefetch" wins over
    // "shouldprefetchviews". Empty "viewnotifications" give way to "restartdeeplink". The reset
    // event calls two operations, reset first and then clear.
    const Case cases[] = {
        {"request and prefetch", content({{"request", Variant::FromVariantVector({request})}, {"prefetch", Variant::FromVariantVector({prefetch})}}),
         {"LoadRequests 1"}, ""},
        {"an empty request list still loads", content({{"request", Variant::FromVariantVector({})}}), {"LoadRequests 0"}, ""},
        {"unreadable requests fall through to the prefetch",
         content({{"request", Variant::FromVariantVector({Text("x")})}, {"prefetch", Variant::FromVariantVector({prefetch})}}),
         {"HandleMboxPrefetch"}, ""},
        {"prefetch and views", content({{"prefetch", Variant::FromVariantVector({prefetch})}, {"shouldprefetchviews", Flag(true)}}),
         {"HandleMboxPrefetch"}, ""},
        {"views", content({{"shouldprefetchviews", Flag(true)}}), {"HandleViewPrefetch"}, ""},
        {"displayed without names", content({{"islocationdisplayed", Flag(true)}}), {}, "mboxes list is empty"},
        {"displayed", content({{"islocationdisplayed", Flag(true)}, {"mboxnames", Variant::FromStringVector({"a"})}}),
         {"HandleLocationsDisplayed"}, ""},
        {"clicked without a name", content({{"islocationclicked", Flag(true)}}), {"HandleLocationClicked "}, ""},
        {"empty view notifications give way to the restart link",
         content({{"viewnotifications", Variant::FromVariantVector({})}, {"restartdeeplink", Text("app://restart")}}),
         {"SetPreviewRestartDeepLink app://restart"}, ""},
        {"view notifications", content({{"viewnotifications", Variant::FromStringVector({"n"})}, {"propertytoken", Text("t")}}),
         {"HandleViewNotifications t"}, ""},
        {"nothing that applies", content({{"other", Text("x")}}), {}, ""},
        {"third party id", MakeEvent(EventType::PIVORA, EventSource::REQUEST_IDENTITY, {{"thirdpartyid", Text("")}}),
         {"SetThirdPartyId "}, ""},
        {"third party id as a number is an identity request",
         MakeEvent(EventType::PIVORA, EventSource::REQUEST_IDENTITY, {{"thirdpartyid", Variant::FromInteger(4)}}),
         {"ProcessIdentityRequest"}, ""},
        {"reset and clear", MakeEvent(EventType::PIVORA, EventSource::REQUEST_RESET, {{"clearcache", Flag(true)}, {"resetexperience", Flag(true)}}),
         {"ResetIdentity", "ClearPrefetchCache"}, ""},
        {"empty deep link", MakeEvent(EventType::GENERIC_DATA, EventSource::OS, {{"deeplink", Text("")}}), {}, ""},
        {"deep link", MakeEvent(EventType::GENERIC_DATA, EventSource::OS, {{"deeplink", Text("app://x")}}),
         {"ProcessPreviewDeepLink app://x"}, ""},
        {"configuration without data", MakeEvent(EventType::CONFIGURATION, EventSource::RESPONSE_CONTENT, {}), {},
         "Configuration Event Data is null. Ignoring event"},
        {"configuration", MakeEvent(EventType::CONFIGURATION, EventSource::RESPONSE_CONTENT, {{"a", Text("b")}}),
         {"HandleConfigurationResponse"}, ""},
    };
    // Each case gets a fresh hub and module, so the recorded calls of one case never leak into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is captured before the event is driven, so text logged while routing is caught.
        ScopedCapturingLog log;
        const auto hub = std::make_shared<FakeEventHub>();
        const auto module = std::make_shared<RoutingPivora>();
        hub->Register(module, std::make_shared<ManualTaskExecutor>(), std::make_shared<FakePlatformServices>());
        hub->DriveListeners(module, c.event);
        EXPECT_EQ(c.calls, module->calls);
        // An empty `logged` skips the log check; it does not require that nothing was logged.
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.Service().Contains(c.logged));
        }
    }
}

/** A registered module over fake services, a scripted network and a configuration the test sets. */
class PivoraModuleTest : public ::testing::Test {
protected:
    // The fake services get their JSON, storage, system info, crypto and scripted network before
    // Register hands them to the module. Only then is the hub driven idle and the default
    // configuration set.
    void SetUp() override {
        services_->jsonUtilityService = CreateNativeJsonUtilityService();
        services_->localStorageService = storage_;
        services_->systemInfoService = std::make_shared<FakeSystemInfoService>();
        services_->cryptoService = CreateNativeCryptoService();
        services_->networkService = network_;
        hub_->Register(module_, executor_, services_);
        hub_->DriveIdle(module_);
        Configure({});
    }

    // Starts each time from a base of client code "acme" and "optedin", and overrides only the
    // keys in `changes`. So Configure({{"global.privacy", Text("optedout")}}) keeps client code
    // "acme". Changes never pile up across calls: each call rebuilds the whole configuration and
    // replaces the hub's answer.
    void Configure(VariantMap changes) {
        VariantMap configuration{{"pivora.clientCode", Text("acme")}, {"global.privacy", Text("optedin")}};
        for (auto& [key, value] : changes) {
            configuration[key] = value;
        }
        configuration_ = std::make_shared<EventData>(configuration);
        hub_->SetSharedStateAnswer(configuration_, true);
    }

    /** Reads the configuration as a request would, which also sets the privacy status the module knows. */
    std::string Prepare() {
        // Builds an empty Pivora request event and reads the configuration shared state that the
        // hub answers for it. It returns the module's error text, where "" means the request may
        // go ahead.
        return module_->PrepareForPivoraRequest(module_->RetrieveConfigurationSharedEventState(MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, {})));
    }

    // The tests check the module's persisted values through this store: "QTX_ID",
    // "THIRD_PARTY_ID", "EDGE_HOST" and "SESSION_TIMESTAMP".
    std::shared_ptr<DataStoreInterface> Store() { return storage_->GetDataStore("NUVRAMOBILE_PIVORA"); }

    // Keeps the dispatched events with the given name in dispatch order, so tests can index them.
    // For example, contents[1] is the second "Pivora Response Content".
    std::vector<std::shared_ptr<Event>> Dispatched(const std::string& name) {
        std::vector<std::shared_ptr<Event>> events;
        for (const auto& event : hub_->DispatchedEvents()) {
            if (event->GetName() == name) {
                events.push_back(event);
            }
        }
        return events;
    }

    // Scripts the connection for a coming request, with status 200 unless another status is given.
    void Answer(const std::string& body, int status = 200) {
        network_->Then(std::make_shared<FakeHttpConnection>(status, body));
    }

    /** The body of the request at `index`, as JSON. */
    json SentBody(size_t index) const { return json::parse(network_->Requests().at(index).payload); }

    // The answer is scripted before the handler runs, and RunAll then runs the module's queued
    // tasks. So the request goes out, and its answer is handled, before this returns.
    void Prefetch(const std::vector<std::string>& names, const std::string& answer) {
        Pivora::Prefetches prefetches;
        for (const auto& name : names) {
            prefetches.push_back(std::make_shared<PivoraPrefetch>(name, nullptr));
        }
        Answer(answer);
        module_->HandleMboxPrefetch(prefetches, nullptr, MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, {}));
        executor_->RunAll();
    }

    // Declared first, so it is constructed before the storage service and destroyed after every
    // other member.
    ScopedAppFolders folders_;
    std::shared_ptr<LocalStorageServiceInterface> storage_ = CreateNativeLocalStorageService();
    std::shared_ptr<FakeEventHub> hub_ = std::make_shared<FakeEventHub>();
    std::shared_ptr<ManualTaskExecutor> executor_ = std::make_shared<ManualTaskExecutor>();
    std::shared_ptr<FakePlatformServices> services_ = std::make_shared<FakePlatformServices>();
    std::shared_ptr<ScriptedNetworkService> network_ = std::make_shared<ScriptedNetworkService>();
    std::shared_ptr<OpenPivora> module_ = std::make_shared<OpenPivora>();
    std::shared_ptr<EventData> configuration_;
};

// The cases show that only the part before the first dot counts, and that an id without a dot
// counts whole. So "ab.1" equals "ab.2", "ab" equals "ab.7", and "ab" does not equal "".
TEST_F(PivoraModuleTest, QtxIdsCompareBeforeTheirFirstDot) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"ab.1", "ab.2", true}, {"ab.1", "abc.1", false}, {"ab", "ab.7", true}, {"", "", true}, {"ab", "", false}};
    for (const auto& [first, second, equal] : cases) {
        SCOPED_TRACE(std::string(first) + " / " + second);
        EXPECT_EQ(equal, OpenPivora::QtxIdValuesAreEqual(first, second));
    }
    // Prepare first, so the module knows the opted-in status that decides whether it accepts new
    // ids (see the opted-out test).
    ASSERT_EQ("", Prepare());
    module_->SetQtxId("abc.1");
    // "abc.2" has the same part before the dot as the stored "abc.1", so the stored value is left
    // as "abc.1".
    module_->SetQtxId("abc.2");
    EXPECT_EQ("abc.1", Store()->GetString("QTX_ID", ""));
    // An empty id removes the key instead of storing "".
    module_->SetQtxId("");
    EXPECT_FALSE(Store()->Contains("QTX_ID"));
}

// Configure alone only changes the hub's answer. The following Prepare is what gives the module
// the opted-out status, and only after that are the new ids "q2.1" and "t2" refused.
TEST_F(PivoraModuleTest, OptedOutRefusesNewIdsButStillClears) {
    ASSERT_EQ("", Prepare());
    module_->SetQtxId("q.1");
    module_->SetThirdPartyIdInternal("t");
    Configure({{"global.privacy", Text("optedout")}});
    ScopedCapturingLog log;
    EXPECT_EQ("Privacy status is opted out", Prepare());
    module_->SetQtxId("q2.1");
    module_->SetThirdPartyIdInternal("t2");
    EXPECT_EQ("q.1", Store()->GetString("QTX_ID", ""));
    EXPECT_EQ("t", Store()->GetString("THIRD_PARTY_ID", ""));
    EXPECT_TRUE(log.Service().Contains("Cannot update Pivora identifier due to privacy status."));
    EXPECT_TRUE(log.Service().Contains("Cannot update Pivora third party identifier due to privacy status."));
    // Clearing is still allowed while opted out: empty ids remove both keys.
    module_->SetQtxId("");
    module_->SetThirdPartyIdInternal("");
    EXPECT_FALSE(Store()->Contains("QTX_ID"));
    EXPECT_FALSE(Store()->Contains("THIRD_PARTY_ID"));
}

// A module that reads Pivora's state at the app's opt-out finds the ids already gone.
TEST_F(PivoraModuleTest, TheAppsOptOutPublishesTheStateAtItsVersionWithoutIds) {
    // The opt-out is a configuration request with event number 7. The test keeps only the
    // shared-state publishes at version 7 and expects exactly one, with no data.
    ASSERT_EQ("", Prepare());
    module_->SetQtxId("q.1");
    module_->SetThirdPartyIdInternal("t");
    const auto optOut =
        EventBuilder("opt-out", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT)
            .SetData(std::make_shared<EventData>(VariantMap{
                {"config.update", Variant::FromVariantMap({{"global.privacy", Text("optedout")}})}}))
            .SetEventNumber(7)
            .Build();
    hub_->DriveListeners(module_, optOut);
    executor_->RunAll();
    std::vector<std::shared_ptr<EventData>> published;
    for (const auto& call : hub_->Calls()) {
        // Filtering on version 7 ignores any state published earlier, for example when the ids
        // were set.
        if (call.operation == "CreateOrUpdateSharedState" && call.version == 7) {
            published.push_back(call.data);
        }
    }
    ASSERT_EQ(1u, published.size());
    EXPECT_TRUE(published[0]->IsEmpty()) << "ids published at the opt-out";
}

// Each case changes one key from the base. The privacy check comes first, so an empty or
// "optunknown" privacy gives the opted-out message even though the client code is present. An
// empty client code gives "Missing client code".
TEST_F(PivoraModuleTest, PreconditionsInOrder) {
    struct Case {
        const char* name;
        VariantMap changes;
        std::string error;
    };
    const Case cases[] = {
        {"no privacy key", {{"global.privacy", Text("")}}, "Privacy status is opted out"},
        {"privacy unknown", {{"global.privacy", Text("optunknown")}}, "Privacy status is opted out"},
        {"no client code", {{"pivora.clientCode", Text("")}}, "Missing client code"},
        {"good", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.changes);
        EXPECT_EQ(c.error, Prepare());
    }
    hub_->SetSharedStateAnswer(nullptr, false);
    // An unregistered module given no configuration at all reports the missing shared state.
    OpenPivora fresh;
    EXPECT_EQ("Missing shared configuration state", fresh.PrepareForPivoraRequest(nullptr));
}

// The cases bound the default timeout between 1700 s (not expired) and 1900 s (expired). A timeout
// of -5 acts as the default, so 1000 s is not expired. A 60 s timeout expires at 61 s.
TEST_F(PivoraModuleTest, SessionExpiryAndTimeouts) {
    struct Case {
        const char* name;
        VariantMap changes;
        int64_t age;  // seconds since the stored session timestamp; -1: none stored
        bool expired;
    };
    // Read once, so each case's timestamp is `now` minus its age.
    const int64_t now = TimeUtils::GetUnixTimeInSeconds();
    const Case cases[] = {
        {"no timestamp", {}, -1, false},
        {"within the default timeout", {}, 1700, false},
        {"beyond the default timeout", {}, 1900, true},
        {"a negative timeout acts as the default", {{"pivora.sessionTimeout", Variant::FromInteger(-5)}}, 1000, false},
        {"a short timeout", {{"pivora.sessionTimeout", Variant::FromInteger(60)}}, 61, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.changes);
        // Prepare reads the case's session timeout into the module before the expiry check.
        ASSERT_EQ("", Prepare());
        if (c.age < 0) {
            Store()->Remove("SESSION_TIMESTAMP");
        } else {
            Store()->SetLong("SESSION_TIMESTAMP", now - c.age);
        }
        EXPECT_EQ(c.expired, module_->IsSessionExpired());
    }
    // A stored timestamp of 0 is not counted as expired, just as when no timestamp is stored.
    Store()->SetLong("SESSION_TIMESTAMP", 0);
    EXPECT_FALSE(module_->IsSessionExpired());
}

// The edge host survives a Prepare with the same client code. Changing the client code to "other"
// clears it both in memory and in "EDGE_HOST".
TEST_F(PivoraModuleTest, ANewClientCodeDropsTheEdgeHost) {
    ASSERT_EQ("", Prepare());
    module_->SetEdgeHost("edge.example");
    ASSERT_EQ("", Prepare());
    EXPECT_EQ("edge.example", module_->GetEdgeHost());
    Configure({{"pivora.clientCode", Text("other")}});
    ASSERT_EQ("", Prepare());
    EXPECT_EQ("", module_->GetEdgeHost());
    EXPECT_FALSE(Store()->Contains("EDGE_HOST"));
}

TEST_F(PivoraModuleTest, DeliveryTimeoutComesFromTheConfigurationWithItsDefaultAndCap) {
    // Absent, 0 and -3 all give the default of 5 s, and 7 is kept as it is. Anything above 60, up
    // to 2147483647, is capped at 60. Both the connect and the read timeout must match.
    const std::pair<std::shared_ptr<Variant>, std::int64_t> cases[] = {
        {nullptr, 5},
        {Variant::FromInteger(7), 7},
        {Variant::FromInteger(0), 5},
        {Variant::FromInteger(-3), 5},
        {Variant::FromInteger(60), 60},
        {Variant::FromInteger(61), 60},
        {Variant::FromInteger(2147483647), 60}};
    for (const auto& [timeout, expected] : cases) {
        Configure(timeout ? VariantMap{{"pivora.timeout", timeout}} : VariantMap{});
        // An empty answer is enough, because only the timeouts of the sent request are checked.
        Prefetch({"a"}, "");
        ASSERT_FALSE(network_->Requests().empty());
        EXPECT_EQ(expected, network_->Requests().back().connectTimeout);
        EXPECT_EQ(expected, network_->Requests().back().readTimeout);
    }
}

// Mbox "a" carries an analytics payload and event token "ta"; mbox "b" has token "tb" and no
// analytics.
constexpr const char* kPrefetchAnswer = R"({"prefetch": {"mboxes": [
    {"name": "a", "options": [{"type": "html", "content": "A", "eventToken": "ta"}], "analytics": {"payload": {"pe": "tnt"}}},
    {"name": "b", "options": [{"type": "html", "content": "B", "eventToken": "tb"}]}]}})";

// "a" is cached, "x" is not, and "b" is cached. The display sends no request of its own: the
// network still has only the prefetch.
TEST_F(PivoraModuleTest, DisplayRoadStopsAtTheFirstNameItCannotReport) {
    Prefetch({"a", "b"}, kPrefetchAnswer);
    ASSERT_EQ(1u, Dispatched("Pivora Response Content").size());
    module_->HandleLocationsDisplayed({Text("a"), Text("x"), Text("b")}, nullptr,
                                      MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, {}));
    executor_->RunAll();
    EXPECT_EQ(1u, network_->Requests().size());
    EXPECT_EQ(1u, Dispatched("Analytics Request Content").size());

    // The notification for "a" leaves with the next request of any kind.
    Answer(R"({"execute": {"mboxes": [{"name": "c", "options": [{"type": "html", "content": "C"}]}]}})");
    module_->LoadRequests({std::make_shared<PivoraRequest>("c", "d", nullptr, nullptr)}, nullptr,
                          MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, {}));
    executor_->RunAll();
    ASSERT_EQ(2u, network_->Requests().size());
    // The next load carries exactly one notification, for "a". So "b", which came after the
    // unknown "x", was not reported.
    ASSERT_EQ(1u, SentBody(1)["notifications"].size());
    EXPECT_EQ("a", SentBody(1)["notifications"][0]["mbox"]["name"]);
}

// With the compatibility parameter, "a" is served from the prefetch cache: the second response
// content holds "A". The load's only request carries the display notification and has no "execute"
// section. "{}" is scripted for that request.
TEST_F(PivoraModuleTest, OldApiLoadFromTheCacheReportsItsDisplayInTheSameLoad) {
    Prefetch({"a"}, kPrefetchAnswer);
    const auto compat = std::make_shared<PivoraParameters>(std::map<std::string, std::string>{
        {"__oldPivoraSdkApiCompatParam__", "__oldPivoraSdkApiCompatParam__"}});
    Answer("{}");
    module_->LoadRequests({std::make_shared<PivoraRequest>("a", "d", nullptr, nullptr)}, compat,
                          MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, {}));
    executor_->RunAll();
    const auto contents = Dispatched("Pivora Response Content");
    ASSERT_EQ(2u, contents.size());
    EXPECT_EQ("A", contents[1]->GetData()->OptString("content", ""));
    EXPECT_EQ(1u, Dispatched("Analytics Request Content").size());
    ASSERT_EQ(2u, network_->Requests().size());
    EXPECT_FALSE(SentBody(1).contains("execute"));
    EXPECT_EQ("display", SentBody(1)["notifications"][0]["type"]);
}

TEST_F(PivoraModuleTest, PendingNotificationsAreCapped) {
    Prefetch({"a"}, kPrefetchAnswer);
    // Only the configuration changes to "optunknown". The network count of 2 checked further down
    // shows that nothing was sent for these displays.
    Configure({{"global.privacy", Text("optunknown")}});
    ScopedCapturingLog log(LoggingMode::Warning);
    // 1001 displays of "a" are one more than the cap, so the oldest notification is dropped with a
    // warning.
    std::vector<std::shared_ptr<Variant>> names(1001, Text("a"));
    module_->HandleLocationsDisplayed(names, nullptr, MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, {}));
    executor_->RunAll();
    EXPECT_TRUE(log.Service().Contains("dropping the oldest one"));

    Configure({});
    module_->LoadRequests({std::make_shared<PivoraRequest>("c", "d", nullptr, nullptr)}, nullptr,
                          MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, {}));
    executor_->RunAll();
    ASSERT_EQ(2u, network_->Requests().size());
    // Once opted in again, the load sends the 1000 notifications that were kept.
    EXPECT_EQ(1000u, SentBody(1)["notifications"].size());
}

// The second prefetch replaces "b" with "B2", adds "c" and keeps "a". The first two contents are
// the two prefetch results, which have no "content" key, so they show as "<result>". The three
// cached loads follow in order, and no third request is sent.
TEST_F(PivoraModuleTest, PrefetchMergesAndPrunesTheLoadedCache) {
    Prefetch({"a", "b"}, kPrefetchAnswer);
    Prefetch({"b", "c"}, R"({"prefetch": {"mboxes": [
        {"name": "b", "options": [{"type": "html", "content": "B2"}]}, {"name": "c", "options": [{"type": "html", "content": "C"}]}]}})");
    module_->LoadRequests({std::make_shared<PivoraRequest>("a", "d", nullptr, nullptr),
                           std::make_shared<PivoraRequest>("b", "d", nullptr, nullptr),
                           std::make_shared<PivoraRequest>("c", "d", nullptr, nullptr)},
                          nullptr, MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, {}));
    executor_->RunAll();
    std::vector<std::string> contents;
    for (const auto& event : Dispatched("Pivora Response Content")) {
        contents.push_back(event->GetData()->OptString("content", "<result>"));
    }
    EXPECT_EQ((std::vector<std::string>{"<result>", "<result>", "A", "B2", "C"}), contents);
    EXPECT_EQ(2u, network_->Requests().size());
}

TEST_F(PivoraModuleTest, PrefetchErrors) {
    struct Case {
        const char* name;
        // A null body scripts no connection at all, so the module finds none to open.
        const char* body;  // null: no connection
        int status;
        std::string error;
    };
    // A 500 status gives "Null response Json" even though the body has a message. With a 200
    // status the message becomes the error text. An empty mbox list is an error, but the answer is
    // still read for its "qtxId".
    const Case cases[] = {
        {"no connection", nullptr, 0, "Unable to open connection"},
        {"status 500", R"({"message": "x"})", 500, "Null response Json"},
        {"server message", R"({"message": "Notification failed"})", 200,
         "Errors returned in Pivora response: Notification failed"},
        {"no mboxes", R"({"prefetch": {"mboxes": []}, "id": {"qtxId": "q.9"}})", 200,
         "No prefetch mbox content in Pivora response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.body) {
            Answer(c.body, c.status);
        }
        // Counted before each case, because all cases share one hub and its dispatched events pile
        // up.
        const size_t before = Dispatched("Pivora Response Content").size();
        module_->HandleMboxPrefetch({std::make_shared<PivoraPrefetch>("a", nullptr)}, nullptr,
                                    MakeEvent(EventType::PIVORA, EventSource::REQUEST_CONTENT, {}));
        executor_->RunAll();
        const auto answers = Dispatched("Pivora Response Content");
        ASSERT_EQ(before + 1, answers.size());
        EXPECT_EQ(c.error, answers.back()->GetData()->OptString("prefetcherror", ""));
        // Every failing prefetch reports its result as false next to its error.
        EXPECT_FALSE(answers.back()->GetData()->OptBoolean("prefetchresult", true));
    }
    // The answer without mboxes still stored its qtx id.
    EXPECT_EQ("q.9", Store()->GetString("QTX_ID", ""));
}

}  // namespace
}  // namespace NuvraMobile
