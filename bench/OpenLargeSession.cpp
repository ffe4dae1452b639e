// links: korimbale_app_views korimbale_app_engine korimbale_bridge korimbale_engine
//
// A large session opened in the session window through the program's own
// code, on the engine's null device: 100 audio tracks x 20 clips, every
// clip playing the same 2 s mono WAV (the session file and the WAV are
// written once, outside the timing). Each round loads the session file
// into the engine (`ZorviEngineManager::loadSessionFromURL`, the timeline
// document with its peaks), makes the window (`MainWindow` over its
// `SessionViewModels`, 1600 x 1000) and draws its first frame unwired,
// wires its view models as the shown window does, runs the message queue
// until the arrangement holds every clip and nothing is left to run, and
// draws the window again: "open_ms" is that whole stretch, "engine_ms" the
// load alone, "lanes_ms" the timeline's arrival up to the drawn frame.
// "rss_MB" is what the process holds once the window is drawn,
// "base_rss_MB" what it held with the engine up and no window, "peak_MB"
// its peak so far (ru_maxrss). The load average of each round is "load1".
//
// With the last round's window still open: a zoom step (in by 1.2 and out
// again in turns, as "=" and "-" zoom) with the window drawn after it, and a
// scroll step of the lanes (sideways and down) with the window drawn.
//
// BM_OpenManyTracks opens, the same way, sessions of 1,000 and 10,000 audio
// tracks without clips, each sending to a bus of its own (past the 128 buses
// the engine keeps, so the open also drops links and says so): "window_ms"
// is the window's set-up once the engine holds the session (the window made,
// its view models wired, the queue run until the arrangement holds every
// track and nothing is left, the window drawn), "engine_ms" the load.
//
// On the shared 15-core machine (RelWithDebInfo, load 0.8), 10,000 tracks:
// window_ms 29.8 s, engine_ms 1.6 s, 1.4 GB resident; 1,000 tracks: 1.8 s,
// 46 ms, 178 MB (with each strip's colour searched for in the whole list of
// tracks, at load 3.2: 32.2 s and 1.9 s). What grows faster than the tracks
// there still: each header's meter watches its parents, a listener added to
// lists of thousands, each add searching its list; and the message queue,
// which takes its first message by moving all the others, holds tens of
// thousands. Before, with each lookup of a track by id a
// walk over every track and a caret timer for each hidden name field (ten
// thousand timers, each of whose calls reshuffled the timer queue), 1,000
// tracks took 2.1 s and the window of 10,000 never settled: the bench was
// stopped after 17 minutes.
//
//   OpenLargeSession --write-session=FOLDER   writes FOLDER/Large.dravoedit
//                                             with its Audio and ends (for
//                                             opening it in the program)
#include "EngineBindings.h"
#include "EngineLogAside.h"
#include "Views/MainWindow.h"
#include "../korimbale/app/tests/support/ComponentSearch.h" // the tests' own helpers
#include "../korimbale/app/tests/support/LargeSession.h"
#include "../korimbale/app/tests/support/SessionWindow.h"
#include "support/MessageLoopTiming.h"
#include "testing/NullDeviceOptions.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{
using namespace korimbale;

constexpr int numTracks = 100;
constexpr int clipsPerTrack = 20;
constexpr int windowWidth = 1600, windowHeight = 1000;

double peakMemoryMB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

double residentMB()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) ::sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

double loadAverage()
{
    double load[1] = { 0.0 };
    return ::getloadavg (load, 1) == 1 ? load[0] : -1.0;
}

double msSince (std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t).count();
}

juce::File writeLargeSession (const juce::File& folder) { return test::writeLargeSession (folder, numTracks, clipsPerTrack); }

/** The engine on the null device, the session on disk and the last window opened. */
struct Fixture
{
    juce::File folder = juce::File::createTempFile ("open-large-session");
    juce::File session;
    std::unique_ptr<ZorviEngineManager> manager;
    SessionViewModels* models = nullptr;
    std::unique_ptr<MainWindow> window;
    juce::Image image { juce::Image::ARGB, windowWidth, windowHeight, true };
    double baseResidentMB = 0.0;

    Fixture()
    {
        folder.createDirectory();
        // Settings, sessions and temporary files of the program under the folder.
        for (const char* variable : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
            ::setenv (variable, folder.getChildFile (variable).getFullPathName().toRawUTF8(), 1);
        session = writeLargeSession (folder.getChildFile ("Sessions"));
        auto options = zorvi::nullDeviceEngineOptions (folder.getChildFile ("engine"));
        manager = std::make_unique<ZorviEngineManager> (
            EngineEntryPoints::withBindings ([options] { return zorvi::bridge::makeEngineBindings (options); }));
        bench::pumpUntil ([this] { return manager->isInitialized.get(); }, 60000);
        bench::pumpFor (200);
        baseResidentMB = residentMB();
    }

    ~Fixture()
    {
        window.reset();
        manager.reset();
        folder.deleteRecursively();
    }

    void draw()
    {
        juce::Graphics g (image);
        window->paintEntireComponent (g, true);
    }

    EditViewModel& edit() { return models->edit; }

    /** The last window and its models gone and the engine on a new empty
        session, outside the timing. */
    void closeUntimed (benchmark::State& state)
    {
        state.PauseTiming();
        window.reset();
        models = nullptr;
        manager->newSession();
        bench::pumpFor (100);
        state.counters["load1"] = loadAverage();
        state.ResumeTiming();
    }

    /** The last window closed untimed, then the session loaded into the
        engine, its time as "engine_ms"; false (with the benchmark's error)
        when it did not load. */
    bool reopen (const juce::File& opened, benchmark::State& state)
    {
        closeUntimed (state);
        const auto began = std::chrono::steady_clock::now();
        if (! manager->loadSessionFromURL (opened))
        {
            state.SkipWithError ("the session did not load");
            return false;
        }
        state.counters["engine_ms"] = msSince (began);
        return true;
    }

    /** The session window over the session the engine now holds, at the
        window's size, as the program makes it; `beforeWiring` runs once it
        is made, before its view models reach the engine. */
    template <typename BeforeWiring>
    void openWindow (const juce::File& opened, BeforeWiring beforeWiring)
    {
        auto made = test::makeSessionWindow (*manager, opened, windowWidth, windowHeight);
        models = made.models;
        window = std::move (made.window);
        beforeWiring();
        models->wire (opened);
        models->bindAssistant (SessionInfo::forFile (opened).name, nullptr);
    }

    /** Runs the queue until the arrangement holds the session's clips and
        nothing is left to run (or 120 s passed). */
    bool settle()
    {
        const auto clips = (std::size_t) (numTracks * clipsPerTrack);
        if (! bench::pumpUntil ([this, clips] { return edit().clips->size() == clips; }, 120000))
            return false;
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        return true;
    }
};

Fixture* theFixture = nullptr;

void BM_OpenLargeSession (benchmark::State& state)
{
    auto& f = *theFixture;
    if (f.session == juce::File() || ! f.manager->isInitialized.get())
    {
        state.SkipWithError ("no session or no engine");
        return;
    }
    int failures = 0;
    for (auto _ : state)
    {
        const auto began = std::chrono::steady_clock::now();
        if (! f.reopen (f.session, state))
            return;
        const auto lanesBegan = std::chrono::steady_clock::now();
        // The first frame, drawn before anything reaches the engine; then
        // what the shown window does after it.
        f.openWindow (f.session, [&f] { f.draw(); });
        f.window->layoutModel().isRightSidebarVisible = true;
        failures += f.settle() ? 0 : 1;
        f.draw();
        state.counters["lanes_ms"] = msSince (lanesBegan);
        state.counters["open_ms"] = msSince (began);
        state.counters["rss_MB"] = residentMB();
    }
    state.counters["base_rss_MB"] = f.baseResidentMB;
    state.counters["peak_MB"] = peakMemoryMB();
    state.counters["failed_opens"] = failures;
}
BENCHMARK (BM_OpenLargeSession)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

void BM_ZoomStep (benchmark::State& state)
{
    auto& f = *theFixture;
    if (f.window == nullptr)
    {
        state.SkipWithError ("no window");
        return;
    }
    bool in = true;
    for (auto _ : state)
    {
        f.edit().applyTimelineZoom (in ? 1.2f : 1.0f / 1.2f);
        in = ! in;
        // A zoom step's own follow-ups run on the next turn.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        f.draw();
    }
}
BENCHMARK (BM_ZoomStep)->Unit (benchmark::kMillisecond)->Iterations (20)->UseRealTime();

void BM_ScrollStep (benchmark::State& state)
{
    auto& f = *theFixture;
    auto* lanes = f.window != nullptr ? dynamic_cast<juce::Viewport*> (test::findComponentById (*f.window, "editor.timelineScrollView")) : nullptr;
    if (lanes == nullptr)
    {
        state.SkipWithError ("no lanes");
        return;
    }
    const bool vertical = state.range (0) != 0;
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        if (vertical)
            lanes->setViewPosition (lanes->getViewPositionX(), (step % 200) * 30);
        else
            lanes->setViewPosition ((step % 50) * 40, lanes->getViewPositionY());
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        f.draw();
    }
}
BENCHMARK (BM_ScrollStep)->ArgName ("vertical")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

/** A session of many tracks without clips, each sending to a bus of its own,
    opened as BM_OpenLargeSession opens its own; "window_ms" is the window's
    set-up once the engine holds the session: from the window made to its
    view models wired, the arrangement holding every track and the queue
    settled, with the window drawn. The engine's load is "engine_ms". */
void BM_OpenManyTracks (benchmark::State& state)
{
    auto& f = *theFixture;
    const auto tracks = (int) state.range (0);
    const auto session = test::writeManyTracksSession (f.folder.getChildFile ("Many" + juce::String (tracks)), tracks);
    if (session == juce::File() || ! f.manager->isInitialized.get())
    {
        state.SkipWithError ("no session or no engine");
        return;
    }
    int failures = 0;
    for (auto _ : state)
    {
        const auto began = std::chrono::steady_clock::now();
        if (! f.reopen (session, state))
            return;
        const auto windowBegan = std::chrono::steady_clock::now();
        f.openWindow (session, [] {});
        const bool settled = bench::pumpUntil ([&f, tracks] { return f.edit().tracks->size() == (std::size_t) tracks; }, 300000);
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        failures += settled ? 0 : 1;
        f.draw();
        state.counters["window_ms"] = msSince (windowBegan);
        state.counters["rss_MB"] = residentMB();
    }
    f.window.reset();
    f.models = nullptr;
    f.manager->newSession();
    bench::pumpFor (100);
    state.counters["failed_opens"] = failures;
}
BENCHMARK (BM_OpenManyTracks)->ArgName ("tracks")->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();

} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--write-session=", 16) == 0)
        {
            juce::ScopedJuceInitialiser_GUI juce;
            const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i] + 16));
            folder.createDirectory();
            const auto written = writeLargeSession (folder);
            std::printf ("%s\n", written.getFullPathName().toRawUTF8());
            return written == juce::File() ? 1 : 0;
        }

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    bench::EngineLogAside log;
    {
        Fixture fixture;
        theFixture = &fixture;
        benchmark::RunSpecifiedBenchmarks (&log.reporter);
        theFixture = nullptr;
    }
    benchmark::Shutdown();
    log.report << "Peak memory (ru_maxrss): " << peakMemoryMB() << " MB\n";
    return 0;
}
