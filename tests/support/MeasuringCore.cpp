/*
 * Boots a core for tests that measure what it sends. Its service factory builds fresh fake
 * platform services from the shared set on every request, sending configuration downloads to the
 * loopback server. Identity, optionally Lifecycle, Analytics and an observer are registered before
 * boot, and the function then waits for the hub's own event.
 */
#include "support/MeasuringCore.h"

#include <gtest/gtest.h>

#include "analytics/Analytics.h"
#include "core/Core.h"
#include "core/hub/EventHub.h"
#include "identity/Identity.h"
#include "lifecycle/LifecyclePublicApi.h"
#include "services/PlatformServices.h"
#include "support/ConfigurationTestSupport.h"
#include "support/CoreBoot.h"
#include "support/FakePlatformServices.h"
#include "support/LoopbackHttpsServer.h"

namespace NuvraMobile {

MeasuringCore StartMeasuringCore(SharedPlatformServices& shared, const LoopbackHttpsServer& server,
                                 bool withLifecycle, std::shared_ptr<LoggingServiceInterface> logging,
                                 const NetworkWrapper& wrapNetwork) {
    MeasuringCore started;
    // By value: the hub asks for the services again whenever a module registers, also once this returned.
    started.core = Core::Create([&shared, &server, logging, wrapNetwork] {
        // Each call of the factory builds a new set of services from `shared`, which is captured
        // by reference and so must outlive the core.
        auto services = std::make_shared<FakePlatformServices>(shared.CreatePlatformServices());
        // Downloads aimed at the configuration host are rewritten to the loopback server's URL.
        services->remoteFileManagerService = std::make_shared<RewritingRemoteFileManager>(
            services->GetRemoteFileManagerService(), "https://config.nuvra.com", server.Url(""));
        if (logging) {
            services->loggingService = logging;
        }
        if (wrapNetwork) {
            services->networkService = wrapNetwork(services->GetNetworkService());
        }
        return services;
    });
    const auto hub = started.core->GetEventHub();
    hub->RegisterModule<Identity>();
    if (withLifecycle) {
        LifecyclePublicApi::Create(hub, nullptr)->Register();
    }
    hub->RegisterModule(std::make_shared<Analytics>());
    started.observer = std::make_shared<ObserverModule>();
    hub->RegisterModule(started.observer);
    BootCore(*started.core);
    // A missing "EventHub" event is recorded as a failure, yet the core is still returned.
    EXPECT_NE(nullptr, started.observer->WaitForName("EventHub"));
    return started;
}

}  // namespace NuvraMobile
