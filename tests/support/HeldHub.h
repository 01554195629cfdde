#pragma once

#include <memory>

#include "support/RecordingModule.h"
#include "support/ThreadSignals.h"

namespace NuvraMobile {

class Core;

/**
 * Holds a core's hub: a module whose listener, on the event "hold", blocks until released, so that the events
 * dispatched meanwhile wait unpassed. The gates are shared with the listener, which may still be waking when
 * a test fails.
 */
class HeldHub {
public:
    /** Registers the module, dispatches "hold" and waits until the listener holds it; false if not. */
    bool Hold(Core& core);
    void Release() { release_->Open(); }

private:
    std::shared_ptr<RecordingModule> module_ = std::make_shared<RecordingModule>("com.test.holding");
    std::shared_ptr<Gate> held_ = std::make_shared<Gate>();
    std::shared_ptr<Gate> release_ = std::make_shared<Gate>();
};

}  // namespace NuvraMobile
