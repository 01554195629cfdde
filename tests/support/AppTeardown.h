#pragma once

// The statics of a test app that exits (a program of its own that a process test runs): what the SDK calls of
// the app once their teardown has begun says so on the standard output.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace NuvraMobile {

/** One line on the standard output, at once: the process may end right after. */
inline void SayAtOnce(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

/**
 * State of the app that a static's destructor tears down (AppStatic). It is never freed, so that what reaches
 * it afterwards can say so instead of reading freed memory. Thread-safe.
 */
class AppState {
public:
    /** How long a teardown holds, at most. */
    static constexpr std::chrono::seconds TEARDOWN_BOUND{10};

    /** Whether the teardown may end, given the number of uses so far; asked under the state's lock. */
    using Release = std::function<bool(int uses)>;

    /**
     * Marks the state gone, then holds until an SDK call reaches it or `released` says so (TEARDOWN_BOUND at
     * most), and says "the app's teardown ended".
     */
    void TearDown(const Release& released) {
        std::unique_lock<std::mutex> lock(mutex_);
        gone_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, TEARDOWN_BOUND, [&] { return calledWhileGone_ || released(uses_); });
        ended_ = true;
        changed_.notify_all();
        SayAtOnce("the app's teardown ended");
    }

    /** What the app's code does with it, called by the SDK as `what`. */
    void Use(const char* what) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (gone_) {
            SayAtOnce(std::string("the SDK called the app at exit: ") + what);
            calledWhileGone_ = true;
        }
        ++uses_;
        changed_.notify_all();
    }

    /** Waits, up to `bound`, for another use or for the end of the teardown; true once it has ended. */
    bool WaitForUseOrTheEndOfTeardown(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(mutex_);
        const int uses = uses_;
        changed_.wait_for(lock, bound, [&] { return ended_ || uses_ > uses; });
        return ended_;
    }

    /** Waits for the first use, up to `bound`. */
    void WaitForAUse(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, bound, [&] { return uses_ > 0; });
    }

    /** Waits for the teardown to begin, up to `bound`. */
    void WaitForTeardown(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, bound, [&] { return gone_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool gone_ = false;
    bool calledWhileGone_ = false;
    bool ended_ = false;
    int uses_ = 0;
};

/** A static of the app: its destructor tears its state down. */
class AppStatic {
public:
    explicit AppStatic(AppState::Release released) : state(*new AppState()), released_(std::move(released)) {}
    ~AppStatic() { state.TearDown(released_); }
    AppStatic(const AppStatic&) = delete;
    AppStatic& operator=(const AppStatic&) = delete;

    AppState& state;

private:
    const AppState::Release released_;
};

}  // namespace NuvraMobile
