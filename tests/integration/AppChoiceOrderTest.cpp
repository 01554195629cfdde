// Sequences of the app's configuration calls (app ids whose servers answer at once, slowly, never or with a
// failure; files; privacy requests; updates; tracks) over launches of a real core that share their folders,
// with a loopback HTTPS server serving both the app ids' files and the measurement hits. Each track's event
// must see the configuration the model (AppChoiceOrderModel.h) places there, and each hit must arrive as
// the model says. Fixed sequences name faults seen before; random ones come from seeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analytics/AnalyticsHitDatabase.h"
#include "core/Core.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "core/values/Object.h"
#include "core/values/Variant.h"
#include "integration/AppChoiceOrderModel.h"
#include "platformShim/LoggingServiceInterface.h"
#include "platformShim/NetworkServiceInterface.h"
#include "platformShim/SystemInfoServiceInterface.h"
#include "services/PlatformServices.h"
#include "services/system/AppFolders.h"
#include "shared/HitQueueBase.h"
#include "shared/MobilePrivacyStatus.h"
#include "support/ConfigurationTestSupport.h"
#include "support/LoopbackHttpsServer.h"
#include "support/MeasuringCore.h"
#include "support/ReachableLoopback.h"
#include "support/StoredAnalyticsHits.h"
#include "support/ThreadSignals.h"

namespace NuvraMobile {
namespace {

using namespace std::chrono_literals;
using namespace AppChoiceOrder;

/**
 * Bound on each wait for what the model says comes (a landing, a track's configuration; a hit, see kHitWait),
 * and each Dispose's limit, whose first half lets the dispatched events be handled: reached only when the
 * core does not do it, also on a busy machine. A passing run never waits it out, and a failing one stops at
 * its first.
 */
constexpr std::chrono::milliseconds kWait = 30s;

/**
 * Bound on each wait for a hit the model says comes: a hit request that gets no answer within its timeout (a
 * busy machine) is offered again after the queue's retry pause, so one such request and the retry's own
 * kWait.
 */
constexpr std::chrono::milliseconds kHitWait =
    std::chrono::seconds(AnalyticsHitDatabase::CONNECTION_TIMEOUT_SECONDS) +
    HitQueueBase::DEFAULT_RETRY_PAUSE + kWait;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NVR_ORDER_SANITIZED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define NVR_ORDER_SANITIZED 1
#endif

/**
 * The seeds run by default, as CI does: picked so that each fault a fixed case names, put back into the SDK,
 * fails some of them as well as its case. Each comes from the shape of such a fault (a track held for the
 * first download after an update that names a server, an opt-out held after a track, a boot held after a
 * stored opt-out, a failed fetch of the app id asked last while another app id's fetch is still under way, a
 * file that cannot be read while the app id's fetch runs, and the shapes of the earlier cases), each shape in
 * several seeds; then seeds of the shapes PlanOfSeed adds besides (a track after an opt-in and an update that
 * names the collector, made before the first app id whose download never ends: 58, 310, 707, 850; two app ids
 * asked back to back before a launch whose download never ends: 27, 38, 68, 106; another app id asked at once
 * after the boot with the saved one's cached file, then the saved one again, before a launch whose download
 * never ends: 5, 11, 21, 35). A change to PlanOfSeed changes every seed's sequence: the set is then picked
 * anew. A sanitized core is several times slower: its eleven still hold each shape.
 */
#ifdef NVR_ORDER_SANITIZED
const std::vector<unsigned> kCiSeeds = {9, 53, 286, 512, 840, 1493, 2421, 6088, 58, 27, 5};
#else
const std::vector<unsigned> kCiSeeds = {9,    53,   54,   69,   286,  369,  469,  512,  643,  667,
                                        691,  796,  840,  1036, 1203, 1305, 1384, 1419, 1493, 1931,
                                        2055, 2066, 2200, 2421, 2693, 2695, 2997, 6088, 58,   310,
                                        707,  850,  27,   38,   68,   106,  5,    11,   21,   35};
#endif

unsigned SeedsFromEnvironment(const char* name, unsigned fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? static_cast<unsigned>(std::stoul(value)) : fallback;
}

/** NVR_ORDER_SEEDS seeds from NVR_ORDER_FIRST_SEED on (scripts/test --orders N), or else the CI seeds. */
std::vector<unsigned> SeedsToRun() {
    std::vector<unsigned> seeds(SeedsFromEnvironment("NVR_ORDER_SEEDS", 0));
    if (seeds.empty()) {
        return kCiSeeds;
    }
    std::iota(seeds.begin(), seeds.end(), SeedsFromEnvironment("NVR_ORDER_FIRST_SEED", 1));
    return seeds;
}

std::string ServerAddress(int port) { return "127.0.0.1:" + std::to_string(port); }

constexpr char kOrganisation[] = "ORG1";

/** The text of a configuration that names the collector. */
std::string ConfigurationText(int port, const Base& base) {
    const std::string server = ServerAddress(port);
    return R"({"analytics.server": ")" + server + R"(", "analytics.rsids": ")" + base.rsids +
           R"(", "global.privacy": ")" + base.privacy + R"(", "skyloom.org": ")" + kOrganisation +
           R"(", "skyloom.server": ")" + server + R"("})";
}

/** The action a hit's payload carries: the tag that names its track. */
std::string ActionOf(const std::string& payload) {
    static const std::regex kAction("(^|&)action=([^&]*)&");
    std::smatch match;
    return std::regex_search(payload, match, kAction) ? match[2].str() : "";
}

/** The visitor id a hit's payload carries, or none. */
std::string VisitorIdOf(const std::string& payload) {
    static const std::regex kVisitorId("(^|&)mid=([^&]*)");
    std::smatch match;
    return std::regex_search(payload, match, kVisitorId) ? match[2].str() : "";
}

/**
 * The measurement hits that reached the collector: the request paths of each action and the launch of each,
 * the visitor ids each action's hits carried, and the hits still stored after each launch's Dispose.
 */
class HitCollector {
public:
    void StartLaunch(int launch) {
        std::lock_guard<std::mutex> lock(mutex_);
        launch_ = launch;
        disposing_ = false;
    }

    /** From now on in the launch, a request without an answer may be one the disposal cut. */
    void NoteDisposing() {
        std::lock_guard<std::mutex> lock(mutex_);
        disposing_ = true;
    }

    /** A request of the action's hit got no answer in time before the launch's disposal: it timed out. */
    void NoteUnanswered(const std::string& action) {
        std::lock_guard<std::mutex> lock(mutex_);
        timedOut_[action] += disposing_ ? 0 : 1;
    }

    void Record(const LoopbackRequest& request) {
        const std::string action = ActionOf(request.body);
        std::lock_guard<std::mutex> lock(mutex_);
        paths_[action].push_back(request.path);
        arrivedIn_[action].push_back(launch_);
        lastArrivalIn_[launch_] = action;
        if (const auto visitorId = VisitorIdOf(request.body); !visitorId.empty()) {
            visitorIds_[action].insert(visitorId);
        }
        arrived_.notify_all();
    }

    /** The actions of the hits stored once the launch's Dispose returned. */
    void NoteStoredAfterDisposal(int launch, std::set<std::string> actions) {
        std::lock_guard<std::mutex> lock(mutex_);
        storedAfter_[launch] = std::move(actions);
    }

    /** True once a hit of every action arrived within `timeout`. */
    bool WaitFor(const std::vector<std::string>& actions, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] {
            for (const auto& action : actions) {
                if (!paths_.count(action)) {
                    return false;
                }
            }
            return true;
        });
    }

    std::set<std::string> VisitorIdsOf(const std::string& action) {
        std::lock_guard<std::mutex> lock(mutex_);
        return visitorIds_[action];
    }

    std::map<std::string, std::vector<std::string>> Paths() {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }

    /**
     * What is wrong with the copies of the action's hit, or nothing. The queue sends one hit at a time and
     * deletes its row once its answer is taken, before it sends the next; a request cut by a disposal or
     * timed out keeps its row (the queue cannot tell whether the server took it, and a hit lost is worse),
     * and the hit is tried again: a timed-out one after the retry pause, a cut one in a later launch. So a
     * disposal cuts at most the request of its launch's last hit, which is then still stored after it, and a
     * hit comes once, then once more after each disposal that cut its request, its row stored until that copy
     * comes, and once more after each of its requests that timed out.
     */
    std::string FaultOfCopies(const std::string& action) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto& arrived = arrivedIn_[action];
        int timeoutsLeft = timedOut_[action];
        std::vector<std::string> faults;
        for (const int launch : std::set<int>(arrived.begin(), arrived.end())) {
            if (StoredAfter(launch, action) && lastArrivalIn_[launch] != action && timeoutsLeft == 0) {
                faults.push_back("still stored after the Dispose of launch " + std::to_string(launch) +
                                 ", though " + lastArrivalIn_[launch] +
                                 " arrived after it: the queue kept a hit whose answer was taken");
            }
        }
        for (size_t copy = 1; copy < arrived.size(); ++copy) {
            const std::string fault = FaultOfCopyAfter(action, arrived[copy - 1], arrived[copy]);
            if (fault.empty()) {
                continue;
            }
            if (timeoutsLeft > 0) {
                --timeoutsLeft;  // sent again after a request that timed out
                continue;
            }
            faults.push_back("a copy came in launch " + std::to_string(arrived[copy]) + ", though " + fault);
        }
        return faults.empty() ? "" : ::testing::PrintToString(faults) + DescribeCopies(action);
    }

private:
    bool StoredAfter(int launch, const std::string& action) {
        return storedAfter_[launch].count(action) != 0;
    }

    std::string DescribeCopies(const std::string& action) {
        std::string stored;
        for (const auto& [launch, actions] : storedAfter_) {
            stored += actions.count(action) ? " " + std::to_string(launch) : "";
        }
        return " (copies came in launches " + ::testing::PrintToString(arrivedIn_[action]) +
               "; the hit was stored after the Dispose of launches" + (stored.empty() ? " none" : stored) +
               "; " + std::to_string(timedOut_[action]) + " of its requests timed out)";
    }

    /**
     * Why a copy of the action's hit may not come in launch `next` after the one that came in launch
     * `previous`, or nothing: that launch's disposal must have cut its request, and its row must have stayed
     * until the next copy.
     */
    std::string FaultOfCopyAfter(const std::string& action, int previous, int next) {
        if (next == previous) {
            return "one came in that launch already, and no request of it timed out";
        }
        if (lastArrivalIn_[previous] != action) {
            return "the Dispose of launch " + std::to_string(previous) +
                   " cut no request of it: " + lastArrivalIn_[previous] +
                   " arrived after it, so its answer was taken";
        }
        for (int launch = previous; launch < next; ++launch) {
            if (!StoredAfter(launch, action)) {
                return "it was no longer stored after the Dispose of launch " + std::to_string(launch) +
                       (launch == previous ? ": its answer was taken" : "");
            }
        }
        return "";
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    int launch_ = 0;
    std::map<std::string, std::vector<std::string>> paths_;
    std::map<std::string, std::vector<int>> arrivedIn_;
    std::map<int, std::string> lastArrivalIn_;
    std::map<int, std::set<std::string>> storedAfter_;
    std::map<std::string, std::set<std::string>> visitorIds_;
    bool disposing_ = false;
    std::map<std::string, int> timedOut_;
};

/** The core's network service, telling the collector of each hit request that got no answer. Any thread. */
class UnansweredHitsNetwork : public Object, public virtual NetworkServiceInterface {
public:
    UnansweredHitsNetwork(std::shared_ptr<NetworkServiceInterface> inner, HitCollector& hits)
        : inner_(std::move(inner)), hits_(hits) {}

    std::shared_ptr<HttpConnectionInterface> ConnectUrl(const std::string& url, HttpCommandType command,
                                                        const std::string& payload,
                                                        const std::map<std::string, std::string>& headers,
                                                        std::int64_t connectTimeout,
                                                        std::int64_t readTimeout) override {
        auto connection = inner_->ConnectUrl(url, command, payload, headers, connectTimeout, readTimeout);
        NoteUnlessAnswered(hits_, payload, connection);
        return connection;
    }

    void ConnectUrlAsync(const std::string& url, HttpCommandType command, const std::string& payload,
                         const std::map<std::string, std::string>& headers, std::int64_t connectTimeout,
                         std::int64_t readTimeout, const Callback& callback) override {
        // The collector outlives every core; this service may not outlive its callbacks.
        inner_->ConnectUrlAsync(
            url, command, payload, headers, connectTimeout, readTimeout,
            [&hits = hits_, payload, callback](const std::shared_ptr<HttpConnectionInterface>& connection) {
                NoteUnlessAnswered(hits, payload, connection);
                callback(connection);
            });
    }

    bool Dispose(std::int64_t timeoutMs) override { return inner_->Dispose(timeoutMs); }

private:
    static void NoteUnlessAnswered(HitCollector& hits, const std::string& payload,
                                   const std::shared_ptr<HttpConnectionInterface>& connection) {
        const std::string action = ActionOf(payload);
        if (!connection && !action.empty()) {
            hits.NoteUnanswered(action);
        }
    }

    const std::shared_ptr<NetworkServiceInterface> inner_;
    HitCollector& hits_;
};

/**
 * Serves the app ids' configuration files as the current launch's answers say: a slow or unanswering
 * server holds the request on the launch's gate of the app id. Any thread.
 */
class ConfigurationServers {
public:
    ConfigurationServers(int port, std::map<std::string, std::string> appPrivacy)
        : port_(port), appPrivacy_(std::move(appPrivacy)) {}

    std::string FileText(const std::string& app) const {
        return ConfigurationText(port_, Base{RsidsOf(app), appPrivacy_.at(app)});
    }

    void StartLaunch(const std::map<std::string, Answer>& answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_ = answers;
        requests_.clear();
        failuresServed_.clear();
        gates_.clear();
        for (const auto& app : AppIds()) {
            gates_[app] = std::make_shared<Gate>();
            everyGate_.push_back(gates_[app]);
        }
    }

    LoopbackResponse Serve(const std::string& app) {
        Answer answer = Answer::kAtOnce;
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++requests_[app];
            answer = answers_.count(app) ? answers_.at(app) : Answer::kAtOnce;
            gate = gates_.at(app);
        }
        if (answer == Answer::kSlow || answer == Answer::kNever) {
            gate->Hold();
        }
        if (answer == Answer::kFails) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++failuresServed_[app];
            return LoopbackResponse{404, {}, ""};
        }
        return LoopbackResponse{200, {}, FileText(app)};
    }

    void Release(const std::string& app) {
        std::lock_guard<std::mutex> lock(mutex_);
        gates_.at(app)->Open();
    }

    /** From now on in the launch, the app id's server answers so. */
    void SetAnswer(const std::string& app, Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[app] = answer;
    }

    /** Lets every held request go, so that the server can stop. */
    void OpenEveryGate() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& gate : everyGate_) {
            gate->Open();
        }
    }

    int RequestsInLaunch(const std::string& app) {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_[app];
    }

    int FailuresServedInLaunch(const std::string& app) {
        std::lock_guard<std::mutex> lock(mutex_);
        return failuresServed_[app];
    }

private:
    const int port_;
    const std::map<std::string, std::string> appPrivacy_;
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> requests_;
    std::map<std::string, int> failuresServed_;
    std::map<std::string, std::shared_ptr<Gate>> gates_;
    std::vector<std::shared_ptr<Gate>> everyGate_;
};

/**
 * A log that holds each thread writing an error line with one of its texts until the test lets that text go: it
 * places a module's task, or a fetch's hand-back of its text, where the test wants it in event order. Any thread.
 */
class HoldingLog : public Object, public virtual LoggingServiceInterface {
public:
    explicit HoldingLog(const std::vector<std::string>& texts) {
        for (const auto& text : texts) {
            holds_[text];
        }
    }

    void Debug(const std::string&, const std::string&) const override {}
    void Warning(const std::string&, const std::string&) const override {}
    void Trace(const std::string&, const std::string&) const override {}
    void Error(const std::string&, const std::string& message) const override {
        for (auto& [text, hold] : holds_) {
            if (message.find(text) != std::string::npos) {
                hold.held.Raise();
                hold.gate.Hold();
            }
        }
    }

    /** True once a line with the text is held. */
    bool WaitUntilHeld(const std::string& text) const { return holds_.at(text).held.WaitFor(1, kWait); }
    void Release(const std::string& text) const { holds_.at(text).gate.Open(); }
    void ReleaseAll() const {
        for (auto& [text, hold] : holds_) {
            hold.gate.Open();
        }
    }

private:
    struct Hold {
        SignalCounter held;
        Gate gate;
    };
    // Its texts are fixed at construction; only their counters and gates change.
    mutable std::map<std::string, Hold> holds_;
};

/** Runs planned sequences on real cores and compares each event and hit with the plan. */
class AppChoiceOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty bundle: nothing packaged.
        std::filesystem::create_directories(folders_.Root() / "bundle");
        AppFolders::SetBundleDirectory((folders_.Root() / "bundle").string());
    }

    void TearDown() override {
        if (holdingLog_) {
            holdingLog_->ReleaseAll();
        }
        if (servers_) {
            servers_->OpenEveryGate();
        }
        if (core_) {
            core_->Dispose(kWait);
            core_.reset();
        }
        if (shared_) {
            shared_->Dispose(0ms);
        }
        server_.Stop();
        AppFolders::SetBundleDirectory("");
    }

    void Serve(const std::map<std::string, std::string>& appPrivacy) {
        servers_ = std::make_unique<ConfigurationServers>(server_.Port(), appPrivacy);
        for (const auto& app : AppIds()) {
            server_.Handle("/" + app + ".json",
                           [servers = servers_.get(), app](const LoopbackRequest&) { return servers->Serve(app); });
        }
        server_.SetDefaultHandler([this](const LoopbackRequest& request) {
            if (request.path.rfind("/b/ss/", 0) == 0) {
                hits_.Record(request);
                return LoopbackResponse{200, {}, ""};
            }
            return LoopbackResponse{200, {}, R"({"d_mid": "M1", "id_sync_ttl": 600})"};
        });
        const auto files = folders_.Root() / "files";
        std::filesystem::create_directories(files);
        for (const FileKind kind : {FileKind::kGood, FileKind::kOptsOut}) {
            std::ofstream(PathOf(kind)) << ConfigurationText(server_.Port(), FileBase(kind));
        }
    }

    std::string PathOf(FileKind kind) const {
        static const char* const kNames[] = {"good.json", "opts-out.json", "missing.json"};
        return (folders_.Root() / "files" / kNames[static_cast<int>(kind)]).string();
    }

    /** Runs the plan; on a failure prints it with its effects, so that it can be replayed. */
    void Run(const Plan& plan) {
        Serve(plan.appPrivacy);
        plan_ = &plan;
        if (RunLaunches()) {
            CheckHits();
            CheckNoVisitorOutlivesAnOptOut();
        }
        if (HasFailure()) {
            std::cout << "The sequence, with the effects the model places in event order:\n"
                      << plan.description;
        }
    }

    /** False at the first wait that ended without what the model says comes: later checks would only echo it. */
    bool RunLaunches() {
        for (size_t launch = 0; launch < plan_->launches.size(); ++launch) {
            SCOPED_TRACE("launch " + std::to_string(launch + 1));
            if (!RunLaunch(plan_->launches[launch], static_cast<int>(launch) + 1)) {
                return false;
            }
        }
        return true;
    }

    bool RunLaunch(const PlannedLaunch& launch, int number) {
        StartCore(launch.answers, number);
        if (launch.bootLanding && !WaitForLanding(*launch.bootLanding)) {
            return false;
        }
        for (const auto& planned : launch.steps) {
            if (!WaitForHitsOf(planned.mustHaveArrived) || !RunStep(planned)) {
                return false;
            }
        }
        return EndLaunch(launch, number);
    }

    /**
     * Checks the launch's tracks and the hits due before its Dispose, then disposes of its core and notes the
     * hits it left stored.
     */
    bool EndLaunch(const PlannedLaunch& launch, int number) {
        if (!CheckStatesOfTracks(number) || !WaitForHitsOf(launch.mustHaveArrivedBeforeDispose)) {
            return false;
        }
        const bool disposed = DisposeCore();
        hits_.NoteStoredAfterDisposal(number, StoredActions());
        if (launch.disposeSays) {
            EXPECT_EQ(*launch.disposeSays, disposed) << "Dispose of launch " << number;
        }
        return true;
    }

    /** Boots the launch's core over new services, its app ids' servers answering as given. */
    void StartCore(const std::map<std::string, Answer>& answers, int launch,
                   std::shared_ptr<LoggingServiceInterface> logging = nullptr) {
        servers_->StartLaunch(answers);
        hits_.StartLaunch(launch);
        appIdRequests_.clear();
        if (!savedApp_.empty()) {
            // The boot's request for the saved app id.
            appIdRequests_[savedApp_] = 1;
        }
        shared_ = SharedPlatformServices::Create();
        cacheDir_ = shared_->GetSystemInfoService()->GetApplicationCacheDir();
        auto started = StartMeasuringCore(*shared_, server_, false, std::move(logging), [this](auto network) {
            return std::make_shared<UnansweredHitsNetwork>(std::move(network), hits_);
        });
        core_ = std::move(started.core);
        observer_ = std::move(started.observer);
    }

    /** Ends the launch: what its core's Dispose said. */
    bool DisposeCore() {
        hits_.NoteDisposing();
        const bool disposed = core_->Dispose(kWait);
        core_.reset();
        observer_.reset();
        shared_->Dispose(0ms);
        shared_.reset();
        return disposed;
    }

    /** The actions of the hits in the hit database: read once no core runs over the folder. */
    std::set<std::string> StoredActions() const {
        std::set<std::string> actions;
        for (const auto& payload : StoredAnalyticsPayloads(cacheDir_)) {
            actions.insert(ActionOf(payload));
        }
        return actions;
    }

    bool RunStep(const PlannedStep& planned) {
        const Step& step = planned.step;
        switch (step.kind) {
            case StepKind::kAppId:
                AskAppId(step.app);
                break;
            case StepKind::kAppIds:
                AskAppId(step.app);
                AskAppId(step.lastApp);
                break;
            case StepKind::kFile:
                core_->ConfigureWithFileInPath(PathOf(step.file));
                break;
            case StepKind::kPrivacy:
                core_->SetPrivacyStatus(StringToMobilePrivacyStatus(step.privacy));
                break;
            case StepKind::kUpdate:
                core_->UpdateConfiguration(UpdateOf(step));
                break;
            case StepKind::kTrack: {
                auto data = std::make_shared<EventData>();
                data->PutString("action", plan_->tracks[planned.track].action);
                core_->Track(data);
                break;
            }
            case StepKind::kRelease:
                servers_->Release(step.app);
                break;
        }
        return !planned.landing || WaitForLanding(*planned.landing);
    }

    /**
     * A marker of its own, so that each update changes the configuration, and the server it names, or the
     * collector as a file names it.
     */
    std::map<std::string, std::shared_ptr<Variant>> UpdateOf(const Step& step) {
        std::map<std::string, std::shared_ptr<Variant>> update = {
            {"marker", Variant::FromString("u" + std::to_string(++updates_))}};
        const std::string server = ServerAddress(server_.Port());
        if (!step.server.empty()) {
            update.emplace(step.server, Variant::FromString(server));
        }
        if (step.namesCollector) {
            update.emplace("analytics.server", Variant::FromString(server));
            update.emplace("analytics.rsids", Variant::FromString(kCollectorRsids));
            update.emplace("skyloom.org", Variant::FromString(kOrganisation));
            update.emplace("skyloom.server", Variant::FromString(server));
        }
        return update;
    }

    /** The app's request for the app id's file: the landings of the app id after it are its fetch's. */
    void AskAppId(const std::string& app) {
        core_->ConfigureWithAppId(app);
        ++appIdRequests_[app];
        savedApp_ = app;
    }

    /**
     * Waits until the module heard what the fetch of the launch's last request for the landing's app id handed
     * back (for a fetch that brought nothing, the app id asked last), so that the landing has its place in event
     * order. That request started the fetch or shared it, so the fetch hands back after it in event order, and
     * whatever a fetch handed back before it is not taken for the landing.
     */
    bool WaitForLanding(const Landing& landing) {
        const std::string app = landing.app.empty() ? savedApp_ : landing.app;
        const int requests = appIdRequests_[app];
        std::shared_ptr<Event> handedBack;
        observer_->WaitUntil(
            [&](const std::vector<std::shared_ptr<Event>>& events) {
                int requestsHeard = 0;
                for (const auto& event : events) {
                    const auto& data = *event->GetData();
                    requestsHeard += data.OptString("config.appId", "") == app;
                    if (requestsHeard == requests && event->GetName() == "Downloaded Configuration Internal" &&
                        data.OptString("config.downloaded.for", "") == app) {
                        handedBack = event;
                        return true;
                    }
                }
                return false;
            },
            kWait);
        const std::string text = handedBack ? handedBack->GetData()->OptString("config.downloaded", "") : "";
        const bool landed = handedBack && text == (landing.app.empty() ? "" : servers_->FileText(app));
        EXPECT_TRUE(landed) << "the fetch for request " << requests << " of " << app << " did not hand back "
                            << (landing.app.empty() ? "nothing" : "its file")
                            << (handedBack ? ", but \"" + text + "\"" : std::string());
        return landed;
    }

    bool WaitForHitsOf(const std::vector<int>& tracks) {
        std::vector<std::string> actions;
        for (const int track : tracks) {
            actions.push_back(plan_->tracks[track].action);
        }
        const bool arrived = hits_.WaitFor(actions, kHitWait);
        EXPECT_TRUE(arrived) << "not every hit of " << ::testing::PrintToString(actions) << " arrived";
        // The wait outlasts the read timeout of a download whose server holds it: its giving up may have
        // let through a hit that waited for it.
        const bool noneGaveUp = !DownloadOfTheAppIdAskedLastGaveUp();
        EXPECT_TRUE(noneGaveUp) << "the download of " << savedApp_
                                << ", which its server holds, gave up before "
                                << ::testing::PrintToString(actions)
                                << " arrived: they may have waited for it";
        return arrived && noneGaveUp;
    }

    /** Whether a download of the app id asked last handed back nothing in the launch though it was not
     * failed. */
    bool DownloadOfTheAppIdAskedLastGaveUp() {
        int failures = 0;
        for (const auto& event : observer_->Events()) {
            const auto& data = *event->GetData();
            failures += event->GetName() == "Downloaded Configuration Internal" &&
                        data.OptString("config.downloaded.for", "") == savedApp_ &&
                        data.OptString("config.downloaded", "").empty();
        }
        return failures > servers_->FailuresServedInLaunch(savedApp_);
    }

    /** Each track's configuration as it stood at its event, waiting while it is pending; false when one never came. */
    bool CheckStatesOfTracks(int launch) {
        for (const auto& track : plan_->tracks) {
            if (track.launch != launch || !track.resolved) {
                continue;
            }
            SCOPED_TRACE(track.action);
            const auto event = observer_->WaitFor(
                [&](const Event& heard) {
                    return heard.GetName() == "AnalyticsTrack" &&
                           heard.GetData()->OptString("action", "") == track.action;
                },
                kWait);
            if (event == nullptr) {
                ADD_FAILURE() << "the track's event was not heard";
                return false;
            }
            // With no server and no privacy request, nothing may ever be published for the event.
            const bool somethingPublished = !track.rsids.empty() || track.overrides.privacy.has_value();
            std::shared_ptr<EventData> state;
            const bool stood = observer_->WaitUntil(
                [&](const std::vector<std::shared_ptr<Event>>&) {
                    state = observer_->ConfigurationStateAt(event->GetEventNumber());
                    return state || !somethingPublished;
                },
                kWait);
            if (!stood) {
                ADD_FAILURE() << "no configuration was published for the track's event";
                return false;
            }
            if (track.checkRsids) {
                EXPECT_EQ(track.rsids, state ? state->OptString("analytics.rsids", "") : "");
            }
            EXPECT_EQ(track.privacy, state ? state->OptString("global.privacy", "optunknown") : "optunknown");
        }
        return true;
    }

    static bool SentToOneOf(const std::string& path, const TrackModel& track) {
        const auto sentTo = [&path](const std::string& rsids) { return path.rfind("/b/ss/" + rsids + "/", 0) == 0; };
        return sentTo(track.rsids) || std::any_of(track.laterRsids.begin(), track.laterRsids.end(), sentTo);
    }

    void CheckHits() {
        auto paths = hits_.Paths();
        for (const auto& track : plan_->tracks) {
            SCOPED_TRACE(track.action);
            const auto sent = paths[track.action];
            paths.erase(track.action);
            switch (track.fate) {
                case Fate::kSent:
                    ASSERT_LE(1u, sent.size());
                    EXPECT_EQ("", hits_.FaultOfCopies(track.action));
                    if (track.checkRsids) {
                        EXPECT_TRUE(SentToOneOf(sent[0], track)) << sent[0];
                    }
                    break;
                case Fate::kNeverSent:
                case Fate::kWaiting:
                    EXPECT_EQ(0u, sent.size());
                    break;
                case Fate::kStoredUnknown:
                case Fate::kMaySend:
                    EXPECT_EQ("", hits_.FaultOfCopies(track.action));
                    break;
            }
        }
        for (const auto& [action, sent] : paths) {
            ADD_FAILURE() << "a hit of no track: \"" << action << "\", " << sent.size() << " times";
        }
    }

    /**
     * No hit of a track made after the app's opt-out carries a visitor id that a hit of a track made before
     * it carried, whatever was chosen between them: the opt-out forgot that visitor.
     */
    void CheckNoVisitorOutlivesAnOptOut() {
        std::set<std::string> seen;
        std::set<std::string> forgotten;
        for (const auto& launch : plan_->launches) {
            for (const auto& planned : launch.steps) {
                if (planned.step.kind == StepKind::kPrivacy && planned.step.privacy == "optedout") {
                    forgotten.insert(seen.begin(), seen.end());
                } else if (planned.step.kind == StepKind::kTrack) {
                    const auto& action = plan_->tracks[planned.track].action;
                    for (const auto& visitorId : hits_.VisitorIdsOf(action)) {
                        EXPECT_EQ(0u, forgotten.count(visitorId))
                            << action << " carries the visitor id " << visitorId << " of before an opt-out";
                        seen.insert(visitorId);
                    }
                }
            }
        }
    }

    ScopedAppFolders folders_;
    LoopbackHttpsServer server_;
    ReachableLoopback reachable_{server_};
    HitCollector hits_;
    std::unique_ptr<ConfigurationServers> servers_;
    std::shared_ptr<SharedPlatformServices> shared_;
    std::shared_ptr<Core> core_;
    std::shared_ptr<ObserverModule> observer_;
    std::shared_ptr<HoldingLog> holdingLog_;
    /** The folder of the hit database, which every launch shares. */
    std::string cacheDir_;
    const Plan* plan_ = nullptr;
    int updates_ = 0;
    /** The app id asked last, in this launch or an earlier one: the one a launch boots with. */
    std::string savedApp_;
    /** Each app id's requests in the launch, the boot's among them. */
    std::map<std::string, int> appIdRequests_;
};

std::map<std::string, std::string> OptedInApps() {
    return {{"app-a", "optedin"}, {"app-b", "optedin"}, {"app-c", "optedin"}};
}

struct FixedCase {
    const char* name;
    Sequence sequence;
    // Requests each app id's server had in the last launch, where the case counts them.
    std::map<std::string, int> requestsInLastLaunch;
};

void PrintTo(const FixedCase& fixed, std::ostream* out) { *out << fixed.name; }

class AppChoiceFixedOrderTest : public AppChoiceOrderTest, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(AppChoiceFixedOrderTest, EachEventSeesTheModelsConfigurationAndEachHitDoesWhatItSays) {
    Run(PlanOf(GetParam().sequence));
    for (const auto& [app, requests] : GetParam().requestsInLastLaunch) {
        EXPECT_EQ(requests, servers_->RequestsInLaunch(app)) << app;
    }
}

const FixedCase kFixedCases[] = {
    {"TheLastAppIdDoesNotWaitBehindAnUnansweredOne",
     {OptedInApps(), {{{{"app-b", Answer::kNever}}, {AppId("app-b"), AppId("app-a"), Track()}}}},
     {}},
    {"RequestsForAnAppIdWhileItsFetchRunsShareIt",
     {OptedInApps(),
      {{{{"app-a", Answer::kSlow}},
        {AppId("app-a"), AppId("app-a"), AppId("app-a"), Track(), Release("app-a")}}}},
     {{"app-a", 1}}},
    {"AnOptOutDuringTheFirstFetchIsKeptForTheEventsAfterIt",
     {OptedInApps(),
      {{{{"app-a", Answer::kSlow}},
        {AppId("app-a"), Privacy("optedout"), Track(), Privacy("optunknown"), Release("app-a"),
         Privacy("optedin")}},
       {{}, {Privacy("optedin"), Track()}}}},
     {}},
    {"AnOptOutAfterATrackHeldForTheFirstFetchClearsItWhenAFileComes",
     {OptedInApps(),
      {{{{"app-a", Answer::kSlow}}, {Privacy("optedin"), AppId("app-a")}},
       {{{"app-a", Answer::kNever}, {"app-b", Answer::kNever}},
        {AppId("app-b"), Track(), Track(), Privacy("optedout"), Track(), File(FileKind::kGood)}}}},
     {}},
    {"ATrackDuringTheFirstFetchAfterAnEarlyOptInIsSent",
     {{{"app-a", "optedout"}, {"app-b", "optedin"}, {"app-c", "optedin"}},
      {{{{"app-a", Answer::kSlow}}, {Privacy("optedin"), AppId("app-a"), Track(), Release("app-a")}}}},
     {}},
    {"ATrackDuringTheFirstFetchAfterAnEarlyUpdateIsSent",
     {OptedInApps(), {{{{"app-a", Answer::kSlow}}, {Update(), AppId("app-a"), Track(), Release("app-a")}}}},
     {}},
    {"AFileThatCannotBeReadLeavesTheAppIdTheLatestBase",
     {OptedInApps(),
      {{{{"app-a", Answer::kSlow}},
        {AppId("app-a"), File(FileKind::kUnreadable), Track(), Release("app-a")}}}},
     {}},
    {"DisposeSaysFalseWhenItDropsATrackWaitingForAFetch",
     {OptedInApps(), {{{{"app-a", Answer::kNever}}, {AppId("app-a"), Track()}}}},
     {}},
    {"ATrackBeforeAnOptOutHeldWithALaterOptInIsNeverSent",
     {OptedInApps(),
      {{{{"app-a", Answer::kSlow}},
        {AppId("app-a"), Track(), Privacy("optedout"), Privacy("optedin"), Release("app-a")}},
       {{}, {Track()}}}},
     {}},
    {"ATrackBeforeAnOptOutHeldWithALaterUnknownIsNeverSentAfterTheNextLaunchsOptIn",
     {OptedInApps(),
      {{{{"app-a", Answer::kSlow}},
        {AppId("app-a"), Track(), Privacy("optedout"), Privacy("optunknown"), Release("app-a")}},
       {{}, {Privacy("optedin"), Track()}}}},
     {}},
    {"ATrackBeforeAHeldOptOutIsNotSentWhenTheFileComesUnderIt",
     {OptedInApps(),
      {{{{"app-b", Answer::kFails}}, {Privacy("optedin"), AppId("app-a"), Track(), AppId("app-b")}},
       {{{"app-b", Answer::kSlow}}, {Track(), Privacy("optedout"), Release("app-b")}}}},
     {}},
    {"HitsStoredBeforeAnOptOutHeldWithAnOptInForAFetchThatNeverEndsAreNeverSent",
     {OptedInApps(),
      {{{{"app-b", Answer::kFails}}, {AppId("app-a"), AppId("app-b"), Privacy("optunknown"), Track()}},
       {{{"app-b", Answer::kNever}}, {Privacy("optedout"), Privacy("optedin")}},
       {{{"app-b", Answer::kNever}}, {File(FileKind::kGood), Track()}}}},
     {}},
    {"TracksUnderUnknownAfterAStoredOptOutAreSentByALaterOptIn",
     {OptedInApps(),
      {{{{"app-a", Answer::kNever}}, {AppId("app-a"), Privacy("optedout")}},
       {{{"app-a", Answer::kSlow}}, {Privacy("optunknown"), Track(), Release("app-a"), Track()}},
       {{}, {Privacy("optedin"), Track()}}}},
     {}},
    {"TracksUnderUnknownBeforeAnOptingOutFileAreSentByALaterOptIn",
     {OptedInApps(),
      {{{{"app-a", Answer::kSlow}},
        {AppId("app-a"), Privacy("optunknown"), Track(), File(FileKind::kOptsOut), Track()}},
       {{}, {Privacy("optedin"), Track()}}}},
     {}},
    {"AnUpdateNamingTheAnalyticsServerDoesNotEndTheFirstFetchsHold",
     {OptedInApps(),
      {{{{"app-a", Answer::kSlow}},
        {Update("analytics.server"), AppId("app-a"), Track(), Release("app-a")}}}},
     {}},
    {"AnUpdateNamingTheIdentityServerDoesNotEndTheFirstFetchsHold",
     {OptedInApps(),
      {{{{"app-a", Answer::kSlow}}, {Update("skyloom.server"), AppId("app-a"), Track(), Release("app-a")}}}},
     {}},
    // The fetch of the app id asked last fails: the track held with no change before it sees the next change
    // made, as any call before the first configuration does.
    {"ATrackHeldWithNoChangeBeforeItSeesTheNextChangeOnceTheFetchFails",
     {OptedInApps(),
      {{{{"app-a", Answer::kFails}, {"app-b", Answer::kNever}},
        {AppId("app-b"), Track(), AppId("app-a"), Privacy("optedin")}}}},
     {}},
    {"AnOptInHeldAfterATrackWithNoChoiceSendsItOnceTheFileComesBeforeALaterOptOut",
     {{{"app-a", "optunknown"}, {"app-b", "optedin"}, {"app-c", "optedin"}},
      {{{{"app-a", Answer::kSlow}},
        {AppId("app-a"), Track(), Privacy("optedin"), Release("app-a"), Privacy("optedout")}}}},
     {}},
    {"NoTrackAfterAnOptOutAndAnOptInAtOnceCarriesTheVisitorOfBefore",
     {OptedInApps(),
      {{{}, {AppId("app-a"), Track(), Privacy("optedout"), Privacy("optedin"), Track()}},
       {{}, {Track(), Privacy("optedout"), Privacy("optedin"), Track()}}}},
     {}},
    {"NoTrackAfterAnOptOutAndAnUnknownAtOnceCarriesTheVisitorOfBefore",
     {OptedInApps(),
      {{{},
        {AppId("app-a"), Track(), Privacy("optedout"), Privacy("optunknown"), Track(), Privacy("optedin")}}}},
     {}},
    {"NoTrackAfterAnOptOutHeldForADownloadCarriesTheVisitorOfBefore",
     {OptedInApps(),
      {{{}, {AppId("app-a"), Track()}},
       {{{"app-b", Answer::kSlow}},
        {AppId("app-b"), Privacy("optedout"), Privacy("optedin"), Track(), Release("app-b"), Track()}}}},
     {}},
    // The second launch boots with the saved app id and no cached file, and its download never comes, so the
    // opt-out's version is never followed in that launch: it forgets the visitor all the same, and the opt-in
    // after it does not bring the visitor back in the next launch.
    {"NoTrackAfterAnOptOutHeldForADownloadThatNeverComesCarriesTheVisitorOfBefore",
     {OptedInApps(),
      {{{{"app-b", Answer::kFails}}, {AppId("app-b"), File(FileKind::kGood), Track()}},
       {{{"app-b", Answer::kNever}}, {Privacy("optedout"), Privacy("optedin")}},
       {{}, {Track()}}}},
     {}},
};

// An opt-in and an update that names the collector, each a call of its own, apply at once to the track after
// them, made before the first app id is asked: its hit does not wait for that download, which never ends.
const FixedCase kChangesBeforeTheFirstAppIdCases[] = {
    {"ATrackAfterAnOptInAndACollectorUpdateBeforeTheFirstAppIdIsSentAtOnce",
     {OptedInApps(),
      {{{{"app-a", Answer::kNever}},
        {Privacy("optedin"), CollectorUpdate(), Track(), AppId("app-a"), Track()}}}},
     {}},
    {"ATrackAfterACollectorUpdateAndAnOptInBeforeTheFirstAppIdIsSentAtOnce",
     {OptedInApps(),
      {{{{"app-a", Answer::kNever}}, {CollectorUpdate(), Privacy("optedin"), Track(), AppId("app-a")}}}},
     {}},
};

// Of two app ids asked back to back, whichever download ends first, the next launch boots with the cached
// file of the one asked last, while its server never answers.
const FixedCase kBackToBackAppIdCases[] = {
    {"TheNextLaunchBootsWithTheCachedFileOfTheLastOfTwoAppIdsAskedBackToBack",
     {OptedInApps(), {{{}, {AppIds("app-b", "app-a")}}, {{{"app-a", Answer::kNever}}, {Track()}}}},
     {}},
    {"TheNextLaunchBootsWithTheCachedFileOfTheLastOfTwoAppIdsAskedBackToBackAfterAFile",
     {OptedInApps(),
      {{{}, {File(FileKind::kGood), AppIds("app-a", "app-b")}}, {{{"app-b", Answer::kNever}}, {Track()}}}},
     {}},
};

// The second launch boots with the saved app-b's cached file; the app asks for app-c at once, perhaps before
// the boot's own request for app-b is heard, then for app-b again, whose download never ends. The third
// launch boots with app-b's cached file while its server never answers, and its track is sent.
const FixedCase kAnotherAppIdAtOnceCases[] = {
    {"TheSavedAppIdsFileOutlivesAnotherAppIdAskedAtOnceAfterTheBoot",
     {OptedInApps(),
      {{{}, {AppId("app-b")}},
       {{{"app-b", Answer::kNever}}, AnotherAppIdAtOnceThenTheSavedOne("app-c", "app-b")},
       {{{"app-b", Answer::kNever}}, {Track()}}}},
     {}},
};

INSTANTIATE_TEST_SUITE_P(AnotherAppIdAtOnce, AppChoiceFixedOrderTest,
                         ::testing::ValuesIn(kAnotherAppIdAtOnceCases),
                         [](const ::testing::TestParamInfo<FixedCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(ChangesBeforeTheFirstAppId, AppChoiceFixedOrderTest,
                         ::testing::ValuesIn(kChangesBeforeTheFirstAppIdCases),
                         [](const ::testing::TestParamInfo<FixedCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(BackToBackAppIds, AppChoiceFixedOrderTest,
                         ::testing::ValuesIn(kBackToBackAppIdCases),
                         [](const ::testing::TestParamInfo<FixedCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Faults, AppChoiceFixedOrderTest, ::testing::ValuesIn(kFixedCases),
                         [](const ::testing::TestParamInfo<FixedCase>& info) { return info.param.name; });

// A fetch's failure handed back after the app asked for its app id again: that request shares the fetch, whose end
// comes after it in event order, so the failure ends the hold of the track before it, as when the one request's
// fetch fails. The random sequences cannot place the failure there; the log holds the failure's hand-back until
// the module's queue is held behind an empty update, after the second request.
constexpr char kFetchFailed[] = "Unable to fetch config";
constexpr char kEmptyUpdate[] = "Configuration update data was either not provided in event or is empty";

TEST_F(AppChoiceOrderTest, ARequestForAnAppIdBeforeItsFetchsFailureIsHeardSharesThatFailure) {
    // The choice gives the held versions overrides of their own, which the failure publishes: the track's event
    // has a configuration to wait for.
    const Plan plan =
        PlanOf({OptedInApps(), {{{{"app-a", Answer::kFails}}, {Privacy("optedin"), AppId("app-a"), Track()}}}});
    Serve(plan.appPrivacy);
    plan_ = &plan;
    holdingLog_ = std::make_shared<HoldingLog>(std::vector<std::string>{kFetchFailed, kEmptyUpdate});
    StartCore(plan.launches[0].answers, 1, holdingLog_);
    const auto& steps = plan.launches[0].steps;
    ASSERT_TRUE(RunStep(steps[0]));
    AskAppId("app-a");
    ASSERT_TRUE(holdingLog_->WaitUntilHeld(kFetchFailed));
    ASSERT_TRUE(RunStep(steps[2]));
    // A second download would wait at the server.
    servers_->SetAnswer("app-a", Answer::kNever);
    AskAppId("app-a");
    core_->UpdateConfiguration({});
    ASSERT_TRUE(holdingLog_->WaitUntilHeld(kEmptyUpdate));
    holdingLog_->Release(kFetchFailed);
    ASSERT_TRUE(WaitForLanding({""}));
    holdingLog_->Release(kEmptyUpdate);
    ASSERT_TRUE(EndLaunch(plan.launches[0], 1));
    CheckHits();
}

// A download that ends while the app's request for another app id waits in the module's queue leaves that app
// id's cached file, with which the next launch boots while its server never answers. The log holds the module's
// queue behind an empty update; a mark heard by every module tells that the request was heard.
TEST_F(AppChoiceOrderTest, ADownloadEndingBeforeALaterAppIdIsProcessedLeavesThatAppIdsCachedFile) {
    const Plan plan = PlanOf({OptedInApps(),
                              {{{}, {AppId("app-b")}},
                               {{{"app-a", Answer::kSlow}, {"app-b", Answer::kNever}},
                                {AppId("app-a"), AppId("app-b"), Release("app-a")}},
                               {{{"app-b", Answer::kNever}}, {Track()}}}});
    Serve(plan.appPrivacy);
    plan_ = &plan;
    ASSERT_TRUE(RunLaunch(plan.launches[0], 1));
    holdingLog_ = std::make_shared<HoldingLog>(std::vector<std::string>{kEmptyUpdate});
    StartCore(plan.launches[1].answers, 2, holdingLog_);
    const auto& steps = plan.launches[1].steps;
    ASSERT_TRUE(RunStep(steps[0]));
    core_->UpdateConfiguration({});
    ASSERT_TRUE(holdingLog_->WaitUntilHeld(kEmptyUpdate));
    ASSERT_TRUE(RunStep(steps[1]));
    const std::string mark = "every module heard the request";
    core_->DispatchEvent(EventBuilder(mark, EventType::CUSTOM, EventSource::REQUEST_CONTENT).Build(), nullptr);
    ASSERT_NE(nullptr, observer_->WaitForName(mark, kWait));
    ASSERT_TRUE(RunStep(steps[2]));
    ASSERT_TRUE(WaitForLanding({"app-a"}));
    holdingLog_->Release(kEmptyUpdate);
    ASSERT_TRUE(EndLaunch(plan.launches[1], 2));
    ASSERT_TRUE(RunLaunch(plan.launches[2], 3));
    CheckHits();
}

class AppChoiceRandomOrderTest : public AppChoiceOrderTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(AppChoiceRandomOrderTest, EachEventSeesTheModelsConfigurationAndEachHitDoesWhatItSays) {
    Run(PlanOfSeed(GetParam()));
    if (HasFailure()) {
        std::cout << "seed " << GetParam() << " (NVR_ORDER_FIRST_SEED=" << GetParam()
                  << " NVR_ORDER_SEEDS=1 replays it)\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, AppChoiceRandomOrderTest, ::testing::ValuesIn(SeedsToRun()),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "Seed" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace NuvraMobile
