/*
 * Holds a core's hub by dispatching "hold" to a recording module whose hook blocks that event's
 * delivery until Release opens the second gate.
 */
#include "support/HeldHub.h"

#include "core/Core.h"
#include "core/hub/EventHub.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"

namespace NuvraMobile {

bool HeldHub::Hold(Core& core) {
    module_->SetHearHook(
        [held = held_, release = release_](RecordingModule&, const std::shared_ptr<Event>& event) {
            if (event->GetName() == "hold") {
                // The held gate opens before the hook blocks, so Wait below returns while the
                // listener stays stuck.
                held->Open();
                release->Hold();
            }
        });
    core.GetEventHub()->RegisterModule(module_);
    if (!module_->WaitUntilRegistered()) {
        return false;
    }
    core.DispatchEvent(EventBuilder("hold", EventType::CUSTOM, EventSource::NONE).Build(), nullptr);
    return held_->Wait();
}

}  // namespace NuvraMobile
