/*
 * Routes each event the personalisation module listens for to at most one or two module
 * operations, chosen by the keys present in the event's data. Each Hear does its work inside
 * WithParentModule, in the callable it hands the module to. The request-content listener tests its
 * keys in a fixed order and acts only on the first that applies. The reset listener can act on
 * both of its flags. The configuration-request listener reaches the module only for an opt-out.
 */
#include "pivora/PivoraListeners.h"

#include <string>
#include <vector>

#include "core/values/Event.h"
#include "core/values/EventData.h"
#include "pivora/PivoraObject.h"
#include "pivora/PivoraSerializers.h"
#include "shared/MobilePrivacyStatus.h"
#include "util/Log.h"

namespace NuvraMobile {

namespace Keys = PivoraConstants::EventDataKeys::Pivora;

void PivoraListenerRequestContent::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Pivora::LOG_PREFIX, [&](Pivora& module) {
        const auto& data = event->GetData();
        // Deserialised once, from a copy of the whole data map. Only load, prefetch, displayed and
        // clicked take these parameters; view prefetch and view notifications ignore them.
        const auto parameters = PivoraObject::DeserializePivoraParameters(data->AsMapCopy());
        // The first key that applies decides; a list whose elements do not read falls through.
        auto requests = data->GetTypedVector<PivoraRequest>(Keys::LOAD_REQUESTS);
        if (requests.HasValue()) {
            module.LoadRequests(requests.Value(), parameters, event);
            return;
        }
        auto prefetchList = data->GetTypedVector<PivoraPrefetch>(Keys::PREFETCH_REQUESTS);
        if (prefetchList.HasValue()) {
            module.HandleMboxPrefetch(prefetchList.Value(), parameters, event);
            return;
        }
        // OptBoolean falls back to false, so a missing flag counts as unset and the next key is
        // tried.
        if (data->OptBoolean(Keys::PREFETCH_VIEWS, false)) {
            module.HandleViewPrefetch(event);
            return;
        }
        if (data->OptBoolean(Keys::IS_LOCATION_DISPLAYED, false)) {
            std::vector<std::shared_ptr<Variant>> mboxNames;
            // A missing or empty list ends handling here. Keys further down, such as view
            // notifications or a restart link in the same event, are then never looked at.
            if (!data->GetVariantVector(Keys::MBOX_NAMES, mboxNames) || mboxNames.empty()) {
                Log::Error(Pivora::LOG_PREFIX, "mboxes list is empty");
                return;
            }
            module.HandleLocationsDisplayed(mboxNames, parameters, event);
            return;
        }
        if (data->OptBoolean(Keys::IS_LOCATION_CLICKED, false)) {
            // A missing mbox name is passed on as the empty string; this listener refuses nothing
            // here.
            module.HandleLocationClicked(data->OptString(Keys::MBOX_NAME, ""), parameters, event);
            return;
        }
        std::vector<std::shared_ptr<Variant>> viewNotifications;
        // An empty list counts the same as no list, so such an event still reaches the
        // restart-link check.
        if (data->GetVariantVector(Keys::VIEW_NOTIFICATIONS, viewNotifications) && !viewNotifications.empty()) {
            module.HandleViewNotifications(event, viewNotifications, data->OptString(Keys::PROPERTY_TOKEN, ""));
            return;
        }
        std::string restartDeepLink;
        // Reached only when none of the keys above applied. Data with no known key at all does
        // nothing.
        if (data->GetString(Keys::RESTART_DEEP_LINK, restartDeepLink)) {
            module.SetPreviewRestartDeepLink(restartDeepLink);
        }
    });
}

void PivoraListenerRequestIdentity::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Pivora::LOG_PREFIX, [&](Pivora& module) {
        std::string thirdPartyId;
        // The presence of the key decides the case. Setting is tagged with the event number; a
        // query is answered on the response pair id.
        if (event->GetData()->GetString(Keys::THIRD_PARTY_ID, thirdPartyId)) {
            module.SetThirdPartyId(event->GetEventNumber(), thirdPartyId);
        } else {
            module.ProcessIdentityRequest(event->GetResponsePairID());
        }
    });
}

void PivoraListenerRequestReset::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Pivora::LOG_PREFIX, [&](Pivora& module) {
        const auto& data = event->GetData();
        if (data->OptBoolean(Keys::RESET_EXPERIENCE, false)) {
            // Answered on the response pair id, on which a caller of the reset would wait.
            module.ResetIdentity(event->GetEventNumber(), event->GetResponsePairID());
        }
        // This is a separate check, not an else: an event carrying both flags resets first and
        // then clears the cache.
        if (data->OptBoolean(Keys::CLEAR_PREFETCH_CACHE, false)) {
            module.ClearPrefetchCache();
        }
    });
}

void PivoraListenerGenericDataOS::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Pivora::LOG_PREFIX, [&](Pivora& module) {
        const std::string deepLink = event->GetData()->OptString(Keys::DEEP_LINK, "");
        // A missing or empty deep link is ignored, so ordinary launch data never reaches the
        // module.
        if (!deepLink.empty()) {
            module.ProcessPreviewDeepLink(event, deepLink);
        }
    });
}

void PivoraListenerConfigurationRequestContent::Hear(const std::shared_ptr<Event>& event) {
    // The privacy status is read before the module is fetched. Any status other than opt-out
    // returns without touching the module.
    if (PrivacyStatusRequested(event->GetData()) == MobilePrivacyStatus::OPT_OUT) {
        WithParentModule(Pivora::LOG_PREFIX, [&](Pivora& module) { module.HandleOptOutRequest(event); });
    }
}

void PivoraListenerConfigurationResponseContent::Hear(const std::shared_ptr<Event>& event) {
    WithParentModule(Pivora::LOG_PREFIX, [&](Pivora& module) {
        // Empty configuration data is logged and dropped, so HandleConfigurationResponse only ever
        // sees data with entries.
        if (event->GetData()->IsEmpty()) {
            Log::Error(Pivora::LOG_PREFIX, "Configuration Event Data is null. Ignoring event");
            return;
        }
        module.HandleConfigurationResponse(event);
    });
}

}  // namespace NuvraMobile
