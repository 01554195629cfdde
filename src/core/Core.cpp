/*
 * Turns the app's public calls into events and sends each through Dispatch to an event hub. Init
 * sets up the platform services, points the process-wide logger and system info service at them,
 * and either takes the hub it is given or creates one with a rules engine and registers the
 * Configuration module on it. Dispatch and End share privacyCallMutex_, so a privacy choice is
 * stored only when disposal has not yet begun. End disposes the hub first, then clears the
 * process-wide services that are still this core's, then gives the platform services whatever time
 * remains. Calls that expect an answer register a one-time listener on the request's response pair
 * id before dispatching the request.
 */
#include "core/Core.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "configuration/Configuration.h"
#include "core/execution/AppCalls.h"
#include "core/execution/BoundedDisposal.h"
#include "core/execution/ExecutorShutdown.h"
#include "core/hub/EventHub.h"
#include "core/values/CoreConstants.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventData.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "core/values/SdkError.h"
#include "core/values/Variant.h"
#include "externalModule/ExternalModule.h"
#include "externalModule/ExternalModuleInterface.h"
#include "platformShim/LoggingServiceInterface.h"
#include "platformShim/PlatformServicesInterface.h"
#include "platformShim/SystemInfoServiceInterface.h"
#include "rulesengine/RulesEngine.h"
#include "util/Log.h"
#include "util/StringUtils.h"

namespace NuvraMobile {

namespace Keys = CoreConstants::EventDataKeys;

namespace {

constexpr const char* EVENT_HUB_NAME = "NMSEventHub";
// The destructor waits at most this long for End, for a core released without a finished Dispose.
constexpr std::chrono::milliseconds DESTRUCTOR_DISPOSE_LIMIT{10000};

// Process-wide rather than per core, so once any core has started, a later Start on any core, even
// a new one, only logs an error.
std::atomic<bool> calledStartAction{false};

// Builds new event data that holds only the single string entry.
std::shared_ptr<EventData> SingleStringData(const char* key, const std::string& value) {
    auto data = std::make_shared<EventData>();
    data->PutString(key, value);
    return data;
}

}  // namespace

/** Runs the string and logging utilities once, so that their statics outlive every core. */
class Core::Nvsdk7218Hack {
public:
    Nvsdk7218Hack() {
        StringUtils::Quotify("Nvsdk7218");
        StringUtils::ToString("Nvsdk7218");
        Log::Trace("Nvsdk7218", "StringUtils/Log statics are initialized");
    }
};

// A function-local static is constructed only once, at the first Core construction, so the
// utilities run before any core uses them and are not run again.
Core::Core() { static const Nvsdk7218Hack nvsdk7218Hack; }

std::shared_ptr<Core> Core::Create(const PlatformServicesFactory& factory,
                                   const std::shared_ptr<EventHub>& eventHub) {
    // Reseeds std::rand with the current time in seconds each time a core is created.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    AppCalls::ShutAtExit();
    std::shared_ptr<Core> core(new Core());
    core->Init(factory, eventHub);
    return core;
}

// Callers use Create, which runs Init right after construction.
void Core::Init(const PlatformServicesFactory& factory, const std::shared_ptr<EventHub>& eventHub) {
    // An empty factory is refused before anything is set, so platformServices_ stays null.
    if (!factory) {
        Throw(SdkError("std.logic_error.invalid_argument",
                       "Failed to initialize core, PlatformServices factory function was null",
                       CurrentDebugInfo()));
    }
    auto platformServices = factory();
    if (!platformServices) {
        Throw(SdkError("std.logic_error.invalid_argument",
                       "Failed to initialize core, PlatformServices was null", CurrentDebugInfo()));
    }
    platformServices_ = platformServices;
    // Both services are process-wide. ClearOwnProcessWideServices later resets each one only if it
    // still points at this core's service.
    Log::SetLoggingService(platformServices_->GetLoggingService());
    SystemInfoServiceInterface::SetCurrentService(platformServices_->GetSystemInfoService());
    // With a hub supplied, this core registers no Configuration module and configuration_ stays
    // null, so Dispatch never stores a privacy choice for it.
    if (eventHub) {
        eventHub_ = eventHub;
        return;
    }
    // The lambda captures the factory by value, so the hub can build its rules engine after Init
    // has returned.
    eventHub_ = EventHub::Create(EVENT_HUB_NAME, factory, [factory](const std::shared_ptr<EventHub>& hub) {
        return std::make_shared<RulesEngine>(hub, factory);
    });
    // A failed registration is only logged, and the core carries on without a Configuration
    // module.
    TryCatch(
        [&] {
            auto configuration = std::make_shared<Configuration>();
            eventHub_->RegisterModule(configuration);
            // Set only after RegisterModule returns without error, so configuration_ is non-null
            // only for a module that joined the hub.
            configuration_ = std::move(configuration);
            Log::Debug(LOG_TAG, "Registered Configuration module");
        },
        [](SdkError& error) {
            Log::Warning(LOG_TAG, "Failed to register Configuration module: %s", error.GetMessage());
        });
}

// If disposal did not finish within the limit, End may not have reached
// ClearOwnProcessWideServices, so the logger is detached here while it still points at this
// core's.
Core::~Core() {
    const bool disposed = DisposeWithin(
        DESTRUCTOR_DISPOSE_LIMIT, [this](std::chrono::milliseconds timeout) { return End(timeout); }, LOG_TAG,
        "The core being released");
    if (!disposed && platformServices_ && Log::GetLoggingService() == platformServices_->GetLoggingService()) {
        Log::SetLoggingService(nullptr);
    }
}

void Core::Start(const std::function<void()>& callback) {
    AppCalls::WatchTheCallingThread();
    // exchange sets the flag and returns its old value in one step, so when two threads call Start
    // together, only one reaches the hub.
    if (calledStartAction.exchange(true)) {
        Log::Error(LOG_TAG, "Can't execute Core start action more than once.");
        return;
    }
    eventHub_->FinishModulesRegistration(callback);
}

bool Core::Dispose() { return Dispose(DEFAULT_DISPOSE_TIMEOUT); }

// Example: a first call whose time runs out returns false, and a later call that completes with
// dropped work returns true. A single completed call with dropped work returns false, and any call
// after it returns true.
bool Core::Dispose(std::chrono::milliseconds timeout) {
    if (!End(timeout)) {
        // Recorded so that a later completed disposal knows the caller was already told false.
        saidFalse_ = true;
        return false;
    }
    if (!eventHub_ || !eventHub_->DroppedWorkAtDisposal()) {
        return true;
    }
    // Said once: a caller already told false (its time ran out) learns what was dropped from the line.
    return saidFalse_.exchange(true);
}

bool Core::End(std::chrono::milliseconds timeout) {
    // Taken before the hub is disposed, so the hub and the platform services share one timeout.
    const auto deadline = DisposeDeadline(timeout);
    {
        // Set under the same mutex Dispatch holds while storing a privacy choice. A choice is
        // therefore either stored before disposal begins or skipped, and is never written while
        // disposal is running.
        MutexLock lock(privacyCallMutex_);
        disposeCalled_ = true;
    }
    // One call: the hub waits its whole timeout itself, or returns at once where waiting could never end.
    if (eventHub_ && !eventHub_->Dispose(timeout)) {
        // A hub that did not finish keeps this core's process-wide services and platform services
        // in place.
        return false;
    }
    ClearOwnProcessWideServices();
    // Null only when Init never set the services.
    if (!platformServices_) {
        return true;
    }
    // Example: with a 10000 ms timeout and a hub that took 7000 ms, the services get 3000 ms. If
    // the hub ran past the deadline, the negative remainder is clamped to zero.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return DisposeWithin(
        std::max(left, std::chrono::milliseconds(0)),
        [this](std::chrono::milliseconds slice) { return platformServices_->Dispose(slice); }, LOG_TAG,
        "The core's services");
}

// Another core's Init may have repointed these services since, and the identity checks leave that
// core's services in place.
void Core::ClearOwnProcessWideServices() {
    if (!platformServices_) {
        return;
    }
    if (Log::GetLoggingService() == platformServices_->GetLoggingService()) {
        Log::SetLoggingService(nullptr);
    }
    if (SystemInfoServiceInterface::GetCurrentService() == platformServices_->GetSystemInfoService()) {
        SystemInfoServiceInterface::SetCurrentService(nullptr);
    }
}

// Requests.

// Every request of the app comes through here: a main thread that makes one has its exit seen first, also
// when the app loaded the SDK and made its core on another thread.
void Core::Dispatch(const std::shared_ptr<Event>& event) {
    AppCalls::WatchTheCallingThread();
    // Null events, other events and cores without a Configuration module skip the privacy path and
    // go straight to the hub.
    if (!configuration_ || !event || !Configuration::IsPrivacyChoice(*event)) {
        eventHub_->Dispatch(event);
        return;
    }
    // Stored before the hub may drop the event at a disposal: the choice stands at the next launch.
    MutexLock lock(privacyCallMutex_);
    // Once disposal has begun, the choice is not stored, but the event is still handed to the hub.
    if (!disposeCalled_) {
        configuration_->StorePrivacyChoiceOfCall(event);
    }
    // Dispatched while still holding the lock, so End cannot mark disposal between storing the
    // choice and sending its event.
    eventHub_->Dispatch(event);
}

void Core::ConfigureWithAppId(const std::string& appId) {
    // An empty app id is logged and nothing is dispatched.
    if (appId.empty()) {
        Log::Warning(LOG_TAG, "ConfigureWithAppId unable to configure with empty app_id.");
        return;
    }
    Dispatch(
        EventBuilder("Configure with AppId", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT)
            .SetData(SingleStringData(Keys::Configuration::CONFIGURATION_REQUEST_CONTENT_JSON_APP_ID, appId))
            .Build());
}

void Core::ConfigureWithFileInPath(const std::string& filePath) {
    if (filePath.empty()) {
        Log::Warning(LOG_TAG, "ConfigureWithFilePath unable to configure with empty file_path.");
        return;
    }
    Dispatch(EventBuilder("Configure with FilePath", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT)
                 .SetData(SingleStringData(Keys::Configuration::CONFIGURATION_REQUEST_CONTENT_JSON_FILE_PATH,
                                           filePath))
                 .Build());
}

// Sends the map under the update key. SetPrivacyStatus also goes through here, as a one-entry
// update.
void Core::UpdateConfiguration(const std::map<std::string, std::shared_ptr<Variant>>& configuration) {
    auto data = std::make_shared<EventData>();
    data->PutVariantMap(Keys::Configuration::CONFIGURATION_REQUEST_CONTENT_UPDATE_CONFIG, configuration);
    Dispatch(EventBuilder("Configuration Update", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT)
                 .SetData(data)
                 .Build());
}

void Core::SetPrivacyStatus(MobilePrivacyStatus status) {
    UpdateConfiguration({{Keys::Configuration::GLOBAL_CONFIG_PRIVACY,
                          Variant::FromString(MobilePrivacyStatusToString(status))}});
}

// A listener that fails to register reports to onFailure instead of letting the error escape.
void Core::RegisterResponseListener(const std::shared_ptr<Event>& request, const EventCallback& listener,
                                    const std::function<void(const SdkError&)>& onFailure) {
    TryCatch(
        [&] { eventHub_->RegisterOneTimeListener<Configuration>(request->GetResponsePairID(), listener); },
        [&](SdkError& error) { onFailure(error); });
}

void Core::GetPrivacyStatus(const std::function<void(MobilePrivacyStatus)>& callback) {
    if (!callback) {
        return;
    }
    auto data = std::make_shared<EventData>();
    data->PutBoolean(Keys::Configuration::CONFIGURATION_REQUEST_CONTENT_RETRIEVE_CONFIG, true);
    const auto request =
        EventBuilder("PrivacyStatusRequest", EventType::CONFIGURATION, EventSource::REQUEST_CONTENT)
            .SetData(data)
            .Build();
    // Registered before dispatching, so the answer cannot arrive before its listener exists.
    RegisterResponseListener(
        request,
        [callback](const std::shared_ptr<Event>& response) {
            // The answer holds the stored configuration; resolve it as it is published.
            const auto published = Configuration::GetEnvironmentAwareEventData(response->GetData());
            // A configuration with no privacy value resolves to UNKNOWN.
            callback(PrivacyStatusInConfiguration(published).value_or(MobilePrivacyStatus::UNKNOWN));
        },
        [&callback](const SdkError& error) {
            Log::Debug(LOG_TAG,
                       "Privacy Status Request - Failed to register the RESPONSE_CONTENT listener (%s)",
                       error.GetMessage());
            // The callback still gets an answer, and the request is still dispatched below.
            callback(MobilePrivacyStatus::UNKNOWN);
        });
    Dispatch(request);
}

void Core::GetSDKIdentities(const std::function<void(const std::string&)>& callback) {
    if (!callback) {
        return;
    }
    const auto request =
        EventBuilder("GetSdkIdentities Event", EventType::CONFIGURATION, EventSource::REQUEST_IDENTITY)
            .Build();
    RegisterResponseListener(
        request,
        [callback](const std::shared_ptr<Event>& response) {
            std::string identities;
            response->GetData()->GetString(
                Keys::Configuration::CONFIGURATION_RESPONSE_IDENTITY_ALL_IDENTIFIERS, identities);
            callback(identities);
        },
        [&callback](const SdkError& error) {
            Log::Debug(LOG_TAG,
                       "GetSDKIdentities Request - Failed to register the RESPONSE_IDENTITY listener (%s)",
                       error.GetMessage());
            // On failure to register, the callback receives an empty string.
            callback("");
        });
    Dispatch(request);
}

void Core::CollectPii(const std::map<std::string, std::string>& data) {
    // An empty map is logged and nothing is dispatched.
    if (data.empty()) {
        Log::Debug(LOG_TAG, "Could not trigger PII, the data is empty");
        return;
    }
    auto eventData = std::make_shared<EventData>();
    eventData->PutStringMap(Keys::Signal::CONTEXT_DATA, data);
    Dispatch(EventBuilder("CollectPii", EventType::GENERIC_PII, EventSource::REQUEST_CONTENT)
                 .SetData(eventData)
                 .Build());
    Log::Trace(LOG_TAG, "GENERIC_PII request event was dispatched: CollectPii");
}

void Core::LifecycleStart(const std::map<std::string, std::string>& additionalContextData) {
    // The additional context data is added even when empty, under its own key next to the start
    // action.
    auto data = SingleStringData(Keys::Lifecycle::LIFECYCLE_ACTION_KEY, Keys::Lifecycle::LIFECYCLE_START);
    data->PutStringMap(Keys::Lifecycle::ADDITIONAL_CONTEXT_DATA, additionalContextData);
    Dispatch(EventBuilder("LifecycleResume", EventType::GENERIC_LIFECYCLE, EventSource::REQUEST_CONTENT)
                 .SetData(data)
                 .Build());
    Log::Trace(LOG_TAG, "GENERIC_LIFECYCLE request event was dispatched: LifecycleResume");
}

void Core::LifecyclePause() {
    Dispatch(EventBuilder("LifecyclePause", EventType::GENERIC_LIFECYCLE, EventSource::REQUEST_CONTENT)
                 .SetData(SingleStringData(Keys::Lifecycle::LIFECYCLE_ACTION_KEY,
                                           Keys::Lifecycle::LIFECYCLE_PAUSE))
                 .Build());
    Log::Trace(LOG_TAG, "GENERIC_LIFECYCLE request event was dispatched: LifecyclePause");
}

void Core::SetAdvertisingIdentifier(const std::string& identifier) {
    Dispatch(
        EventBuilder("SetAdvertisingIdentifier", EventType::GENERIC_IDENTITY, EventSource::REQUEST_CONTENT)
            .SetData(SingleStringData(Keys::Identity::ADVERTISING_IDENTIFIER, identifier))
            .Build());
    Log::Trace(LOG_TAG, "GENERIC_IDENTITY request event was dispatched: SetAdvertisingIdentifier");
}

void Core::SetPushIdentifier(const std::string& identifier) {
    Dispatch(EventBuilder("SetPushIdentifier", EventType::GENERIC_IDENTITY, EventSource::REQUEST_CONTENT)
                 .SetData(SingleStringData(Keys::Identity::PUSH_IDENTIFIER, identifier))
                 .Build());
    Log::Trace(LOG_TAG, "GENERIC_IDENTITY request event was dispatched: SetPushIdentifier");
}

void Core::Track(const std::shared_ptr<EventData>& data) {
    // Null or empty data is dropped without logging.
    if (!data || data->IsEmpty()) {
        return;
    }
    // A copy: the caller may go on changing its data after the call.
    Dispatch(EventBuilder("AnalyticsTrack", EventType::GENERIC_TRACK, EventSource::REQUEST_CONTENT)
                 .CopyData(data)
                 .Build());
    Log::Trace(LOG_TAG, "GENERIC_TRACK request event was dispatched: AnalyticsTrack");
}

void Core::CollectData(const std::map<std::string, std::shared_ptr<Variant>>& data) {
    if (data.empty()) {
        Log::Trace(LOG_TAG, "CollectData - data was empty, no event was dispatched");
        return;
    }
    // Unlike the other requests here, it is sourced as OS, and the map is wrapped in new event
    // data.
    Dispatch(EventBuilder("CollectData", EventType::GENERIC_DATA, EventSource::OS)
                 .SetData(std::make_shared<EventData>(data))
                 .Build());
    Log::Trace(LOG_TAG, "GENERIC_DATA request event was dispatched: CollectData");
}

void Core::DownloadRules() {
    auto data = std::make_shared<EventData>();
    data->PutBoolean(Keys::RulesEngine::RULES_REQUEST_CONTENT_DOWNLOAD_RULES, true);
    Dispatch(EventBuilder("Refresh Rules", EventType::RULES_ENGINE, EventSource::REQUEST_CONTENT)
                 .SetData(data)
                 .Build());
}

// Extension operations.

void Core::RunExtensionOperation(const std::function<void()>& work, const ErrorCallback& errorCallback) {
    // Errors from the work are logged and passed to the error callback when one is given.
    // Otherwise they stop here.
    TryCatch(work, [&](SdkError& error) {
        Log::Debug(LOG_TAG, "Failed to dispatch event: %s", error.GetMessage());
        if (errorCallback) {
            errorCallback(error);
        }
    });
}

void Core::RegisterExternalModule(const std::shared_ptr<ExternalModuleInterface>& module,
                                  const ErrorCallback& errorCallback) {
    AppCalls::WatchTheCallingThread();
    TryCatch(
        [&] {
            // Logged before the null check, so a null module is logged with an empty name.
            Log::Debug(LOG_TAG, "External module registration requested for \"%s\"",
                       module ? module->GetModuleName() : std::string());
            if (!module) {
                Throw(SdkError("general.invalid_argument", "Provided module was null", CurrentDebugInfo()));
            }
            // The hub refuses an empty or taken name before the module joins.
            eventHub_->RegisterModule(std::make_shared<ExternalModule>(module->GetModuleName(), module));
        },
        [&](SdkError& error) {
            Log::Debug(LOG_TAG, "Failed to register external module.\n%s", error.GetMessage());
            if (errorCallback) {
                errorCallback(error);
            }
        });
}

namespace {
void ThrowIfNull(const std::shared_ptr<Event>& event) {
    // The error is caught by RunExtensionOperation and passed to the caller's error callback.
    if (!event) {
        Throw(SdkError("external_module.event_was_null", "Event was null", CurrentDebugInfo()));
    }
}
}  // namespace

void Core::DispatchEvent(const std::shared_ptr<Event>& event, const ErrorCallback& errorCallback) {
    RunExtensionOperation(
        [&] {
            ThrowIfNull(event);
            // The copy is dispatched, so the extension's own event object is not the one sent.
            Dispatch(event->Copy());
        },
        errorCallback);
}

void Core::DispatchEventWithResponseCallback(const std::shared_ptr<Event>& requestEvent,
                                             const EventCallback& responseCallback,
                                             const ErrorCallback& errorCallback) {
    RunExtensionOperation(
        [&] {
            ThrowIfNull(requestEvent);
            if (!responseCallback) {
                Throw(SdkError("external_module.unexpected", "No response callback passed",
                               CurrentDebugInfo()));
            }
            const auto copy = requestEvent->Copy();
            // The listener is keyed on the copy's pair id, the event actually dispatched, and is
            // registered before that dispatch.
            eventHub_->RegisterOneTimeListener<Configuration>(copy->GetResponsePairID(), responseCallback);
            Dispatch(copy);
        },
        errorCallback);
}

void Core::DispatchResponseEvent(const std::shared_ptr<Event>& responseEvent,
                                 const std::shared_ptr<Event>& requestEvent,
                                 const ErrorCallback& errorCallback) {
    RunExtensionOperation(
        [&] {
            ThrowIfNull(responseEvent);
            ThrowIfNull(requestEvent);
            const auto copy = responseEvent->Copy();
            // Giving the response the request's response pair id is what lets the one-time
            // listener registered for that request receive it.
            copy->SetPairID(requestEvent->GetResponsePairID());
            Dispatch(copy);
        },
        errorCallback);
}

}  // namespace NuvraMobile
