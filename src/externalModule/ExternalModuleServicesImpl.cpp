/*
 * Connects the extension-facing services to the ExternalModule. Each method finds the module
 * through ModuleForTheCall and, if it still exists, passes its arguments unchanged to the matching
 * ExternalServices_ operation. The weak module pointer is the only state, so calls need no order,
 * and once the module is gone every write does nothing.
 */
#include "externalModule/ExternalModuleServicesImpl.h"

#include "core/execution/AppCalls.h"
#include "externalModule/ExternalModule.h"

namespace NuvraMobile {

// Only a weak reference is kept, so this object never keeps the module alive.
ExternalModuleServicesImpl::ExternalModuleServicesImpl(const std::shared_ptr<ExternalModule>& module)
    : module_(module) {}

std::shared_ptr<ExternalModule> ExternalModuleServicesImpl::ModuleForTheCall() const {
    AppCalls::WatchTheCallingThread();
    // The lock yields null once no shared owner remains; otherwise the returned pointer keeps the
    // module alive until the forwarded call returns.
    return module_.lock();
}

void ExternalModuleServicesImpl::RegisterListener(
    const std::shared_ptr<ExternalModuleListenerInterface>& listener, const std::string& eventTypeName,
    const std::string& eventSourceName) {
    if (auto module = ModuleForTheCall()) {
        module->ExternalServices_RegisterListener(listener, eventTypeName, eventSourceName);
    }
}

void ExternalModuleServicesImpl::RegisterWildcardListener(
    const std::shared_ptr<ExternalModuleListenerInterface>& listener) {
    if (auto module = ModuleForTheCall()) {
        module->ExternalServices_RegisterWildcardListener(listener);
    }
}

void ExternalModuleServicesImpl::SetSharedEventState(const std::string& state,
                                                     const std::shared_ptr<Event>& event) {
    if (auto module = ModuleForTheCall()) {
        module->ExternalServices_SetSharedEventState(state, event);
    }
}

void ExternalModuleServicesImpl::ClearSharedEventStates() {
    if (auto module = ModuleForTheCall()) {
        module->ExternalServices_ClearSharedEventStates();
    }
}

std::shared_ptr<std::string> ExternalModuleServicesImpl::GetSharedEventState(
    const std::string& stateOwner, const std::shared_ptr<Event>& event) {
    auto module = ModuleForTheCall();
    // A vanished module reads as a null pointer, not as an empty string.
    return module ? module->ExternalServices_GetSharedEventState(stateOwner, event) : nullptr;
}

void ExternalModuleServicesImpl::UnregisterModule() {
    if (auto module = ModuleForTheCall()) {
        module->ExternalServices_UnregisterModule();
    }
}

}  // namespace NuvraMobile
