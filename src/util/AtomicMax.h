#pragma once

#include <atomic>

namespace NuvraMobile {

/** Raises `value` to `candidate` unless it holds as much already. Any thread. */
template <class T>
void RaiseAtomicTo(std::atomic<T>& value, T candidate) {
    T current = value.load();
    while (current < candidate && !value.compare_exchange_weak(current, candidate)) {
    }
}

}  // namespace NuvraMobile
