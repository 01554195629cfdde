// The identity hit processor against a scripted network: what each answer of the server does to the hit
// and what the module is told.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "core/values/Variant.h"
#include "identity/Identity.h"
#include "identity/IdentityHitProcessor.h"
#include "identity/IdentityObject.h"
#include "identity/IdentityTestSupport.h"
#include "platformShim/JsonUtilityServiceInterface.h"
#include "services/json/NativeJsonUtilityService.h"
#include "services/storage/NativeLocalStorageService.h"
#include "support/ConfigurationTestSupport.h"
#include "support/FakeEventHub.h"
#include "support/FakePlatformServices.h"
#include "support/FakeSystemInfoService.h"
#include "support/ManualTaskExecutor.h"

namespace NuvraMobile {
namespace {

// Fixture that wires an Identity module into a fake hub with a manually driven executor. SetUp
// registers the module and drives it idle before any processor is built, because the processor
// reports answers through the module, whose dispatchers exist only after that idle pass.
class IdentityHitProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Native local storage is installed before registration so the module's store reads and
        // writes, such as the visitorIDServiceDataStore key checked below, go to real storage
        // under the scoped app folders.
        services_->localStorageService = CreateNativeLocalStorageService();
        hub_->Register(module_, executor_, services_);
        hub_->DriveIdle(module_);  // completes the registration of the dispatchers
    }

    void TearDown() override { executor_->Dispose(); }

    // Each call builds a new processor over the fixture's current network_, json_ and module_. The
    // table test swaps module_ per case, so a processor must be made after that swap to report to
    // the new module.
    std::shared_ptr<IdentityHitProcessor> MakeProcessor() {
        return std::make_shared<IdentityHitProcessor>(network_, std::make_shared<FakeSystemInfoService>(), json_,
                                                      module_);
    }

    // pairId defaults to "pair", which is why the expected reports list "pair" as the second
    // answer's id.
    static std::shared_ptr<IdentityDatabaseHit> Hit(const std::string& url, const std::string& pairId = "pair") {
        auto hit = std::make_shared<IdentityDatabaseHit>();
        hit->url = url;
        hit->pairId = pairId;
        return hit;
    }

    /** The module's answers after its tasks ran: (pair id, blob) per "UPDATED_IDENTITY_RESPONSE". */
    std::vector<std::pair<std::string, std::string>> Answers() {
        // The tasks run first because the module dispatches its responses from them; without
        // RunAll the list would be empty even when the processor did report.
        executor_->RunAll();
        std::vector<std::pair<std::string, std::string>> answers;
        for (const auto& event : hub_->DispatchedEvents()) {
            if (event->GetName() == "UPDATED_IDENTITY_RESPONSE") {
                // A missing blob reads as "", so an answer without identifiers shows up as (pair
                // id, "").
                answers.emplace_back(event->GetPairID(), event->GetData()->OptString("blob", ""));
            }
        }
        return answers;
    }

    ScopedAppFolders folders_;
    std::shared_ptr<FakeEventHub> hub_ = std::make_shared<FakeEventHub>();
    std::shared_ptr<ManualTaskExecutor> executor_ = std::make_shared<ManualTaskExecutor>();
    std::shared_ptr<FakePlatformServices> services_ = std::make_shared<FakePlatformServices>();
    std::shared_ptr<Identity> module_ = std::make_shared<Identity>();
    std::shared_ptr<ScriptedNetworkService> network_ = std::make_shared<ScriptedNetworkService>();
    std::shared_ptr<JsonUtilityServiceInterface> json_ = CreateNativeJsonUtilityService();
};

// Table of server outcomes: 408, 503 and 504 ask for a retry and report nothing. Every other
// outcome ends the hit and reports twice, once with an empty pair id and once with the hit's own
// pair id.
TEST_F(IdentityHitProcessorTest, ServerAnswersDecideRetryAndReportOnce) {
    struct Case {
        const char* name;
        ScriptedNetworkService::Answer answer;
        HitProcessingResult result;
        std::vector<std::pair<std::string, std::string>> answers;
    };
    // The two reports of an ended hit whose answer held no usable identifiers: both blobs empty.
    const std::vector<std::pair<std::string, std::string>> emptyReport = {{"", ""}, {"pair", ""}};
    const Case cases[] = {
        {"200 with identifiers", ScriptedNetworkService::Status(200, R"({"d_mid": "1", "d_blob": "b"})"),
         HitProcessingResult::DONE, {{"", "b"}, {"pair", "b"}}},
        {"404", ScriptedNetworkService::Status(404, ""), HitProcessingResult::DONE, emptyReport},
        {"408", ScriptedNetworkService::Status(408, ""), HitProcessingResult::RETRY, {}},
        {"503", ScriptedNetworkService::Status(503, ""), HitProcessingResult::RETRY, {}},
        {"504", ScriptedNetworkService::Status(504, ""), HitProcessingResult::RETRY, {}},
        {"no connection", nullptr, HitProcessingResult::DONE, emptyReport},
        {"200 with {}", ScriptedNetworkService::Status(200, "{}"), HitProcessingResult::DONE, emptyReport},
        {"200 with text that is not JSON", ScriptedNetworkService::Status(200, "<html>"), HitProcessingResult::DONE,
         emptyReport},
        {"200 with a number in d_optout", ScriptedNetworkService::Status(200, R"({"d_mid": "1", "d_blob": "b", "d_optout": [5]})"),
         HitProcessingResult::DONE, {{"", "b"}, {"pair", "b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh hub, module and executor so DispatchedEvents holds only that
        // case's events; services_ and network_ carry over between cases.
        hub_ = std::make_shared<FakeEventHub>();
        module_ = std::make_shared<Identity>();
        executor_ = std::make_shared<ManualTaskExecutor>();
        hub_->Register(module_, executor_, services_);
        hub_->DriveIdle(module_);  // completes the registration of the dispatchers
        // The fallback answers every request, so the single request the processor makes sees
        // c.answer; a nullptr answer plays a missing connection.
        network_->SetFallback(c.answer);
        EXPECT_EQ(c.result, MakeProcessor()->Process(Hit("https://id.example/id?x")));
        EXPECT_EQ(c.answers, Answers());
        executor_->Dispose();
    }
}

TEST_F(IdentityHitProcessorTest, HitWithoutUrlIsDroppedWithoutTrafficOrReport) {
    // An empty URL ends the hit as DONE before any request is made or any report queued.
    EXPECT_EQ(HitProcessingResult::DONE, MakeProcessor()->Process(Hit("")));
    EXPECT_TRUE(network_->Requests().empty());
    EXPECT_TRUE(Answers().empty());
}

// A sync stored before the app's opt-out is not sent once the module heard it, though the opt-out's own task
// has not run yet; one made after it is. Only the server of the one sent has its visitor id.
TEST_F(IdentityHitProcessorTest, ASyncStoredBeforeAnOptOutTheModuleHeardIsDroppedUnsent) {
    module_->LoadVariablesFromPersistentData();
    auto privacy = std::make_shared<EventData>();
    privacy->PutVariantMap("config.update", {{"global.privacy", Variant::FromString("optedout")}});
    // Only the listener pass is driven, not the executor, so the opt-out's own task stays queued.
    // The module has still heard event number 5, and that alone decides which hits are dropped.
    hub_->DriveListeners(module_,
                         EventBuilder("update", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT)
                             .SetData(privacy)
                             .SetEventNumber(5)
                             .Build());
    network_->SetFallback(ScriptedNetworkService::Status(200, "{}"));
    // Numbers 4 and 6 sit on either side of the opt-out's event 5: hit 4 was made before it and is
    // dropped unsent, hit 6 after it and is sent.
    for (const std::int32_t made : {4, 6}) {
        auto hit = Hit("https://id.example/id?d_orgid=ORG&d_mid=" + std::to_string(made));
        hit->eventNumber = made;
        EXPECT_EQ(HitProcessingResult::DONE, MakeProcessor()->Process(hit));
    }
    ASSERT_EQ(1u, network_->Requests().size());
    EXPECT_EQ("https://id.example/id?d_orgid=ORG&d_mid=6", network_->Requests()[0].url);
    // The stored value "6;ORG;id.example" joins the d_mid visitor id, the d_orgid organisation and
    // the host. It is written only for the request that actually went out.
    EXPECT_EQ("6;ORG;id.example", services_->localStorageService->GetDataStore("visitorIDServiceDataStore")
                                      ->GetString("NUVRAMOBILE_UNTOLD_OPT_OUT_MID", ""));
}

// A request the URL rule refuses can never be made: its server does not have the visitor id it carries.
TEST_F(IdentityHitProcessorTest, AServerTheUrlRuleRefusesNeverHasTheVisitorId) {
    module_->LoadVariablesFromPersistentData();
    MakeProcessor()->Process(Hit("https://10.0.0.1/id?d_orgid=ORG&d_mid=7"));
    EXPECT_FALSE(services_->localStorageService->GetDataStore("visitorIDServiceDataStore")
                     ->Contains("NUVRAMOBILE_UNTOLD_OPT_OUT_MID"));
}

// Each answer field has a default: ttl falls back to 600 without id_sync_ttl, a dcs_region of -1
// gives an empty hint while 0 stays "0", and non-string d_optout elements are skipped.
TEST_F(IdentityHitProcessorTest, AnswerFieldsAreReadWithTheirDefaults) {
    struct Case {
        const char* name;
        const char* body;
        const char* hint;
        std::int64_t ttl;
        std::vector<std::string> optOut;
    };
    const Case cases[] = {
        {"all fields", R"({"d_mid": "123", "dcs_region": 9, "id_sync_ttl": 604800, "d_blob": "xyz"})", "9", 604800, {}},
        {"hint 0 and defaults", R"({"d_mid": "1", "dcs_region": 0})", "0", 600, {}},
        {"hint -1", R"({"dcs_region": -1})", "", 600, {}},
        {"empty opt-out list", R"({"d_optout": []})", "", 600, {}},
        {"odd opt-out elements are skipped", R"({"d_optout": ["a", 1, null, "b"]})", "", 600, {"a", "b"}},
    };
    const auto processor = MakeProcessor();
    for (const auto& c : cases) {
        const auto answer = processor->CreateIdentityObjectFromResponseJsonObject(json_->CreateJsonObject(c.body));
        ASSERT_NE(nullptr, answer) << c.name;
        EXPECT_EQ(c.hint, answer->GetHint()) << c.name;
        EXPECT_EQ(c.ttl, answer->GetTtl()) << c.name;
        EXPECT_EQ(c.optOut, answer->GetOptOut()) << c.name;
    }
    // A body with none of the fields gives null, whereas {"dcs_region": -1} or {"d_optout": []}
    // above still give an object.
    EXPECT_EQ(nullptr, processor->CreateIdentityObjectFromResponseJsonObject(json_->CreateJsonObject("{}")));
}

}  // namespace
}  // namespace NuvraMobile
