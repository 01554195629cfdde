// Signal's request queue: the rows it stores, what each answer does to a row, the headers and
// timeouts of a request, and how privacy starts, holds or empties the queue.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/values/SdkError.h"
#include "signal/SignalDatabaseHitSchema.h"
#include "signal/SignalHitProcessor.h"
#include "signal/SignalHitQueue.h"
#include "signal/SignalHitsDatabase.h"
#include "support/CapturingLoggingService.h"
#include "support/FakeSystemInfoService.h"
#include "support/FileSystemTestFolder.h"
#include "support/HitQueueTestSupport.h"
#include "support/ScriptedNetworkService.h"

namespace NuvraMobile {
namespace {

using ::testing::ElementsAre;

// Builds a hit for Queue or Process; body and content type default to empty, which the header test
// shows is sent as a GET with the form content type, and the timeout defaults to 2.
std::shared_ptr<SignalHit> Hit(const std::string& url, const std::string& body = "",
                               const std::string& contentType = "", std::int64_t timeout = 2) {
    auto hit = std::make_shared<SignalHit>();
    hit->url = url;
    hit->postBody = body;
    hit->contentType = contentType;
    hit->timeout = timeout;
    return hit;
}

// Each test builds one queue through MakeDatabase and keeps it in `queue`, so it can read rows and
// sizes directly while the database drives the queue; `threading` runs the queue's tasks so a test
// can wait for them.
class SignalHitQueueTest : public HitQueueTestFixture {
protected:
    /** A database whose queue sends through `network` (none when null) on a counting executor. */
    std::shared_ptr<SignalHitsDatabase> MakeDatabase(
        const std::shared_ptr<NetworkServiceInterface>& network) {
        // The same services go to the queue and the database, so both run on `threading`; each
        // call replaces `queue`, so only the latest queue can be read.
        const auto services = MakePlatformServices(threading);
        queue = std::make_shared<SignalHitQueue>(services, std::make_shared<SignalDatabaseHitSchema>(),
                                                 std::make_shared<SignalHitProcessor>(network, systemInfo));
        return std::make_shared<SignalHitsDatabase>(services, queue);
    }

    std::shared_ptr<HitQueueThreadingService> threading = std::make_shared<HitQueueThreadingService>();
    std::shared_ptr<SignalHitQueue> queue;
};

// Stored under UNKNOWN, the row is held and not sent, so SelectOldestHit can read it back; the
// first row gets identifier "1", and the timestamp, body, content type and timeout come back as
// queued.
TEST_F(SignalHitQueueTest, StoredRowReadsBackAsTheSameRequest) {
    const auto database =
        MakeDatabase(std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(200)));
    database->Queue(Hit("https://pb.example.com/a", "x=1", "text/plain", 7), 1700000000,
                    MobilePrivacyStatus::UNKNOWN);

    const auto stored = queue->SelectOldestHit();
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ("1", stored->identifier);
    EXPECT_EQ("https://pb.example.com/a", stored->url);
    EXPECT_EQ(1700000000, stored->timestamp);
    EXPECT_EQ("x=1", stored->postBody);
    EXPECT_EQ("text/plain", stored->contentType);
    EXPECT_EQ(7, stored->timeout);
}

// Only 408, 503 and 504 keep the row for another try; every other status here, 404, 500 and 502
// included, finishes the row as DONE.
TEST_F(SignalHitQueueTest, AnswerDecidesWhetherTheRowIsRetried) {
    struct Case {
        std::int32_t status;
        HitProcessingResult result;
    };
    const Case cases[] = {
        {200, HitProcessingResult::DONE},  {201, HitProcessingResult::DONE},
        {204, HitProcessingResult::DONE},  {404, HitProcessingResult::DONE},
        {500, HitProcessingResult::DONE},  {502, HitProcessingResult::DONE},
        {408, HitProcessingResult::RETRY}, {503, HitProcessingResult::RETRY},
        {504, HitProcessingResult::RETRY},
    };
    for (const auto& testCase : cases) {
        // A new processor per case, so its network answers only that case's status; the status is
        // printed when a case fails.
        SignalHitProcessor processor(
            std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(testCase.status)),
            systemInfo);
        EXPECT_EQ(testCase.result, processor.Process(Hit("https://pb.example.com/a"))) << testCase.status;
    }
}

// A network that gives no answer and one whose request throws both finish the row as DONE instead
// of RETRY, each with a log line that names the cause, and a null hit is DONE too.
TEST_F(SignalHitQueueTest, NoAnswerOrARefusedRequestIsDiscarded) {
    ScopedCapturingLog log;
    SignalHitProcessor unanswered(std::make_shared<ScriptedNetworkService>(), systemInfo);
    EXPECT_EQ(HitProcessingResult::DONE, unanswered.Process(Hit("https://pb.example.com/a")));
    EXPECT_TRUE(
        log.Service().Contains("Could not process a request because it was invalid. Discarding request"));

    SignalHitProcessor refusing(
        std::make_shared<ScriptedNetworkService>(
            [](const ScriptedNetworkService::Request&) -> std::shared_ptr<HttpConnectionInterface> {
                throw std::invalid_argument("Invalid url");
            }),
        systemInfo);
    EXPECT_EQ(HitProcessingResult::DONE, refusing.Process(Hit("http://pb.example.com/a")));
    EXPECT_TRUE(
        log.Service().Contains("Failed to send the request (http://pb.example.com/a), error message ("));

    EXPECT_EQ(HitProcessingResult::DONE, unanswered.Process(nullptr));
}

// The method follows the body: an empty body goes as GET with the form-encoded content type, a
// body goes as POST with the hit's own content type; Accept-Language is en-US here, and the hit's
// timeout sets both the connect and the read timeout.
TEST_F(SignalHitQueueTest, RequestCarriesItsMethodHeadersAndTimeouts) {
    const auto network = std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(200));
    SignalHitProcessor processor(network, systemInfo);
    processor.Process(Hit("https://pb.example.com/get", "", "", 7));
    processor.Process(Hit("https://pb.example.com/post", "{}", "application/json", 3));

    const auto get = network->RequestTo("/get");
    EXPECT_EQ(HttpCommandType::GET, get.command);
    EXPECT_EQ("application/x-www-form-urlencoded", get.headers.at("Content-Type"));
    EXPECT_EQ("en-US", get.headers.at("Accept-Language"));
    EXPECT_EQ(7, get.connectTimeout);
    EXPECT_EQ(7, get.readTimeout);
    const auto post = network->RequestTo("/post");
    EXPECT_EQ(HttpCommandType::POST, post.command);
    EXPECT_EQ("{}", post.payload);
    EXPECT_EQ("application/json", post.headers.at("Content-Type"));
    EXPECT_EQ(3, post.connectTimeout);
    EXPECT_EQ(3, post.readTimeout);
}

// Without a network the row cannot be sent, yet it is not discarded: after the worker's single
// task the same row is still the oldest.
TEST_F(SignalHitQueueTest, WithoutANetworkServiceRowsAreKeptAndTheWorkerStops) {
    const auto database = MakeDatabase(nullptr);
    database->Queue(Hit("https://pb.example.com/a"), 1, MobilePrivacyStatus::OPT_IN);
    ASSERT_TRUE(threading->WaitForFinishedTasks(1));
    const auto kept = queue->SelectOldestHit();
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ("https://pb.example.com/a", kept->url);
}

// A request after a refused one may rely on its answer: nothing passes the refused request before it is
// taken.
TEST_F(SignalHitQueueTest, ARefusedRequestKeepsItsPlaceBeforeTheLaterOnes) {
    const auto network = std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(200));
    network->ThenAnswer(503);
    const auto database = MakeDatabase(network);
    // Shortens the pause before a retried row goes again, so the test does not wait out the
    // queue's normal pause.
    queue->SetRetryPauseForTesting(std::chrono::milliseconds(1));
    database->Queue(Hit("https://pb.example.com/1"), 1, MobilePrivacyStatus::UNKNOWN);
    database->Queue(Hit("https://pb.example.com/2"), 2, MobilePrivacyStatus::UNKNOWN);
    // Both rows were stored under UNKNOWN, so nothing goes out until this opt-in starts the queue;
    // the expected URLs show /1 sent twice, once answered 503 and then again, before /2 is sent.
    database->UpdatePrivacyStatus(MobilePrivacyStatus::OPT_IN, 0);
    ASSERT_TRUE(threading->WaitUntilIdle());
    std::vector<std::string> urls;
    for (const auto& request : network->Requests()) {
        urls.push_back(request.url);
    }
    EXPECT_THAT(urls, ElementsAre("https://pb.example.com/1", "https://pb.example.com/1",
                                  "https://pb.example.com/2"));
}

// Three steps: storing under UNKNOWN holds the rows, OPT_IN sends them oldest first and empties
// the queue, and OPT_OUT deletes a held row without sending it.
TEST_F(SignalHitQueueTest, PrivacyStartsHoldsOrEmptiesTheQueue) {
    const auto network = std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(200));
    const auto database = MakeDatabase(network);
    database->Queue(Hit("https://pb.example.com/1"), 1, MobilePrivacyStatus::UNKNOWN);
    database->Queue(Hit("https://pb.example.com/2"), 2, MobilePrivacyStatus::UNKNOWN);
    EXPECT_EQ(2, queue->GetSize());
    ASSERT_TRUE(threading->WaitUntilIdle());
    EXPECT_TRUE(network->Requests().empty()) << "storing never starts the queue";

    database->UpdatePrivacyStatus(MobilePrivacyStatus::OPT_IN, 0);
    // One finished task sends both rows, so a single run of the worker drains the whole queue.
    ASSERT_TRUE(threading->WaitForFinishedTasks(1));
    ASSERT_EQ(2u, network->Requests().size());
    EXPECT_EQ("https://pb.example.com/1", network->Requests()[0].url);
    EXPECT_EQ("https://pb.example.com/2", network->Requests()[1].url);
    EXPECT_EQ(0, queue->GetSize());

    // Back to UNKNOWN, the next row is held; the opt-out then deletes it, and the count staying at
    // 2 shows it was never sent.
    database->UpdatePrivacyStatus(MobilePrivacyStatus::UNKNOWN, 0);
    database->Queue(Hit("https://pb.example.com/3"), 3, MobilePrivacyStatus::UNKNOWN);
    database->UpdatePrivacyStatus(MobilePrivacyStatus::OPT_OUT, 0);
    ASSERT_TRUE(threading->WaitUntilIdle());
    EXPECT_EQ(0, queue->GetSize());
    EXPECT_EQ(2u, network->Requests().size());
}

// The app's opt-out (event 10) stops the queue at once: neither an answer given before it (event 9) nor a hit
// stored opted in starts it again, so the opt-out's own answer (event 11) deletes what was stored; an answer
// after that starts the queue as before.
TEST_F(SignalHitQueueTest, AnOptOutHeardStopsTheQueueUntilAnAnswerAfterIt) {
    const auto network = std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(200));
    const auto database = MakeDatabase(network);
    database->Queue(Hit("https://pb.example.com/before"), 1, MobilePrivacyStatus::UNKNOWN);
    database->StopForOptOut(10);
    database->UpdatePrivacyStatus(MobilePrivacyStatus::OPT_IN, 9);
    // A hit stored opted in would start the queue by itself, as the next test shows; here the hold
    // begun at event 10 keeps it stored, so the queue has 2 rows.
    database->Queue(Hit("https://pb.example.com/made-before"), 2, MobilePrivacyStatus::OPT_IN);
    ASSERT_TRUE(threading->WaitUntilIdle());
    EXPECT_TRUE(network->Requests().empty());
    EXPECT_EQ(2, queue->GetSize());

    database->UpdatePrivacyStatus(MobilePrivacyStatus::OPT_OUT, 11);
    // Read at once with no wait for the worker: the opt-out empties the queue within the call.
    EXPECT_EQ(0, queue->GetSize());
    database->UpdatePrivacyStatus(MobilePrivacyStatus::OPT_IN, 12);
    database->Queue(Hit("https://pb.example.com/after"), 3, MobilePrivacyStatus::OPT_IN);
    ASSERT_TRUE(threading->WaitUntilIdle());
    ASSERT_EQ(1u, network->Requests().size());
    EXPECT_EQ("https://pb.example.com/after", network->Requests()[0].url);
}

// The opt-out's own answer (event 11) ends its hold, though it opts out: a postback built under an opt-in
// chosen after it, whose answer has not come yet (a rule fired between the opt-in and its answer), is sent at
// once, and the one stored before the opt-out never is, as that answer deleted it.
TEST_F(SignalHitQueueTest, TheOptOutsOwnAnswerEndsItsHold) {
    const auto network = std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(200));
    const auto database = MakeDatabase(network);
    database->Queue(Hit("https://pb.example.com/before"), 1, MobilePrivacyStatus::UNKNOWN);
    database->StopForOptOut(10);
    database->UpdatePrivacyStatus(MobilePrivacyStatus::OPT_OUT, 11);
    // Stored opted in after the hold has ended, this hit starts the queue on its own; no privacy
    // update follows it.
    database->Queue(Hit("https://pb.example.com/after"), 2, MobilePrivacyStatus::OPT_IN);
    ASSERT_TRUE(threading->WaitUntilIdle());
    ASSERT_EQ(1u, network->Requests().size());
    EXPECT_EQ("https://pb.example.com/after", network->Requests()[0].url);
    EXPECT_EQ(0, queue->GetSize());
}

// A folder that cannot be made would lose every request: they are kept in memory and sent while the app
// runs, with the one error line that says so and none per request.
TEST_F(SignalHitQueueTest, RequestsOfAFolderThatCannotBeMadeAreKeptInMemoryAndSent) {
    // A regular file where a folder is expected makes file/sub impossible to create, so the
    // database cannot be opened in that folder.
    folder.WriteFile("file", "a regular file");
    const std::string unusable = folder.PathOf("file/sub");
    systemInfo->Update(
        [&](FakeSystemInfoService::Answers& answers) { answers.applicationCacheDir = unusable; });
    // Logs are captured at Trace, yet the check below finds exactly one error line for the two
    // rows, none per request.
    ScopedCapturingLog log(LoggingMode::Trace);
    const auto network = std::make_shared<ScriptedNetworkService>(ScriptedNetworkService::Status(200));
    const auto database = MakeDatabase(network);
    database->Queue(Hit("https://pb.example.com/1"), 1, MobilePrivacyStatus::UNKNOWN);
    database->Queue(Hit("https://pb.example.com/2"), 2, MobilePrivacyStatus::UNKNOWN);
    EXPECT_EQ(2, queue->GetSize());

    database->UpdatePrivacyStatus(MobilePrivacyStatus::OPT_IN, 0);
    ASSERT_TRUE(threading->WaitUntilIdle());
    ASSERT_EQ(2u, network->Requests().size());
    EXPECT_EQ("https://pb.example.com/1", network->Requests()[0].url);
    EXPECT_EQ("https://pb.example.com/2", network->Requests()[1].url);
    EXPECT_EQ(0, queue->GetSize());
    EXPECT_THAT(log.Service().GetMessages(LoggingMode::Error),
                ElementsAre("Cannot open NVBMobileSignals.sqlite in " + unusable +
                            "; its hits are kept in memory only, and are lost when the app ends"));
    // The failed attempt to create the folder leaves the file in its way as it was.
    EXPECT_EQ("a regular file", folder.ReadFile("file"));
}

// Made without platform services, the database logs at construction and again on Queue, sends
// nothing on opt-in, and Dispose with a zero timeout still returns true.
TEST_F(SignalHitQueueTest, WithoutPlatformServicesNothingIsStoredAndDisposeSucceeds) {
    ScopedCapturingLog log;
    SignalHitsDatabase database(nullptr);
    database.Queue(Hit("https://pb.example.com/a"), 1, MobilePrivacyStatus::OPT_IN);
    database.UpdatePrivacyStatus(MobilePrivacyStatus::OPT_IN, 0);
    EXPECT_TRUE(database.Dispose(std::chrono::milliseconds(0)));
    EXPECT_TRUE(log.Service().Contains("Failed to initialize hit database (platform services was null)"));
    EXPECT_TRUE(log.Service().Contains("Failed to queue hit (hit queue was null)"));
}

}  // namespace
}  // namespace NuvraMobile
