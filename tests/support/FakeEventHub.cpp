/*
 * Implements the hub double: Register and the Drive methods call into a module through the
 * CallModule helpers on the caller's thread, while the EventHub overrides record what a module
 * asks for under one mutex and answer from preset values. Shared-state, rule and
 * shared-state-clearing calls become Call entries that Calls() reads back; dispatched events,
 * unregistered modules and idle requests each go to their own list or counter. A shared-state read
 * returns one fixed answer, or a function of the event number once SetSharedStateAnswerByEvent is
 * used, until SetSharedStateAnswer switches back. Module registration, one-time listeners and the
 * registration callback are accepted and then forgotten.
 */
#include "support/FakeEventHub.h"

#include <utility>

#include "core/values/Event.h"

namespace NuvraMobile {

void FakeEventHub::Register(const std::shared_ptr<Module>& module,
                            const std::shared_ptr<TaskExecutorInterface>& executor,
                            const std::shared_ptr<PlatformServicesInterface>& platformServices) {
    // shared_from_this yields the hub's own shared pointer, cast to EventHub, so the module gets
    // this very hub; the hub must therefore already be owned by a shared_ptr when Register is
    // called.
    CallModuleOnEventHubRegisteredModule(module, std::static_pointer_cast<EventHub>(shared_from_this()),
                                         platformServices, executor);
}

void FakeEventHub::DriveIdle(const std::shared_ptr<Module>& module) { CallModuleIdle(module); }

void FakeEventHub::DriveAbort(const std::shared_ptr<Module>& module) { CallModuleAbortRequests(module); }

// Read straight from the module through its helper; the hub itself keeps no count of dropped
// tasks.
int64_t FakeEventHub::DroppedTasksOf(const std::shared_ptr<Module>& module) {
    return CallModuleDroppedTaskCount(module);
}

int64_t FakeEventHub::DroppedWaitingRequestsOf(const std::shared_ptr<Module>& module) {
    return CallModuleDroppedWaitingRequestCount(module);
}

void FakeEventHub::DriveListeners(const std::shared_ptr<Module>& module,
                                  const std::shared_ptr<Event>& event) {
    CallModuleNotifyListeners(module, event);
}

bool FakeEventHub::DriveProcessors(const std::shared_ptr<Module>& module, const std::shared_ptr<Event>& event,
                                   std::shared_ptr<Event>& replacement) {
    return CallModuleProcessEvent(module, event, replacement);
}

// Clears any by-event function, so GetSharedEventState returns `answer` again; `hasState` is what
// HasSharedEventState reports from now on.
void FakeEventHub::SetSharedStateAnswer(const std::shared_ptr<EventData>& answer, bool hasState) {
    std::lock_guard<std::mutex> lock(mutex_);
    sharedStateAnswer_ = answer;
    sharedStateAnswerByEvent_ = nullptr;
    hasSharedState_ = hasState;
}

// Also makes HasSharedEventState answer true for every state name until SetSharedStateAnswer sets
// it again.
void FakeEventHub::SetSharedStateAnswerByEvent(
    std::function<std::shared_ptr<EventData>(int32_t eventNumber)> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    sharedStateAnswerByEvent_ = std::move(answer);
    hasSharedState_ = true;
}

int FakeEventHub::IdleRequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idleRequests_;
}

// Returns a copy, so a test can read it while modules on other threads keep recording.
std::vector<FakeEventHub::Call> FakeEventHub::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::shared_ptr<Event>> FakeEventHub::DispatchedEvents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dispatched_;
}

std::vector<const Module*> FakeEventHub::UnregisteredModules() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unregistered_;
}

void FakeEventHub::Record(Call call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
}

// The callback is never called.
void FakeEventHub::FinishModulesRegistration(const std::function<void()>&) {}

void FakeEventHub::Dispatch(const std::shared_ptr<Event>& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    dispatched_.push_back(event);
}

// Reports no module as registered, whatever the name.
bool FakeEventHub::IsRegisteredModule(const std::string&) { return false; }

// Both disposals succeed at once, with or without a timeout, and change nothing that was recorded.
bool FakeEventHub::Dispose() { return true; }

bool FakeEventHub::Dispose(std::chrono::milliseconds) { return true; }

void FakeEventHub::RegisterModule(const std::shared_ptr<Module>&) {}

// Only the operation and the module are kept; the rule itself is not recorded.
void FakeEventHub::RegisterRule(const std::shared_ptr<Module>& module, const std::shared_ptr<Rule>&) {
    Record({"RegisterRule", module.get()});
}

void FakeEventHub::UnregisterAllRules(const std::shared_ptr<Module>& module) {
    Record({"UnregisterAllRules", module.get()});
}

// Kept apart from calls_, as a raw pointer that owns nothing, so the module is not held alive.
void FakeEventHub::OnModuleUnregistered(const std::shared_ptr<Module>& module) {
    std::lock_guard<std::mutex> lock(mutex_);
    unregistered_.push_back(module.get());
}

void FakeEventHub::RegisterOneTimeListener(unsigned long, const std::shared_ptr<EventType>&,
                                           const std::shared_ptr<EventSource>&, const std::string&,
                                           const EventCallback&) {}

void FakeEventHub::CreateSharedState(const std::shared_ptr<Module>& module, int32_t version,
                                     const std::shared_ptr<EventData>& data) {
    Record({"CreateSharedState", module.get(), version, data});
}

void FakeEventHub::UpdateSharedState(const std::shared_ptr<Module>& module, int32_t version,
                                     const std::shared_ptr<EventData>& data) {
    Record({"UpdateSharedState", module.get(), version, data});
}

void FakeEventHub::UpdateSharedStates(const std::shared_ptr<Module>& module,
                                      const std::map<int32_t, std::shared_ptr<EventData>>& versions) {
    // One UpdateSharedState entry per map element, in ascending version order as std::map
    // iterates, so a batch looks the same as separate updates.
    for (const auto& [version, data] : versions) {
        Record({"UpdateSharedState", module.get(), version, data});
    }
}

void FakeEventHub::CreateOrUpdateSharedState(const std::shared_ptr<Module>& module, int32_t version,
                                             const std::shared_ptr<EventData>& data) {
    Record({"CreateOrUpdateSharedState", module.get(), version, data});
}

// Named apart from the versioned overload, with version 0, so a test can tell which overload the
// module used.
void FakeEventHub::CreateOrUpdateSharedState(const std::shared_ptr<Module>& module,
                                             const std::shared_ptr<EventData>& data) {
    Record({"CreateOrUpdateSharedStateWithoutVersion", module.get(), 0, data});
}

void FakeEventHub::ClearSharedStates(const std::shared_ptr<Module>& module) {
    Record({"ClearSharedStates", module.get()});
}

std::shared_ptr<EventData> FakeEventHub::GetSharedEventState(const std::string& stateName,
                                                             const std::shared_ptr<Event>& event,
                                                             const std::shared_ptr<Module>& callingModule) {
    // Recorded before answering, with version 0 and no data, even when the answer comes from the
    // fixed value.
    Record({"GetSharedEventState", callingModule.get(), 0, nullptr, event, stateName});
    // The function is copied under the lock and called after the lock is released, so it can call
    // back into this hub without blocking on mutex_.
    std::function<std::shared_ptr<EventData>(int32_t)> answerByEvent;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sharedStateAnswerByEvent_) {
            return sharedStateAnswer_;
        }
        answerByEvent = sharedStateAnswerByEvent_;
    }
    // A null event is read as Event::SHARED_STATE_NEWEST, and the function gets that event's
    // number.
    return answerByEvent((event ? event : Event::SHARED_STATE_NEWEST)->GetEventNumber());
}

// The state name is ignored; the answer stays empty until SetNewestSharedStateVersion is called.
std::optional<int32_t> FakeEventHub::GetNewestSharedStateVersion(const std::string&) {
    std::lock_guard<std::mutex> lock(mutex_);
    return newestSharedStateVersion_;
}

void FakeEventHub::SetNewestSharedStateVersion(int32_t version) {
    std::lock_guard<std::mutex> lock(mutex_);
    newestSharedStateVersion_ = version;
}

bool FakeEventHub::HasSharedEventState(const std::string& stateName) {
    // Recorded with no module, since this call names only the state.
    Record({"HasSharedEventState", nullptr, 0, nullptr, nullptr, stateName});
    std::lock_guard<std::mutex> lock(mutex_);
    return hasSharedState_;
}

// Only counted: no idle turn runs here, and a test calls DriveIdle to run one.
void FakeEventHub::RequestIdle() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++idleRequests_;
}

void FakeEventHub::CreateSharedStateAndDispatchEvent(const std::shared_ptr<Module>& module,
                                                     const std::shared_ptr<EventData>& data,
                                                     const std::shared_ptr<Event>& event) {
    Record({"CreateSharedStateAndDispatchEvent", module.get(), 0, data, event});
}

// The new rules are dropped; only the module whose rules were replaced is recorded.
void FakeEventHub::ReplaceRulesSet(const std::shared_ptr<Module>& module,
                                   std::vector<std::shared_ptr<Rule>>) {
    Record({"ReplaceRulesSet", module.get()});
}

}  // namespace NuvraMobile
