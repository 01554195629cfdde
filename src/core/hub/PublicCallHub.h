#pragma once

#include <memory>

namespace NuvraMobile {

class EventHub;

/**
 * The hub as a module's public facade holds it: every call of the app's that reaches the hub through it
 * first watches the calling thread (AppCalls::WatchTheCallingThread), so that a main thread that asks a
 * module anything has its exit seen before the app's statics are torn down, also when the app made its core
 * on another thread. Any thread.
 */
class PublicCallHub {
public:
    explicit PublicCallHub(std::shared_ptr<EventHub> eventHub);

    /** The hub, once the calling thread is watched. */
    EventHub* operator->() const;
    explicit operator bool() const { return eventHub_ != nullptr; }

private:
    const std::shared_ptr<EventHub> eventHub_;
};

}  // namespace NuvraMobile
