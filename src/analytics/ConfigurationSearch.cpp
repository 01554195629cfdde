/*
 * Answers three questions about the configuration shared state by reading it event by event,
 * newest first. Each public function hands a predicate to one shared downward scan, which stops at
 * the first event whose configuration matches. The callers then use the matched event's number or
 * its configuration.
 */
#include "analytics/ConfigurationSearch.h"

#include <functional>
#include <utility>

#include "analytics/AnalyticsConstants.h"
#include "core/hub/SharedStateMarkers.h"
#include "core/module/Module.h"
#include "core/values/Event.h"
#include "shared/MobilePrivacyStatus.h"

namespace NuvraMobile {

namespace {

struct ConfigurationAtEvent {
    std::int32_t eventNumber;
    std::shared_ptr<EventData> configuration;
};

std::optional<ConfigurationAtEvent> NewestConfigurationWhere(
    Module& reader, std::int32_t oldest, std::int32_t newest,
    const std::function<bool(const std::shared_ptr<EventData>&)>& matches) {
    // One event object serves every lookup and only its number changes, so the whole scan
    // allocates it once.
    const auto probe = std::make_shared<Event>(newest);
    // When oldest is above newest the loop never runs and the result is none.
    for (std::int32_t number = newest; number >= oldest; --number) {
        probe->SetEventNumber(number);
        auto configuration =
            reader.GetSharedEventState(AnalyticsConstants::SharedStateKeys::CONFIGURATION, probe);
        if (matches(configuration)) {
            return ConfigurationAtEvent{number, std::move(configuration)};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> NewestOptedOutEvent(Module& reader, std::int32_t oldest, std::int32_t newest) {
    const auto found =
        NewestConfigurationWhere(reader, oldest, newest, [](const std::shared_ptr<EventData>& data) {
            return PrivacyStatusInConfiguration(data) == MobilePrivacyStatus::OPT_OUT;
        });
    return found ? std::optional<std::int32_t>(found->eventNumber) : std::nullopt;
}

std::optional<std::int32_t> OldestPendingEventAbove(Module& reader, std::int32_t newest) {
    const auto available = NewestConfigurationWhere(reader, 0, newest, [](const std::shared_ptr<EventData>& data) {
        return data != SHARED_STATE_PENDING;
    });
    // Example: with newest 7 and event 4 the newest not pending, the result is 5. With nothing
    // published it is 0. When 7 itself is not pending, 8 is above 7 and the result is none.
    const std::int32_t firstPending = available ? available->eventNumber + 1 : 0;
    return firstPending <= newest ? std::optional<std::int32_t>(firstPending) : std::nullopt;
}

std::shared_ptr<EventData> NewestAvailableConfiguration(Module& reader, std::int32_t oldest,
                                                        std::int32_t newest) {
    const auto found =
        NewestConfigurationWhere(reader, oldest, newest, [](const std::shared_ptr<EventData>& data) {
            return data != SHARED_STATE_PENDING && data != SHARED_STATE_INVALID;
        });
    return found ? found->configuration : nullptr;
}

}  // namespace NuvraMobile
