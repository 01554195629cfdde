// The Identity module on a fake hub: the test plays the hub's listener pass, runs the module's tasks on
// its own thread, sets the configuration the module sees and the clock it reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/hub/SharedStateMarkers.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "core/values/Variant.h"
#include "identity/ConfigurationSharedStateIdentity.h"
#include "identity/Identity.h"
#include "identity/IdentityConstants.h"
#include "identity/IdentityHitProcessor.h"
#include "identity/IdentityObject.h"
#include "identity/IdentityTestSupport.h"
#include "platformShim/DataStoreInterface.h"
#include "platformShim/LocalStorageServiceInterface.h"
#include "services/json/NativeJsonUtilityService.h"
#include "services/storage/NativeLocalStorageService.h"
#include "support/ChildProcess.h"
#include "support/ConfigurationTestSupport.h"
#include "support/FakeEventHub.h"
#include "support/FakePlatformServices.h"
#include "support/ManualTaskExecutor.h"
#include "support/ThreadSignals.h"
#include "support/UnansweringNetworkService.h"

namespace NuvraMobile {
namespace {

using StringMap = std::map<std::string, std::string>;

constexpr std::int64_t kNow = 1700000000;
constexpr const char* kStore = "visitorIDServiceDataStore";

class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        services_->localStorageService = storage_;
        services_->jsonUtilityService = CreateNativeJsonUtilityService();
        services_->cryptoService = crypto_;
        services_->networkService = network_;
        network_->SetFallback(OptOutServer(200));
        hub_->Register(module_, executor_, services_);
        hub_->DriveIdle(module_);  // completes the registration of the dispatchers
        SetConfiguration({{"skyloom.org", "ORG"}, {"global.privacy", "optedin"}, {"skyloom.server", "id.example"}});
    }

    void TearDown() override { executor_->Dispose(); }

    void SetConfiguration(const StringMap& configuration) {
        hub_->SetSharedStateAnswer(std::make_shared<EventData>(configuration), true);
    }

    std::shared_ptr<DataStoreInterface> Store() { return storage_->GetDataStore(kStore); }

    /** The visitor id "123" stored by an earlier launch, whose sync reached ORG's server at id.example. */
    void StoreVisitorKnownToTheServer() {
        Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "123");
        Store()->SetString("NUVRAMOBILE_PERSISTED_MID_SERVER", "ORG;id.example");
    }

    /** A configuration with the privacy and the organisation and identity server. */
    static StringMap ConfigurationOf(const char* privacy, const char* org = "ORG",
                                     const char* server = "id.example") {
        return {{"global.privacy", privacy}, {"skyloom.org", org}, {"skyloom.server", server}};
    }

    /** The visitor "123" of ORG is loaded, and opt-out requests go to `network`. */
    void LoadKnownVisitorWith(const std::shared_ptr<ScriptedNetworkService>& network) {
        services_->networkService = network;
        StoreVisitorKnownToTheServer();
        module_->LoadVariablesFromPersistentData();
    }

    /** The known visitor ("123", see above) opts out, its opt-out request made over `network`. */
    void OptOutTheKnownVisitorOver(const std::shared_ptr<ScriptedNetworkService>& network) {
        LoadKnownVisitorWith(network);
        SetConfiguration(ConfigurationOf("optedout"));
        HearPrivacyRequest("optedout");
    }

    /** The request of a sync of the visitor id as it stands now to the server of `org` at `server`. */
    std::string SyncUrl(const std::string& org, const std::string& server) {
        return "https://" + server + "/id?d_ver=2&d_orgid=" + org +
               "&d_mid=" + module_->PackageEventData()->OptString("mid", "");
    }

    /**
     * The hit queue's worker sends a sync of the visitor id as it stands now to the server of `org` at
     * `server`, which answers `answer` (none for no connection, a timeout or a cut); `meanwhile` runs while
     * the request is on its way. The module's tasks run after it.
     */
    void SendSync(
        const std::string& org, const std::string& server,
        std::shared_ptr<HttpConnectionInterface> answer = ScriptedNetworkService::Connection(200, "{}"),
        const std::function<void()>& meanwhile = [] {}) {
        auto hit = std::make_shared<IdentityDatabaseHit>();
        hit->url = SyncUrl(org, server);
        hit->eventNumber = nextNumber_++;
        const auto syncs = std::make_shared<ScriptedNetworkService>(
            [answer, meanwhile](const ScriptedNetworkService::Request&) {
                meanwhile();
                return answer;
            });
        IdentityHitProcessor(syncs, nullptr, CreateNativeJsonUtilityService(), module_).Process(hit);
        executor_->RunAll();
    }

    /** An identity server that answers opt-out requests with `status` and finds no other. */
    static ScriptedNetworkService::Answer OptOutServer(std::int32_t status) {
        return [status](const ScriptedNetworkService::Request& request) {
            return request.url.find("/qzoptout.jpg") == std::string::npos
                       ? nullptr
                       : ScriptedNetworkService::Connection(status);
        };
    }

    std::shared_ptr<Event> Build(const std::string& name, const std::shared_ptr<EventType>& type,
                                 const std::shared_ptr<EventSource>& source, const std::shared_ptr<EventData>& data) {
        return EventBuilder(name, type, source).SetData(data).SetEventNumber(nextNumber_++).Build();
    }

    std::shared_ptr<Event> Request(const std::shared_ptr<EventData>& data) {
        return Build("request", EventType::IDENTITY, EventSource::REQUEST_IDENTITY, data);
    }

    static std::shared_ptr<EventData> SyncData(const StringMap& ids) {
        auto data = std::make_shared<EventData>();
        data->PutBoolean("issyncevent", true);
        data->PutStringMap("visitoridentifiers", ids);
        return data;
    }

    static std::shared_ptr<EventData> AppendData(const std::string& url) {
        auto data = std::make_shared<EventData>();
        data->PutString("baseurl", url);
        return data;
    }

    void Hear(const std::shared_ptr<Event>& event) {
        hub_->DriveListeners(module_, event);
        executor_->RunAll();
    }

    /** The shared states the module created with data. */
    size_t CreatedStates() const {
        size_t count = 0;
        for (const auto& call : hub_->Calls()) {
            count += call.operation == "CreateSharedState" && call.data;
        }
        return count;
    }

    /** The app's privacy choice, as the hub passes it to the module. */
    std::shared_ptr<Event> HearPrivacyRequest(const char* privacy) {
        auto data = std::make_shared<EventData>();
        data->PutVariantMap("config.update", {{"global.privacy", Variant::FromString(privacy)}});
        const auto request = Build("update", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT, data);
        Hear(request);
        return request;
    }

    /** The data last written at `version` (created with data or filled), or null. */
    std::shared_ptr<EventData> StateWrittenAt(int32_t version) const {
        std::shared_ptr<EventData> written;
        for (const auto& call : hub_->Calls()) {
            if (call.version == version && call.data && call.operation.find("SharedState") != std::string::npos) {
                written = call.data;
            }
        }
        return written;
    }

    void HearConfigurationAnswer(const StringMap& configuration) {
        SetConfiguration(configuration);
        Hear(Build("config", EventType::CONFIGURATION, EventSource::RESPONSE_CONTENT,
                   std::make_shared<EventData>(configuration)));
    }

    std::vector<std::shared_ptr<Event>> Dispatched(const std::string& name) const {
        std::vector<std::shared_ptr<Event>> found;
        for (const auto& event : hub_->DispatchedEvents()) {
            if (event->GetName() == name) {
                found.push_back(event);
            }
        }
        return found;
    }

    /** The visitor ids the identity server was asked to opt out, in the order asked. */
    static std::vector<std::string> OptOutsAsked(const ScriptedNetworkService& network) {
        static const std::regex optOut("/qzoptout\\.jpg\\?d_mid=([^&]*)");
        std::vector<std::string> visitorIds;
        for (const auto& request : network.Requests()) {
            std::smatch match;
            if (std::regex_search(request.url, match, optOut)) {
                visitorIds.push_back(match[1]);
            }
        }
        return visitorIds;
    }

    /**
     * Ends this launch and boots a later one over the same store, with `configuration` standing: a module of
     * its own on a hub of its own, whose tasks have run.
     */
    void BootNextLaunch(const StringMap& configuration) {
        executor_->Dispose();
        hub_ = std::make_shared<FakeEventHub>();
        executor_ = std::make_shared<ManualTaskExecutor>();
        module_ = std::make_shared<Identity>([this] { return now_; });
        hub_->Register(module_, executor_, services_);
        hub_->DriveIdle(module_);
        SetConfiguration(configuration);
        Hear(Build("EventHub", EventType::HUB, EventSource::BOOTED, std::make_shared<EventData>()));
    }

    ScopedAppFolders folders_;
    std::int64_t now_ = kNow;
    std::shared_ptr<FakeEventHub> hub_ = std::make_shared<FakeEventHub>();
    std::shared_ptr<ManualTaskExecutor> executor_ = std::make_shared<ManualTaskExecutor>();
    std::shared_ptr<FakePlatformServices> services_ = std::make_shared<FakePlatformServices>();
    std::shared_ptr<LocalStorageServiceInterface> storage_ = CreateNativeLocalStorageService();
    std::shared_ptr<FixedUuidCryptoService> crypto_ = std::make_shared<FixedUuidCryptoService>();
    std::shared_ptr<ScriptedNetworkService> network_ = std::make_shared<ScriptedNetworkService>();
    std::shared_ptr<Identity> module_ = std::make_shared<Identity>([this] { return now_; });
    int32_t nextNumber_ = 1;
};

TEST_F(IdentityTest, VisitorIdIsTheMagnitudeOfEachHalfPaddedToNineteenDigits) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 16> bytes;
        const char* mid;
    };
    const Case cases[] = {
        {"bytes 00..0F", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         "00002836869523061830579005069656919567"},
        {"negative halves", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
         "00000000000000000010000000000000000002"},
        {"most negative half", {0x80, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "92233720368547758089223372036854775807"},
    };
    for (const auto& c : cases) {
        crypto_->bytes = c.bytes;
        EXPECT_EQ(c.mid, module_->GenerateMID()) << c.name;
    }
}

TEST_F(IdentityTest, VisitorIdIsEmptyWithoutACryptoService) {
    services_->cryptoService = nullptr;
    EXPECT_EQ("", module_->GenerateMID());
}

TEST_F(IdentityTest, SyncDecisionFollowsNewsForceAndTheTimeToLive) {
    struct Case {
        const char* name;
        bool midStored;
        std::int64_t secondsSinceLastAnswer;
        bool force;
        StringMap identifiers;
        StringMap dpids;
        StringMap configuration;
        bool expected;
    };
    const StringMap canSync = {{"skyloom.org", "ORG"}, {"global.privacy", "optedin"}};
    const StringMap noOrg = {{"global.privacy", "optedin"}};
    const StringMap optedOut = {{"skyloom.org", "ORG"}, {"global.privacy", "optedout"}};
    const Case cases[] = {
        {"nothing new inside the ttl", true, 100, false, {}, {}, canSync, false},
        {"exactly the ttl is not expired", true, 600, false, {}, {}, canSync, false},
        {"one second past the ttl", true, 601, false, {}, {}, canSync, true},
        {"forced", true, 0, true, {}, {}, canSync, true},
        {"a customer id", true, 0, false, {{"crm", "1"}}, {}, canSync, true},
        {"a push token", true, 0, false, {}, {{"20920", "tok"}}, canSync, true},
        {"no visitor id yet", false, 0, false, {}, {}, canSync, true},
        {"no organisation", false, 0, true, {}, {}, noOrg, false},
        {"opted out", true, 0, true, {}, {}, optedOut, false},
    };
    for (const auto& c : cases) {
        Store()->RemoveAll();
        if (c.midStored) {
            Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "12345");
        }
        Store()->SetLong("NUVRAMOBILE_VISITORID_SYNC", kNow - c.secondsSinceLastAnswer);
        module_->LoadVariablesFromPersistentData();
        const auto view = std::make_shared<ConfigurationSharedStateIdentity>(std::make_shared<EventData>(c.configuration));
        EXPECT_EQ(c.expected, module_->ShouldSync(c.identifiers, c.dpids, c.force, view)) << c.name;
        // A visitor id exists from the first attempt on, also when nothing may be sent.
        EXPECT_FALSE(module_->PackageEventData()->OptString("mid", "").empty()) << c.name;
    }
}

TEST_F(IdentityTest, StoredIdListLoadsGoodEntriesAndSkipsDamagedOnes) {
    struct Expected {
        std::string type;
        std::string id;
        VisitorIdAuthenticationState state;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Expected> ids;
    };
    const auto authenticated = VisitorIdAuthenticationState::AUTHENTICATED;
    const auto unknown = VisitorIdAuthenticationState::UNKNOWN;
    const Case cases[] = {
        {"two plain ids", "&d_cid_ic=email%01abc%011&d_cid_ic=crm%0142%010",
         {{"email", "abc", authenticated}, {"crm", "42", unknown}}},
        {"an empty id", "&d_cid_ic=type%01%010", {{"type", "", unknown}}},
        {"encoded pieces are decoded", "&d_cid_ic=crm%01a%2526b%2501c%012", {{"crm", "a%26b%01c", VisitorIdAuthenticationState::LOGGED_OUT}}},
        {"raw %01 inside the id", "&d_cid_ic=crm%01a%01b%011&d_cid_ic=ok%01x%011", {{"ok", "x", authenticated}}},
        {"no equals sign", "&d_cid_ic%01a%011&d_cid_ic=ok%01x%011", {{"ok", "x", authenticated}}},
        {"empty name or value", "&=crm%01a%011&d_cid_ic=", {}},
        {"state is not a number", "&d_cid_ic=crm%01a%01one", {}},
        {"type cleans to empty", "&d_cid_ic=%25%25%01a%011", {}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        const auto ids = module_->ConvertVisitorIDsStringToVisitorIdObjects(c.text);
        ASSERT_EQ(c.ids.size(), ids.size()) << c.name;
        for (size_t index = 0; index < ids.size(); ++index) {
            EXPECT_EQ("d_cid_ic", ids[index]->GetIdOrigin()) << c.name;
            EXPECT_EQ(c.ids[index].type, ids[index]->GetIdType()) << c.name;
            EXPECT_EQ(c.ids[index].id, ids[index]->GetId()) << c.name;
            EXPECT_EQ(c.ids[index].state, ids[index]->GetAuthenticationState()) << c.name;
        }
    }
}

TEST_F(IdentityTest, StoredIdListKeepsIdsHoldingDelimitersAndPlainIdsAsWritten) {
    const Identity::CustomerIds ids = {
        std::make_shared<VisitorId>("d_cid_ic", "email", "abc", VisitorIdAuthenticationState::AUTHENTICATED),
        std::make_shared<VisitorId>("d_cid_ic", "crm", "a&b%01c d", VisitorIdAuthenticationState::LOGGED_OUT)};
    const auto text = module_->ConvertVisitorIdObjectsVisitorIDsString(ids);
    EXPECT_EQ(0u, text.find("&d_cid_ic=email%01abc%011&d_cid_ic=crm%01")) << text;
    const auto loaded = module_->ConvertVisitorIDsStringToVisitorIdObjects(text);
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ("a&b%01c d", loaded[1]->GetId());
    EXPECT_EQ(VisitorIdAuthenticationState::LOGGED_OUT, loaded[1]->GetAuthenticationState());
}

TEST_F(IdentityTest, SyncUrlEncodesCustomerIdsAndServerValues) {
    Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "123");
    Store()->SetString("NUVRAMOBILE_PERSISTED_MID_BLOB", "b x&y");
    Store()->SetString("NUVRAMOBILE_PERSISTED_MID_HINT", "9");
    module_->LoadVariablesFromPersistentData();
    const auto view = std::make_shared<ConfigurationSharedStateIdentity>(
        std::make_shared<EventData>(StringMap{{"skyloom.org", "ORG"}, {"skyloom.server", "ID.Example"}}));
    const Identity::CustomerIds ids = {
        std::make_shared<VisitorId>("d_cid_ic", "email", "a b", VisitorIdAuthenticationState::AUTHENTICATED)};
    EXPECT_EQ(
        "https://id.example/id?d_rtbd=json&d_ver=2&d_orgid=ORG&d_mid=123&d_blob=b%20x%26y&dcs_region=9"
        "&d_cid_ic=email%01a%20b%011&d_cid=20920%01t%20k",
        module_->BuildUrlString(ids, {{"20920", "t k"}}, view));
}

TEST_F(IdentityTest, UrlPayloadCarriesTheIdsThatAreSet) {
    struct Case {
        const char* name;
        std::string mid;
        std::string org;
        std::shared_ptr<EventData> analytics;
        const char* payload;
    };
    auto aidAndVid = std::make_shared<EventData>(StringMap{{"aid", "A1"}, {"vid", "v 1"}});
    auto emptyVid = std::make_shared<EventData>(StringMap{{"aid", "A1"}, {"vid", ""}});
    auto numericAid = std::make_shared<EventData>();
    numericAid->PutInteger("aid", 7);
    const Case cases[] = {
        {"everything", "M", "O", aidAndVid, "nuvra_sl=TS%3D<ts>%7CSLMID%3DM%7CSLAID%3DA1%7CSLORGID%3DO&nuvra_ze_vid=v%201"},
        {"no analytics state", "M", "O", nullptr, "nuvra_sl=TS%3D<ts>%7CSLMID%3DM%7CSLORGID%3DO"},
        {"empty vid", "M", "O", emptyVid, "nuvra_sl=TS%3D<ts>%7CSLMID%3DM%7CSLAID%3DA1%7CSLORGID%3DO"},
        {"aid that is not a string", "M", "O", numericAid, "nuvra_sl=TS%3D<ts>%7CSLMID%3DM%7CSLORGID%3DO"},
        {"no mid and no organisation", "", "", nullptr, "nuvra_sl=TS%3D<ts>"},
    };
    for (const auto& c : cases) {
        Store()->RemoveAll();
        if (!c.mid.empty()) {
            Store()->SetString("NUVRAMOBILE_PERSISTED_MID", c.mid);
        }
        module_->LoadVariablesFromPersistentData();
        const auto view = std::make_shared<ConfigurationSharedStateIdentity>(
            std::make_shared<EventData>(StringMap{{"skyloom.org", c.org}}));
        const auto payload = module_->GenerateVisitorIdPayload(view, c.analytics);
        EXPECT_EQ(c.payload, std::regex_replace(payload, std::regex("TS%3D[0-9]{13}"), "TS%3D<ts>")) << c.name;
    }
}

TEST_F(IdentityTest, AnswerAppliesBlobHintAndTtlPersistsAndAnswersTwice) {
    Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "123");
    module_->LoadVariablesFromPersistentData();
    auto answer = std::make_shared<IdentityObject>();
    answer->SetMid("999");
    answer->SetBlob("blob");
    answer->SetHint("9");
    answer->SetTtl(30);
    module_->QueueNetworkResponse(answer, "pair-1", 4);
    executor_->RunAll();

    EXPECT_EQ("123", Store()->GetString("NUVRAMOBILE_PERSISTED_MID", ""));  // the answer's mid is not adopted
    EXPECT_EQ("blob", Store()->GetString("NUVRAMOBILE_PERSISTED_MID_BLOB", ""));
    EXPECT_EQ("9", Store()->GetString("NUVRAMOBILE_PERSISTED_MID_HINT", ""));
    EXPECT_EQ(30, Store()->GetLong("NUVRAMOBILE_VISITORID_TTL", 0));
    EXPECT_EQ(kNow, Store()->GetLong("NUVRAMOBILE_VISITORID_SYNC", 0));
    const auto answers = Dispatched("UPDATED_IDENTITY_RESPONSE");
    ASSERT_EQ(2u, answers.size());
    EXPECT_EQ("", answers[0]->GetPairID());
    EXPECT_EQ("pair-1", answers[1]->GetPairID());
    EXPECT_EQ("blob", answers[1]->GetData()->OptString("blob", ""));
}

TEST_F(IdentityTest, GlobalOptOutAnswerAsksConfigurationForOptOut) {
    auto answer = std::make_shared<IdentityObject>();
    answer->SetMid("1");
    answer->SetBlob("kept");
    answer->SetOptOut({"global"});
    module_->NetworkResponseLoaded(answer, "", -1);
    const auto updates = Dispatched("Configuration Update From Identity Module");
    ASSERT_EQ(1u, updates.size());
    std::map<std::string, std::string> update;
    ASSERT_TRUE(updates[0]->GetData()->GetStringMap("config.update", update));
    EXPECT_EQ((StringMap{{"global.privacy", "optedout"}}), update);
    EXPECT_EQ("kept", module_->PackageEventData()->OptString("blob", ""));
}

TEST_F(IdentityTest, RequestsWaitForTheConfigurationAndAreAnsweredInArrivalOrder) {
    hub_->SetSharedStateAnswer(nullptr, false);
    const auto first = Request(std::make_shared<EventData>());
    const auto second = Request(std::make_shared<EventData>());
    Hear(first);
    Hear(second);
    EXPECT_TRUE(Dispatched("IDENTITY_RESPONSE_CONTENT_ONE_TIME").empty());

    SetConfiguration({{"global.privacy", "optedin"}});
    module_->TryProcessEventQueue();
    executor_->RunAll();
    const auto answers = Dispatched("IDENTITY_RESPONSE_CONTENT_ONE_TIME");
    ASSERT_EQ(2u, answers.size());
    EXPECT_EQ(first->GetResponsePairID(), answers[0]->GetPairID());
    EXPECT_EQ(second->GetResponsePairID(), answers[1]->GetPairID());
}

// The app's opt-out stops at once what was made before it: the sync waiting behind it is never sent. It
// forgets the visitor at once, though its configuration is still to come, so a getter made before it and
// answered later carries no id either. At its own version the identifiers stand cleared and the server is
// told of the visitor id, once.
TEST_F(IdentityTest, AnOptOutDropsTheSyncsMadeBeforeItAndClearsTheIdentifiersAtItsVersion) {
    StoreVisitorKnownToTheServer();
    Store()->SetBoolean("NUVRAMOBILE_AID_SYNCED", true);
    Store()->SetString("NUVRAMOBILE_ADVERTISING_IDENTIFIER", "ad-1");
    module_->LoadVariablesFromPersistentData();
    hub_->SetSharedStateAnswer(nullptr, false);
    Hear(Request(SyncData({{"crm", "1"}})));
    const auto before = Request(std::make_shared<EventData>());
    Hear(before);
    const auto optOut = HearPrivacyRequest("optedout");
    const auto after = Request(std::make_shared<EventData>());
    Hear(after);

    SetConfiguration({{"global.privacy", "optedout"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    module_->TryProcessEventQueue();
    executor_->RunAll();

    ASSERT_EQ(1u, network_->Requests().size()) << "the opt-out alone, no sync";
    EXPECT_EQ("https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG", network_->Requests()[0].url);
    EXPECT_FALSE(Store()->Contains("NUVRAMOBILE_PERSISTED_MID"));
    EXPECT_FALSE(Store()->Contains("NUVRAMOBILE_AID_SYNCED"));
    EXPECT_FALSE(Store()->Contains("NUVRAMOBILE_ADVERTISING_IDENTIFIER"));
    const auto filled = StateWrittenAt(optOut->GetEventNumber());
    ASSERT_NE(nullptr, filled);
    EXPECT_FALSE(filled->ContainsKey("mid"));
    EXPECT_FALSE(filled->ContainsKey("advertisingidentifier"));
    const auto answers = Dispatched("IDENTITY_RESPONSE_CONTENT_ONE_TIME");
    ASSERT_EQ(2u, answers.size());
    EXPECT_EQ(before->GetResponsePairID(), answers[0]->GetPairID());
    EXPECT_FALSE(answers[0]->GetData()->ContainsKey("mid"));
    EXPECT_EQ(after->GetResponsePairID(), answers[1]->GetPairID());
    EXPECT_FALSE(answers[1]->GetData()->ContainsKey("mid"));

    HearPrivacyRequest("optedout");
    EXPECT_EQ(1u, network_->Requests().size()) << "told once";
}

// The opt-out's version is reserved as the hub passes the request, so that no reader after it reads the ids
// from before it; the hit queue stops at once, before its configuration is there.
TEST_F(IdentityTest, AnOptOutRequestReservesItsVersionAndStopsTheSyncsAtOnce) {
    hub_->SetSharedStateAnswer(nullptr, false);
    const auto optOut = HearPrivacyRequest("optedout");
    size_t reservations = 0;
    for (const auto& call : hub_->Calls()) {
        reservations += call.operation == "CreateSharedState" && call.version == optOut->GetEventNumber() &&
                        call.data == nullptr;
    }
    EXPECT_EQ(1u, reservations) << "a pending version";
    EXPECT_EQ(nullptr, StateWrittenAt(optOut->GetEventNumber())) << "not filled before its configuration";
}

// Only a request that may change the privacy holds the readers after it: another update leaves the state
// readable at once, for the requests that do not wait (a personalisation request reads what stands).
TEST_F(IdentityTest, OnlyARequestThatMayChangeThePrivacyReservesItsVersion) {
    struct Case {
        const char* name;
        const char* key;
        std::shared_ptr<Variant> value;
        bool reserves;
    };
    const Case cases[] = {
        {"a privacy choice", "config.update",
         Variant::FromVariantMap({{"global.privacy", Variant::FromString("optedin")}}), true},
        {"another update", "config.update",
         Variant::FromVariantMap({{"analytics.batchLimit", Variant::FromInteger(5)}}), false},
        {"an app id", "config.appId", Variant::FromString("app-1"), true},
        {"a file", "config.filePath", Variant::FromString("/app/config.json"), true},
        {"the current configuration asked", "config.getData", Variant::FromBoolean(true), false},
    };
    hub_->SetSharedStateAnswer(nullptr, false);
    for (const auto& c : cases) {
        auto data = std::make_shared<EventData>();
        data->PutVariant(c.key, c.value);
        const auto request = Build("request", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT, data);
        Hear(request);
        bool reserved = false;
        for (const auto& call : hub_->Calls()) {
            reserved |= call.operation == "CreateSharedState" && call.version == request->GetEventNumber();
        }
        EXPECT_EQ(c.reserves, reserved) << c.name;
    }
}

// Before any organisation, no identity state exists and the tracks wait in memory for the first sync: a privacy
// choice's version stands for none, and an opt-out's holds the cleared ids.
TEST_F(IdentityTest, AChoiceBeforeAnyIdentityWasPublishedStandsForNoneButAnOptOut) {
    SetConfiguration({{"global.privacy", "optedin"}});
    const auto optIn = HearPrivacyRequest("optedin");
    EXPECT_EQ(SHARED_STATE_PREV, StateWrittenAt(optIn->GetEventNumber()));
    SetConfiguration({{"global.privacy", "optedout"}});
    const auto optOut = HearPrivacyRequest("optedout");
    const auto cleared = StateWrittenAt(optOut->GetEventNumber());
    ASSERT_NE(nullptr, cleared);
    EXPECT_NE(SHARED_STATE_PREV, cleared);
    EXPECT_FALSE(cleared->ContainsKey("mid"));
}

// Two quick choices, each followed at its own version: a getter after them reads a new visitor id, never the
// one the opt-out forgot; the opt-out's version holds none.
TEST_F(IdentityTest, AnOptOutThenAnOptInAtOnceForgetsTheVisitorAtTheOptOutsVersion) {
    StoreVisitorKnownToTheServer();
    module_->LoadVariablesFromPersistentData();
    crypto_->bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    hub_->SetSharedStateAnswer(nullptr, false);
    const auto optOut = HearPrivacyRequest("optedout");
    const auto optIn = HearPrivacyRequest("optedin");
    const auto getter = Request(std::make_shared<EventData>());
    Hear(getter);
    hub_->SetSharedStateAnswerByEvent([optIn](int32_t eventNumber) {
        return std::make_shared<EventData>(StringMap{
            {"global.privacy", eventNumber < optIn->GetEventNumber() ? "optedout" : "optedin"},
            {"skyloom.org", "ORG"},
            {"skyloom.server", "id.example"}});
    });
    module_->TryProcessEventQueue();
    executor_->RunAll();

    const auto atOptOut = StateWrittenAt(optOut->GetEventNumber());
    ASSERT_NE(nullptr, atOptOut);
    EXPECT_FALSE(atOptOut->ContainsKey("mid"));
    const auto atOptIn = StateWrittenAt(optIn->GetEventNumber());
    ASSERT_NE(nullptr, atOptIn);
    const std::string newMid = "00002836869523061830579005069656919567";
    EXPECT_EQ(newMid, atOptIn->OptString("mid", ""));
    const auto answers = Dispatched("IDENTITY_RESPONSE_CONTENT_ONE_TIME");
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(newMid, answers[0]->GetData()->OptString("mid", ""));
    ASSERT_FALSE(network_->Requests().empty());
    EXPECT_EQ("https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG", network_->Requests()[0].url);
    for (size_t index = 1; index < network_->Requests().size(); ++index) {
        EXPECT_EQ(std::string::npos, network_->Requests()[index].url.find("d_mid=123")) << "the forgotten id";
    }
}

// A sync right after an opt-out meets it already followed: the server still hears the opt-out.
TEST_F(IdentityTest, ASyncRightAfterAnOptOutLeavesItToldToTheServer) {
    StoreVisitorKnownToTheServer();
    module_->LoadVariablesFromPersistentData();
    SetConfiguration({{"global.privacy", "optedout"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    HearPrivacyRequest("optedout");
    Hear(Request(SyncData({{"crm", "1"}})));
    ASSERT_EQ(1u, network_->Requests().size());
    EXPECT_EQ("https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG", network_->Requests()[0].url);
}

// No audience module tells the identity server: an audience server in the configuration changes nothing, the
// opt-out is told and the visitor id is not kept untold.
TEST_F(IdentityTest, AnAudienceServerInTheConfigurationLeavesTheOptOutToldToTheIdentityServer) {
    StoreVisitorKnownToTheServer();
    module_->LoadVariablesFromPersistentData();
    SetConfiguration({{"global.privacy", "optedout"},
                      {"skyloom.org", "ORG"},
                      {"skyloom.server", "id.example"},
                      {"audience.server", "audience.example"}});
    HearPrivacyRequest("optedout");
    ASSERT_EQ(1u, network_->Requests().size());
    EXPECT_EQ("https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG", network_->Requests()[0].url);
    EXPECT_FALSE(Store()->Contains("NUVRAMOBILE_UNTOLD_OPT_OUT_MID"));
}

// An opt-out held for a download that never comes is told at once: the server that knew the visitor is stored
// with its id, so no configuration is needed. The next launch, whatever it names, does not tell it again.
TEST_F(IdentityTest, AnOptOutWhoseConfigurationNeverComesIsToldAtOnceToTheServerThatKnewTheVisitor) {
    StoreVisitorKnownToTheServer();
    hub_->SetSharedStateAnswer(nullptr, true);
    Hear(Build("EventHub", EventType::HUB, EventSource::BOOTED, std::make_shared<EventData>()));
    HearPrivacyRequest("optedout");
    ASSERT_EQ(1u, network_->Requests().size());
    EXPECT_EQ("https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG", network_->Requests()[0].url);
    EXPECT_FALSE(Store()->Contains("NUVRAMOBILE_PERSISTED_MID"));
    hub_->SetSharedStateAnswer(nullptr, false);

    BootNextLaunch(
        {{"global.privacy", "optedout"}, {"skyloom.org", "ORG2"}, {"skyloom.server", "id2.example"}});
    EXPECT_EQ(1u, network_->Requests().size());
}

// The same opt-out followed by an opt-in, both held for the download that never comes: the opt-out forgot the
// visitor at once, so the next launch, opted in, tells the old id's opt-out and syncs as a new visitor.
TEST_F(IdentityTest, AnOptOutWhoseConfigurationNeverCameForgetsTheVisitorThoughAnOptInFollowsIt) {
    StoreVisitorKnownToTheServer();
    hub_->SetSharedStateAnswer(nullptr, true);
    Hear(Build("EventHub", EventType::HUB, EventSource::BOOTED, std::make_shared<EventData>()));
    HearPrivacyRequest("optedout");
    HearPrivacyRequest("optedin");
    EXPECT_FALSE(Store()->Contains("NUVRAMOBILE_PERSISTED_MID"));
    hub_->SetSharedStateAnswer(nullptr, false);

    const StringMap optedIn{
        {"global.privacy", "optedin"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}};
    BootNextLaunch(optedIn);
    HearConfigurationAnswer(optedIn);
    std::vector<std::string> urls;
    for (const auto& request : network_->Requests()) {
        urls.push_back(request.url);
    }
    EXPECT_THAT(urls, ::testing::Contains("https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG"));
    const auto syncOfTheOldVisitor =
        ::testing::AllOf(::testing::HasSubstr("d_mid=123"), ::testing::Not(::testing::HasSubstr("qzoptout")));
    EXPECT_THAT(urls, ::testing::Not(::testing::Contains(syncOfTheOldVisitor)));
    EXPECT_NE("123", module_->PackageEventData()->OptString("mid", ""));
}

// The server hears each visitor's opt-out until it takes it: one it did not take (no connection, a busy
// server) is sent again at each next chance (a configuration, another opt-out), one still on its way is not
// sent twice, and a later launch tells every visitor id still untold, then none again.
struct UnreachedOptOutServer {
    const char* name;
    std::function<std::shared_ptr<ScriptedNetworkService>()> make;
    size_t requestsOfTheFirstVisitor;
};

void PrintTo(const UnreachedOptOutServer& server, std::ostream* out) { *out << server.name; }

class IdentityUntoldOptOutTest : public IdentityTest,
                                 public ::testing::WithParamInterface<UnreachedOptOutServer> {};

TEST_P(IdentityUntoldOptOutTest, EachVisitorsOptOutIsSentUntilTheServerTakesIt) {
    const StringMap optedOut{
        {"global.privacy", "optedout"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}};
    const auto unreached = GetParam().make();
    services_->networkService = unreached;
    StoreVisitorKnownToTheServer();
    module_->LoadVariablesFromPersistentData();
    SetConfiguration(optedOut);
    HearPrivacyRequest("optedout");
    HearConfigurationAnswer(optedOut);
    SetConfiguration(
        {{"global.privacy", "optedin"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    HearPrivacyRequest("optedin");
    const std::string secondVisitor = module_->PackageEventData()->OptString("mid", "");
    ASSERT_NE("", secondVisitor);
    SendSync("ORG", "id.example");
    SetConfiguration(optedOut);
    HearPrivacyRequest("optedout");
    const std::vector<std::string> firstLaunch(GetParam().requestsOfTheFirstVisitor, "123");
    auto expected = firstLaunch;
    expected.push_back(secondVisitor);
    EXPECT_EQ(expected, OptOutsAsked(*unreached));
    unreached->Dispose(0);

    services_->networkService = network_;
    BootNextLaunch(optedOut);
    EXPECT_EQ((std::vector<std::string>{"123", secondVisitor}), OptOutsAsked(*network_))
        << "each untold visitor";
    BootNextLaunch(optedOut);
    EXPECT_EQ(2u, OptOutsAsked(*network_).size()) << "taken: never sent again";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, IdentityUntoldOptOutTest,
    ::testing::Values(
        UnreachedOptOutServer{"NoConnection", [] { return std::make_shared<ScriptedNetworkService>(); }, 3},
        UnreachedOptOutServer{
            "Busy",
            [] { return std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(503)); }, 3},
        UnreachedOptOutServer{"NoAnswerYet",
                              [] {
                                  return std::make_shared<ScriptedNetworkService>(
                                      std::make_shared<UnansweringNetworkService>());
                              },
                              1}),
    [](const ::testing::TestParamInfo<UnreachedOptOutServer>& info) { return std::string(info.param.name); });

// Each visitor id is told only to the organisation and server its syncs were sent to: not to the one the
// configuration names later (an update, the next launch), and not at all when no request carried it.
TEST_F(IdentityTest, AnOptOutIsToldOnlyToTheServerThatKnewTheVisitor) {
    const auto optedOutOrg2 = ConfigurationOf("optedout", "ORG2", "id2.example");
    const auto optedInOrg2 = ConfigurationOf("optedin", "ORG2", "id2.example");
    const auto busy = std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(503));
    LoadKnownVisitorWith(busy);
    SetConfiguration(ConfigurationOf("optedout"));
    HearPrivacyRequest("optedout");
    HearConfigurationAnswer(optedOutOrg2);
    SetConfiguration(optedInOrg2);
    HearPrivacyRequest("optedin");
    const auto knownToOrg2 = module_->PackageEventData()->OptString("mid", "");
    SendSync("ORG2", "id2.example");
    SetConfiguration(optedOutOrg2);
    HearPrivacyRequest("optedout");
    crypto_->bytes[15] = 1;
    SetConfiguration(optedInOrg2);
    HearPrivacyRequest("optedin");
    const auto neverCarried = module_->PackageEventData()->OptString("mid", "");
    ASSERT_NE(knownToOrg2, neverCarried);
    SetConfiguration(optedOutOrg2);
    HearPrivacyRequest("optedout");
    BootNextLaunch(optedOutOrg2);

    const std::set<std::string> ownServers{
        "https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG",
        "https://id2.example/qzoptout.jpg?d_mid=" + knownToOrg2 + "&d_orgid=ORG2"};
    for (const auto& request : busy->Requests()) {
        if (request.url.find("qzoptout") != std::string::npos) {
            EXPECT_EQ(1u, ownServers.count(request.url)) << request.url;
        }
    }
    std::map<std::string, size_t> asked;
    for (const auto& visitorId : OptOutsAsked(*busy)) {
        ++asked[visitorId];
    }
    EXPECT_EQ(5u, asked["123"]) << "its opt-out, the configuration, the two later opt-outs, the next launch";
    EXPECT_EQ(3u, asked[knownToOrg2]) << "its opt-out, the later one, the next launch";
    EXPECT_EQ(0u, asked.count(neverCarried)) << "no server knows it";
}

// A server that never takes them cannot grow the list: at most the ten newest visitor ids stay untold, and
// each chance sends each of them at most once.
TEST_F(IdentityTest, AtMostTheNewestUntoldOptOutsAreKeptAndEachChanceSendsEachOnce) {
    const auto optedIn = ConfigurationOf("optedin");
    const auto optedOut = ConfigurationOf("optedout");
    const auto busy = std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(503));
    LoadKnownVisitorWith(busy);
    std::vector<std::string> visitors{"123"};
    for (std::uint8_t round = 1; round <= 21; ++round) {
        const size_t askedBefore = OptOutsAsked(*busy).size();
        SetConfiguration(optedOut);
        HearPrivacyRequest("optedout");
        const auto all = OptOutsAsked(*busy);
        const std::set<std::string> askedNow(all.begin() + static_cast<std::ptrdiff_t>(askedBefore),
                                             all.end());
        EXPECT_EQ(all.size() - askedBefore, askedNow.size()) << "each once, opt-out " << int{round};
        EXPECT_EQ(std::min<size_t>(round, 10), askedNow.size()) << "opt-out " << int{round};
        if (round == 21) {
            break;
        }
        crypto_->bytes[15] = round;
        SetConfiguration(optedIn);
        HearPrivacyRequest("optedin");
        SendSync("ORG", "id.example");
        visitors.push_back(module_->PackageEventData()->OptString("mid", ""));
    }
    services_->networkService = network_;
    BootNextLaunch(optedOut);
    EXPECT_EQ(std::vector<std::string>(visitors.end() - 10, visitors.end()), OptOutsAsked(*network_));
}

// The servers of one visitor id are bounded as well, in the store too while the id is in use: an app whose
// configuration names server after server keeps the newest ten for the id, and those alone hear its opt-out.
TEST_F(IdentityTest, AtMostTheNewestServersOfOneVisitorIdAreKept) {
    Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "123");
    module_->LoadVariablesFromPersistentData();
    std::vector<std::string> servers;
    for (int index = 1; index <= 12; ++index) {
        servers.push_back("id" + std::to_string(index) + ".example");
        SendSync("ORG", servers.back());
    }
    const std::string stored = Store()->GetString("NUVRAMOBILE_UNTOLD_OPT_OUT_MID", "");
    EXPECT_EQ(9, std::count(stored.begin(), stored.end(), ',')) << stored;
    EXPECT_EQ(std::string::npos, stored.find(";id1.example")) << stored;
    SetConfiguration(ConfigurationOf("optedout"));
    HearPrivacyRequest("optedout");
    std::vector<std::string> told;
    for (const auto& request : network_->Requests()) {
        if (request.url.find("/qzoptout.jpg") != std::string::npos) {
            told.push_back(request.url.substr(8, request.url.find('/', 8) - 8));
        }
    }
    EXPECT_EQ(std::vector<std::string>(servers.end() - 10, servers.end()), told);
}

// A server has the visitor id once a sync carrying it was sent there, whatever came back. The stored id that
// no server is known for (as the last version left it) learns its servers from these syncs. Each server hears
// the opt-out under the organisation its sync named, another host of one organisation and another
// organisation on one host alike; one that refuses it for good costs the others nothing and alone is told
// again next launch.
TEST_F(IdentityTest, EveryServerASyncWasSentToHearsTheOptOutUnderItsOwnOrganisation) {
    struct Sync {
        const char* org;
        const char* server;
        std::shared_ptr<HttpConnectionInterface> answer;
    };
    const Sync syncs[] = {
        {"ORG", "id.example", ScriptedNetworkService::Connection(200, "{}")},
        {"ORG", "id2.example", ScriptedNetworkService::Connection(503)},
        {"ORG2", "id.example", ScriptedNetworkService::Connection(408)},
        {"ORG3", "id3.example", ScriptedNetworkService::Connection(504)},
        {"ORG4", "id4.example", nullptr},
        {"ORG5", "id5.example", ScriptedNetworkService::Connection(404)},
    };
    const auto refusedByOne = std::make_shared<ScriptedNetworkService>([](const auto& request) {
        return ScriptedNetworkService::Connection(request.url.find("id2.example") == std::string::npos ? 200
                                                                                                       : 503);
    });
    services_->networkService = refusedByOne;
    Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "123");
    module_->LoadVariablesFromPersistentData();
    std::multiset<std::string> expected;
    for (const auto& sync : syncs) {
        SendSync(sync.org, sync.server, sync.answer);
        expected.insert(std::string("https://") + sync.server +
                        "/qzoptout.jpg?d_mid=123&d_orgid=" + sync.org);
    }
    ASSERT_TRUE(refusedByOne->Requests().empty()) << "no opt-out yet";
    SetConfiguration(ConfigurationOf("optedout"));
    HearPrivacyRequest("optedout");
    std::multiset<std::string> asked;
    for (const auto& request : refusedByOne->Requests()) {
        asked.insert(request.url);
    }
    EXPECT_EQ(expected, asked);

    BootNextLaunch(ConfigurationOf("optedout"));
    ASSERT_EQ(std::size(syncs) + 1, refusedByOne->Requests().size());
    EXPECT_EQ("https://id2.example/qzoptout.jpg?d_mid=123&d_orgid=ORG", refusedByOne->Requests().back().url);
}

// The visitor id went to ORG1's server in one launch; in the next, the opt-out comes while a sync carries it
// to ORG2's, and neither server takes it yet. Each is told under its own organisation, again in the next
// launch until taken, and nothing goes to any other server.
TEST_F(IdentityTest,
       AnIdSentToTwoOrganisationsIsToldToEachUntilTakenThoughTheOptOutCameWhileASyncWasOnItsWay) {
    const auto busy = std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(503));
    services_->networkService = busy;
    Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "123");
    module_->LoadVariablesFromPersistentData();
    SendSync("ORG1", "id1.example");
    BootNextLaunch(ConfigurationOf("optedin", "ORG2", "id2.example"));
    SendSync("ORG2", "id2.example", ScriptedNetworkService::Connection(200, "{}"), [this] {
        SetConfiguration(ConfigurationOf("optedout", "ORG2", "id2.example"));
        HearPrivacyRequest("optedout");
    });
    const std::set<std::string> eachServer{"https://id1.example/qzoptout.jpg?d_mid=123&d_orgid=ORG1",
                                           "https://id2.example/qzoptout.jpg?d_mid=123&d_orgid=ORG2"};
    const auto urls = [](const ScriptedNetworkService& network) {
        std::set<std::string> found;
        for (const auto& request : network.Requests()) {
            found.insert(request.url);
        }
        return found;
    };
    EXPECT_EQ(eachServer, urls(*busy)) << "at the opt-out, and at the sync's end, which is a chance";

    services_->networkService = network_;
    BootNextLaunch(ConfigurationOf("optedout", "ORG3", "id3.example"));
    EXPECT_EQ(eachServer, urls(*network_));
    BootNextLaunch(ConfigurationOf("optedout", "ORG3", "id3.example"));
    EXPECT_EQ(2u, network_->Requests().size()) << "taken: never sent again";
}

// The worker had passed the check against opt-outs when the opt-out told every server that had the id, so the
// sync's server was not among them: the sync's end tells it.
TEST_F(IdentityTest, ASyncOfAnIdClearedAsItWasSentIsToldWhenItEnds) {
    Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "123");
    module_->LoadVariablesFromPersistentData();
    const auto url = SyncUrl("ORG", "id.example");
    SetConfiguration(ConfigurationOf("optedout"));
    HearPrivacyRequest("optedout");
    ASSERT_TRUE(network_->Requests().empty()) << "no server had the id yet";
    const auto holder = VisitorIdHolder::OfSync(url);
    ASSERT_TRUE(holder);
    module_->NoteSyncSending(*holder);
    module_->QueueChanceAfterSync(holder->visitorId);
    executor_->RunAll();
    EXPECT_EQ(std::vector<std::string>{"123"}, OptOutsAsked(*network_));
}

// A server has the visitor id from the moment a sync carrying it goes out: a launch killed while the request
// waits for an answer that never comes has noted it already, so the next launch tells it the id's opt-out.
// That launch names another organisation and server, so that nothing of its own names this one.
TEST_F(IdentityTest, TheServerOfASyncOnItsWayWhenTheProcessDiesHearsTheOptOutInTheNextLaunch) {
    // The launch that dies is a forked child: the test needs a process with no other thread.
    if (RanCurrentTestInFreshProcess()) {
        return;
    }
    const auto killed = RunInChildProcessUntilKilled(
        [this](int reports) {
            Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "123");
            module_->LoadVariablesFromPersistentData();
            SendSync("ORG", "id.example", nullptr, [reports] {
                // Says that the request is on its way, and waits with it: the server never answers.
                if (write(reports, "\n", 1) == 1) {
                    Gate().Hold();
                }
            });
        },
        [](const std::string& reports) { return !reports.empty(); });
    ASSERT_TRUE(killed.killed) << "the launch was not killed with its sync on its way";

    BootNextLaunch(ConfigurationOf("optedin", "ORG2", "id2.example"));
    SetConfiguration(ConfigurationOf("optedout", "ORG2", "id2.example"));
    HearPrivacyRequest("optedout");
    ASSERT_EQ(1u, network_->Requests().size());
    EXPECT_EQ("https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG", network_->Requests()[0].url);
}

/** A network service that throws for every request, as the native one does for a URL it refuses. */
class ThrowingNetworkService : public ScriptedNetworkService {
public:
    void ConnectUrlAsync(const std::string& url, HttpCommandType command, const std::string& payload,
                         const std::map<std::string, std::string>& headers, std::int64_t connectTimeout,
                         std::int64_t readTimeout, const Callback& callback) override {
        ScriptedNetworkService::ConnectUrlAsync(url, command, payload, headers, connectTimeout, readTimeout,
                                                [](const auto&) {});
        (void)callback;
        throw SdkError("std.logic_error.invalid_argument", "Invalid url", CurrentDebugInfo());
    }
};

// Nothing a server's address or the network service does stops the module's requests: an address the URL rule
// refuses gives no request, and a request that throws is sent again at the next chance, while the opt-out's
// version is filled and the getter after it answered.
TEST_F(IdentityTest, AnOptOutTheNetworkCannotSendStopsNoRequest) {
    struct Case {
        const char* name;
        const char* storedServer;
        std::shared_ptr<ScriptedNetworkService> network;
        size_t requests;
    };
    const Case cases[] = {
        {"an address the URL rule refuses", "ORG;10.0.0.1", std::make_shared<ScriptedNetworkService>(), 0},
        {"a network service that throws", "ORG;id.example", std::make_shared<ThrowingNetworkService>(), 2},
    };
    const StringMap optedOut{
        {"global.privacy", "optedout"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services_->networkService = c.network;
        BootNextLaunch(optedOut);
        Store()->SetString("NUVRAMOBILE_PERSISTED_MID", "123");
        Store()->SetString("NUVRAMOBILE_PERSISTED_MID_SERVER", c.storedServer);
        module_->LoadVariablesFromPersistentData();
        const auto optOut = HearPrivacyRequest("optedout");
        const auto getter = Request(std::make_shared<EventData>());
        Hear(getter);
        HearConfigurationAnswer(optedOut);

        EXPECT_EQ(c.requests, OptOutsAsked(*c.network).size());
        EXPECT_NE(nullptr, StateWrittenAt(optOut->GetEventNumber()));
        const auto answers = Dispatched("IDENTITY_RESPONSE_CONTENT_ONE_TIME");
        ASSERT_EQ(1u, answers.size());
        EXPECT_EQ(getter->GetResponsePairID(), answers[0]->GetPairID());
    }
}

/** A network service whose asynchronous requests wait until the test answers them. */
class HeldNetworkService : public ScriptedNetworkService {
public:
    void ConnectUrlAsync(const std::string& url, HttpCommandType command, const std::string& payload,
                         const std::map<std::string, std::string>& headers, std::int64_t connectTimeout,
                         std::int64_t readTimeout, const Callback& callback) override {
        ScriptedNetworkService::ConnectUrlAsync(url, command, payload, headers, connectTimeout, readTimeout,
                                                [](const auto&) {});
        held_.emplace_back(url, callback);
    }

    void AnswerAll(std::int32_t status) { Answer("", status); }

    /** Answers the held requests whose URL holds `text`. */
    void Answer(const std::string& text, std::int32_t status) {
        std::vector<std::pair<std::string, Callback>> answered;
        for (auto request = held_.begin(); request != held_.end();) {
            if (request->first.find(text) == std::string::npos) {
                ++request;
                continue;
            }
            answered.push_back(std::move(*request));
            request = held_.erase(request);
        }
        for (const auto& request : answered) {
            request.second(Connection(status));
        }
    }

private:
    std::vector<std::pair<std::string, Callback>> held_;
};

// The server takes the opt-out as the app disposes: its answer comes once the module began to unregister,
// when no task of the module runs any more. The answer is noted where it comes, so the next launch does not
// tell it again.
TEST_F(IdentityTest, AnOptOutAnsweredAsTheModuleUnregistersIsNotToldAgain) {
    const auto held = std::make_shared<HeldNetworkService>();
    OptOutTheKnownVisitorOver(held);
    ASSERT_EQ(1u, OptOutsAsked(*held).size());
    module_->UnregisterModule();
    held->AnswerAll(200);
    hub_->DriveIdle(module_);
    executor_->RunAll();

    BootNextLaunch(
        {{"global.privacy", "optedout"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    EXPECT_EQ(1u, OptOutsAsked(*held).size());
    EXPECT_FALSE(Store()->Contains("NUVRAMOBILE_UNTOLD_OPT_OUT_MID"));
}

// The opt-out kept a chance while on its way, and is refused as the module unregisters: the task that would
// send it again is dropped with the module's others, and the next launch tells it.
TEST_F(IdentityTest, AnOptOutWithAChanceKeptRefusedAsTheModuleUnregistersIsToldByTheNextLaunch) {
    const auto held = std::make_shared<HeldNetworkService>();
    OptOutTheKnownVisitorOver(held);
    HearConfigurationAnswer(ConfigurationOf("optedout"));
    ASSERT_EQ(1u, OptOutsAsked(*held).size());
    module_->UnregisterModule();
    held->AnswerAll(503);
    hub_->DriveIdle(module_);
    executor_->RunAll();
    EXPECT_EQ(1u, OptOutsAsked(*held).size()) << "nothing once the module unregistered";

    BootNextLaunch(ConfigurationOf("optedout"));
    EXPECT_EQ(2u, OptOutsAsked(*held).size());
}

struct ChanceMeanwhileCase {
    const char* name;
    bool chanceMeanwhile;
    std::int32_t answer;
    size_t optOutsSent;
};

void PrintTo(const ChanceMeanwhileCase& c, std::ostream* out) { *out << c.name; }

class IdentityChanceMeanwhileTest : public IdentityTest,
                                    public ::testing::WithParamInterface<ChanceMeanwhileCase> {};

// A chance (here a configuration) that comes while the opt-out is on its way sends nothing then, never two at
// once; when the server then does not take it, that chance sends it again as the request ends, once. Without
// such a chance, or once the server took it, nothing more is sent.
TEST_P(IdentityChanceMeanwhileTest, AnOptOutRefusedAfterAChanceCameIsSentAgainOnce) {
    const auto held = std::make_shared<HeldNetworkService>();
    OptOutTheKnownVisitorOver(held);
    ASSERT_EQ(1u, OptOutsAsked(*held).size());
    if (GetParam().chanceMeanwhile) {
        HearConfigurationAnswer(ConfigurationOf("optedout"));
        ASSERT_EQ(1u, OptOutsAsked(*held).size()) << "never two at once";
    }
    held->AnswerAll(GetParam().answer);
    executor_->RunAll();
    EXPECT_EQ(GetParam().optOutsSent, OptOutsAsked(*held).size());
    held->AnswerAll(503);
    executor_->RunAll();
    EXPECT_EQ(GetParam().optOutsSent, OptOutsAsked(*held).size()) << "the chance is spent";
}

// The chance kept for an opt-out on its way is its own: when it is spent, it sends that opt-out again and no
// other, though another visitor id's opt-out, told at that chance already, was refused meanwhile.
TEST_F(IdentityTest, TheChanceKeptForAnOptOutOnItsWaySendsThatOneAlone) {
    const auto held = std::make_shared<HeldNetworkService>();
    OptOutTheKnownVisitorOver(held);
    SetConfiguration(ConfigurationOf("optedin"));
    HearPrivacyRequest("optedin");
    const std::string second = module_->PackageEventData()->OptString("mid", "");
    ASSERT_NE("", second);
    SendSync("ORG", "id.example");
    SetConfiguration(ConfigurationOf("optedout"));
    HearPrivacyRequest("optedout");
    ASSERT_EQ((std::vector<std::string>{"123", second}), OptOutsAsked(*held));
    held->Answer("d_mid=" + second, 503);
    HearConfigurationAnswer(ConfigurationOf("optedout"));
    ASSERT_EQ((std::vector<std::string>{"123", second, second}), OptOutsAsked(*held))
        << "123's is on its way";
    held->Answer("d_mid=" + second, 503);
    held->Answer("d_mid=123", 503);
    executor_->RunAll();
    EXPECT_EQ((std::vector<std::string>{"123", second, second, "123"}), OptOutsAsked(*held));
}

INSTANTIATE_TEST_SUITE_P(Answers, IdentityChanceMeanwhileTest,
                         ::testing::Values(ChanceMeanwhileCase{"ChanceMeanwhileRefused", true, 503, 2},
                                           ChanceMeanwhileCase{"ChanceMeanwhileTaken", true, 200, 1},
                                           ChanceMeanwhileCase{"NoChanceMeanwhileRefused", false, 503, 1}),
                         [](const ::testing::TestParamInfo<ChanceMeanwhileCase>& info) {
                             return info.param.name;
                         });

// The app's sync is heard, then its opt-out; the sync's task runs once the configuration came, before the
// opt-out's task: the sync, made before the opt-out, is dropped, not made with the visitor's ids.
TEST_F(IdentityTest, ATaskQueuedBeforeAnOptOutWasHeardDropsTheSyncMadeBeforeIt) {
    hub_->SetSharedStateAnswer(nullptr, true);
    hub_->DriveListeners(module_, Request(SyncData({{"crm", "1"}})));
    auto data = std::make_shared<EventData>();
    data->PutVariantMap("config.update", {{"global.privacy", Variant::FromString("optedout")}});
    hub_->DriveListeners(module_,
                         Build("update", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT, data));
    SetConfiguration(
        {{"global.privacy", "optedin"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    ASSERT_TRUE(executor_->RunNext());  // the sync, alone
    EXPECT_FALSE(module_->PackageEventData()->ContainsKey("visitoridslist")) << "the sync was made";
}

// The boot meets a stored opt-out after a later opt-out was heard: the earlier one does not lower the point
// before which syncs are dropped, so the sync heard between them is still dropped, though its configuration
// is opted in.
TEST_F(IdentityTest, AnEarlierOptOutMetLaterKeepsDroppingTheSyncsMadeBeforeTheNewestOne) {
    const auto boot = Build("EventHub", EventType::HUB, EventSource::BOOTED, std::make_shared<EventData>());
    const auto sync = Request(SyncData({{"crm", "1"}}));
    hub_->SetSharedStateAnswerByEvent([sync](int32_t eventNumber) {
        return std::make_shared<EventData>(
            StringMap{{"global.privacy", eventNumber == sync->GetEventNumber() ? "optedin" : "optedout"},
                      {"skyloom.org", "ORG"},
                      {"skyloom.server", "id.example"}});
    });
    hub_->DriveListeners(module_, boot);
    hub_->DriveListeners(module_, sync);
    auto data = std::make_shared<EventData>();
    data->PutVariantMap("config.update", {{"global.privacy", Variant::FromString("optedout")}});
    hub_->DriveListeners(module_,
                         Build("update", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT, data));
    ASSERT_TRUE(executor_->RunNext());  // the boot, which meets the stored opt-out
    ASSERT_TRUE(executor_->RunNext());  // the sync
    EXPECT_FALSE(module_->PackageEventData()->ContainsKey("visitoridslist")) << "the sync was made";
}

// The server's answer to a sync made before an opt-out is of the visitor it forgot: it is not kept.
TEST_F(IdentityTest, AnAnswerToASyncMadeBeforeAnOptOutIsNotApplied) {
    const auto before = HearPrivacyRequest("optedin");
    auto answer = std::make_shared<IdentityObject>();
    answer->SetMid("1");
    answer->SetBlob("old");
    hub_->SetSharedStateAnswer(nullptr, false);
    HearPrivacyRequest("optedout");
    HearPrivacyRequest("optedin");
    module_->QueueNetworkResponse(answer, "", before->GetEventNumber());
    executor_->RunAll();
    EXPECT_EQ("", module_->PackageEventData()->OptString("blob", ""));
}

// Back from an opt-out the visitor needs an identifier again: opting in syncs at once. A configuration
// that leaves privacy as it was changes nothing.
TEST_F(IdentityTest, OptingInAfterAnOptOutSyncsAndAnUnchangedPrivacyDoesNothing) {
    StoreVisitorKnownToTheServer();
    module_->LoadVariablesFromPersistentData();
    const auto configure = [this](const char* privacy) {
        SetConfiguration({{"global.privacy", privacy}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
        HearPrivacyRequest(privacy);
    };
    const auto stateCount = [this] {
        size_t count = 0;
        for (const auto& call : hub_->Calls()) {
            count += call.operation.find("SharedState") != std::string::npos && call.data;
        }
        return count;
    };
    configure("optedout");
    EXPECT_EQ("", module_->PackageEventData()->OptString("mid", ""));
    const size_t requestsAfterOptOut = network_->Requests().size();
    configure("optedout");
    EXPECT_EQ(requestsAfterOptOut, network_->Requests().size());

    const size_t statesBefore = stateCount();
    configure("optedin");
    EXPECT_NE("", module_->PackageEventData()->OptString("mid", ""));
    EXPECT_EQ(statesBefore + 1, stateCount()) << "the opt-in's version, filled once with the new id";
}

// The boot reads a configuration still to come (held for the saved app id's download): no privacy is met yet.
// It comes opted out, and no request says so: the boot's sync reads it, which is meeting the opt-out, so the
// ids are cleared, the server told and a state published. The app's later "unknown" is then a change away from
// it: it syncs and publishes again, so that the tracks waiting for an identity state are built.
TEST_F(IdentityTest, AnOptOutABootsSyncMeetsIsFollowedAndTheChangeAwayFromItSyncs) {
    StoreVisitorKnownToTheServer();
    hub_->SetSharedStateAnswer(nullptr, true);
    Hear(Build("EventHub", EventType::HUB, EventSource::BOOTED, std::make_shared<EventData>()));
    ASSERT_EQ(0u, CreatedStates());

    SetConfiguration({{"global.privacy", "optedout"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    Hear(Build("STATE_CHANGE_EVENT", EventType::HUB, EventSource::SHARED_STATE,
               std::make_shared<EventData>(StringMap{{"stateowner", "com.nuvra.module.configuration"}})));
    EXPECT_EQ(1u, CreatedStates());
    EXPECT_EQ("", module_->PackageEventData()->OptString("mid", ""));
    ASSERT_EQ(1u, network_->Requests().size());
    EXPECT_EQ("https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG", network_->Requests()[0].url);

    SetConfiguration({{"global.privacy", "optunknown"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    const auto unknown = HearPrivacyRequest("optunknown");
    ASSERT_NE(nullptr, StateWrittenAt(unknown->GetEventNumber()));
    EXPECT_NE("", module_->PackageEventData()->OptString("mid", ""));
}

// The boot's sync waits for an organisation; the first answer that names one is that of an earlier version
// published late (a version held for a download, which reads the file without the choices made after it), opted
// out. The sync follows the privacy at its own event, unknown: it is made and its identifiers published, so the
// tracks waiting for them go on.
TEST_F(IdentityTest, ABootsSyncFollowsThePrivacyAtItsOwnEventNotTheLastAnswerHeard) {
    const auto boot = Build("EventHub", EventType::HUB, EventSource::BOOTED, std::make_shared<EventData>());
    hub_->SetSharedStateAnswerByEvent([boot](int32_t eventNumber) {
        return std::make_shared<EventData>(eventNumber == boot->GetEventNumber()
                                               ? StringMap{{"global.privacy", "optunknown"}}
                                               : StringMap{{"global.privacy", "optedin"}});
    });
    Hear(boot);
    ASSERT_EQ(nullptr, StateWrittenAt(boot->GetEventNumber())) << "no organisation yet";
    Hear(Build("config", EventType::CONFIGURATION, EventSource::RESPONSE_CONTENT,
               std::make_shared<EventData>(ConfigurationOf("optedout"))));
    const auto state = StateWrittenAt(boot->GetEventNumber());
    ASSERT_NE(nullptr, state);
    EXPECT_NE("", state->OptString("mid", ""));
}

// A first launch: the boot reads a configuration still to come, which is no privacy met, so the opt-in that
// comes is no change that would sync once more beside the boot's own sync.
TEST_F(IdentityTest, ABootThatReadsAConfigurationStillToComeSyncsOnceWhenItComes) {
    hub_->SetSharedStateAnswer(nullptr, true);
    Hear(Build("EventHub", EventType::HUB, EventSource::BOOTED, std::make_shared<EventData>()));
    HearConfigurationAnswer({{"global.privacy", "optedin"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    EXPECT_EQ(1u, CreatedStates()) << "one sync";
}

// The answer of the audience module says whether it sent the opt-out hit; when it did not, and the user
// is opted out, the identity module sends its own.
TEST_F(IdentityTest, AnAudienceAnswerWithoutItsOptOutHitSendsThePixel) {
    StoreVisitorKnownToTheServer();
    module_->LoadVariablesFromPersistentData();
    SetConfiguration(
        {{"global.privacy", "optedout"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    const auto audienceAnswer = [this](bool hitSent) {
        auto data = std::make_shared<EventData>();
        data->PutBoolean("optedouthitsent", hitSent);
        Hear(Build("audience", EventType::COHORTIX, EventSource::RESPONSE_CONTENT, data));
    };
    audienceAnswer(true);
    EXPECT_TRUE(network_->Requests().empty());
    audienceAnswer(false);
    ASSERT_EQ(1u, network_->Requests().size());
    EXPECT_EQ("https://id.example/qzoptout.jpg?d_mid=123&d_orgid=ORG", network_->Requests()[0].url);
}

// Only a new configuration can release requests waiting for one: other modules' states leave them.
TEST_F(IdentityTest, OnlyTheConfigurationsSharedStateWakesWaitingRequests) {
    hub_->SetSharedStateAnswer(nullptr, false);
    Hear(Request(std::make_shared<EventData>()));
    SetConfiguration(
        {{"global.privacy", "optedin"}, {"skyloom.org", "ORG"}, {"skyloom.server", "id.example"}});
    const auto stateChange = [this](const char* owner) {
        Hear(Build("STATE_CHANGE_EVENT", EventType::HUB, EventSource::SHARED_STATE,
                   std::make_shared<EventData>(StringMap{{"stateowner", owner}})));
    };
    stateChange("com.nuvra.module.lifecycle");
    EXPECT_TRUE(Dispatched("IDENTITY_RESPONSE_CONTENT_ONE_TIME").empty());
    stateChange("com.nuvra.module.configuration");
    EXPECT_EQ(1u, Dispatched("IDENTITY_RESPONSE_CONTENT_ONE_TIME").size());
}

TEST_F(IdentityTest, RequestsBehindASyncWaitingForAnOrganisationAreAnsweredAtOnce) {
    SetConfiguration({{"global.privacy", "optedin"}});
    Hear(Request(SyncData({{"crm", "1"}})));
    Hear(Request(AppendData("app://p?x=1")));
    auto variables = std::make_shared<EventData>();
    variables->PutBoolean("urlvariables", true);
    Hear(Request(variables));
    Hear(Request(std::make_shared<EventData>()));
    Hear(Request(SyncData({{"crm", "2"}})));

    const auto appended = Dispatched("IDENTITY_APPENDED_URL");
    ASSERT_EQ(1u, appended.size());
    EXPECT_EQ("app://p?x=1", appended[0]->GetData()->OptString("updatedurl", "-"));
    const auto urlVariables = Dispatched("IDENTITY_URL_VARIABLES");
    ASSERT_EQ(1u, urlVariables.size());
    EXPECT_EQ("", urlVariables[0]->GetData()->OptString("urlvariables", "-"));
    EXPECT_EQ(1u, Dispatched("IDENTITY_RESPONSE_CONTENT_ONE_TIME").size());

    // Both syncs go on, in order, once an organisation is known.
    Hear(Build("config", EventType::CONFIGURATION, EventSource::RESPONSE_CONTENT,
               std::make_shared<EventData>(StringMap{{"skyloom.org", "ORG"}})));
    std::vector<std::string> synced;
    for (const auto& call : hub_->Calls()) {
        if (call.operation == "CreateSharedState") {
            synced.push_back(std::to_string(call.version));
        }
    }
    EXPECT_EQ(2u, synced.size());
}

TEST_F(IdentityTest, PushTokenReportsOnlyChangesOfTheOptIn) {
    struct Case {
        const char* name;
        std::vector<std::string> tokens;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"same token twice", {"tok", "tok"}, {"True"}},
        {"token then empty, empty again", {"tok", "", ""}, {"True", "False"}},
        {"empty on a fresh install", {""}, {}},
    };
    for (const auto& c : cases) {
        auto hub = std::make_shared<FakeEventHub>();
        auto executor = std::make_shared<ManualTaskExecutor>();
        Store()->RemoveAll();
        auto services = std::make_shared<FakePlatformServices>();
        services->localStorageService = storage_;
        services->cryptoService = crypto_;
        auto module = std::make_shared<Identity>();
        hub->Register(module, executor, services);
        hub->DriveIdle(module);
        for (const auto& token : c.tokens) {
            module->UpdatePushIdentifier(token);
        }
        std::vector<std::string> reports;
        for (const auto& event : hub->DispatchedEvents()) {
            std::map<std::string, std::string> context;
            ASSERT_TRUE(event->GetData()->GetStringMap("contextdata", context)) << c.name;
            EXPECT_EQ("Push", event->GetData()->OptString("action", "")) << c.name;
            EXPECT_TRUE(event->GetData()->OptBoolean("trackinternal", false)) << c.name;
            reports.push_back(context["a.push.optin"]);
        }
        EXPECT_EQ(c.reports, reports) << c.name;
        EXPECT_NE("tok", Store()->GetString("NUVRAMOBILE_PUSH_IDENTIFIER", "")) << c.name;
        executor->Dispose();
    }
}

TEST_F(IdentityTest, AnalyticsIdIsSyncedOncePerInstallation) {
    auto data = std::make_shared<EventData>();
    data->PutString("aid", "AID-1");
    Hear(Build("aid", EventType::ANALYTICS, EventSource::RESPONSE_IDENTITY, data));
    Hear(Build("aid", EventType::ANALYTICS, EventSource::RESPONSE_IDENTITY, data));
    const auto ids = module_->PackageEventData();
    std::vector<std::shared_ptr<Variant>> list;
    ASSERT_TRUE(ids->GetVariantVector("visitoridslist", list));
    EXPECT_EQ(1u, list.size());
    EXPECT_TRUE(Store()->GetBoolean("NUVRAMOBILE_AID_SYNCED", false));
}

}  // namespace
}  // namespace NuvraMobile
