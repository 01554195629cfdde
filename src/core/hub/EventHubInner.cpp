/*
 * Implements the event hub that modules and the core talk to: one sequential hub executor, proxied
 * over a parallel master executor, runs every event pass, idle turn, start callback and disposal
 * check in turn, while a shared module pass fans listener and idle work out across modules.
 * Dispatch queues an event pass that numbers the event, writes any state attached to it, runs the
 * rules, lets each module's processor replace or end it, then notifies listeners and the one-time
 * listeners waiting on its pair id. State moves one way through REGISTERING,
 * REGISTRATION_FINISHED, BOOTED, UNREGISTERING_MODULES, DISPOSING_EXECUTORS and DISPOSED, and the
 * checks compare states by that order. Init must run before anything that queues a task, since
 * those tasks capture Self(), which only Init sets. Dispose drains the queued work for up to half
 * its limit, unregisters every module, then waits for the executors and the idle timer before it
 * reports what was dropped.
 */
#include "core/hub/EventHubInner.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "core/execution/AppCalls.h"
#include "core/execution/DefaultThreadingServiceInterface.h"
#include "core/execution/ExecutorShutdown.h"
#include "core/execution/ProxyTaskExecutorInterface.h"
#include "core/execution/TaskExecutorInterface.h"
#include "core/execution/Timer.h"
#include "core/hub/OneTimeListener.h"
#include "core/hub/ParallelModulePass.h"
#include "core/hub/RulesEngineInterface.h"
#include "core/module/Module.h"
#include "core/module/ModulePlatformServices.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "core/values/SdkError.h"
#include "platformShim/PlatformServicesInterface.h"
#include "platformShim/ThreadingServiceInterface.h"
#include "util/Log.h"
#include "util/StringUtils.h"

namespace NuvraMobile {

namespace {

// Name of the event every shared-state write or clear dispatches; its data holds the lowercased
// owner under SHARED_STATE_OWNER_KEY.
constexpr const char* STATE_CHANGE = "STATE_CHANGE_EVENT";
constexpr const char* SHARED_STATE_OWNER_KEY = "stateowner";
constexpr const char* BOOTED_EVENT_NAME = "EventHub";
constexpr const char* LOG_PROVIDED_MODULE_WAS_NULL = "Provided module was null";
constexpr const char* LOG_PROVIDED_EVENT_WAS_NULL = "Provided event was null";
constexpr const char* INVALID_ARGUMENT = "general.invalid_argument";

// These three budgets only decide when a debug line names a slow module; nothing is cut short when
// one is exceeded.
constexpr std::chrono::milliseconds MAX_PROCESSOR_TIME{100};
constexpr std::chrono::milliseconds MAX_LISTENER_TIME{100};
constexpr std::chrono::milliseconds MAX_IDLE_TIME{100};
/** How long a module pass may leave modules waiting behind a slow one before another worker joins. */
constexpr std::chrono::milliseconds PASS_STALL_THRESHOLD{5};
/** How often a pass held up by a module over its budget names that module in the log. */
constexpr std::chrono::milliseconds PASS_OVERRUN_REPORT_INTERVAL{3000};
// Used by the no-argument Dispose; the drain then gets at most 2500 ms of the 5000.
constexpr std::chrono::milliseconds DEFAULT_DISPOSE_TIMEOUT{5000};
/** Longest wait between two disposal checks while modules unregister. */
constexpr std::chrono::milliseconds MODULE_CHECK_INTERVAL{1000};
/** How often a drain looks whether the work of earlier events has ended. */
constexpr std::chrono::milliseconds DRAIN_CHECK_INTERVAL{5};
/** Executors and the timer do not tell the hub when their threads have ended, so it looks often. */
constexpr std::chrono::milliseconds EXECUTOR_CHECK_INTERVAL{10};

/**
 * The one-time listeners of the process by pair id. One map serves every hub, so it has a lock of
 * its own: two hubs alive at once (during a reset) never touch it under different locks.
 */
class OneTimeListenerRegistry {
public:
    using Listeners = std::vector<std::shared_ptr<ModuleEventListenerBase>>;

    // Constructing any hub empties this registry (see the constructor), so listeners waiting under
    // another hub that is still alive are dropped as well.
    static OneTimeListenerRegistry& Instance() {
        // Never destroyed: a detached worker may still hand out a response during process exit.
        static auto* registry = new OneTimeListenerRegistry();
        return *registry;
    }

    void Clear() {
        MutexLock lock(mutex_);
        byPairId_.clear();
    }

    // Several listeners may wait on one pair id; they are kept in the order they were added and
    // every one of them hears the event.
    void Add(const std::string& pairId, std::shared_ptr<ModuleEventListenerBase> listener) {
        MutexLock lock(mutex_);
        byPairId_[pairId].push_back(std::move(listener));
    }

    // Removes the entry as it hands it out, so each listener hears at most one event; an unknown
    // pair id yields an empty list.
    Listeners Take(const std::string& pairId) {
        MutexLock lock(mutex_);
        auto found = byPairId_.find(pairId);
        if (found == byPairId_.end()) {
            return {};
        }
        Listeners listeners = std::move(found->second);
        byPairId_.erase(found);
        return listeners;
    }

private:
    Mutex mutex_;
    std::map<std::string, Listeners> byPairId_ NVR_GUARDED_BY(mutex_);
};

// An empty name for a null module keeps the log lines that use it from failing.
std::string NameOf(const std::shared_ptr<Module>& module) { return module ? module->GetModuleName() : ""; }

void RequireEvent(const std::shared_ptr<Event>& event) {
    if (!event) {
        Throw(SdkError(INVALID_ARGUMENT, LOG_PROVIDED_EVENT_WAS_NULL, CurrentDebugInfo()));
    }
}

void RequireModule(const std::shared_ptr<Module>& module) {
    if (!module) {
        Throw(SdkError(INVALID_ARGUMENT, LOG_PROVIDED_MODULE_WAS_NULL, CurrentDebugInfo()));
    }
}

// Truncates toward zero, so 1.9 ms is logged as 1.
long long WholeMilliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace

// One queued event: it holds the hub alive until the pass has ended and makes sure EndEventPass
// runs exactly once per pass, whether the pass ran or was thrown away unrun.
class EventHubInner::EventPass {
public:
    explicit EventPass(std::shared_ptr<EventHubInner> hub) : hub_(std::move(hub)) {}
    EventPass(const EventPass&) = delete;
    EventPass& operator=(const EventPass&) = delete;
    // Never run: the disposal emptied the hub's queue, or the executor refused the pass.
    ~EventPass() {
        // A pass destroyed without having run counts as a dropped event, which keeps
        // passesInProgress_ balanced so a drain does not wait on it forever.
        if (!ended_) {
            hub_->EndEventPass(true);
        }
    }

    // The mark lets code running inside the pass (a module queuing a consequence while the hub
    // drains, or a nested Dispose) be recognised as the hub's own task.
    void Run(const std::shared_ptr<Event>& event, const AttachedState& attachedState) {
        RunningTaskMark mark(hub_.get());
        bool handled = true;
        // The finally step runs even when DoEvent throws; DoEvent returning false (the hub is past
        // BOOTED) is what counts the event as dropped.
        TryFinally([&] { handled = hub_->DoEvent(event, attachedState); },
                   [&] {
                       ended_ = true;
                       hub_->EndEventPass(!handled);
                   });
    }

private:
    const std::shared_ptr<EventHubInner> hub_;
    bool ended_ = false;
};

// Throws an invalid-argument SdkError for an empty factory or a factory that returns null
// services; the factory is called once here and again for every RegisterModule.
EventHubInner::EventHubInner(const std::string& name, const PlatformServicesFactory& platformServicesFactory)
    : logPrefix_("EventHub(" + name + ")"),
      modules_(std::make_shared<const ModuleList>()),
      platformServicesFactory_(platformServicesFactory) {
    OneTimeListenerRegistry::Instance().Clear();
    if (!platformServicesFactory_) {
        Throw(SdkError(INVALID_ARGUMENT,
                       "Cannot construct eventhub without a valid platform services factory function",
                       CurrentDebugInfo()));
    }
    auto platformServices = platformServicesFactory_();
    if (!platformServices) {
        Throw(SdkError(INVALID_ARGUMENT, "Cannot construct eventhub without valid platform service",
                       CurrentDebugInfo()));
    }
    idleTimer_ = Timer::Create("EventHub idle", platformServices->GetSystemInfoService());
    auto threadingService = platformServices->GetThreadingService();
    // A platform without a threading service gets the default one, so the executors below always
    // exist.
    if (!threadingService) {
        threadingService = DefaultThreadingServiceInterface::Create();
    }
    masterExecutor_ = threadingService->CreateParallelTaskExecutor("master");
    // The hub executor runs one task at a time, which is what serialises event passes, idle turns
    // and disposal checks, and keeps NoteTimestamp's last timestamp in step with the order of
    // passes.
    hubExecutor_ = ProxyTaskExecutorInterface::CreateSequential("event_hub", masterExecutor_);
    modulePass_ = std::make_shared<ParallelModulePass>(logPrefix_, masterExecutor_, idleTimer_,
                                                       PASS_STALL_THRESHOLD, PASS_OVERRUN_REPORT_INTERVAL);
}

// Cancels without waiting, since the destructor may run on the timer's own thread when the
// heartbeat dropped the last reference.
EventHubInner::~EventHubInner() {
    // A hub dropped without a finished disposal must not leave its heartbeat running.
    if (idleTimer_) {
        idleTimer_->Cancel(std::chrono::milliseconds(0));
    }
}

// Must be called once, right after construction through a shared pointer: shared_from_this needs
// one, and the rules engine factory receives the hub itself.
void EventHubInner::Init(std::chrono::milliseconds idlePeriod, const RulesEngineFactory& rulesEngineFactory) {
    auto self = std::static_pointer_cast<EventHubInner>(shared_from_this());
    self_ = self;
    if (rulesEngineFactory) {
        rulesEngine_ = rulesEngineFactory(self);
    }
    // The heartbeat holds the hub weakly: a hub whose disposal never finished can still be destroyed.
    std::weak_ptr<EventHubInner> weakSelf = self;
    // The first idle turn comes one idlePeriod after Init, and one follows every idlePeriod after
    // that until the timer is cancelled.
    idleTimer_->ScheduleAtFixedRate(
        [weakSelf] {
            if (auto hub = weakSelf.lock()) {
                hub->RequestIdle();
            }
        },
        std::chrono::system_clock::now() + idlePeriod, idlePeriod);
}

EventHubInner::State EventHubInner::GetState() const { return static_cast<State>(state_.load()); }

bool EventHubInner::IsDraining() {
    MutexLock lock(passMutex_);
    return draining_;
}

std::shared_ptr<EventHubInner> EventHubInner::Self() const { return self_.lock(); }

// BOOTED wakes no one: only Dispose waits on this condition, and it waits for the later states.
void EventHubInner::SetState(State state) {
    state_.store(state);
    if (state != BOOTED) {
        stateCondition_.notify_all();
    }
}

// Calls after disposal has begun are ignored entirely and the callback never runs; a call on a hub
// that is already booted still queues an idle turn and the callback.
void EventHubInner::FinishModulesRegistration(const std::function<void()>& callback) {
    {
        MutexLock lock(mutex_);
        if (state_ > BOOTED) {
            return;
        }
        if (state_ == REGISTERING) {
            SetState(REGISTRATION_FINISHED);
        }
    }
    // Queued before the callback on the sequential hub executor, so the idle turn that switches
    // the hub to BOOTED and sends the booted event runs first.
    RequestIdle();
    auto self = Self();
    hubExecutor_->AddTask([self, callback] {
        RunningTaskMark mark(self.get());
        if (callback) {
            AppCalls::Run("the start callback", callback);
        }
    });
}

// Throws an invalid-argument SdkError for a null event; otherwise never blocks.
void EventHubInner::Dispatch(const std::shared_ptr<Event>& event) {
    RequireEvent(event);
    QueueEventPass(event, AttachedState());
}

void EventHubInner::CreateSharedStateAndDispatchEvent(const std::shared_ptr<Module>& module,
                                                      const std::shared_ptr<EventData>& data,
                                                      const std::shared_ptr<Event>& event) {
    RequireEvent(event);
    // Checked here: inside the pass a missing owner would end the event for every module.
    RequireModule(module);
    QueueEventPass(event, AttachedState{module, SharedStateStore::ForPublication(data)});
}

// Counts the pass as queued and in progress before it is handed to the executor, which is what
// lets Drain and IsDrained see it.
void EventHubInner::QueueEventPass(const std::shared_ptr<Event>& event, AttachedState attachedState) {
    // Events that slip past this check during a concurrent Dispose are dropped when their pass starts.
    if (state_ >= UNREGISTERING_MODULES) {
        return;
    }
    {
        MutexLock lock(passMutex_);
        // While draining, only work running inside the hub's own tasks may add passes, so the
        // drain ends on events dispatched before Dispose and their consequences, not on new work
        // from outside.
        if (draining_ && !RunningTaskMark::IsRunningTaskOf(this)) {
            return;
        }
        ++passesInProgress_;
        ++passesQueued_;
    }
    hubExecutor_->AddTask([pass = std::make_shared<EventPass>(Self()), event,
                           attachedState = std::move(attachedState)] { pass->Run(event, attachedState); });
}

// Wakes any Drain after the lock is released, so the woken thread can take passMutex_ at once.
void EventHubInner::EndEventPass(bool dropped) {
    {
        MutexLock lock(passMutex_);
        --passesInProgress_;
        if (dropped) {
            ++droppedEvents_;
        }
    }
    drainCondition_.notify_all();
}

bool EventHubInner::IsRegisteredModule(const std::string& moduleName) {
    MutexLock lock(mutex_);
    return IsRegisteredModuleLocked(moduleName);
}

// Compares case-insensitively: "Lifecycle" and "lifecycle" count as one name.
bool EventHubInner::IsRegisteredModuleLocked(const std::string& moduleName) const {
    const std::string wanted = StringUtils::ToLower(moduleName);
    return std::any_of(modules_->begin(), modules_->end(), [&wanted](const std::shared_ptr<Module>& module) {
        return StringUtils::ToLower(module->GetModuleName()) == wanted;
    });
}

// Throws for a null module, an empty name, a name already taken (also once disposal has begun), or
// null platform services; past that point a registration during disposal is silently ignored.
void EventHubInner::RegisterModule(const std::shared_ptr<Module>& module) {
    RequireModule(module);
    const std::string& name = module->GetModuleName();
    if (name.empty()) {
        Throw(SdkError("external_module.bad_module_name", "Extensions must have a name", CurrentDebugInfo()));
    }
    MutexLock lock(mutex_);
    // Under the lock that adds the module, so two registrations of one name cannot both pass.
    if (IsRegisteredModuleLocked(name)) {
        Throw(SdkError("external_module.dup_module_name", "Name conflicts with previously registered name",
                       CurrentDebugInfo()));
    }
    if (state_ >= UNREGISTERING_MODULES) {
        return;
    }
    // Every module gets services of its own from a fresh factory call, wrapped so its threads run
    // on the hub's master executor.
    auto platformServices = platformServicesFactory_();
    if (!platformServices) {
        Throw(SdkError(INVALID_ARGUMENT, "Cannot register a module without valid platform services",
                       CurrentDebugInfo()));
    }
    auto moduleServices = ModulePlatformServicesInterface::Create(module, platformServices, masterExecutor_);
    auto moduleExecutor =
        moduleServices->GetThreadingService()->CreateSequentialTaskExecutor(name + "/default");
    // The list is copied and swapped, never changed in place, so a pass holding the old snapshot
    // keeps a stable list while modules join or leave.
    auto modules = std::make_shared<ModuleList>(*modules_);
    modules->push_back(module);
    modules_ = std::move(modules);
    // Runs under the hub mutex; this is why RequestIdle, which modules call from here, must not
    // take it.
    CallModuleOnEventHubRegisteredModule(module, Self(), moduleServices, moduleExecutor);
}

// Returns false only when the hub is already past BOOTED, which counts the event as dropped; an
// event that a processor ends or that throws later still counts as handled.
bool EventHubInner::DoEvent(std::shared_ptr<Event> event, const AttachedState& attachedState) {
    bool sendBooted = false;
    std::shared_ptr<const ModuleList> modules;
    {
        MutexLock lock(mutex_);
        if (state_ > BOOTED) {
            return false;
        }
        // The first event after registration ends also boots the hub, so the booted event is
        // numbered and seen by modules before this event.
        if (state_ == REGISTRATION_FINISHED) {
            SetState(BOOTED);
            sendBooted = true;
        }
        modules = modules_;
    }
    NoteTimestamp(*event);
    if (sendBooted) {
        SendBootedEvent(modules);
    }
    NumberEvent(event);
    // The attached state is written under the event's own number, before any module processes the
    // event, so a module reading state for this event finds it.
    if (attachedState.owner) {
        const int32_t number = event->GetEventNumber();
        TrySwallow([this, &attachedState, number] {
            WriteSharedState(attachedState.owner, &number, attachedState.data, true, false);
        });
    }
    event = RunProcessingStep(std::move(event), *modules);
    // A processor that replaced the event with null ends it here: no listener and no one-time
    // listener hears it, and its one-time listeners stay registered.
    if (!event) {
        return true;
    }
    // Taken before the listeners run, so a response dispatched by a listener cannot overtake them.
    const auto oneTimeListeners = OneTimeListenerRegistry::Instance().Take(event->GetPairID());
    RunListenerStep(event, modules);
    // One-time listeners hear the event after every module's listeners have, whatever they throw.
    for (const auto& listener : oneTimeListeners) {
        TrySwallow([&listener, &event] { listener->Hear(event); });
    }
    return true;
}

void EventHubInner::NoteTimestamp(const Event& event) {
    const int64_t timestamp = event.GetTimestamp();
    // Only logged: the last timestamp still moves to the earlier value, so only a step backwards
    // is reported.
    if (timestamp < lastEventTimestamp_) {
        Log::Debug(logPrefix_.c_str(), "Out of order event timestamp (%d) last event timestamp was (%d)",
                   timestamp, lastEventTimestamp_);
    }
    lastEventTimestamp_ = timestamp;
}

// Numbers come from the same counter that unversioned shared-state writes step, under the hub
// mutex.
void EventHubInner::NumberEvent(const std::shared_ptr<Event>& event) {
    int32_t number;
    {
        MutexLock lock(mutex_);
        number = eventCounter_++;
    }
    CallEventSetEventNumber(event, number);
}

// Sent once, on the turn that moves the hub to BOOTED; it runs through the processors and
// listeners like any event but has no attached state and no one-time listeners.
void EventHubInner::SendBootedEvent(const std::shared_ptr<const ModuleList>& modules) {
    auto booted = EventBuilder(BOOTED_EVENT_NAME, EventType::HUB, EventSource::BOOTED).Build();
    NumberEvent(booted);
    booted = RunProcessingStep(std::move(booted), *modules);
    if (booted) {
        RunListenerStep(booted, modules);
    }
}

// Each module's processor sees the event as the previous one left it; a replacement takes over the
// original's number, and a null replacement stops the loop with null returned.
std::shared_ptr<Event> EventHubInner::RunProcessingStep(std::shared_ptr<Event> event,
                                                        const ModuleList& modules) {
    if (Log::GetLogLevelHint() >= LoggingMode::Trace) {
        Log::Trace(logPrefix_.c_str(), "Processing Event #%d - %s", event->GetEventNumber(),
                   event->ToString(ToStringOptions::Pretty()));
    }
    // One clock reading per step: each step's end is the next one's start.
    auto start = DispatchConsequences(event);
    for (const auto& module : modules) {
        if (!event) {
            break;
        }
        const int32_t number = event->GetEventNumber();
        std::shared_ptr<Event> replacement;
        bool replace = false;
        // A throwing processor leaves replace false, so the event goes on unchanged to the next
        // module.
        TrySwallow([&] { replace = CallModuleProcessEvent(module, event, replacement); });
        const auto end = std::chrono::steady_clock::now();
        if (end - start > MAX_PROCESSOR_TIME) {
            Log::Debug(logPrefix_.c_str(), "Module %s processors exceeded runtime limit of %d milliseconds",
                       module->GetModuleName(), static_cast<long long>(MAX_PROCESSOR_TIME.count()));
        }
        start = end;
        if (replace) {
            event = std::move(replacement);
            if (event) {
                CallEventSetEventNumber(event, number);
            }
        }
    }
    return event;
}

// Rule consequences are dispatched as new events before any processor runs, so they queue behind
// the current pass and are numbered after it; a rules engine that throws yields no consequences.
std::chrono::steady_clock::time_point EventHubInner::DispatchConsequences(std::shared_ptr<Event>& event) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Event>> consequences;
    if (rulesEngine_) {
        TrySwallow([this, &event, &consequences] { consequences = rulesEngine_->ProcessRules(event); });
    }
    for (const auto& consequence : consequences) {
        if (consequence) {
            Dispatch(consequence);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    Log::Trace(logPrefix_.c_str(),
               "Event #%d (%s) resulted in %d consequence events.  Time in rules was %d milliseconds.",
               event->GetEventNumber(), event->GetEventType()->GetName(), consequences.size(),
               WholeMilliseconds(end - start));
    return end;
}

void EventHubInner::RunListenerStep(const std::shared_ptr<Event>& event,
                                    const std::shared_ptr<const ModuleList>& modules) {
    // Never throws: the one-time listeners taken out for the event still get it afterwards.
    TrySwallow([this, &event, &modules] {
        modulePass_->Run("Listener", modules, MAX_LISTENER_TIME,
                         [this, event](const std::shared_ptr<Module>& module) {
                             RunningTaskMark mark(this);
                             CallModuleNotifyListeners(module, event);
                         });
    });
}

// Safe to call from the heartbeat, from modules holding their own locks and from inside
// RegisterModule, since it only queues a task.
void EventHubInner::RequestIdle() {
    auto self = Self();
    hubExecutor_->AddTask([self] {
        RunningTaskMark mark(self.get());
        self->DoIdle();
    });
}

// Idle turns go on while modules unregister and stop only once the executors are being disposed;
// modules idle before the booted event is sent.
void EventHubInner::DoIdle() {
    bool sendBooted = false;
    std::shared_ptr<const ModuleList> modules;
    {
        MutexLock lock(mutex_);
        if (state_ >= DISPOSING_EXECUTORS) {
            return;
        }
        if (state_ == REGISTRATION_FINISHED) {
            SetState(BOOTED);
            sendBooted = true;
        }
        modules = modules_;
    }
    TrySwallow([this, &modules] {
        modulePass_->Run("Idle", modules, MAX_IDLE_TIME, [this](const std::shared_ptr<Module>& module) {
            RunningTaskMark mark(this);
            CallModuleIdle(module);
        });
    });
    if (sendBooted) {
        SendBootedEvent(modules);
    }
}

// The type hash, type and source are ignored; a listener added after disposal has begun is dropped
// without a word.
void EventHubInner::RegisterOneTimeListener(std::size_t, const std::shared_ptr<EventType>&,
                                            const std::shared_ptr<EventSource>&, const std::string& pairId,
                                            const EventCallback& callback) {
    if (state_ >= UNREGISTERING_MODULES) {
        return;
    }
    OneTimeListenerRegistry::Instance().Add(pairId, std::make_shared<OneTimeListener>(callback));
}

// Failures, including a hub made without a rules engine, are logged at debug level and not passed
// on to the module.
void EventHubInner::RegisterRule(const std::shared_ptr<Module>& module, const std::shared_ptr<Rule>& rule) {
    TryCatch(
        [&] {
            RequireRulesEngine().AddRule(module, rule);
            Log::Trace(logPrefix_.c_str(), "Module (%s) registered rule", NameOf(module));
        },
        [&](SdkError& error) {
            Log::Debug(logPrefix_.c_str(), "Failed to register rule (%s)", error.GetMessage());
        });
}

void EventHubInner::ReplaceRulesSet(const std::shared_ptr<Module>& module,
                                    std::vector<std::shared_ptr<Rule>> rules) {
    TryCatch(
        [&] {
            RequireRulesEngine().ReplaceRulesForModule(module, std::move(rules));
            Log::Trace(logPrefix_.c_str(), "Module (%s) registered rules", NameOf(module));
        },
        [&](SdkError& error) {
            Log::Debug(logPrefix_.c_str(), "Failed to replace rules for module %s (%s)", NameOf(module),
                       error.GetMessage());
        });
}

// A hub without a rules engine has no rules to remove, so this is silently a no-op.
void EventHubInner::UnregisterAllRules(const std::shared_ptr<Module>& module) {
    if (rulesEngine_) {
        rulesEngine_->RemoveRulesForModule(module);
    }
}

RulesEngineInterface& EventHubInner::RequireRulesEngine() const {
    if (!rulesEngine_) {
        Throw(SdkError("general.unexpected", "This hub was made without a rules engine", CurrentDebugInfo()));
    }
    return *rulesEngine_;
}

// Lowercases the name so that writes, reads and clears of one state meet whatever case callers
// use; throws for a null module.
std::string EventHubInner::OwnerName(const std::shared_ptr<Module>& module) const {
    RequireModule(module);
    return StringUtils::ToLower(CallModuleGetSharedStateName(module));
}

void EventHubInner::CreateSharedState(const std::shared_ptr<Module>& module, int32_t version,
                                      const std::shared_ptr<EventData>& data) {
    WriteSharedState(module, &version, SharedStateStore::ForPublication(data), true, false);
}

void EventHubInner::UpdateSharedState(const std::shared_ptr<Module>& module, int32_t version,
                                      const std::shared_ptr<EventData>& data) {
    WriteSharedState(module, &version, SharedStateStore::ForPublication(data), false, true);
}

void EventHubInner::CreateOrUpdateSharedState(const std::shared_ptr<Module>& module, int32_t version,
                                              const std::shared_ptr<EventData>& data) {
    WriteSharedState(module, &version, SharedStateStore::ForPublication(data), true, true);
}

void EventHubInner::CreateOrUpdateSharedState(const std::shared_ptr<Module>& module,
                                              const std::shared_ptr<EventData>& data) {
    WriteSharedState(module, nullptr, SharedStateStore::ForPublication(data), true, false);
}

void EventHubInner::WriteSharedState(const std::shared_ptr<Module>& module, const int32_t* version,
                                     const std::shared_ptr<EventData>& publishedData, bool create,
                                     bool update) {
    // Without a version the counter steps before the write: at 7 the state is written at 8, the
    // next event numbered also gets 8, and 7 is never given out; a write the store refuses only
    // logs a warning and dispatches no state-change event.
    const std::string owner = OwnerName(module);
    int32_t writtenVersion;
    bool written;
    {
        MutexLock lock(mutex_);
        // Without a version the counter steps once: the state gets the number the next event handled will
        // carry, and the number the counter skipped is never given to any event.
        writtenVersion = version ? *version : ++eventCounter_;
        written = sharedStates_.Write(owner, writtenVersion, publishedData, create, update);
    }
    if (!written) {
        WarnOfUnwrittenState(owner, writtenVersion);
        return;
    }
    DispatchStateChange(owner);
}

// Every version is written under one hold of the hub mutex, and one state-change event follows if
// at least one was written; each refused version gets its own warning.
void EventHubInner::UpdateSharedStates(const std::shared_ptr<Module>& module,
                                       const std::map<int32_t, std::shared_ptr<EventData>>& versions) {
    const std::string owner = OwnerName(module);
    std::vector<int32_t> unwritten;
    {
        MutexLock lock(mutex_);
        for (const auto& [version, data] : versions) {
            if (!sharedStates_.Write(owner, version, SharedStateStore::ForPublication(data), false, true)) {
                unwritten.push_back(version);
            }
        }
    }
    for (const int32_t version : unwritten) {
        WarnOfUnwrittenState(owner, version);
    }
    if (unwritten.size() < versions.size()) {
        DispatchStateChange(owner);
    }
}

void EventHubInner::WarnOfUnwrittenState(const std::string& owner, int32_t version) const {
    Log::Warning(logPrefix_.c_str(), "Unable to create or update shared state for %s with version %d.", owner,
                 version);
}

// The state-change event is dispatched even when the owner had no state to clear.
void EventHubInner::ClearSharedStates(const std::shared_ptr<Module>& module) {
    const std::string owner = OwnerName(module);
    {
        MutexLock lock(mutex_);
        sharedStates_.Clear(owner);
    }
    DispatchStateChange(owner);
}

void EventHubInner::DispatchStateChange(const std::string& owner) {
    auto data = std::make_shared<EventData>();
    data->PutString(SHARED_STATE_OWNER_KEY, owner);
    Dispatch(EventBuilder(STATE_CHANGE, EventType::HUB, EventSource::SHARED_STATE).SetData(data).Build());
}

std::shared_ptr<EventData> EventHubInner::GetSharedEventState(const std::string& stateName,
                                                              const std::shared_ptr<Event>& event,
                                                              const std::shared_ptr<Module>& callingModule) {
    // A null event reads the version of Event::SHARED_STATE_NEWEST, which the header describes as
    // asking for the newest state.
    const int32_t version = (event ? event : Event::SHARED_STATE_NEWEST)->GetEventNumber();
    const std::string owner = StringUtils::ToLower(stateName);
    const std::string reader = callingModule ? CallModuleGetSharedStateName(callingModule) : std::string();
    bool circular = false;
    std::shared_ptr<EventData> state;
    {
        MutexLock lock(mutex_);
        if (callingModule) {
            // Only reads made on behalf of a module are recorded for the circularity check; the
            // error is logged after the lock is released.
            circular = sharedStates_.NoteReadAndCheckCircular(reader, stateName);
        }
        state = sharedStates_.Read(owner, version);
    }
    if (circular) {
        Log::Error(logPrefix_.c_str(),
                   "Circular shared-state dependency between %s and %s, you may have a live-lock.", reader,
                   stateName);
    }
    return state;
}

bool EventHubInner::HasSharedEventState(const std::string& stateName) {
    const std::string owner = StringUtils::ToLower(stateName);
    MutexLock lock(mutex_);
    return sharedStates_.Has(owner);
}

std::optional<int32_t> EventHubInner::GetNewestSharedStateVersion(const std::string& stateName) {
    const std::string owner = StringUtils::ToLower(stateName);
    MutexLock lock(mutex_);
    return sharedStates_.NewestVersion(owner);
}

// Once the executors are being disposed the list is left as it is; before that the module leaves
// the list, its rules are dropped and a disposal check is queued, which finishes a disposal once
// the last module is gone.
void EventHubInner::OnModuleUnregistered(const std::shared_ptr<Module>& module) {
    bool disposing;
    {
        MutexLock lock(mutex_);
        // Past this state the disposal has already passed the point where modules_ mattered, so
        // late unregistrations change nothing.
        if (state_ >= DISPOSING_EXECUTORS) {
            return;
        }
        disposing = state_ >= UNREGISTERING_MODULES;
        auto modules = std::make_shared<ModuleList>(*modules_);
        modules->erase(std::remove(modules->begin(), modules->end(), module), modules->end());
        modules_ = std::move(modules);
    }
    // A module that leaves alone says what it dropped itself; a disposal counts for all of them.
    const int64_t dropped = disposing ? 0 : CallModuleDroppedTaskCount(module);
    if (dropped > 0) {
        Log::Warning(logPrefix_.c_str(), "%s unregistered and dropped %s tasks it had not yet run.",
                     NameOf(module), static_cast<long long>(dropped));
    }
    // Outside the hub mutex: the rules engine may read shared states while it holds its own lock.
    UnregisterAllRules(module);
    QueueDisposalCheck();
}

// Runs on the hub executor so the check is serialised with event passes; the dropped work is
// reported outside the hub mutex, since describing it takes that mutex again.
void EventHubInner::QueueDisposalCheck() {
    auto self = Self();
    hubExecutor_->AddTask([self] {
        RunningTaskMark mark(self.get());
        MutexLock lock(self->mutex_);
        if (self->CompleteDisposalIfNeeded()) {
            lock.Unlock();
            self->ReportDroppedWork();
        }
    });
}

bool EventHubInner::Dispose() { return Dispose(DEFAULT_DISPOSE_TIMEOUT); }

// Returns true once the hub is DISPOSED before the deadline; a second or concurrent call skips the
// drain and unregistration and only waits for the same end.
bool EventHubInner::Dispose(std::chrono::milliseconds timeout) {
    // Inside one of the hub's own tasks, that task can never end while we wait: only start (a caller that
    // asked for no wait is told nothing).
    if (RunningTaskMark::IsRunningTaskOf(this) && timeout > std::chrono::milliseconds(0)) {
        Log::Warning(logPrefix_.c_str(),
                     "Dispose called from one of the hub's own tasks: disposal started, not waited for");
        timeout = std::chrono::milliseconds(0);
    }
    // The whole limit counts from here; the drain below gets at most half of it, e.g. 2500 ms of
    // 5000.
    const auto deadline = DisposeDeadline(timeout);
    // Half the time at most: a task that waits for the outside world (an offline download, a slow request)
    // ends only once its module unregisters, which needs time of its own. What is then dropped is reported
    // in one line as the disposal ends.
    const bool drained = state_ < UNREGISTERING_MODULES && Drain(DisposeDeadline(timeout / 2));
    // With a zero timeout the drain only looks once, so a failed look is expected and not logged.
    if (state_ < UNREGISTERING_MODULES && !drained && timeout > std::chrono::milliseconds(0)) {
        Log::Debug(logPrefix_.c_str(),
                   "The work of events dispatched before Dispose did not end in time; unregistering anyway");
    }
    MutexLock lock(mutex_);
    // Only the first caller unregisters the modules; they are unregistered outside the hub mutex
    // because unregistering calls back into OnModuleUnregistered, which takes it.
    if (state_ < UNREGISTERING_MODULES) {
        SetState(UNREGISTERING_MODULES);
        const auto modules = modules_;
        // Kept so the report of dropped work can still ask each module after it has left modules_.
        disposedModules_ = modules;
        drainEnded_ = drained;
        lock.Unlock();
        for (const auto& module : *modules) {
            TrySwallow([&module] { CallModuleUnregisterModule(module); });
        }
        lock.Lock();
    }
    // Waits on stateCondition_, which SetState signals, but also wakes on its own at each
    // interval, since executors and modules do not always signal when they are done.
    while (!CompleteDisposalIfNeeded()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            // A caller that asked for no wait only started the disposal: each module aborts its own
            // requests as it unregisters, once its hit queues were stopped.
            if (timeout > std::chrono::milliseconds(0)) {
                // Only the modules that have not yet unregistered are asked to abort their
                // requests before false is returned.
                const auto modules = modules_;
                lock.Unlock();
                AbortRequestsOf(*modules);
            }
            return false;
        }
        const auto interval = state_ == DISPOSING_EXECUTORS ? EXECUTOR_CHECK_INTERVAL : MODULE_CHECK_INTERVAL;
        lock.WaitUntil(stateCondition_, std::min(now + interval, deadline));
    }
    lock.Unlock();
    ReportDroppedWork();
    return true;
}

// Stays false until ReportDroppedWork has run, and false after it when nothing was described.
bool EventHubInner::DroppedWorkAtDisposal() {
    MutexLock lock(reportMutex_);
    return reportedDroppedWork_;
}

// Builds a line such as "3 events, 2 tasks of analytics, 1 events waiting in identity"; an empty
// string means nothing was dropped.
std::string EventHubInner::DescribeDroppedWork() {
    std::shared_ptr<const ModuleList> modules;
    bool drainEnded;
    {
        MutexLock lock(mutex_);
        modules = disposedModules_;
        drainEnded = drainEnded_;
    }
    std::string described;
    const auto add = [&described](int64_t count, const std::string& what) {
        if (count > 0) {
            described += (described.empty() ? "" : ", ") + std::to_string(count) + " " + what;
        }
    };
    // All that was dispatched before ran: what the unregistration drops then are the late answers of the
    // requests it cuts short, whose hits stay stored. Requests a module held waiting are lost either way.
    if (!drainEnded) {
        // Events and module tasks are counted as dropped only when the drain did not end; requests
        // held waiting are counted either way.
        MutexLock lock(passMutex_);
        add(droppedEvents_, "events");
    }
    for (const auto& module : modules ? *modules : ModuleList()) {
        if (!drainEnded) {
            add(CallModuleDroppedTaskCount(module), "tasks of " + NameOf(module));
        }
        add(CallModuleDroppedWaitingRequestCount(module), "events waiting in " + NameOf(module));
    }
    return described;
}

void EventHubInner::ReportDroppedWork() {
    MutexLock lock(reportMutex_);
    // Only the first caller describes and logs, so a disposal that ends in both Dispose and a
    // queued disposal check warns once.
    if (std::exchange(droppedWorkReported_, true)) {
        return;
    }
    const std::string dropped = DescribeDroppedWork();
    reportedDroppedWork_ = !dropped.empty();
    if (reportedDroppedWork_) {
        Log::Warning(logPrefix_.c_str(), "Dispose dropped work dispatched before it and not yet done: %s.",
                     dropped);
    }
}

// Time is up, and what is still under way must not wait for a server after Dispose returns. Each module
// stops its hit queues before its requests are aborted, whatever task it is in, so the hits keep their rows.
void EventHubInner::AbortRequestsOf(const ModuleList& modules) {
    // A module that throws while aborting does not stop the others from being asked.
    for (const auto& module : modules) {
        TrySwallow([&module] { CallModuleAbortRequests(module); });
    }
}

// Once set, draining_ keeps work from outside the hub's own tasks out of the queue for the rest of
// the hub's life.
bool EventHubInner::Drain(std::chrono::steady_clock::time_point deadline) {
    {
        MutexLock lock(passMutex_);
        draining_ = true;
    }
    // Looks again at least every 5 ms, since only event passes signal drainCondition_ as they end.
    for (auto now = std::chrono::steady_clock::now(); !IsDrained(); now = std::chrono::steady_clock::now()) {
        if (now >= deadline) {
            return false;
        }
        // Module tasks do not report their end to the hub, so it looks often.
        MutexLock lock(passMutex_);
        lock.WaitUntil(drainCondition_, std::min(now + DRAIN_CHECK_INTERVAL, deadline));
    }
    return true;
}

// A snapshot is drained only when no pass is in progress, no module has a task in progress, and no
// pass was queued while the modules were being checked.
bool EventHubInner::IsDrained() {
    uint64_t queuedBefore;
    {
        MutexLock lock(passMutex_);
        if (passesInProgress_ > 0) {
            return false;
        }
        queuedBefore = passesQueued_;
    }
    std::shared_ptr<const ModuleList> modules;
    {
        MutexLock lock(mutex_);
        modules = modules_;
    }
    // A task ends only after the events it dispatched were counted, and a pass only after the tasks it
    // queued were: with no pass queued in between, all of them were seen.
    for (const auto& module : *modules) {
        if (CallModuleHasTasksInProgress(module)) {
            return false;
        }
    }
    MutexLock lock(passMutex_);
    // A pass queued while the modules were checked could have been queued by a module task that
    // has since ended, so the look must be repeated.
    return passesInProgress_ == 0 && passesQueued_ == queuedBefore;
}

// Called with the hub mutex held; it moves to DISPOSING_EXECUTORS once the last module has left
// and to DISPOSED once the timer's Cancel reports true and both executors report they are
// disposed, and never waits itself.
bool EventHubInner::CompleteDisposalIfNeeded() {
    constexpr std::chrono::milliseconds noWait{0};
    if (state_ == UNREGISTERING_MODULES && modules_->empty()) {
        SetState(DISPOSING_EXECUTORS);
        idleTimer_->Cancel(noWait);
        hubExecutor_->Dispose(noWait);
        masterExecutor_->Dispose(noWait);
    }
    if (state_ == DISPOSING_EXECUTORS && idleTimer_->Cancel(noWait) && hubExecutor_->IsDisposed() &&
        masterExecutor_->IsDisposed()) {
        SetState(DISPOSED);
    }
    return state_ == DISPOSED;
}

}  // namespace NuvraMobile
