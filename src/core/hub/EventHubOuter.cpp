/*
 * Forwards every EventHub operation to one EventHubInner, which it builds and initialises when
 * constructed and disposes when destroyed. The static EventHub::Create is the factory: it returns
 * this outer hub behind the EventHub interface, with the idle period fixed at the default. The
 * forwarding methods add nothing of their own, so each result, exception and side effect is the
 * inner hub's. inner_ is set only by the constructor and cleared only by the destructor, so the
 * forwarders rely on it being non-null for the object's whole normal life.
 */
#include "core/hub/EventHubOuter.h"

#include <utility>

#include "core/execution/ExecutorShutdown.h"
#include "core/hub/EventHubInner.h"

namespace NuvraMobile {

std::shared_ptr<EventHub> EventHub::Create(const std::string& name, const PlatformServicesFactory& factory,
                                           const RulesEngineFactory& rulesEngineFactory) {
    // Every hub made here gets the heartbeat of DEFAULT_IDLE_PERIOD, 1000 ms; only the name, the
    // platform services factory and the rules engine factory come from the caller.
    return std::make_shared<EventHubOuter>(name, factory, EventHubOuter::DEFAULT_IDLE_PERIOD,
                                           rulesEngineFactory);
}

EventHubOuter::EventHubOuter(const std::string& name, const PlatformServicesFactory& platformServicesFactory,
                             std::chrono::milliseconds idlePeriod,
                             const RulesEngineFactory& rulesEngineFactory)
    : inner_(std::make_shared<EventHubInner>(name, platformServicesFactory)) {
    // Runs after inner_ already owns the inner hub, so Init works on an object held by a
    // shared_ptr; if it throws, the constructor fails and inner_ releases the inner hub.
    inner_->Init(idlePeriod, rulesEngineFactory);
}

EventHubOuter::~EventHubOuter() {
    // Moving the pointer out first leaves inner_ empty for the rest of the destruction, while the
    // local keeps the inner hub alive until DisposeOnDestruction has returned.
    auto inner = std::move(inner_);
    // DisposeOnDestruction gets the raw inner hub, a callback that disposes it within whatever
    // timeout it passes, and a label for its own messages.
    DisposeOnDestruction(
        inner.get(), [&inner](std::chrono::milliseconds timeout) { return inner->Dispose(timeout); },
        "EventHub");
}

// Returns a reference to the member itself, which is empty once the destructor has started.
const std::shared_ptr<EventHubInner>& EventHubOuter::GetInner() const { return inner_; }

void EventHubOuter::FinishModulesRegistration(const std::function<void()>& callback) {
    inner_->FinishModulesRegistration(callback);
}

void EventHubOuter::Dispatch(const std::shared_ptr<Event>& event) { inner_->Dispatch(event); }

bool EventHubOuter::IsRegisteredModule(const std::string& moduleName) {
    return inner_->IsRegisteredModule(moduleName);
}

// The untimed and timed disposals both go to the inner hub, and the outer hub keeps no disposal
// state of its own, so DroppedWorkAtDisposal reports only the inner hub's record.
bool EventHubOuter::Dispose() { return inner_->Dispose(); }

bool EventHubOuter::Dispose(std::chrono::milliseconds timeout) { return inner_->Dispose(timeout); }

bool EventHubOuter::DroppedWorkAtDisposal() { return inner_->DroppedWorkAtDisposal(); }

void EventHubOuter::RegisterModule(const std::shared_ptr<Module>& module) { inner_->RegisterModule(module); }

void EventHubOuter::RegisterRule(const std::shared_ptr<Module>& module, const std::shared_ptr<Rule>& rule) {
    inner_->RegisterRule(module, rule);
}

void EventHubOuter::UnregisterAllRules(const std::shared_ptr<Module>& module) {
    inner_->UnregisterAllRules(module);
}

void EventHubOuter::OnModuleUnregistered(const std::shared_ptr<Module>& module) {
    inner_->OnModuleUnregistered(module);
}

void EventHubOuter::RegisterOneTimeListener(std::size_t typeHash, const std::shared_ptr<EventType>& type,
                                            const std::shared_ptr<EventSource>& source,
                                            const std::string& pairId, const EventCallback& callback) {
    inner_->RegisterOneTimeListener(typeHash, type, source, pairId, callback);
}

void EventHubOuter::CreateSharedState(const std::shared_ptr<Module>& module, int32_t version,
                                      const std::shared_ptr<EventData>& data) {
    inner_->CreateSharedState(module, version, data);
}

void EventHubOuter::UpdateSharedState(const std::shared_ptr<Module>& module, int32_t version,
                                      const std::shared_ptr<EventData>& data) {
    inner_->UpdateSharedState(module, version, data);
}

void EventHubOuter::UpdateSharedStates(const std::shared_ptr<Module>& module,
                                       const std::map<int32_t, std::shared_ptr<EventData>>& versions) {
    inner_->UpdateSharedStates(module, versions);
}

void EventHubOuter::CreateOrUpdateSharedState(const std::shared_ptr<Module>& module, int32_t version,
                                              const std::shared_ptr<EventData>& data) {
    inner_->CreateOrUpdateSharedState(module, version, data);
}

void EventHubOuter::CreateOrUpdateSharedState(const std::shared_ptr<Module>& module,
                                              const std::shared_ptr<EventData>& data) {
    inner_->CreateOrUpdateSharedState(module, data);
}

void EventHubOuter::ClearSharedStates(const std::shared_ptr<Module>& module) {
    inner_->ClearSharedStates(module);
}

std::shared_ptr<EventData> EventHubOuter::GetSharedEventState(const std::string& stateName,
                                                              const std::shared_ptr<Event>& event,
                                                              const std::shared_ptr<Module>& callingModule) {
    return inner_->GetSharedEventState(stateName, event, callingModule);
}

std::optional<int32_t> EventHubOuter::GetNewestSharedStateVersion(const std::string& stateName) {
    return inner_->GetNewestSharedStateVersion(stateName);
}

bool EventHubOuter::HasSharedEventState(const std::string& stateName) {
    return inner_->HasSharedEventState(stateName);
}

void EventHubOuter::RequestIdle() { inner_->RequestIdle(); }

void EventHubOuter::CreateSharedStateAndDispatchEvent(const std::shared_ptr<Module>& module,
                                                      const std::shared_ptr<EventData>& data,
                                                      const std::shared_ptr<Event>& event) {
    inner_->CreateSharedStateAndDispatchEvent(module, data, event);
}

void EventHubOuter::ReplaceRulesSet(const std::shared_ptr<Module>& module,
                                    std::vector<std::shared_ptr<Rule>> rules) {
    // The rule vector is taken by value and moved on, so a caller that passes a temporary hands
    // over its rules without a copy.
    inner_->ReplaceRulesSet(module, std::move(rules));
}

}  // namespace NuvraMobile
