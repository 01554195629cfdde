// RaiseAtomicTo from threads that race: the value ends at the highest candidate any of them gave.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "util/AtomicMax.h"

namespace NuvraMobile {
namespace {

constexpr int RAISING_THREADS = 4;
constexpr int ROUNDS = 500;

// Each round, every thread raises once, all released together; the highest candidate goes to a different
// thread each round, so a raise that lost a race to a higher one would show as a lower end value.
TEST(AtomicMaxConcurrencyTest, RaisersReleasedTogetherEndAtTheHighestCandidate) {
    for (int round = 0; round < ROUNDS; ++round) {
        std::atomic<std::int32_t> value{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int thread = 0; thread < RAISING_THREADS; ++thread) {
            const std::int32_t candidate = 1 + (thread + round) % RAISING_THREADS;
            threads.emplace_back([&value, &go, candidate] {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                RaiseAtomicTo(value, candidate);
            });
        }
        go = true;
        for (auto& thread : threads) {
            thread.join();
        }
        ASSERT_EQ(RAISING_THREADS, value.load()) << "round " << round;
    }
}

}  // namespace
}  // namespace NuvraMobile
