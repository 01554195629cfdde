/*
 * Tests an ExternalModule on a hub played by a FakeEventHub, with its queue held in a
 * ManualTaskExecutor, so the test decides when each side runs. The fixture wires a fake extension
 * and every fake listener to one shared journal, and most tests check that journal's ordered
 * entries. Registrations made through the services wait until DriveIdle confirms them, and an
 * event is heard only after DriveListeners and then RunAll. A parameterized suite makes each
 * services call from a thread named as the main one, inside a child process, and checks that
 * AppCalls refuses work once that thread has ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/execution/AppCalls.h"
#include "core/values/Event.h"
#include "core/values/EventBuilder.h"
#include "core/values/EventSource.h"
#include "core/values/EventType.h"
#include "core/values/SdkError.h"
#include "externalModule/ExternalModule.h"
#include "externalModule/ExternalModuleServicesInterface.h"
#include "services/json/NativeJsonUtilityService.h"
#include "support/CapturingLoggingService.h"
#include "support/ChildProcess.h"
#include "support/FakeEventHub.h"
#include "support/FakeExtension.h"
#include "support/FakePlatformServices.h"
#include "support/ManualTaskExecutor.h"

namespace NuvraMobile {
namespace {

using Entries = std::vector<std::string>;

// Serves as the extension's name, the expected shared state name, and the tag on the module's
// error log lines.
const char* const MODULE_NAME = "com.test.extension";
const char* const TYPE = "com.test.type";
const char* const SOURCE = "com.test.source";

/** Refuses hub registrations of listeners while `refuse` is set, as a failing hub would. */
class RefusingExternalModule : public ExternalModule {
public:
    using ExternalModule::ExternalModule;

    // Throws before delegating, so a refused call never reaches the base registration and the
    // module has to undo whatever it queued for that listener.
    void RegisterListener(const std::shared_ptr<ModuleEventListenerBase>& listener,
                          const std::shared_ptr<EventType>& type,
                          const std::shared_ptr<EventSource>& source) override {
        if (refuse) {
            Throw(SdkError("general.unexpected", "hub refused the listener", DebugInfo()));
        }
        ExternalModule::RegisterListener(listener, type, source);
    }

    // Public so a test can turn refusal on for a single registration and off again before the
    // next.
    bool refuse = false;
};

// The pair ID defaults to empty; the "response" case passes one to show that such an event skips
// the regular listener.
std::shared_ptr<Event> MakeEvent(const std::string& name, const std::string& type = TYPE,
                                 const std::string& source = SOURCE, const std::string& pairId = "") {
    return EventBuilder(name, EventType::Get(type), EventSource::Get(source)).SetPairID(pairId).Build();
}

// The module on a hub played by the test: hub-side callbacks run in DriveIdle, listener passes in
// Hear, and the module's own queue in RunTasks, all on the test's thread.
class ExternalModuleTest : public ::testing::Test {
protected:
    // gtest runs TearDown after every test, including one whose assertions failed partway through.
    void TearDown() override { executor->Dispose(); }

    // The extension receives its services only in the hub-side idle pass. An ASSERT inside this
    // helper returns only from the helper, so the calling test keeps running after a failure.
    void Register() {
        hub->Register(module, executor);
        hub->DriveIdle(module);
        ASSERT_NE(nullptr, Services());
    }

    // Null until the hub side has run the registration.
    std::shared_ptr<ExternalModuleServicesInterface> Services() { return extension->Services(); }

    // Every listener writes to the same journal as the extension, so the entries from both
    // interleave in a single order.
    std::shared_ptr<FakeExtensionListener> Listener(const std::string& name) {
        return std::make_shared<FakeExtensionListener>(name, journal);
    }

    /** Registers a listener for (TYPE, SOURCE) and lets the hub side confirm it. */
    std::shared_ptr<FakeExtensionListener> AddListener(const std::string& name) {
        // The listener is only queued here; its "registered" entry appears after the DriveIdle
        // below.
        auto listener = Listener(name);
        Services()->RegisterListener(listener, TYPE, SOURCE);
        hub->DriveIdle(module);
        return listener;
    }

    /** The event through the hub's listener pass and then the module's queue. */
    void Hear(const std::shared_ptr<Event>& event) {
        // The hub's pass queues the delivery on the module's executor, and RunAll performs it.
        hub->DriveListeners(module, event);
        executor->RunAll();
    }

    // This order matches the unregistration test: the request, an idle pass, the queued tasks,
    // then another idle pass to finish on the hub side.
    void Unregister() {
        Services()->UnregisterModule();
        hub->DriveIdle(module);
        executor->RunAll();
        hub->DriveIdle(module);
    }

    // Captures at Trace level so the tests' Contains checks can find the trace messages as well as
    // the errors.
    ScopedCapturingLog log{LoggingMode::Trace};
    std::shared_ptr<ExtensionJournal> journal = std::make_shared<ExtensionJournal>();
    // The extension and every listener share this journal.
    std::shared_ptr<FakeExtension> extension = std::make_shared<FakeExtension>(MODULE_NAME, journal);
    // The module receives the extension at construction, but its hub and executor arrive only
    // through hub->Register.
    std::shared_ptr<RefusingExternalModule> module =
        std::make_shared<RefusingExternalModule>(MODULE_NAME, extension);
    std::shared_ptr<FakeEventHub> hub = std::make_shared<FakeEventHub>();
    std::shared_ptr<ManualTaskExecutor> executor = std::make_shared<ManualTaskExecutor>();
};

// The journal stays empty right after Register, which shows that the extension's registration
// callback waits for the hub's idle pass.
TEST_F(ExternalModuleTest, RegistrationHandsServicesToTheExtensionOnTheHubSide) {
    hub->Register(module, executor);
    EXPECT_EQ(Entries{}, journal->Entries());
    hub->DriveIdle(module);
    EXPECT_EQ(Entries{"register"}, journal->Entries());
    EXPECT_NE(nullptr, Services());
    EXPECT_EQ(MODULE_NAME, module->GetSharedStateName());
    EXPECT_TRUE(log.Service().Contains("Registered external module \"com.test.extension\""));
}

// The replaced listener is told it was unregistered before its successor is confirmed, and the
// event reaches only the successor.
TEST_F(ExternalModuleTest, SameKeyTwiceReplacesTheFirstListenerAndOnlyTheSecondHears) {
    Register();
    auto first = Listener("first");
    auto second = Listener("second");
    Services()->RegisterListener(first, TYPE, SOURCE);
    Services()->RegisterListener(second, TYPE, SOURCE);
    hub->DriveIdle(module);
    Hear(MakeEvent("e1"));

    EXPECT_EQ((Entries{"register", "first registered", "first unregistered", "second registered",
                       "second hears e1"}),
              journal->Entries());
}

// Which of a regular listener, registered with the type's name in other letter case, and the
// wildcard listener hear an event.
TEST_F(ExternalModuleTest, EventsReachTheRegularListenerOfTheirKeyAndAlwaysTheWildcard) {
    Register();
    // The type name differs in case from TYPE, yet the listener still hears TYPE events, as the
    // cases below show.
    Services()->RegisterListener(Listener("regular"), "COM.Test.Type", SOURCE);
    Services()->RegisterWildcardListener(Listener("wildcard"));
    hub->DriveIdle(module);
    EXPECT_TRUE(log.Service().Contains("Registering a wildcard listener."));

    struct Case {
        std::shared_ptr<Event> event;
        Entries heard;
    };
    // "upper" reaches the regular listener despite differing case in both type and source.
    // "response" has a pair ID and reaches only the wildcard, as does "other" with an unregistered
    // type. In each case the wildcard's entry comes first.
    const Case cases[] = {
        {MakeEvent("plain"), {"wildcard hears plain", "regular hears plain"}},
        {MakeEvent("upper", "COM.TEST.TYPE", "Com.Test.Source"),
         {"wildcard hears upper", "regular hears upper"}},
        {MakeEvent("response", TYPE, SOURCE, "pair-1"), {"wildcard hears response"}},
        {MakeEvent("other", "com.test.other"), {"wildcard hears other"}},
    };
    // Clearing the journal per case leaves only that event's entries to compare.
    for (const auto& testCase : cases) {
        journal->Clear();
        Hear(testCase.event);
        // Streams the event name so a failure shows which case it came from.
        EXPECT_EQ(testCase.heard, journal->Entries()) << testCase.event->GetName();
    }
}

TEST_F(ExternalModuleTest, ThrowingHearReachesOnUnexpectedErrorAndTheNextEventIsDelivered) {
    Register();
    auto listener = AddListener("listener");
    // Throws only for "bad", so "good" shows whether delivery continues after a failure.
    listener->onHear = [](const std::shared_ptr<Event>& event) {
        if (event->GetName() == "bad") {
            Throw(SdkError("test.hear_failed", "cannot hear", DebugInfo()));
        }
    };
    journal->Clear();
    Hear(MakeEvent("bad"));
    Hear(MakeEvent("good"));

    // The error entry comes right after the failing hear and before the next event is heard.
    EXPECT_EQ((Entries{"listener hears bad", "error test.hear_failed", "listener hears good"}),
              journal->Entries());
    // The module logs at Error level under MODULE_NAME, joining its fixed message and the error's
    // message with a newline.
    const CapturingLoggingService::Line expected{LoggingMode::Error, MODULE_NAME,
                                                 "External listener fail to respond to Hear.\ncannot hear"};
    const auto lines = log.Service().GetLines();
    // Compares whole lines, so level, tag and text all have to match.
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), expected));
}

// The interface callbacks run without the module's mutex, so extension code in them may use the
// services: register a listener from OnRegistered, clear the state from OnUnregistered.
TEST_F(ExternalModuleTest, ListenerCallbacksMayCallTheServices) {
    Register();
    auto inner = Listener("inner");
    auto outer = Listener("outer");
    // Registering from inside onRegistered works: "inner registered" follows in the same idle
    // pass.
    outer->onRegistered = [&] { Services()->RegisterListener(inner, "com.test.inner", SOURCE); };
    // Runs when the replacement below displaces outer.
    outer->onUnregistered = [&] { Services()->ClearSharedEventStates(); };
    Services()->RegisterListener(outer, TYPE, SOURCE);
    hub->DriveIdle(module);
    EXPECT_EQ((Entries{"register", "outer registered", "inner registered"}), journal->Entries());

    journal->Clear();
    Services()->RegisterListener(Listener("replacement"), TYPE, SOURCE);
    hub->DriveIdle(module);
    EXPECT_EQ((Entries{"outer unregistered", "replacement registered"}), journal->Entries());
    ASSERT_FALSE(hub->Calls().empty());
    // The clear requested from inside onUnregistered is the last call the hub received.
    EXPECT_EQ("ClearSharedStates", hub->Calls().back().operation);
}

// A failed hub registration takes out the interface that was appended for it, not an earlier one
// still waiting for its hub listener under the same key; a later one meets its own hub listener.
TEST_F(ExternalModuleTest, FailedRegistrationRemovesOnlyItsOwnPendingInterface) {
    Register();
    Services()->RegisterListener(Listener("earlier"), TYPE, SOURCE);
    // Refusal covers only the middle registration.
    module->refuse = true;
    Services()->RegisterListener(Listener("refused"), TYPE, SOURCE);
    module->refuse = false;
    Services()->RegisterListener(Listener("later"), TYPE, SOURCE);
    hub->DriveIdle(module);
    Hear(MakeEvent("e1"));

    // The refusal's error precedes every "registered" entry. "later" then displaces "earlier" and
    // hears the event, and the refused listener never appears.
    EXPECT_EQ((Entries{"register", "error general.unexpected", "earlier registered", "earlier unregistered",
                       "later registered", "later hears e1"}),
              journal->Entries());
    EXPECT_TRUE(log.Service().Contains("Failed to register listener.\nhub refused the listener"));
    // After the idle pass, no interface is left pending under the key.
    EXPECT_EQ(nullptr, module->FindPendingListener({EventType::Get(TYPE), EventSource::Get(SOURCE)}, false));
}

TEST_F(ExternalModuleTest, NullListenerIsReportedAndNeverQueued) {
    Register();
    // Null listeners reach the extension as errors and produce no "registered" entry.
    Services()->RegisterListener(nullptr, TYPE, SOURCE);
    Services()->RegisterWildcardListener(nullptr);
    hub->DriveIdle(module);
    EXPECT_EQ((Entries{"register", "error general.unexpected", "error general.unexpected"}),
              journal->Entries());
    EXPECT_EQ(nullptr, module->FindPendingListener({EventType::Get(TYPE), EventSource::Get(SOURCE)}, false));
}

TEST_F(ExternalModuleTest, EmptyNamesThrowBeforeAnythingIsQueued) {
    Register();
    struct Case {
        const char* type;
        const char* source;
        const char* code;
    };
    // With both names empty, the type's code is reported, so the type is checked first.
    const Case cases[] = {
        {"", SOURCE, "external_module.event_type_not_supported"},
        {"", "", "external_module.event_type_not_supported"},
        {TYPE, "", "external_module.event_source_not_supported"},
    };
    for (const auto& testCase : cases) {
        try {
            Services()->RegisterListener(Listener("named"), testCase.type, testCase.source);
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "no error for '" << testCase.type << "', '" << testCase.source << "'";
        } catch (const SdkError& error) {
            EXPECT_EQ(testCase.code, error.GetCode());
        }
    }
    hub->DriveIdle(module);
    // These errors go to the caller, not to the extension, so the journal holds only the
    // registration.
    EXPECT_EQ(Entries{"register"}, journal->Entries());
}

// Every registered listener hears of the unregistration, then the extension; an event queued before
// and a listener registered after the request come to nothing.
TEST_F(ExternalModuleTest, UnregistrationReachesListenersThenTheExtensionAndNothingAfter) {
    Register();
    AddListener("regular");
    Services()->RegisterWildcardListener(Listener("wildcard"));
    hub->DriveIdle(module);
    // The executor is not run, so this event's hear task is still queued when unregistration is
    // requested.
    hub->DriveListeners(module, MakeEvent("late"));
    journal->Clear();

    Services()->UnregisterModule();
    // Made after the request, so the expected entries must not include this listener.
    Services()->RegisterListener(Listener("after"), "com.test.after", SOURCE);
    hub->DriveIdle(module);
    executor->RunAll();
    hub->DriveIdle(module);

    auto entries = journal->Entries();
    // Exactly three entries: "late" is never heard and "after" is never registered.
    ASSERT_EQ(3u, entries.size());
    // Listener order is not fixed, so only the entries before the last are sorted, while the
    // extension's "unregister" must come last.
    std::sort(entries.begin(), entries.end() - 1);
    EXPECT_EQ((Entries{"regular unregistered", "wildcard unregistered", "unregister"}), entries);
    // The hub saw exactly one unregistration, of this module.
    EXPECT_EQ(std::vector<const Module*>{module.get()}, hub->UnregisteredModules());
}

TEST_F(ExternalModuleTest, ServicesKeptAfterTheModuleIsGoneDoNothing) {
    Register();
    // This copy outlives the module and the hub.
    const auto services = Services();
    Unregister();
    const std::weak_ptr<ExternalModule> gone = module;
    module.reset();
    hub.reset();
    // An expired pointer shows that the kept services do not hold the module alive.
    ASSERT_TRUE(gone.expired());
    journal->Clear();

    services->RegisterListener(Listener("late"), TYPE, SOURCE);
    services->RegisterWildcardListener(Listener("late wildcard"));
    services->SetSharedEventState(R"({"a": 1})", nullptr);
    services->ClearSharedEventStates();
    services->UnregisterModule();
    // With the module gone, reading a shared state yields null.
    EXPECT_EQ(nullptr, services->GetSharedEventState(MODULE_NAME, nullptr));
    EXPECT_EQ(Entries{}, journal->Entries());
}

/** Set by the thread a child names its main one: as the door sees it, that thread's end is the exit. */
thread_local bool namedTheMainThread = false;

// Passed to AppCalls as its main-thread test; it is true only on the thread that set the
// thread_local flag.
bool OnTheNamedMainThread() { return namedTheMainThread; }

struct ExtensionApiCall {
    const char* name;
    std::function<void(ExternalModuleServicesInterface&)> call;
};

// gtest prints the parameter by its name.
void PrintTo(const ExtensionApiCall& apiCall, std::ostream* out) { *out << apiCall.name; }

class ExtensionApiWatchTest : public ExternalModuleTest,
                              public ::testing::WithParamInterface<ExtensionApiCall> {};

// Each call of the extension API watches its thread: a main thread that makes that one call and nothing else
// of the SDK's has its end seen as the exit, which shuts the door to the app's code.
TEST_P(ExtensionApiWatchTest, AMainThreadThatMakesOnlyThisCallHasItsEndSeen) {
    // The door shuts for good in the child, forked from a process with no thread of an earlier test.
    if (RanCurrentTestInFreshProcess()) {
        return;
    }
    // The lambda throws when AppCalls still admits a call, and the test expects the helper to
    // return true.
    const bool doorShutByTheEnd = RunInChildProcess([this] {
        const auto platformServices = std::make_shared<FakePlatformServices>();
        // The fake platform gets the native JSON service, which the shared-state calls among the
        // parameters may use.
        platformServices->jsonUtilityService = CreateNativeJsonUtilityService();
        hub->Register(module, executor, platformServices);
        hub->DriveIdle(module);
        const auto services = Services();
        // The predicate is installed before the thread starts, so the thread's single call is
        // already seen as coming from the main thread.
        AppCalls::KnowTheMainThreadBy(OnTheNamedMainThread);
        std::thread mainThread([&] {
            // The flag is set before the call, so the call is made on the named main thread.
            namedTheMainThread = true;
            GetParam().call(*services);
        });
        // After the join, the thread's end has happened before AppCalls is asked to run anything.
        mainThread.join();
        // A true result means the call was still admitted after the main thread ended.
        if (AppCalls::Run("a call after the main thread ended", [] {})) {
            throw std::runtime_error("the door is still open");
        }
    });
    EXPECT_TRUE(doorShutByTheEnd) << "the end of a main thread that only called " << GetParam().name
                                  << " was not seen";
}

// Creates one instance per services call, with the call's name as the test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Calls, ExtensionApiWatchTest,
    ::testing::Values(
        ExtensionApiCall{"SetSharedEventState",
                         [](ExternalModuleServicesInterface& services) {
                             services.SetSharedEventState(R"({"a": 1})", nullptr);
                         }},
        ExtensionApiCall{"GetSharedEventState",
                         [](ExternalModuleServicesInterface& services) {
                             services.GetSharedEventState(MODULE_NAME, nullptr);
                         }},
        ExtensionApiCall{
            "ClearSharedEventStates",
            [](ExternalModuleServicesInterface& services) { services.ClearSharedEventStates(); }},
        ExtensionApiCall{"RegisterListener",
                         [](ExternalModuleServicesInterface& services) {
                             // Uses its own journal, separate from the fixture's.
                             services.RegisterListener(std::make_shared<FakeExtensionListener>(
                                                           "l", std::make_shared<ExtensionJournal>()),
                                                       TYPE, SOURCE);
                         }},
        ExtensionApiCall{"RegisterWildcardListener",
                         [](ExternalModuleServicesInterface& services) {
                             services.RegisterWildcardListener(std::make_shared<FakeExtensionListener>(
                                 "w", std::make_shared<ExtensionJournal>()));
                         }},
        ExtensionApiCall{"UnregisterModule",
                         [](ExternalModuleServicesInterface& services) { services.UnregisterModule(); }}),
    [](const ::testing::TestParamInfo<ExtensionApiCall>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace NuvraMobile
