// The hit database: when stored hits may go out, the special rows, the context-data merge, and what the
// sender does with each stored hit.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <ostream>
#include <utility>

#include "analytics/AnalyticsDatabaseHitSchema.h"
#include "analytics/AnalyticsHitProcessor.h"
#include "analytics/AnalyticsProperties.h"
#include "analytics/AnalyticsState.h"
#include "analytics/AnalyticsTestSupport.h"
#include "shared/ContextData.h"
#include "support/ThreadSignals.h"
#include "util/TimeUtils.h"
#include "util/UrlUtil.h"

namespace NuvraMobile {
namespace {

/** Counts the worker starts asked of it, so a test sees at once, with no wait, whether a kick let hits go. */
class WorkerStartCountingQueue : public AnalyticsHitQueue {
public:
    using AnalyticsHitQueue::AnalyticsHitQueue;

    // Counts before delegating, so each start request is recorded while the base queue still
    // starts for real.
    void BringOnline() override {
        ++starts;
        AnalyticsHitQueue::BringOnline();
    }

    // Atomic so the test thread can read it whichever thread asked for the start.
    std::atomic<int> starts{0};
};

class AnalyticsHitDatabaseTest : public AnalyticsModuleFixture {
protected:
    // The database under test is the fixture module's own; the assertion ends the test early if
    // the module has none.
    void SetUp() override {
        AnalyticsModuleFixture::SetUp();
        database = module->GetHitDatabase();
        ASSERT_NE(nullptr, database);
    }

    // Builds a configuration shared state with the server and report suite "rs", then applies
    // `fill`, which can add keys or overwrite those two.
    static std::shared_ptr<AnalyticsState> State(const std::function<void(EventData&)>& fill,
                                                 const std::string& server = kServer) {
        auto configuration = std::make_shared<EventData>();
        configuration->PutString("analytics.server", server);
        configuration->PutString("analytics.rsids", "rs");
        fill(*configuration);
        return std::make_shared<AnalyticsState>(
            std::map<std::string, std::shared_ptr<EventData>>{{"com.nuvra.module.configuration", configuration}});
    }

    // Offline tracking with a batch limit of 100 keeps a hit stored until a forced kick, since no
    // test here reaches 100 rows.
    static std::shared_ptr<AnalyticsState> HoldingState(const std::string& server = kServer) {
        return State(
            [](EventData& data) {
                data.PutBoolean("analytics.offlineEnabled", true);
                data.PutInteger("analytics.batchLimit", 100);
            },
            server);
    }

    // Stamps the row with the current time and leaves both flags false: neither the waiting rows
    // (first flag) nor the placeholders (second flag) that other tests queue.
    void QueueBody(const std::shared_ptr<AnalyticsState>& state, const std::string& body) {
        database->Queue(state, body, TimeUtils::GetUnixTimeInSeconds(), false, false);
    }

    // Returns the payloads in the order the scripted network received them, waiting until `count`
    // requests have arrived.
    std::vector<std::string> SentBodies(size_t count) {
        std::vector<std::string> bodies;
        for (const auto& request : network->WaitForRequests(count)) {
            bodies.push_back(request.payload);
        }
        return bodies;
    }

    /** A hit database of its own over a queue that counts worker starts. */
    std::shared_ptr<AnalyticsHitDatabase> CountingDatabase() {
        // The processor is linked to the database only after the database exists, because the
        // database needs the queue and the queue needs the processor.
        auto processor = std::make_shared<AnalyticsHitProcessor>();
        countingQueue = std::make_shared<WorkerStartCountingQueue>(
            services, std::make_shared<AnalyticsDatabaseHitSchema>(), processor);
        auto counting =
            std::make_shared<AnalyticsHitDatabase>(countingQueue, services, module->GetProperties(), nullptr);
        processor->SetHitDatabase(counting);
        return counting;
    }

    std::shared_ptr<AnalyticsHitDatabase> database;
    std::shared_ptr<WorkerStartCountingQueue> countingQueue;
};

// Whether a kick lets the worker start is decided at once: the checks need no wait for a send.
TEST_F(AnalyticsHitDatabaseTest, OnlyAnOptInStartsTheWorkerAndABatchOnlyPastItsLimit) {
    // A separate database keeps the module's own queue from adding to the start count.
    const auto counting = CountingDatabase();
    const auto batching = [](const char* privacy) {
        return State([privacy](EventData& data) {
            data.PutString("global.privacy", privacy);
            data.PutBoolean("analytics.offlineEnabled", true);
            data.PutInteger("analytics.batchLimit", 3);
        });
    };
    // For unknown and opted-out privacy, four rows past a limit of three plus a forced kick still
    // give zero starts. ClearTrackingQueue empties the rows so each round, and the opt-in part,
    // begins from none.
    for (const char* privacy : {"optunknown", "optedout"}) {
        SCOPED_TRACE(privacy);
        for (int row = 0; row < 4; ++row) {
            counting->Queue(batching(privacy), "ndh=1&n=" + std::to_string(row), 1, false, false);
        }
        counting->ForceKick(batching(privacy));
        EXPECT_EQ(0, countingQueue->starts);
        counting->ClearTrackingQueue();
    }
    // Three rows against a limit of three give no start; the fourth makes 4 > 3, so a batch must
    // exceed its limit.
    for (int row = 1; row <= 3; ++row) {
        counting->Queue(batching("optedin"), "ndh=1&n=" + std::to_string(row), 1, false, false);
    }
    EXPECT_EQ(0, countingQueue->starts) << "three rows do not pass a limit of three";
    counting->Queue(batching("optedin"), "ndh=1&n=4", 1, false, false);
    EXPECT_EQ(1, countingQueue->starts);
    // Ends the counting queue's worker, waiting at most five seconds, before the fixture is torn
    // down.
    counting->Dispose(std::chrono::seconds(5));
}

TEST_F(AnalyticsHitDatabaseTest, OfflineBatchIsHeldUntilItHoldsMoreRowsThanTheLimit) {
    const auto state = State([](EventData& data) {
        data.PutBoolean("analytics.offlineEnabled", true);
        data.PutInteger("analytics.batchLimit", 3);
    });
    database->Queue(nullptr, "", 0, false, true);  // a placeholder counts towards the limit
    QueueBody(state, "ndh=1&n=1");
    QueueBody(state, "ndh=1&n=2");
    // Waiting until idle first means a send already in flight would show up in the check.
    ASSERT_TRUE(threading->WaitUntilIdle());
    EXPECT_TRUE(network->Requests().empty());
    // Placeholder plus three bodies makes four rows, past the limit of three, so the three bodies
    // are sent in the order they were queued.
    QueueBody(state, "ndh=1&n=3");
    EXPECT_EQ((std::vector<std::string>{"ndh=1&n=1", "ndh=1&n=2", "ndh=1&n=3"}), SentBodies(3));
}

TEST_F(AnalyticsHitDatabaseTest, ForceKickSendsBelowTheLimitButNeverWithoutOptIn) {
    QueueBody(HoldingState(), "ndh=1&n=1");
    // Forced kicks under unknown and opted-out privacy send nothing, and the row stays stored.
    for (const char* privacy : {"optunknown", "optedout"}) {
        database->ForceKick(State([privacy](EventData& data) { data.PutString("global.privacy", privacy); }));
    }
    ASSERT_TRUE(threading->WaitUntilIdle());
    EXPECT_TRUE(network->Requests().empty());
    EXPECT_EQ(1, database->GetTrackingQueueSize());
    // A forced kick under a state with no privacy key sends the single row, far below the limit of
    // 100.
    database->ForceKick(HoldingState());
    EXPECT_EQ(std::vector<std::string>{"ndh=1&n=1"}, SentBodies(1));
}

// A hit is built with the state of its own event; one that waited for another module's state can be
// built after the user changed privacy, and sending must follow the user's latest choice.
TEST_F(AnalyticsHitDatabaseTest, SendingFollowsThePrivacySetLastOverTheHitsOwnState) {
    const auto unknown = State([](EventData& data) { data.PutString("global.privacy", "optunknown"); });
    const auto optedIn = State([](EventData& data) { data.PutString("global.privacy", "optedin"); });
    // The database's own status decides: n=1, queued with an opted-in state, is held while the
    // database is UNKNOWN.
    database->SetPrivacyStatus(MobilePrivacyStatus::UNKNOWN);
    QueueBody(optedIn, "ndh=1&n=1");
    ASSERT_TRUE(threading->WaitUntilIdle());
    EXPECT_TRUE(network->Requests().empty());
    database->SetPrivacyStatus(MobilePrivacyStatus::OPT_IN);
    // Once the database is opted in, n=2 goes even though its state says unknown, and n=1 goes
    // first.
    QueueBody(unknown, "ndh=1&n=2");
    EXPECT_EQ((std::vector<std::string>{"ndh=1&n=1", "ndh=1&n=2"}), SentBodies(2));
}

TEST_F(AnalyticsHitDatabaseTest, EveryRowGoesToTheServerOfTheLatestKick) {
    QueueBody(HoldingState("old.example.com"), "ndh=1&n=1");
    database->ForceKick(HoldingState("new.example.com"));
    ASSERT_EQ(1u, network->WaitForRequests(1).size());
    // Waiting for the kick's task to finish keeps the second row from being stored while that kick
    // is still running.
    ASSERT_TRUE(threading->WaitForFinishedTasks(1));
    // A row stored under another server after that kick must be rewritten by the next one.
    QueueBody(HoldingState("old.example.com"), "ndh=1&n=2");
    database->ForceKick(HoldingState("new.example.com"));
    const auto requests = network->WaitForRequests(2);
    ASSERT_EQ(2u, requests.size());
    for (const auto& request : requests) {
        // Position 0 means each URL starts with the new server followed by the "rs" report suite
        // path.
        EXPECT_EQ(0u, request.url.find("https://new.example.com/b/ss/rs/0/")) << request.url;
    }
}

TEST_F(AnalyticsHitDatabaseTest, RowWithoutStateWaitsForAKickThatGivesItAServer) {
    // A row queued without state has no server yet but is stored and counted.
    database->Queue(nullptr, "ndh=1&n=1", TimeUtils::GetUnixTimeInSeconds(), false, false);
    EXPECT_EQ(1, database->GetTrackingQueueSize());
    database->Kick(nullptr, false);  // no state queued or kicked yet: nothing to go by
    ASSERT_TRUE(threading->WaitUntilIdle());
    EXPECT_TRUE(network->Requests().empty());
    // Even an empty fill gives a state with the default server, which is enough for the row to be
    // sent.
    database->Kick(State([](EventData&) {}), false);
    EXPECT_EQ(std::vector<std::string>{"ndh=1&n=1"}, SentBodies(1));
}

TEST_F(AnalyticsHitDatabaseTest, WaitTimerHoldsHitsUntilAKickAfterIt) {
    // While the lifecycle timer runs, even a forced kick holds the row.
    module->GetProperties()->SetLifecycleTimerRunning(true);
    QueueBody(State([](EventData&) {}), "ndh=1&n=1");
    database->ForceKick(State([](EventData&) {}));
    ASSERT_TRUE(threading->WaitUntilIdle());
    EXPECT_TRUE(network->Requests().empty());
    module->GetProperties()->SetLifecycleTimerRunning(false);
    // With the timer stopped, a kick without state sends, because state has already been queued
    // and kicked before.
    database->Kick(nullptr, false);
    EXPECT_EQ(std::vector<std::string>{"ndh=1&n=1"}, SentBodies(1));
}

TEST_F(AnalyticsHitDatabaseTest, PlaceholdersAreNotCountedAndTheNewestIsFilledByABackdatedHit) {
    // Two placeholders and one body give a count of 1, because placeholders are left out of the
    // tracking count.
    database->Queue(nullptr, "", 0, false, true);
    database->Queue(nullptr, "", 0, false, true);
    QueueBody(HoldingState(), "ndh=1&n=1");
    EXPECT_EQ(1, database->GetTrackingQueueSize());
    // The backdated hit fills a placeholder, raising the count to 2.
    database->UpdateBackdatedHit(HoldingState(), "ndh=1&backdated=1", 7);
    EXPECT_EQ(2, database->GetTrackingQueueSize());
    const auto queue = database->GetHitQueue();
    const auto remaining = queue->QueryHit(queue->GetHitSchema()->GetLatestPlaceHolderHitQuery());
    ASSERT_NE(nullptr, remaining);
    // The placeholder left is identifier "1", the first one queued, so the newer placeholder was
    // the one filled.
    EXPECT_EQ("1", remaining->identifier);
    database->ClearTrackingQueue();
    // Clearing removes the remaining placeholder too, so the queue's total size is 0.
    EXPECT_EQ(0, queue->GetSize());
}

TEST_F(AnalyticsHitDatabaseTest, BackdatedHitWithoutPlaceholderIsQueuedInsteadOfLost) {
    // With no placeholder to fill, the backdated hit is stored as an ordinary row and sent.
    database->UpdateBackdatedHit(State([](EventData& data) { data.PutBoolean("analytics.offlineEnabled", true); }),
                                 "ndh=1&backdated=1", 7);
    EXPECT_EQ(std::vector<std::string>{"ndh=1&backdated=1"}, SentBodies(1));
}

TEST_F(AnalyticsHitDatabaseTest, ReferrerDataGoesIntoTheOldestWaitingRow) {
    const auto state = HoldingState();
    QueueBody(state, "ndh=1&c.&k=old&.c&ce=UTF-8");
    database->Queue(state, "ndh=1&c.&k=first&.c", 1, true, false);
    database->Queue(state, "ndh=1&c.&k=second&.c", 1, true, false);
    // The referrer block is merged into "first", the oldest row queued with the waiting flag, and
    // placed at the front of its context block; the ordinary row before it is not touched.
    database->KickWithAdditionalData(state, {{"a.referrer", "x"}});
    const auto queue = database->GetHitQueue();
    const auto waiting = queue->QueryHit(queue->GetHitSchema()->GetFirstWaitingHitQuery());
    ASSERT_NE(nullptr, waiting);
    EXPECT_EQ("ndh=1&c.&a.&referrer=x&.a&k=first&.c", waiting->url);
    // Resetting the flag leaves no hit counted as waiting.
    database->ResetIsWaitingFlag();
    EXPECT_FALSE(database->IsHitWaiting());
}

struct AppendCase {
    const char* name;
    std::string body;
    std::map<std::string, std::string> data;
    std::string expected;
};

class AppendContextDataTest : public AnalyticsHitDatabaseTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendContextDataTest, MergesIntoTheOutermostBlock) {
    // Each case runs on the fixture's database; the expected strings show the outermost "c." block
    // moved to the end of the body with the new keys merged in.
    EXPECT_EQ(GetParam().expected, database->AppendContextData(GetParam().data, GetParam().body));
}

// Keys are merged into the existing block with new values winning. A nested "c." inside the block
// does not close it, and an empty block stays while a new block follows. Empty data leaves the
// body unchanged, and an empty body stays empty.
INSTANTIATE_TEST_SUITE_P(
    Bodies, AppendContextDataTest,
    ::testing::Values(
        AppendCase{"NoBlockGetsOne", "ndh=1&ce=UTF-8", {{"k", "v"}}, "ndh=1&ce=UTF-8&c.&k=v&.c"},
        AppendCase{"BlockMovesToTheEndAndNewDataWins",
                   "ndh=1&c.&a.&action=Tap&.a&k=old&x=1&.c&ce=UTF-8",
                   {{"k", "new"}},
                   "ndh=1&ce=UTF-8&c.&a.&action=Tap&.a&k=new&x=1&.c"},
        AppendCase{"EmptyBlockStaysAndANewOneFollows", "ndh=1&c.&.c&ce=UTF-8", {{"k", "v"}},
                   "ndh=1&c.&.c&ce=UTF-8&c.&k=v&.c"},
        AppendCase{"NestedNodeNamedCDoesNotEndTheBlock", "ndh=1&c.&c.&x=1&.c&user=u&.c&ce=UTF-8",
                   {{"k", "v"}}, "ndh=1&ce=UTF-8&c.&c.&x=1&.c&k=v&user=u&.c"},
        AppendCase{"OnlyTheOutermostBlockCounts", "ndh=1&cid.&c.&id=1&.c&.cid&c.&k=old&.c",
                   {{"k", "new"}}, "ndh=1&cid.&c.&id=1&.c&.cid&c.&k=new&.c"},
        AppendCase{"EmptyDataKeepsTheBody", "ndh=1&c.&k=v&.c", {}, "ndh=1&c.&k=v&.c"},
        AppendCase{"EmptyBodyStaysEmpty", "", {{"k", "v"}}, ""}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

TEST_F(AnalyticsHitDatabaseTest, ContextKeyBeginningWithCSurvivesAMerge) {
    // The block holds an encoded key beginning with "c.", which the merge must keep as a key
    // rather than treat as a block boundary.
    const std::string body = ContextData::EncodeContextData({{"ndh", "1"}}) + "&c." +
                             ContextData::EncodeContextData({{"c.x", "1"}, {"user", "u"}}) + "&.c";
    const std::string merged = database->AppendContextData({{"k", "v"}}, body.substr(1));
    // Decoding from the first "&c." yields the block's map: both old keys plus the merged "k".
    EXPECT_EQ((std::map<std::string, std::string>{{"c.x", "1"}, {"k", "v"}, {"user", "u"}}),
              ContextData::DecodeContextData(merged.substr(merged.find("&c."))));
}

// A hit the server did not take (408, 503, 504) keeps its row and is sent again after the queue's retry
// pause; its row goes only with an answer that ends it, and only that answer is handed on as the server's.
class AnalyticsUntakenHitTest : public AnalyticsHitDatabaseTest,
                                public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(AnalyticsUntakenHitTest, IsSentAgainAndItsRowGoesOnlyWithTheAnswerThatEndsIt) {
    // A 1 ms retry pause makes the resend come almost at once.
    database->GetHitQueue()->SetRetryPauseForTesting(std::chrono::milliseconds(1));
    // The counter is shared with the fallback running on the worker; -1 shows the fallback never
    // ran.
    const auto storedWhenSentAgain = std::make_shared<std::atomic<std::int64_t>>(-1);
    // Only the first request gets the untaken status with its body; later requests fall through to
    // the fallback.
    network->ThenAnswer(GetParam(), R"({"mid": "from a busy server"})");
    // The weak pointer keeps the lambda, held by the network service, from keeping the database
    // alive.
    network->SetFallback([storedWhenSentAgain, hitDatabase = std::weak_ptr<AnalyticsHitDatabase>(database)](
                             const ScriptedNetworkService::Request&) {
        if (const auto alive = hitDatabase.lock()) {
            *storedWhenSentAgain = alive->GetTrackingQueueSize();
        }
        return ScriptedNetworkService::Connection(200, "taken");
    });
    QueueBody(State([](EventData& data) { data.PutBoolean("analytics.cxmForwardingEnabled", true); }),
              "ndh=1&n=1");
    EXPECT_EQ((std::vector<std::string>{"ndh=1&n=1", "ndh=1&n=1"}), SentBodies(2));
    ASSERT_TRUE(threading->WaitUntilIdle());
    // A count of 1 at the resend shows the row was kept after the untaken answer.
    EXPECT_EQ(1, *storedWhenSentAgain);
    EXPECT_EQ(0, database->GetTrackingQueueSize());
    // Exactly one response is dispatched and it carries "taken", so the untaken answer's body is
    // never handed on.
    const auto answers = Dispatched("AnalyticsResponse");
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ("taken", answers[0]->GetData()->OptString("analyticsserverresponse", ""));
}

INSTANTIATE_TEST_SUITE_P(Statuses, AnalyticsUntakenHitTest, ::testing::Values(408, 503, 504));

// A hit without its own time that the collector keeps refusing costs no other: every later hit is sent at
// once and in order, also one tracked while the refused one waits out its 30 s pause, so none grows old
// behind it; the refused one stays stored, to be sent again.
TEST_F(AnalyticsHitDatabaseTest, AHitWithoutItsOwnTimeRefusedForEverCostsNoOtherHit) {
    network->SetFallback([](const ScriptedNetworkService::Request& request) {
        // Every request for n=1 gets 503 and every other request gets 200.
        return ScriptedNetworkService::Connection(request.payload == "ndh=1&n=1" ? 503 : 200);
    });
    const auto state = State([](EventData& data) { data.PutBoolean("analytics.offlineEnabled", false); });
    QueueBody(state, "ndh=1&n=1");
    QueueBody(state, "ndh=1&n=2");
    // n=2 follows n=1 straight away, without waiting for the refused hit's retry.
    ASSERT_EQ((std::vector<std::string>{"ndh=1&n=1", "ndh=1&n=2"}), SentBodies(2));
    // n=3 is tracked while n=1 waits out its pause, and still goes at once.
    QueueBody(state, "ndh=1&n=3");
    EXPECT_EQ((std::vector<std::string>{"ndh=1&n=1", "ndh=1&n=2", "ndh=1&n=3"}), SentBodies(3));
    // The last hit's row goes once its answer is taken, after its request was seen.
    EXPECT_TRUE(WaitUntil([&] { return database->GetTrackingQueueSize() == 1; }))
        << database->GetTrackingQueueSize() << " rows";
}

struct RefusedHitCase {
    const char* name;
    /** Whether each of the two hits, "First" then "Second", is tracked with offline tracking. */
    bool firstOffline;
    bool secondOffline;
    /** The collector's answers to "First" before it takes it. */
    std::vector<std::int32_t> refusals;
    /** The actions of the requests the collector receives, in order. */
    std::vector<std::string> received;
};

// Lets gtest print the case name for a failing parameter instead of raw bytes.
void PrintTo(const RefusedHitCase& c, std::ostream* out) { *out << c.name; }

class AnalyticsRefusedHitTest : public AnalyticsHitDatabaseTest,
                                public ::testing::WithParamInterface<RefusedHitCase> {
protected:
    /** The action of the hit a request carries. */
    static std::string ActionOf(const ScriptedNetworkService::Request& request) {
        // Anything without "action=First" counts as Second, since each case tracks only these two
        // hits.
        return request.payload.find("action=First") != std::string::npos ? "First" : "Second";
    }
};

// Two hits tracked five seconds apart, the first refused (503, or 503 then 408). A hit with offline tracking
// keeps its place: it is tried again first, the later hit waiting, and the collector receives every hit in
// the order it was tracked, each body as tracked (its "ts" the time it was tracked). A hit without it stands
// alone: the later hit is sent at once. Each hit decides for itself, so a queue holding both kinds after the
// configuration changed follows each.
TEST_P(AnalyticsRefusedHitTest, ReachesTheCollectorAsTracked) {
    const auto& c = GetParam();
    // A 20 ms retry pause keeps the retries short.
    database->GetHitQueue()->SetRetryPauseForTesting(std::chrono::milliseconds(20));
    // The first request waits until both hits are stored, so that the later one is there to be held or sent.
    auto bothStored = std::make_shared<Gate>();
    // Refusals are used in order, and only for First; once they run out, First gets 200.
    auto refusalsLeft = std::make_shared<std::deque<std::int32_t>>(c.refusals.begin(), c.refusals.end());
    network->SetFallback([bothStored, refusalsLeft](const ScriptedNetworkService::Request& request) {
        // Each request blocks until the gate opens, which happens only after both hits are stored.
        bothStored->Hold();
        if (ActionOf(request) == "First" && !refusalsLeft->empty()) {
            const std::int32_t status = refusalsLeft->front();
            refusalsLeft->pop_front();
            return ScriptedNetworkService::Connection(status);
        }
        return ScriptedNetworkService::Connection(200);
    });
    const std::int64_t now = TimeUtils::GetUnixTimeInSeconds();
    // Example: First tracked at now-10 and Second at now-5, five seconds apart.
    const std::map<std::string, std::int64_t> trackedAt{{"First", now - 10}, {"Second", now - 5}};
    for (const auto& [action, offline] : {std::pair{"First", c.firstOffline}, {"Second", c.secondOffline}}) {
        // The state is reset before each hit, so each hit is tracked with its own offline setting.
        SetStates(
            [offline = offline](EventData& data) { data.PutBoolean("analytics.offlineEnabled", offline); });
        Hear(TrackEventAt(trackedAt.at(action),
                          [action = action](EventData& data) { data.PutString("action", action); }));
    }
    bothStored->Open();
    const auto requests = network->WaitForRequests(c.received.size());
    std::vector<std::string> received;
    std::map<std::string, std::string> firstBodies;
    for (const auto& request : requests) {
        const std::string action = ActionOf(request);
        received.push_back(action);
        // emplace keeps the first body seen for each action, so every later request for that
        // action is compared against it.
        const auto first = firstBodies.emplace(action, request.payload).first;
        EXPECT_EQ(first->second, request.payload)
            << "every request of " << action << " carries it as tracked";
    }
    EXPECT_EQ(c.received, received);
    for (const auto& [action, offline] : {std::pair{"First", c.firstOffline}, {"Second", c.secondOffline}}) {
        const auto body = firstBodies.find(action);
        ASSERT_NE(firstBodies.end(), body) << action;
        // Only an offline hit carries "ts", equal to its tracked time. Without offline tracking
        // the lookup finds no "ts", and operator[] returns an empty string.
        EXPECT_EQ(offline ? std::to_string(trackedAt.at(action)) : "",
                  UrlUtil::ExtractQueryParameters(body->second)["ts"])
            << body->second;
    }
    // Both rows eventually go once their answers are taken.
    EXPECT_TRUE(WaitUntil([&] { return database->GetTrackingQueueSize() == 0; }))
        << database->GetTrackingQueueSize() << " rows";
}

// With First offline, its retries come before Second, even when Second is not offline. With First
// not offline, Second is sent straight after First's refusal and First's retry follows.
INSTANTIATE_TEST_SUITE_P(
    OfflineTracking, AnalyticsRefusedHitTest,
    ::testing::Values(
        RefusedHitCase{"OffRefusedOnce", false, false, {503}, {"First", "Second", "First"}},
        RefusedHitCase{"OffRefusedTwice", false, false, {503, 408}, {"First", "Second", "First", "First"}},
        RefusedHitCase{"OnRefusedOnce", true, true, {503}, {"First", "First", "Second"}},
        RefusedHitCase{"OnRefusedTwice", true, true, {503, 408}, {"First", "First", "First", "Second"}},
        RefusedHitCase{"OnThenOffRefusedOnce", true, false, {503}, {"First", "First", "Second"}},
        RefusedHitCase{"OffThenOnRefusedOnce", false, true, {503}, {"First", "Second", "First"}}),
    [](const ::testing::TestParamInfo<RefusedHitCase>& info) { return info.param.name; });

struct ProcessCase {
    const char* name;
    std::function<void(AnalyticsHit&)> hit;
    std::shared_ptr<HttpConnectionInterface> answer;  // null: no connection
    HitProcessingResult expectedResult;
    const char* expectedBody;                         // null: nothing sent
};

class AnalyticsHitProcessorTest : public AnalyticsHitDatabaseTest, public ::testing::WithParamInterface<ProcessCase> {};

TEST_P(AnalyticsHitProcessorTest, DecidesAndSends) {
    // Each case starts from a fresh hit stamped now, then adjusts it.
    auto hit = std::make_shared<AnalyticsHit>();
    hit->url = "ndh=1&n=1";
    hit->server = "https://measure.example.com/b/ss/rs/0/unknown/s";
    hit->timestamp = TimeUtils::GetUnixTimeInSeconds();
    GetParam().hit(*hit);
    // A null answer makes the scripted network return no connection.
    network->Then(GetParam().answer);
    EXPECT_EQ(GetParam().expectedResult, module->GetHitProcessor()->Process(hit));
    const auto requests = network->Requests();
    if (GetParam().expectedBody == nullptr) {
        EXPECT_TRUE(requests.empty());
    } else {
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(GetParam().expectedBody, requests[0].payload);
        // Position 0 means the request URL begins with the hit's server.
        EXPECT_EQ(0u, requests[0].url.find(hit->server));
    }
}

// Placeholders finish with no request, and a hit with no server is retried with no request. An
// online hit 61 s old is dropped while one 60 s old is still sent. An offline hit is sent even
// three hours old, and a 500 still finishes the hit. No connection means retry after an attempt,
// and a stored full URL is sent as its query only.
INSTANTIATE_TEST_SUITE_P(
    Hits, AnalyticsHitProcessorTest,
    ::testing::Values(
        ProcessCase{"Placeholder", [](AnalyticsHit& hit) { hit.isPlaceholder = true; }, nullptr,
                    HitProcessingResult::DONE, nullptr},
        ProcessCase{"NoServerYet", [](AnalyticsHit& hit) { hit.server.clear(); }, nullptr,
                    HitProcessingResult::RETRY, nullptr},
        ProcessCase{"OnlineHitOlderThanAMinuteIsDropped", [](AnalyticsHit& hit) { hit.timestamp -= 61; },
                    nullptr, HitProcessingResult::DONE, nullptr},
        ProcessCase{"OnlineHitOfAMinuteIsSent", [](AnalyticsHit& hit) { hit.timestamp -= 60; },
                    ScriptedNetworkService::Connection(200, ""), HitProcessingResult::DONE, "ndh=1&n=1"},
        ProcessCase{"OfflineHitIsNeverTooOld",
                    [](AnalyticsHit& hit) {
                        hit.offlineTracking = true;
                        hit.timestamp -= 3 * 3600;
                    },
                    ScriptedNetworkService::Connection(200, ""), HitProcessingResult::DONE, "ndh=1&n=1"},
        ProcessCase{"ServerErrorStillFinishesTheHit", [](AnalyticsHit&) {},
                    ScriptedNetworkService::Connection(500, ""), HitProcessingResult::DONE, "ndh=1&n=1"},
        ProcessCase{"NoConnectionIsRetried", [](AnalyticsHit&) {}, nullptr, HitProcessingResult::RETRY,
                    "ndh=1&n=1"},
        ProcessCase{"StoredFullUrlIsSentFromItsQuery",
                    [](AnalyticsHit& hit) { hit.url = "https://old.example.com/b/ss/rs/s1?AQB=1&ndh=1"; },
                    ScriptedNetworkService::Connection(200, ""), HitProcessingResult::DONE, "AQB=1&ndh=1"}),
    [](const ::testing::TestParamInfo<ProcessCase>& info) { return info.param.name; });

TEST_F(AnalyticsHitDatabaseTest, OfflineHitOlderThanTheLastSentOneIsMovedAfterIt) {
    const std::int64_t now = TimeUtils::GetUnixTimeInSeconds();
    // Sends each offline hit straight through the processor, with its "ts" in the body equal to
    // its timestamp.
    const auto send = [&](std::int64_t timestamp) {
        auto hit = std::make_shared<AnalyticsHit>();
        hit->url = "ndh=1&ts=" + std::to_string(timestamp) + "&x=1";
        hit->server = "https://measure.example.com/b/ss/rs/0/unknown/s";
        hit->offlineTracking = true;
        hit->timestamp = timestamp;
        module->GetHitProcessor()->Process(hit);
    };
    send(now);
    send(now - 100);
    const auto requests = network->Requests();
    ASSERT_EQ(2u, requests.size());
    // The hit 100 s older than the one last sent has its "ts" rewritten to now+1, one second past
    // the last sent hit.
    EXPECT_EQ("ndh=1&ts=" + std::to_string(now + 1) + "&x=1", requests[1].payload);
    // The database's last sent timestamp becomes that rewritten now+1.
    EXPECT_EQ(now + 1, database->GetLastHitTimestamp());
}

}  // namespace
}  // namespace NuvraMobile
