// The SDK as a library that ThreadLoadingApp loads at run time on a thread of its own, so that the SDK's
// statics are built on that thread. It exports five functions, and keeps everything else it links to itself.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "analytics/AnalyticsPublicApi.h"
#include "configuration/ConfigurationConstants.h"
#include "core/Core.h"
#include "core/execution/AppCalls.h"
#include "core/values/Object.h"
#include "externalModule/ExternalModuleInterface.h"
#include "externalModule/ExternalModuleServicesInterface.h"
#include "identity/IdentityPublicApi.h"
#include "lifecycle/LifecyclePublicApi.h"
#include "pivora/PivoraPublicApi.h"
#include "services/PlatformServices.h"
#include "signal/SignalPublicApi.h"
#include "support/ThreadSignals.h"
#include "userprofile/UserProfilePublicApi.h"

namespace {

using namespace NuvraMobile;

/** How long the app waits for its answers, all told. */
constexpr std::chrono::seconds kAnswersBound{10};

/** The answers that have come; shared with the callbacks, which may come after the app stopped waiting. */
struct Answers {
    std::mutex mutex;
    std::condition_variable came;
    int count = 0;
};

/** The app's core, for the process: the app never releases it. */
std::shared_ptr<Core> KeptCore() {
    static const auto* const kept = new std::shared_ptr<Core>([] {
        const auto services = CreateNativeSharedPlatformServices();
        const auto core = Core::Create([services] { return services->CreatePlatformServices(); });
        core->Start([] {});
        return core;
    }());
    return *kept;
}

/** An extension of the app's that hands over the services it is given. Any thread. */
class ServicesKeepingExtension : public Object, public virtual ExternalModuleInterface {
public:
    std::string GetModuleName() override { return "com.app.keeper"; }
    std::string GetModuleVersion() override { return "1.0.0"; }
    void OnRegister(const std::shared_ptr<ExternalModuleServicesInterface>& services) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            services_ = services;
        }
        registered_.Open();
    }
    void OnUnexpectedError(SdkError& /*error*/) override {}
    void OnUnregister() override {}

    /** The services, once registered (SIGNAL_TIMEOUT at most); none when they did not come. */
    std::shared_ptr<ExternalModuleServicesInterface> Services() {
        registered_.Wait();
        std::lock_guard<std::mutex> lock(mutex_);
        return services_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<ExternalModuleServicesInterface> services_;
    Gate registered_;
};

/** What the app makes on another thread for its main thread's one call. */
struct MadeForTheCall {
    std::shared_ptr<Core> core;
    std::shared_ptr<IdentityPublicApi> identity;
    std::shared_ptr<AnalyticsPublicApi> analytics;
    std::shared_ptr<LifecyclePublicApi> lifecycle;
    std::shared_ptr<SignalPublicApi> signal;
    std::shared_ptr<UserProfilePublicApi> userProfile;
    std::shared_ptr<PivoraPublicApi> pivora;
    std::shared_ptr<ExternalModuleServicesInterface> extensionServices;
};

/** Made once by NvrTestMakeForOneCall; never destroyed, as the app keeps it. */
MadeForTheCall* madeForTheCall = nullptr;

void IgnoreText(const std::string& /*text*/) {}

/** One public call of each kind, by name: of the core, of each module's facade and of the extension API. */
struct OneCall {
    const char* name;
    void (*call)(const MadeForTheCall& made);
};

const OneCall kOneCalls[] = {
    {"core_request", [](const MadeForTheCall& made) { made.core->CollectPii({{"name", "value"}}); }},
    {"core_getter", [](const MadeForTheCall& made) { made.core->GetSDKIdentities(IgnoreText); }},
    {"identity_facade", [](const MadeForTheCall& made) { made.identity->SyncIdentifiers({{"type", "id"}}); }},
    {"analytics_facade",
     [](const MadeForTheCall& made) { made.analytics->GetQueueSize([](std::int64_t) {}); }},
    {"lifecycle_facade", [](const MadeForTheCall& made) { made.lifecycle->Register(); }},
    {"signal_facade", [](const MadeForTheCall& made) { made.signal->CollectPii({{"name", "value"}}); }},
    {"user_profile_facade",
     [](const MadeForTheCall& made) { made.userProfile->UpdateUserAttribute("key", "value"); }},
    {"pivora_facade", [](const MadeForTheCall& made) { made.pivora->PivoraGetThirdPartyId(IgnoreText); }},
    {"extension_api",
     [](const MadeForTheCall& made) {
         made.extensionServices->GetSharedEventState(
             ConfigurationConstants::EventDataKeys::Configuration::SHARED_STATE_NAME, nullptr);
     }},
};

}  // namespace

/**
 * Makes the core, a facade of each module over its hub, and an extension (whose services it waits for); false
 * when the extension's services did not come. Once, on a thread that is not the main thread.
 */
extern "C" __attribute__((visibility("default"))) bool NvrTestMakeForOneCall() {
    const auto core = KeptCore();
    const auto hub = core->GetEventHub();
    const auto extension = std::make_shared<ServicesKeepingExtension>();
    core->RegisterExternalModule(extension, nullptr);
    madeForTheCall = new MadeForTheCall{core,
                                        IdentityPublicApi::Create(hub, nullptr),
                                        AnalyticsPublicApi::Create(hub, nullptr, "test"),
                                        LifecyclePublicApi::Create(hub, nullptr),
                                        SignalPublicApi::Create(hub, nullptr),
                                        UserProfilePublicApi::Create(hub, nullptr),
                                        PivoraPublicApi::Create(hub, nullptr),
                                        extension->Services()};
    return madeForTheCall->extensionServices != nullptr;
}

/** Makes the one call named `name` with what NvrTestMakeForOneCall made; false for an unknown name. */
extern "C" __attribute__((visibility("default"))) bool NvrTestMakeOneCall(const char* name) {
    for (const OneCall& oneCall : kOneCalls) {
        if (std::strcmp(oneCall.name, name) == 0) {
            oneCall.call(*madeForTheCall);
            return true;
        }
    }
    return false;
}

/** Asks for the privacy status `requests` times; the number of answers that came within kAnswersBound. */
extern "C" __attribute__((visibility("default"))) int NvrTestCountPrivacyStatusAnswers(int requests) {
    const auto core = KeptCore();
    const auto answers = std::make_shared<Answers>();
    for (int request = 0; request < requests; ++request) {
        core->GetPrivacyStatus([answers](MobilePrivacyStatus) {
            std::lock_guard<std::mutex> lock(answers->mutex);
            ++answers->count;
            answers->came.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(answers->mutex);
    answers->came.wait_for(lock, kAnswersBound, [&] { return answers->count == requests; });
    return answers->count;
}

/** Asks for the privacy status once; the app's `answered` runs on an SDK thread with the answer. */
extern "C" __attribute__((visibility("default"))) void NvrTestAskPrivacyStatus(void (*answered)()) {
    KeptCore()->GetPrivacyStatus([answered](MobilePrivacyStatus) { answered(); });
}

/** Whether the SDK may still call the app's code: false once the process has begun to exit. */
extern "C" __attribute__((visibility("default"))) bool NvrTestSdkMayCallTheApp() {
    return AppCalls::Run("the exit probe", [] {});
}
