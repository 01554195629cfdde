#pragma once

// What each event of a sequence of the app's configuration calls must see, and what each track's hit must
// do, worked out in event order over launches that share their folders. AppChoiceOrderTest runs the same
// sequences on a real core and compares.

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "configuration/RecentAppIds.h"

namespace NuvraMobile {
namespace AppChoiceOrder {

/** How an app id's configuration server answers in one launch. */
enum class Answer { kAtOnce, kSlow, kNever, kFails };
enum class FileKind { kGood, kOptsOut, kUnreadable };
enum class StepKind { kAppId, kAppIds, kFile, kPrivacy, kUpdate, kTrack, kRelease };

struct Step {
    StepKind kind;
    std::string app;  // kAppId, kAppIds, kRelease
    FileKind file = FileKind::kGood;
    std::string privacy;  // kPrivacy: "optedin", "optedout" or "optunknown"
    std::string server;   // kUpdate: the server address key it sets (to the one server), if any
    std::string lastApp;  // kAppIds: asked right after `app`, before its download is awaited
    bool namesCollector = false;  // kUpdate: it names both servers, the report suites and the organisation
};

inline Step StepOf(StepKind kind, const std::string& app = "") {
    Step step{};
    step.kind = kind;
    step.app = app;
    return step;
}
inline Step AppId(const std::string& app) { return StepOf(StepKind::kAppId, app); }
/** Two app ids asked back to back, their downloads ending close together in either order. */
inline Step AppIds(const std::string& first, const std::string& last) {
    Step step = StepOf(StepKind::kAppIds, first);
    step.lastApp = last;
    return step;
}
inline Step File(FileKind kind) {
    Step step = StepOf(StepKind::kFile);
    step.file = kind;
    return step;
}
inline Step Privacy(const std::string& privacy) {
    Step step = StepOf(StepKind::kPrivacy);
    step.privacy = privacy;
    return step;
}
inline Step Update(const std::string& server = "") {
    Step step = StepOf(StepKind::kUpdate);
    step.server = server;
    return step;
}
/** An update that names the collector: hits can be sent with no base. */
inline Step CollectorUpdate() {
    Step step = Update();
    step.namesCollector = true;
    return step;
}
inline Step Track() { return StepOf(StepKind::kTrack); }
inline Step Release(const std::string& app) { return StepOf(StepKind::kRelease, app); }

struct Launch {
    std::map<std::string, Answer> answers;
    std::vector<Step> steps;
};

/** The steps of a sequence, and the privacy each app id's file names, fixed for the sequence. */
struct Sequence {
    std::map<std::string, std::string> appPrivacy;
    std::vector<Launch> launches;
};

/** A configuration that names the collector: whose rsids, with what default privacy. */
struct Base {
    std::string rsids;
    std::string privacy;
};

/** The report suites an update that names the collector sets. */
inline constexpr char kCollectorRsids[] = "rs-update";

/** What the app's privacy requests and updates stored: they stand over every base. */
struct Overrides {
    std::optional<std::string> privacy;  // the last privacy request
    bool namesCollector = false;
};

inline const std::vector<std::string>& AppIds() {
    static const std::vector<std::string> ids = {"app-a", "app-b", "app-c"};
    return ids;
}
inline std::string RsidsOf(const std::string& app) { return "rs-" + app.substr(app.size() - 1); }
inline Base FileBase(FileKind kind) {
    return kind == FileKind::kGood ? Base{"rs-file", "optedin"} : Base{"rs-file-out", "optedout"};
}

/** What becomes of a track's hit. */
enum class Fate {
    kWaiting,  // waits for a fetch under way
    kSent,     // arrives once, before the next step that could clear stored hits (MayClearStoredHits)
    kNeverSent,
    kStoredUnknown,  // stored under unknown privacy: the next privacy request decides
    kMaySend,        // at most once
};

struct TrackModel {
    std::string action;
    int launch = 0;
    Overrides overrides;                         // stored before the track's event
    std::optional<std::string> nextPrivacy;      // the first privacy request after it, once made
    bool privacyAskedWhileWaiting = false;       // a privacy request came before it was resolved
    bool optedInWhileHeld = false;  // with no privacy of its own, an opt-in was held after it for the fetch
    bool sawNothing = false;  // nothing was published, or held with overrides, before its event
    /** The overrides stored by the first request after it while it waited: what the first publication after
     * it carries. */
    std::optional<Overrides> overridesOfRequestAfter;
    /**
     * The same of the first request after it that carried overrides: when the fetch fails, a held request that
     * carried none has nothing to publish, and the track sees the next change made, as any call before the
     * first configuration does.
     */
    std::optional<Overrides> overridesOfOverridingRequestAfter;
    bool resolved = false;
    bool cleared = false;  // made before an opt-out: sent before it, if ever
    std::string rsids;  // of the configuration at its event; empty when it names no server
    /**
     * Of the bases that stood after its event: a stored hit goes to the server that stands when it is sent,
     * which a base asked after the track may have replaced.
     */
    std::set<std::string> laterRsids;
    std::string privacy;
    bool checkRsids = true;
    Fate fate = Fate::kWaiting;
};

/** A fetch landing the test waits for: what the fetch of the app id asked last hands back. */
struct Landing {
    std::string app;  // empty for a fetch that brought nothing
};

struct PlannedStep {
    Step step;
    std::vector<int> mustHaveArrived;  // tracks whose hits must have arrived before the step
    std::optional<Landing> landing;    // awaited after the step
    int track = -1;                    // kTrack: the track's index
};

struct PlannedLaunch {
    std::map<std::string, Answer> answers;
    std::optional<Landing> bootLanding;
    std::vector<PlannedStep> steps;
    std::vector<int> mustHaveArrivedBeforeDispose;
    /** What Dispose must say: none where Analytics may still hold a track for its identity (see below). */
    std::optional<bool> disposeSays = true;
};

struct Plan {
    std::map<std::string, std::string> appPrivacy;
    std::vector<PlannedLaunch> launches;
    std::vector<TrackModel> tracks;
    std::string description;  // the steps with their event-order effects, to replay a failure
};

const char* AnswerName(Answer answer);

/**
 * The model, fed one step at a time in event order. Persisted across launches: the saved app id, which app
 * ids have a cached file, the last privacy request. Within a launch: the latest base asked, the app ids asked
 * most recently, the base that stands, the fetches under way, and the tracks that wait for one.
 */
class Planner {
public:
    explicit Planner(std::map<std::string, std::string> appPrivacy) : appPrivacy_(std::move(appPrivacy)) {}

    /** The answers the launch may use: a saved app id that may be cached answers at once (see Boot). */
    std::map<std::string, Answer> AdmissibleAnswers(std::map<std::string, Answer> answers) const {
        if (!savedApp_.empty() && CacheOf(savedApp_) == Cache::kMaybe) {
            answers[savedApp_] = Answer::kAtOnce;
        }
        for (auto& [app, answer] : answers) {
            if (answer == Answer::kFails && CacheOf(app) != Cache::kNo) {
                // A cached file answers for a failed download: the failure would not be one.
                answer = Answer::kAtOnce;
            }
        }
        return answers;
    }

    void StartLaunch(const std::map<std::string, Answer>& answers) {
        EndLaunchIfAny();
        plan_.launches.emplace_back();
        plan_.launches.back().answers = answers;
        launch_ = LaunchState{};
        launch_.answers = answers;
        Note("launch " + std::to_string(plan_.launches.size()) + " [" + DescribeAnswers(answers) + "]");
        if (savedApp_.empty()) {
            Note("  boot: nothing saved");
            launch_.published = overridesStored_;
            return;
        }
        launch_.latestAsked = savedApp_;
        NoteAsked(savedApp_);
        std::string boot = "  boot: saved " + savedApp_;
        // A file that may be cached answers at once: whichever stood first, the fetched one stands after it.
        if (CacheOf(savedApp_) == Cache::kYes) {
            Stand(Base{RsidsOf(savedApp_), appPrivacy_.at(savedApp_)});
            boot += ", cached file stands";
        }
        Note(boot);
        plan_.launches.back().bootLanding = StartFetch(savedApp_);
    }

    /** The app id the next launch boots with, when its file is surely cached: empty otherwise. */
    std::string SavedAppWithItsFile() const { return CacheOf(savedApp_) == Cache::kYes ? savedApp_ : ""; }

    bool CanTrack() const {
        return launch_.standing || !launch_.latestAsked.empty() || overrides_.namesCollector;
    }
    bool CanAsk(const std::string& app) const { return !launch_.superseded.count(app); }
    /**
     * Whether the two app ids, asked back to back, leave the launch the same whichever download the module
     * hears first: both are downloaded at once, no track waits for the base the first may bring for a moment,
     * and that base cannot clear hits.
     */
    bool CanRace(const std::string& first, const std::string& last) const {
        const auto downloadsAtOnce = [this](const std::string& app) {
            return CanAsk(app) && AnswerOf(app) == Answer::kAtOnce && !launch_.underWay.count(app);
        };
        return downloadsAtOnce(first) && downloadsAtOnce(last) && launch_.waiting.empty() &&
               launch_.waitingForFirst.empty() && (overrides_.privacy || appPrivacy_.at(first) != "optedout");
    }
    /** The slow app ids whose fetch waits on their gate. */
    std::vector<std::string> HeldFetches() const {
        std::vector<std::string> held;
        for (const auto& app : launch_.underWay) {
            if (AnswerOf(app) == Answer::kSlow) {
                held.push_back(app);
            }
        }
        return held;
    }

    void Apply(const Step& step) {
        PlannedStep planned;
        planned.step = step;
        if (MayClearStoredHits(step)) {
            planned.mustHaveArrived = TakeMustArrive();
        }
        plan_.launches.back().steps.push_back(planned);
        switch (step.kind) {
            case StepKind::kAppId:
                AskApp(step.app);
                break;
            case StepKind::kAppIds:
                AskRacing(step.app, step.lastApp);
                break;
            case StepKind::kFile:
                AskFile(step.file);
                break;
            case StepKind::kPrivacy:
                SetPrivacy(step.privacy);
                break;
            case StepKind::kUpdate:
                Note(step.namesCollector   ? "  Update(collector)"
                     : step.server.empty() ? "  Update"
                                           : "  Update(" + step.server + ")");
                if (step.namesCollector) {
                    overrides_.namesCollector = true;
                    NoteLaterRsids(kCollectorRsids);
                }
                StoreOverrides();
                break;
            case StepKind::kTrack:
                plan_.launches.back().steps.back().track = AddTrack();
                break;
            case StepKind::kRelease:
                ReleaseFetch(step.app);
                break;
        }
    }

    /**
     * A privacy request other than an opt-in, or, while no privacy request stands over every base, a base
     * that may stand with a default other than opted in.
     */
    bool MayClearStoredHits(const Step& step) const {
        switch (step.kind) {
            case StepKind::kPrivacy:
                return step.privacy != "optedin";
            case StepKind::kUpdate:
            case StepKind::kTrack:
                return false;
            default:
                return !overrides_.privacy;
        }
    }

    Plan Finish() {
        EndLaunchIfAny();
        for (const auto& track : plan_.tracks) {
            Note(track.action + ": " + DescribeTrack(track));
        }
        plan_.appPrivacy = appPrivacy_;
        plan_.description = description_.str();
        return plan_;
    }

private:
    enum class Cache { kNo, kMaybe, kYes };

    struct LaunchState {
        std::map<std::string, Answer> answers;
        std::set<std::string> released;
        std::set<std::string> underWay;
        std::set<std::string> superseded;  // a fetch completed unapplied: not asked again in the launch
        std::string latestAsked;  // an app id; empty for none or a file
        /** The app ids asked most recently, newest first, the saved one as asked at the boot. */
        std::deque<std::string> recent;
        std::optional<Base> standing;
        std::vector<int> waiting;
        bool published = false;
        std::vector<int> waitingForFirst;  // made before anything was published in the launch
    };

    Cache CacheOf(const std::string& app) const {
        const auto found = cached_.find(app);
        return found == cached_.end() ? Cache::kNo : found->second;
    }

    Answer AnswerOf(const std::string& app) const {
        const auto found = launch_.answers.find(app);
        const Answer answer = found == launch_.answers.end() ? Answer::kAtOnce : found->second;
        return answer == Answer::kSlow && launch_.released.count(app) ? Answer::kAtOnce : answer;
    }

    void AskApp(const std::string& app) {
        if (!launch_.standing) {
            // Until a base stands, the request's own version is held for its file.
            NoteRequestAfterWaitingTracks();
        }
        savedApp_ = app;
        launch_.latestAsked = app;
        NoteAsked(app);
        if (launch_.underWay.count(app)) {
            Note("  AppId(" + app + "): shares the fetch under way");
            return;
        }
        Note("  AppId(" + app + ")");
        plan_.launches.back().steps.back().landing = StartFetch(app);
    }

    /**
     * Two app ids asked back to back, both downloaded at once: the first's download may end before the second
     * is asked, its file standing until the second's lands, or after it, unapplied. Either way the second's
     * file, asked last, stands and the cache keeps it for the next launch; the first's download may have
     * written its own beside it.
     */
    void AskRacing(const std::string& first, const std::string& last) {
        Note("  AppIds(" + first + ", " + last + "): " + first + "'s file may stand until " + last +
             "'s lands");
        NoteLaterRsids(Seen(Base{RsidsOf(first), appPrivacy_.at(first)}, overrides_)->rsids);
        launch_.superseded.insert(first);
        NoteAsked(first);
        AskApp(last);
        MayWriteAndSettle(first);
    }

    /** The landing to await when the fetch answers at once; else the fetch stays under way. */
    std::optional<Landing> StartFetch(const std::string& app) {
        switch (AnswerOf(app)) {
            case Answer::kAtOnce:
                return Land(app, true);
            case Answer::kFails:
                return Land(app, false);
            case Answer::kSlow:
            case Answer::kNever:
                launch_.underWay.insert(app);
                Note("    fetch of " + app + " under way");
                return std::nullopt;
        }
        return std::nullopt;
    }

    /** A fetch that still applies lands now. */
    Landing Land(const std::string& app, bool good) {
        launch_.underWay.erase(app);
        const std::string text = good ? app : "";
        Landing landing{text};
        if (good) {
            // A file the server brought: the cache keeps the copies of the recent app ids alone.
            for (auto entry = cached_.begin(); entry != cached_.end();) {
                entry = IsRecent(entry->first) ? std::next(entry) : cached_.erase(entry);
            }
            cached_[app] = Cache::kYes;
            Note("    " + app + "'s file lands and stands");
            Stand(Base{RsidsOf(app), appPrivacy_.at(app)});
        } else {
            Note("    fetch of " + app + " fails: no file stands");
            // Each event held for the fetch reads the overrides stored at its own event; one that saw none
            // waits for the first configuration published after it.
            for (const int index : launch_.waiting) {
                if (plan_.tracks[index].sawNothing) {
                    launch_.waitingForFirst.push_back(index);
                } else {
                    Resolve(plan_.tracks[index], std::nullopt);
                }
            }
            launch_.waiting.clear();
            // The held requests that carried no overrides have nothing to publish: a track that saw nothing
            // sees the next change made.
            for (const int index : launch_.waitingForFirst) {
                auto& track = plan_.tracks[index];
                track.overridesOfRequestAfter = track.overridesOfOverridingRequestAfter;
            }
            if (overridesStored_) {
                Publish();
            }
        }
        return landing;
    }

    void ReleaseFetch(const std::string& app) {
        launch_.released.insert(app);
        if (launch_.latestAsked == app) {
            Note("  Release(" + app + ")");
            plan_.launches.back().steps.back().landing = Land(app, true);
            return;
        }
        launch_.underWay.erase(app);
        launch_.superseded.insert(app);
        MayWriteAndSettle(app);
        Note("  Release(" + app + "): superseded, not applied");
    }

    /**
     * A download of `app` that brings its file while the test goes on: it writes its copy, and its end
     * settles the cache, unless the disposal cuts either first.
     */
    void MayWriteAndSettle(const std::string& app) {
        for (auto& [other, cache] : cached_) {
            if (!IsRecent(other) && cache == Cache::kYes) {
                cache = Cache::kMaybe;
            }
        }
        if (CacheOf(app) == Cache::kNo) {
            cached_[app] = Cache::kMaybe;
        }
    }

    /** The app id is asked, or boots the launch as the saved one. */
    void NoteAsked(const std::string& app) {
        auto& recent = launch_.recent;
        recent.erase(std::remove(recent.begin(), recent.end(), app), recent.end());
        recent.push_front(app);
        if (recent.size() > RecentAppIds::kKept) {
            recent.pop_back();
        }
    }

    bool IsRecent(const std::string& app) const {
        return std::find(launch_.recent.begin(), launch_.recent.end(), app) != launch_.recent.end();
    }

    void AskFile(FileKind kind) {
        if (kind == FileKind::kUnreadable) {
            Note("  File(missing): changes nothing");
            return;
        }
        launch_.latestAsked.clear();
        Note(kind == FileKind::kGood ? "  File(good) stands" : "  File(opts out) stands");
        Stand(FileBase(kind));
    }

    void Stand(const Base& base) {
        launch_.standing = base;
        NoteLaterRsids(Seen(base, overrides_)->rsids);
        if (!overrides_.privacy && base.privacy == "optedout") {
            ClearHitsMadeSoFar();
        }
        ResolveWaiting(base);
        Publish();
    }

    /**
     * An opt-out, asked or of a base that stands while the app made no privacy request, clears the hits made
     * before it, stored or still waiting: none of them goes out after it, whatever the app chooses next.
     */
    void ClearHitsMadeSoFar() {
        for (auto& track : plan_.tracks) {
            track.cleared = true;
            if (track.fate == Fate::kStoredUnknown) {
                track.fate = Fate::kNeverSent;
            }
        }
    }

    /** A privacy request or an update: the first request after a waiting track that saw nothing. */
    void StoreOverrides() {
        overridesStored_ = true;
        NoteRequestAfterWaitingTracks();
        PublishUnlessHeld();
    }

    /** A request whose version the first configuration fills: what the tracks that saw nothing before it see. */
    void NoteRequestAfterWaitingTracks() {
        for (auto& track : plan_.tracks) {
            if (track.resolved || !track.sawNothing) {
                continue;
            }
            if (!track.overridesOfRequestAfter) {
                track.overridesOfRequestAfter = overrides_;
            }
            if (overridesStored_ && !track.overridesOfOverridingRequestAfter) {
                track.overridesOfOverridingRequestAfter = overrides_;
            }
        }
    }

    /** A request applied at once (not held for a fetch) publishes the configuration with it. */
    void PublishUnlessHeld() {
        if (!FetchHolds()) {
            Publish();
        }
    }

    /**
     * The events made before anything was published in the launch see the first configuration published,
     * with the choices it carries.
     */
    void Publish() {
        launch_.published = true;
        for (const int index : launch_.waitingForFirst) {
            auto& track = plan_.tracks[index];
            track.overrides = track.overridesOfRequestAfter ? *track.overridesOfRequestAfter : overrides_;
            Resolve(track, launch_.standing);
        }
        launch_.waitingForFirst.clear();
    }

    /**
     * Until a base stands in the launch, a fetch for the latest base asked holds the requests after it,
     * whatever they name: an update that names a server is no base.
     */
    bool FetchHolds() const { return !launch_.standing && launch_.underWay.count(launch_.latestAsked) != 0; }

    void SetPrivacy(const std::string& privacy) {
        Note("  Privacy(" + privacy + ")");
        NoteOptInHeldAfterTracksWithoutChoice(privacy);
        for (auto& track : plan_.tracks) {
            track.privacyAskedWhileWaiting = track.privacyAskedWhileWaiting || !track.resolved;
            if (track.nextPrivacy || track.cleared || !IsUnknown(track)) {
                continue;
            }
            track.nextPrivacy = privacy;
            // A hit a later base may already have sent under its own opt-in stays at most once.
            if (track.fate == Fate::kStoredUnknown || (track.fate == Fate::kMaySend && track.laterRsids.empty())) {
                track.fate = FateAfterUnknown(privacy, launch_.standing.has_value());
                if (track.fate == Fate::kSent) {
                    mustArrive_.push_back(Index(track));
                }
            }
        }
        if (privacy == "optedout") {
            ClearHitsMadeSoFar();
        }
        overrides_.privacy = privacy;
        StoreOverrides();
    }

    /**
     * An opt-in held after a track that waits for the fetch with no privacy of its own is answered once the file
     * comes, after every held version is filled: it sends the track, stored under the file's unknown privacy,
     * when it is still the choice that stands as the file comes, whatever is chosen after; a later choice held
     * with it keeps the hit stored first, as any hit under unknown privacy.
     */
    void NoteOptInHeldAfterTracksWithoutChoice(const std::string& privacy) {
        for (const int index : launch_.waiting) {
            auto& track = plan_.tracks[index];
            track.optedInWhileHeld =
                track.optedInWhileHeld || (privacy == "optedin" && !track.overrides.privacy);
        }
    }

    /** Made under unknown privacy, of a request or of its base, whether it waits or not. */
    static bool IsUnknown(const TrackModel& track) {
        return track.resolved ? track.privacy == "optunknown"
                              : track.overrides.privacy && *track.overrides.privacy == "optunknown";
    }

    /** A hit stored under unknown privacy goes when the next request opts in under a server, never on an opt-out. */
    static Fate FateAfterUnknown(const std::string& nextPrivacy, bool serverStands) {
        if (nextPrivacy == "optedout") {
            return Fate::kNeverSent;
        }
        return nextPrivacy == "optedin" && serverStands ? Fate::kSent : Fate::kMaySend;
    }

    int AddTrack() {
        TrackModel track;
        track.action = "t" + std::to_string(plan_.tracks.size() + 1);
        track.launch = static_cast<int>(plan_.launches.size());
        track.overrides = overrides_;
        plan_.tracks.push_back(track);
        const int index = static_cast<int>(plan_.tracks.size()) - 1;
        // Held requests, the boot's among them, carry the overrides stored at their own event.
        plan_.tracks.back().sawNothing = FetchHolds() ? !overridesStored_ : !launch_.published;
        if (launch_.standing) {
            Resolve(plan_.tracks.back(), launch_.standing);
        } else if (FetchHolds()) {
            launch_.waiting.push_back(index);
        } else if (!launch_.published) {
            launch_.waitingForFirst.push_back(index);
        } else {
            Resolve(plan_.tracks.back(), std::nullopt);
        }
        Note("  Track(" + track.action + ")" +
             (plan_.tracks.back().resolved ? "" : ": waits for the fetch or the first configuration"));
        return index;
    }

    /** The report suites that stand from now on: a hit stored before goes to them when it is sent. */
    void NoteLaterRsids(const std::string& rsids) {
        for (auto& track : plan_.tracks) {
            if (track.resolved) {
                track.laterRsids.insert(rsids);
            }
        }
    }

    /** The base an event sees under the overrides: an update that names the collector stands over any. */
    static std::optional<Base> Seen(const std::optional<Base>& base, const Overrides& overrides) {
        if (!overrides.namesCollector) {
            return base;
        }
        return Base{kCollectorRsids, base ? base->privacy : "optunknown"};
    }

    void ResolveWaiting(const std::optional<Base>& base) {
        for (const int index : launch_.waiting) {
            Resolve(plan_.tracks[index], base);
        }
        launch_.waiting.clear();
    }

    void Resolve(TrackModel& track, const std::optional<Base>& standing) {
        const auto base = Seen(standing, track.overrides);
        track.resolved = true;
        track.rsids = base ? base->rsids : "";
        track.privacy = track.overrides.privacy ? *track.overrides.privacy
                        : base                  ? base->privacy
                                                : "optunknown";
        if (!base || track.privacy == "optedout" || track.cleared) {
            track.fate = Fate::kNeverSent;
        } else if (track.privacy == "optedin" && track.privacyAskedWhileWaiting) {
            // Built under its own choice, its hit is then sent or kept or cleared under the one that stands.
            track.fate = Fate::kMaySend;
        } else if (track.privacy == "optedin") {
            track.fate = Fate::kSent;
            mustArrive_.push_back(Index(track));
        } else {
            track.checkRsids = false;
            if (!track.overrides.privacy && track.optedInWhileHeld && overrides_.privacy == "optedin") {
                track.fate = Fate::kSent;
                mustArrive_.push_back(Index(track));
            } else if (!track.overrides.privacy) {
                // A later base may opt in without a privacy request.
                track.fate = Fate::kMaySend;
            } else if (track.nextPrivacy) {
                // Opted in while the track waited: the stored hit may go out with the landing.
                track.fate = *track.nextPrivacy == "optedout" ? Fate::kNeverSent : Fate::kMaySend;
            } else {
                track.fate = Fate::kStoredUnknown;
            }
        }
    }

    void EndLaunchIfAny() {
        if (plan_.launches.empty()) {
            return;
        }
        auto& launch = plan_.launches.back();
        launch.mustHaveArrivedBeforeDispose = TakeMustArrive();
        for (const auto* waiting : {&launch_.waiting, &launch_.waitingForFirst}) {
            for (const int index : *waiting) {
                // What it waited for never came: the track is dropped with the core.
                plan_.tracks[index].fate = Fate::kNeverSent;
            }
        }
        if (!launch_.waiting.empty() || !launch_.waitingForFirst.empty()) {
            launch.disposeSays = false;
        } else if (MayWaitForItsIdentity()) {
            launch.disposeSays.reset();
        }
        Note(std::string("  Dispose: ") + (!launch.disposeSays  ? "true, or false for a track held for its identity"
                                           : *launch.disposeSays ? "true"
                                                                 : "false, a track waits"));
        launch_ = LaunchState{};
    }

    /**
     * Whether Analytics may still hold a track of this launch at Dispose: it builds a hit only once Identity
     * has a state at the track's event, which depends on Identity's own syncs, now or in earlier launches. A
     * track whose hit was seen to arrive was built; any other may so wait until Dispose drops it, which then
     * says false.
     */
    bool MayWaitForItsIdentity() const {
        const int launch = static_cast<int>(plan_.launches.size());
        return std::any_of(plan_.tracks.begin(), plan_.tracks.end(), [launch](const TrackModel& track) {
            return track.launch == launch && track.fate != Fate::kSent;
        });
    }

    std::vector<int> TakeMustArrive() {
        std::vector<int> taken;
        taken.swap(mustArrive_);
        return taken;
    }

    int Index(const TrackModel& track) const { return static_cast<int>(&track - plan_.tracks.data()); }

    static std::string DescribeAnswers(const std::map<std::string, Answer>& answers) {
        std::string text;
        for (const auto& [app, answer] : answers) {
            text += (text.empty() ? "" : " ") + app + ":" + AnswerName(answer);
        }
        return text;
    }

    static std::string DescribeTrack(const TrackModel& track) {
        static const char* const kFates[] = {"waits", "sent once", "never sent", "stored unknown", "sent at most once"};
        if (!track.resolved) {
            return "dropped at Dispose";
        }
        return "sees [" + (track.rsids.empty() ? std::string("no server") : track.rsids) + ", " + track.privacy +
               "], " + kFates[static_cast<int>(track.fate)];
    }

    void Note(const std::string& line) { description_ << line << "\n"; }

    const std::map<std::string, std::string> appPrivacy_;
    std::string savedApp_;
    std::map<std::string, Cache> cached_;
    Overrides overrides_;
    /** Whether the app ever made a privacy request or an update: the stored overrides publish alone. */
    bool overridesStored_ = false;
    LaunchState launch_;
    std::vector<int> mustArrive_;
    Plan plan_;
    std::ostringstream description_;
};

inline const char* AnswerName(Answer answer) {
    static const char* const kNames[] = {"at once", "slow", "never", "fails"};
    return kNames[static_cast<int>(answer)];
}

/** Plans a fixed sequence. */
inline Plan PlanOf(const Sequence& sequence) {
    Planner planner(sequence.appPrivacy);
    for (const auto& launch : sequence.launches) {
        planner.StartLaunch(planner.AdmissibleAnswers(launch.answers));
        for (const auto& step : launch.steps) {
            planner.Apply(step);
        }
    }
    return planner.Finish();
}

/** One seed in so many opens its first launch with changes before the first app id. */
inline constexpr int kOpeningOdds = 8;
/** One launch in so many, of those followed by another, ends with two app ids asked back to back. */
inline constexpr int kRaceOdds = 6;
/** Seeds the stream of those shapes apart from the seed's own. */
inline constexpr unsigned kShapeSalt = 59;
/**
 * One launch in so many, of those that boot with the saved app id's cached file and are followed by another,
 * opens with another app id asked at once, then the saved one again (AnotherAppIdAtOnceThenTheSavedOne).
 */
inline constexpr int kAtOnceOdds = 5;
/** Seeds the stream of that shape apart from the others, which so stay as they were. */
inline constexpr unsigned kAtOnceSalt = 64;

/**
 * A launch's opening: another app id asked at once after the boot, perhaps before the boot's own request for
 * the saved app id is heard, its file landing; then the saved one asked again, whose download never ends. The
 * launch asks for no other app id, so that the next one boots with the saved app id, whose server does not
 * answer.
 */
inline std::vector<Step> AnotherAppIdAtOnceThenTheSavedOne(const std::string& other,
                                                           const std::string& saved) {
    return {AppId(other), AppId(saved)};
}

/**
 * The first launch's opening: changes made before the first app id, a privacy request and an update that
 * names the collector in either order, then a track, then the app id, whose download never ends. Each applies
 * at once to the calls after it, as any change made before the app id's request does.
 */
inline std::vector<Step> ChangesBeforeTheFirstAppId(const std::string& privacy, bool privacyFirst,
                                                    const std::string& app) {
    std::vector<Step> steps = {Privacy(privacy), CollectorUpdate()};
    if (!privacyFirst) {
        std::swap(steps[0], steps[1]);
    }
    steps.push_back(Track());
    steps.push_back(AppId(app));
    return steps;
}

/**
 * A random sequence of the seed: 2-4 launches of 4-12 steps, each step one the model can place. Whether an
 * update names a server is drawn from a stream of its own, so that the other steps of a seed stay as they
 * were before updates named servers; so are the shapes a few seeds take besides: the first launch's opening
 * of changes before the first app id (ChangesBeforeTheFirstAppId), a launch that ends with two app ids
 * asked back to back, the next launch booting with the cached file of the one asked last while its server
 * never answers, and a launch that opens with another app id asked at once after the boot
 * (AnotherAppIdAtOnceThenTheSavedOne), the next launch booting with the saved one while its server never
 * answers.
 */
inline Plan PlanOfSeed(unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    std::seed_seq serverSeeds{seed, 1u};
    std::mt19937 servers(serverSeeds);
    static const char* const kServerKeys[] = {"", "analytics.server", "skyloom.server"};
    const auto updateServer = [&servers] { return kServerKeys[std::uniform_int_distribution<int>(0, 2)(servers)]; };
    std::seed_seq shapeSeeds{seed, kShapeSalt};
    std::mt19937 shapes(shapeSeeds);
    const auto pickShape = [&shapes](int count) {
        return std::uniform_int_distribution<int>(0, count - 1)(shapes);
    };
    std::seed_seq atOnceSeeds{seed, kAtOnceSalt};
    std::mt19937 atOnce(atOnceSeeds);
    const auto pickAtOnce = [&atOnce](int count) {
        return std::uniform_int_distribution<int>(0, count - 1)(atOnce);
    };
    static const char* const kPrivacies[] = {"optedin", "optedout", "optunknown"};
    std::map<std::string, std::string> appPrivacy;
    for (const auto& app : AppIds()) {
        appPrivacy[app] = kPrivacies[pick(3)];
    }
    Planner planner(appPrivacy);
    const int launches = 2 + pick(3);
    std::string unansweredInNextLaunch;
    for (int launch = 0; launch < launches; ++launch) {
        std::map<std::string, Answer> answers;
        for (const auto& app : AppIds()) {
            answers[app] = static_cast<Answer>(pick(4));
        }
        if (!unansweredInNextLaunch.empty()) {
            answers[unansweredInNextLaunch] = Answer::kNever;
            unansweredInNextLaunch.clear();
        }
        std::vector<Step> opening;
        if (launch == 0 && pickShape(kOpeningOdds) == 0) {
            const std::string privacy = kPrivacies[pickShape(3)];
            const bool privacyFirst = pickShape(2) == 0;
            const std::string app = AppIds()[pickShape(3)];
            opening = ChangesBeforeTheFirstAppId(privacy, privacyFirst, app);
            answers[app] = Answer::kNever;
        }
        std::vector<std::string> racing;
        if (opening.empty() && launch + 1 < launches && pickShape(kRaceOdds) == 0) {
            const int first = pickShape(3);
            racing = {AppIds()[first], AppIds()[(first + 1 + pickShape(2)) % 3]};
        }
        const std::string saved = planner.SavedAppWithItsFile();
        const bool savedKept = opening.empty() && racing.empty() && !saved.empty() && launch + 1 < launches &&
                               pickAtOnce(kAtOnceOdds) == 0;
        if (savedKept) {
            const auto savedAt =
                static_cast<int>(std::find(AppIds().begin(), AppIds().end(), saved) - AppIds().begin());
            const std::string other = AppIds()[static_cast<size_t>((savedAt + 1 + pickAtOnce(2)) % 3)];
            opening = AnotherAppIdAtOnceThenTheSavedOne(other, saved);
            answers[other] = Answer::kAtOnce;
            answers[saved] = Answer::kNever;
            unansweredInNextLaunch = saved;
        }
        planner.StartLaunch(planner.AdmissibleAnswers(answers));
        for (const auto& step : opening) {
            planner.Apply(step);
        }
        const int steps = 4 + pick(9);
        for (int index = 0; index < steps; ++index) {
            std::vector<Step> choices = {File(static_cast<FileKind>(pick(3))), Privacy(kPrivacies[pick(3)]),
                                         Update(updateServer())};
            const std::string app = AppIds()[pick(3)];
            if (planner.CanAsk(app) && !savedKept) {
                choices.push_back(AppId(app));
                choices.push_back(AppId(app));
            }
            if (planner.CanTrack()) {
                choices.insert(choices.end(), 3, Track());
            }
            const auto held = planner.HeldFetches();
            if (!held.empty()) {
                choices.push_back(Release(held[pick(static_cast<int>(held.size()))]));
            }
            planner.Apply(choices[pick(static_cast<int>(choices.size()))]);
        }
        if (!racing.empty() && planner.CanRace(racing[0], racing[1])) {
            planner.Apply(AppIds(racing[0], racing[1]));
            unansweredInNextLaunch = racing[1];
        }
    }
    return planner.Finish();
}

}  // namespace AppChoiceOrder
}  // namespace NuvraMobile
