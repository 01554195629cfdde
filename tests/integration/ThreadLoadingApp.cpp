// A C++ app that loads the SDK's library (ThreadLoadedSdk, at NVR_THREAD_LOADED_SDK) with dlopen on a thread
// of its own, which then ends. CoreExitProcessTest runs it as a process of its own, with its data folders in
// XDG_DATA_HOME and XDG_CACHE_HOME; status 0, or 2 when the library did not load. Its first argument names
// the case:
//   loader_ends          on its main thread, it asks for the privacy status as many times as its second
//                        argument says and prints "answers <the number that came>" (10 s at most)
//   main_ends            its main thread asks for the privacy status once (which makes its core there), then
//                        ends with pthread_exit; once it has ended, another thread of the app asks and prints
//                        as loader_ends does, then calls exit(0)
//   log_before_the_core  another thread of its own builds the app's log, then asks for the privacy status
//                        again and again, writing each answer to the log (its first request makes the core);
//                        main returns once an answer has come, without having called the SDK
//   main_asks            as log_before_the_core, but the log is built after the core, and main asks for the
//                        privacy status once before it returns
//   main_calls           as main_asks, but a thread of its own that then ends makes the core, a facade
//                        of each module and an extension first, and main makes the one call that its
//                        second argument names instead (ThreadLoadedSdk's table; status 3: the extension's
//                        services did not come, 4: no call of that name)
// While the SDK may still call the app, the log's teardown waits (10 s at most) for an answer; an answer that
// reaches it then prints "the SDK called the app at exit: ...", and its end "the app's teardown ended".

#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "support/AppTeardown.h"

namespace {

using namespace NuvraMobile;

constexpr int kNotLoaded = 2;
constexpr int kNotMade = 3;
constexpr int kUnknownCall = 4;

/** What the SDK's library exports. */
struct Sdk {
    int (*countPrivacyStatusAnswers)(int requests) = nullptr;
    void (*askPrivacyStatus)(void (*answered)()) = nullptr;
    bool (*mayCallTheApp)() = nullptr;
    bool (*makeForOneCall)() = nullptr;
    bool (*makeOneCall)(const char* name) = nullptr;
};

/** Set once, before any thread of the app uses the SDK. */
Sdk sdk;

template <typename Function>
void Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
}

/** Loads the SDK's library on a thread of the app's own, which then ends; false when it did not load. */
bool LoadOnAThreadThatEnds() {
    void* library = nullptr;
    std::thread([&library] { library = dlopen(NVR_THREAD_LOADED_SDK, RTLD_NOW | RTLD_LOCAL); }).join();
    if (library == nullptr) {
        std::printf("not loaded: %s\n", dlerror());
        return false;
    }
    Find(library, "NvrTestCountPrivacyStatusAnswers", sdk.countPrivacyStatusAnswers);
    Find(library, "NvrTestAskPrivacyStatus", sdk.askPrivacyStatus);
    Find(library, "NvrTestSdkMayCallTheApp", sdk.mayCallTheApp);
    Find(library, "NvrTestMakeForOneCall", sdk.makeForOneCall);
    Find(library, "NvrTestMakeOneCall", sdk.makeOneCall);
    return sdk.countPrivacyStatusAnswers != nullptr && sdk.askPrivacyStatus != nullptr &&
           sdk.mayCallTheApp != nullptr && sdk.makeForOneCall != nullptr && sdk.makeOneCall != nullptr;
}

void PrintTheAnswersTo(int requests) {
    SayAtOnce("answers " + std::to_string(sdk.countPrivacyStatusAnswers(requests)));
}

/** Case main_ends: the other thread's part, once the main thread has ended. */
[[noreturn]] void AskAfterTheMainThreadHasEnded(pthread_t mainThread, int requests) {
    pthread_join(mainThread, nullptr);
    PrintTheAnswersTo(requests);
    std::exit(0);
}

/** The app's log, built on first use. */
AppState& AppLog() {
    static AppStatic log([](int /*uses*/) { return !sdk.mayCallTheApp(); });
    return log.state;
}

void LogTheAnswer() { AppLog().Use("the answer to a request"); }

/**
 * Asks for the privacy status again and again, writing each answer to the log, until the log's teardown has
 * ended; keeps `answered` once the first answer has come.
 */
void AskUntilTheLogIsTornDown(std::promise<void>* answered) {
    sdk.askPrivacyStatus(LogTheAnswer);
    AppLog().WaitForAUse(AppState::TEARDOWN_BOUND);
    answered->set_value();
    do {
        sdk.askPrivacyStatus(LogTheAnswer);
    } while (!AppLog().WaitForUseOrTheEndOfTeardown(AppState::TEARDOWN_BOUND));
}

/** Returns once the app's thread has had an answer; the log is built first when `logFirst`. */
void AskOnAThreadOfItsOwn(bool logFirst) {
    // Never destroyed: the thread that keeps it outlives main.
    auto* const answered = new std::promise<void>();
    auto firstAnswer = answered->get_future();
    std::thread([logFirst, answered] {
        if (logFirst) {
            AppLog();
        }
        AskUntilTheLogIsTornDown(answered);
    }).detach();
    firstAnswer.wait();
}

/** Case main_calls: the status of main, which makes only the call named `name`. */
int MakeOnlyOneCallOnMain(const char* name) {
    bool made = false;
    std::thread([&made] { made = sdk.makeForOneCall(); }).join();
    if (!made) {
        return kNotMade;
    }
    AskOnAThreadOfItsOwn(false);
    return sdk.makeOneCall(name) ? 0 : kUnknownCall;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !LoadOnAThreadThatEnds()) {
        return kNotLoaded;
    }
    const std::string mode = argv[1];
    const int requests = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "loader_ends") {
        PrintTheAnswersTo(requests);
    } else if (mode == "main_ends") {
        sdk.countPrivacyStatusAnswers(1);
        std::thread(AskAfterTheMainThreadHasEnded, pthread_self(), requests).detach();
        pthread_exit(nullptr);
    } else if (mode == "log_before_the_core") {
        AskOnAThreadOfItsOwn(true);
    } else if (mode == "main_asks") {
        AskOnAThreadOfItsOwn(false);
        sdk.askPrivacyStatus(LogTheAnswer);
    } else if (mode == "main_calls") {
        return MakeOnlyOneCallOnMain(argc > 2 ? argv[2] : "");
    }
    return 0;
}
