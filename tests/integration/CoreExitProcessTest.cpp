// A C++ app that exits without disposing its core is not called by the SDK once its exit has begun, whatever
// the order in which it built its statics and its core, and an SDK callback under way as the exit begins ends
// before the app's teardown; an app that loaded the SDK on another thread is covered once its main thread has
// made any one public call (of the core, of a module's facade or of the extension API), or for the statics it
// built before its core. Nothing but the exit stops the SDK from
// calling the app, the end of the main thread by pthread_exit included. Each run is
// tests/integration/ExitingCoreApp.cpp or ThreadLoadingApp.cpp as a process of its own.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/AppRun.h"
#include "support/FileSystemTestFolder.h"

namespace NuvraMobile {
namespace {

constexpr int kExitRuns = 5;

struct ExitCase {
    const char* program;
    const char* mode;
    /** What the app went through before this was mended. */
    const char* before;
    /** The app's second argument, when it takes one. */
    const char* argument = "";
};

std::string NameOf(const ExitCase& exitCase) {
    return *exitCase.argument == '\0' ? exitCase.mode : std::string(exitCase.mode) + "_" + exitCase.argument;
}

void PrintTo(const ExitCase& exitCase, std::ostream* out) { *out << NameOf(exitCase); }

/** The app loads the SDK and makes its core on other threads; its main thread makes only the call named. */
ExitCase MainCallsOnce(const char* call) {
    return {NVR_THREAD_LOADING_APP, "main_calls",
            "answers reached a static the app built after its core while it was destroyed: the SDK, loaded "
            "and made on another thread, did not see the main thread's one call",
            call};
}

class CoreExitProcessTest : public ::testing::TestWithParam<ExitCase> {};

// The app's teardown says when it has ended; before that, each SDK call that reaches a torn-down static says
// so. The app ends with its status, and no call of the app's was left running when its exit went on.
TEST_P(CoreExitProcessTest, TheSdkCallsNoneOfTheAppsCodeOnceItsExitHasBegun) {
    const ExitCase& exitCase = GetParam();
    FileSystemTestFolder scratch;
    for (int run = 0; run < kExitRuns; ++run) {
        // No leak check: the app keeps its core, whose threads run to the end.
        const AppRun ended = RunApp(exitCase.program, scratch.PathOf("run" + std::to_string(run)),
                                    exitCase.mode, exitCase.argument, false);
        ASSERT_TRUE(ended.ExitedWith(0)) << exitCase.before << "; run " << run << ": " << ended.Describe();
        EXPECT_NE(ended.output.find("the app's teardown ended"), std::string::npos)
            << "run " << run << ": " << ended.output;
        EXPECT_EQ(ended.output.find("the SDK called the app at exit"), std::string::npos)
            << exitCase.before << "; run " << run << ": " << ended.output;
        EXPECT_EQ(ended.output.find("after exit began"), std::string::npos)
            << "run " << run << ": " << ended.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, CoreExitProcessTest,
    ::testing::Values(
        ExitCase{NVR_EXITING_CORE_APP, "static",
                 "a core built by a static initializer unregistered the app's extension at exit after the app's "
                 "later statics were gone"},
        ExitCase{NVR_EXITING_CORE_APP, "later",
                 "answers reached a static the app built after its core while it was destroyed"},
        ExitCase{NVR_EXITING_CORE_APP, "inflight",
                 "a callback under way as the exit began read the app's statics being destroyed"},
        ExitCase{NVR_EXITING_CORE_APP, "callback",
                 "answers reached a static the app built after its core while an exit from an SDK callback "
                 "destroyed it, or that exit waited for its own callback to end"},
        ExitCase{NVR_THREAD_LOADING_APP, "log_before_the_core",
                 "answers reached the app's static while it was destroyed: the SDK, loaded and used on "
                 "other threads only, learnt of the exit after it"},
        ExitCase{NVR_THREAD_LOADING_APP, "main_asks",
                 "answers reached a static the app built after its core while it was destroyed: the SDK, "
                 "loaded and made on another thread, did not see the main thread's request"},
        MainCallsOnce("core_request"), MainCallsOnce("core_getter"), MainCallsOnce("identity_facade"),
        MainCallsOnce("analytics_facade"), MainCallsOnce("lifecycle_facade"), MainCallsOnce("signal_facade"),
        MainCallsOnce("user_profile_facade"), MainCallsOnce("pivora_facade"), MainCallsOnce("extension_api")),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return NameOf(info.param); });

// An SDK callback that never ends holds the exit for a bounded time only: the exit says so, then goes on and
// tears the app down.
TEST(CoreExitBoundProcessTest, TheExitGoesOnPastACallbackThatNeverEnds) {
    FileSystemTestFolder scratch;
    // No leak check: the app keeps its core, whose threads run to the end.
    const AppRun run = RunApp(NVR_EXITING_CORE_APP, scratch.PathOf("run"), "stuck", "", false);
    ASSERT_TRUE(run.ExitedWith(0)) << run.Describe();
    const auto warned =
        run.output.find("1 of the app's calls still ran 2000 ms after exit began; the exit goes on.");
    ASSERT_NE(warned, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("the app's teardown ended", warned), std::string::npos) << run.output;
}

struct LoadedOnAThreadCase {
    const char* mode;
    /** Whose end it is. */
    const char* what;
};

void PrintTo(const LoadedOnAThreadCase& loadedCase, std::ostream* out) { *out << loadedCase.mode; }

class CoreLoadedOnAThreadProcessTest : public ::testing::TestWithParam<LoadedOnAThreadCase> {};

// Neither the end of the thread that loaded the SDK nor a pthread_exit of the main thread is an exit: the app
// has every answer it asks for afterwards.
TEST_P(CoreLoadedOnAThreadProcessTest, TheEndOfAThreadStopsNoAnswer) {
    constexpr int kRequests = 100;
    FileSystemTestFolder scratch;
    // No leak check: the app keeps its core, whose threads run to the end.
    const AppRun run =
        RunApp(NVR_THREAD_LOADING_APP, scratch.PathOf("run"), GetParam().mode, std::to_string(kRequests), false);
    ASSERT_TRUE(run.ExitedWith(0)) << GetParam().what << ": " << run.Describe();
    EXPECT_EQ(kRequests, run.NumberAfter("answers")) << GetParam().what << ": " << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Threads, CoreLoadedOnAThreadProcessTest,
    ::testing::Values(LoadedOnAThreadCase{"loader_ends", "the end of the thread that loaded the SDK"},
                      LoadedOnAThreadCase{"main_ends", "the main thread's pthread_exit"}),
    [](const ::testing::TestParamInfo<LoadedOnAThreadCase>& info) { return std::string(info.param.mode); });

}  // namespace
}  // namespace NuvraMobile
