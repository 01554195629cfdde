/*
 * Supplies what hit-queue tests build on: a hit type stored in a three-column table, a processor
 * that records every URL it is handed, a threading service whose executors count the tasks given
 * and finished, and a fixture with a temporary cache folder and a native database service over it.
 * Tests run a TestHitQueue over these services, wait on the processor's or the threading service's
 * counters rather than sleeping, and inspect the table directly through TakeUrlsInTable or
 * UrlsInTable. Recorded URLs and counters sit behind a mutex and are signalled through a condition
 * variable, so a test thread can wait while workers update them.
 */
#include "support/HitQueueTestSupport.h"

#include <fstream>
#include <utility>

#include "core/values/Variant.h"
#include "platformShim/DatabaseServiceInterface.h"
#include "platformShim/QueryBuilder.h"
#include "platformShim/QueryResultInterface.h"
#include "services/database/NativeDatabaseService.h"
#include "support/FakePlatformServices.h"

namespace NuvraMobile {

using Type = DatabaseInterface::ColumnDataType;
using Constraint = DatabaseInterface::ColumnConstraint;

std::shared_ptr<TestHit> TestHit::Make(const std::string& url, std::int64_t timestamp) {
    auto hit = std::make_shared<TestHit>();
    hit->url = url;
    hit->timestamp = timestamp;
    return hit;
}

TestHitSchema::TestHitSchema(const std::string& databaseName, bool hitsStandAlone)
    : hitsStandAlone_(hitsStandAlone) {
    tableName = "TEST_HITS";
    this->databaseName = databaseName;
    columnNames = {"ID", "URL", "TIMESTAMP"};
    columnDataTypes = {Type::INTEGER, Type::TEXT, Type::INTEGER};
    // ID is the autoincrement key, so rows get rising IDs in insertion order; GenerateDataMap
    // leaves it out for that reason.
    columnConstraints = {{Constraint::PRIMARY_KEY, Constraint::AUTOINCREMENT}, {}, {}};
}

std::shared_ptr<TestHit> TestHitSchema::GenerateHit(const std::shared_ptr<QueryResultInterface>& result) {
    auto hit = std::make_shared<TestHit>();
    // The row's ID, read back as text, becomes the identifier that DeleteHitWithIdentifier later
    // takes.
    hit->identifier = result->GetString(0);
    hit->url = result->GetString(1);
    // A NULL timestamp reads as 0 rather than failing.
    hit->timestamp = result->IsNull(2) ? 0 : result->GetLong(2);
    // standsAlone has no column; every hit read back takes the schema's flag.
    hit->standsAlone = hitsStandAlone_;
    return hit;
}

std::map<std::string, std::shared_ptr<Variant>> TestHitSchema::GenerateDataMap(
    const std::shared_ptr<TestHit>& hit) {
    // A null hit maps to no columns at all.
    if (!hit) {
        return {};
    }
    return {{"URL", Variant::FromString(hit->url)}, {"TIMESTAMP", Variant::FromLong(hit->timestamp)}};
}

TestHitProcessor::TestHitProcessor(Behaviour behaviour, std::function<void()> onDestroyed)
    : behaviour_(std::move(behaviour)), onDestroyed_(std::move(onDestroyed)) {}

TestHitProcessor::~TestHitProcessor() {
    if (onDestroyed_) {
        onDestroyed_();
    }
}

HitProcessingResult TestHitProcessor::Process(const std::shared_ptr<TestHit>& hit) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A null hit is still recorded, as "<empty>", so WaitForProcessed counts it too.
        urls_.push_back(hit ? hit->url : "<empty>");
    }
    condition_.notify_all();
    // The behaviour is asked only for a non-null hit; without behaviour or hit the answer is DONE.
    return behaviour_ && hit ? behaviour_(*hit) : HitProcessingResult::DONE;
}

std::vector<std::string> TestHitProcessor::ProcessedUrls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return urls_;
}

bool TestHitProcessor::WaitForProcessed(size_t count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Rechecks the count under the lock on each wake; after 10 s with fewer than `count` URLs it
    // returns false.
    return condition_.wait_for(lock, std::chrono::seconds(10), [&] { return urls_.size() >= count; });
}

namespace {
// Runs every task on a one-thread executor and reports each task it takes and each it finished; a task it
// could not take is reported finished, as it will never run.
class CountingTaskExecutor : public Object, public virtual TaskExecutorInterface {
public:
    CountingTaskExecutor(std::function<void()> onTaskAdded, std::function<void()> onTaskFinished)
        : inner_(TaskExecutorInterface::CreateFixedThreaded(1)),
          onTaskAdded_(std::move(onTaskAdded)),
          onTaskFinished_(std::move(onTaskFinished)) {}

    bool AddTaskImpl(Task task, ErrorCallback errorCallback, const std::string& name) override {
        // A copy of the callback goes into the wrapped task, so the task does not reach back into
        // this executor.
        auto onTaskFinished = onTaskFinished_;
        // Counted as given before it is handed over, so the finished count can never run ahead of
        // the given count for this task.
        onTaskAdded_();
        const bool added = inner_->AddTask(
            [task = std::move(task), onTaskFinished] {
                task();
                onTaskFinished();
            },
            std::move(errorCallback), name);
        // A task the inner executor refused will never run, so it is counted finished to keep the
        // two counts level for WaitUntilIdle.
        if (!added) {
            onTaskFinished_();
        }
        return added;
    }
    bool DisposeImpl(std::chrono::milliseconds timeout) override { return inner_->Dispose(timeout); }
    bool IsDisposed() override { return inner_->IsDisposed(); }

private:
    const std::shared_ptr<TaskExecutorInterface> inner_;
    const std::function<void()> onTaskAdded_;
    const std::function<void()> onTaskFinished_;
};
}  // namespace

std::shared_ptr<TaskExecutorInterface> HitQueueThreadingService::CreateSequentialTaskExecutor(
    const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        executorNames_.push_back(name);
    }
    // A weak owner keeps executors from holding the service alive; once it is gone, their counts
    // are simply dropped.
    std::weak_ptr<Object> owner = weak_from_this();
    const auto count = [owner](bool finished) {
        if (auto service = std::static_pointer_cast<HitQueueThreadingService>(owner.lock())) {
            service->Count(finished);
        }
    };
    return std::make_shared<CountingTaskExecutor>([count] { count(false); }, [count] { count(true); });
}

std::shared_ptr<TaskExecutorInterface> HitQueueThreadingService::CreateParallelTaskExecutor(
    const std::string& name) {
    // Parallel executors are the same one-thread counting executors, so their tasks also run one
    // at a time and their names are recorded.
    return CreateSequentialTaskExecutor(name);
}

void HitQueueThreadingService::Count(bool finished) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++(finished ? finishedTasks_ : addedTasks_);
    }
    condition_.notify_all();
}

bool HitQueueThreadingService::WaitForFinishedTasks(size_t count) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return condition_.wait_for(lock, std::chrono::seconds(10), [&] { return finishedTasks_ >= count; });
}

bool HitQueueThreadingService::WaitUntilIdle() const {
    std::unique_lock<std::mutex> lock(mutex_);
    // With nothing given yet, 0 >= 0 holds and this returns true at once.
    return condition_.wait_for(lock, std::chrono::seconds(10), [&] { return finishedTasks_ >= addedTasks_; });
}

std::vector<std::string> HitQueueThreadingService::GetExecutorNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return executorNames_;
}

std::shared_ptr<PlatformServicesInterface> MakeHitQueuePlatformServices(
    std::shared_ptr<DatabaseServiceInterface> databaseService,
    std::shared_ptr<SystemInfoServiceInterface> systemInfoService,
    std::shared_ptr<ThreadingServiceInterface> threadingService) {
    auto services = std::make_shared<FakePlatformServices>();
    services->databaseService = std::move(databaseService);
    services->systemInfoService = std::move(systemInfoService);
    services->threadingService = std::move(threadingService);
    return services;
}

std::vector<std::string> TakeUrlsInTable(TestHitQueue& queue) {
    std::vector<std::string> urls;
    // Each hit is deleted after it is read, so the next select yields the next-oldest; the loop
    // stops when none is left.
    while (auto hit = queue.SelectOldestHit()) {
        urls.push_back(hit->url);
        queue.DeleteHitWithIdentifier(hit->identifier);
    }
    return urls;
}

void DamagePages(const std::string& path, int first, int count) {
    constexpr int pageSize = 4096;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // Offsets are whole pages: first 2, count 1 overwrites bytes 8192 to 12287.
    file.seekp(static_cast<std::streamoff>(first) * pageSize);
    const std::string garbage(static_cast<size_t>(count) * pageSize, '\x5A');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

HitQueueTestFixture::HitQueueTestFixture() {
    // Points the cache directory at the temporary folder; the database service below is given this
    // system-info service.
    systemInfo->Update(
        [this](FakeSystemInfoService::Answers& answers) { answers.applicationCacheDir = folder.Path(); });
    databaseService = CreateNativeDatabaseService(systemInfo);
}

std::shared_ptr<PlatformServicesInterface> HitQueueTestFixture::MakePlatformServices(
    std::shared_ptr<ThreadingServiceInterface> threading) const {
    return MakeHitQueuePlatformServices(databaseService, systemInfo, std::move(threading));
}

std::vector<std::string> HitQueueTestFixture::UrlsInTable() const {
    const TestHitSchema schema;
    std::vector<std::string> urls;
    const auto result = databaseService->OpenDatabase(schema.GetDatabaseName())
                            ->RunQuery(QueryBuilder(schema.GetTableName(), {"URL"}).OrderBy("ID ASC").Build());
    for (std::int32_t row = 0; row < result->GetCount(); ++row) {
        // The cursor needs MoveToFirst for row 0 and MoveToNext afterwards; an empty table skips
        // the loop.
        row == 0 ? result->MoveToFirst() : result->MoveToNext();
        urls.push_back(result->GetString(0));
    }
    return urls;
}

void HitQueueTestFixture::InsertHitRows(int hits) {
    auto schema = std::make_shared<TestHitSchema>();
    // The temporary queue is destroyed at once; only its construction is wanted.
    TestHitQueue(MakePlatformServices(), schema, std::make_shared<TestHitProcessor>());  // creates the table
    std::vector<DatabaseInterface::ColumnValues> rows;
    for (int index = 0; index < hits; ++index) {
        // Index 3 gives "3" followed by 200 dots, 201 characters in all.
        rows.push_back({{"URL", Variant::FromString(std::to_string(index) + std::string(200, '.'))},
                        {"TIMESTAMP", Variant::FromInteger(0)}});
    }
    // On failure ASSERT_TRUE records a fatal failure and returns from this helper only, not from
    // the test.
    ASSERT_TRUE(databaseService->OpenDatabase(schema->GetDatabaseName())->InsertRows(schema->GetTableName(), rows));
}

}  // namespace NuvraMobile
