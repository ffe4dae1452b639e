// links: korimbale_app_engine korimbale_bridge korimbale_engine
//
// The mix export as the program hears of it: ZorviEngineManager::renderMix
// over the real bridge, on the engine's null device, of 64 stereo tracks
// each playing a 60 s 16-bit clip (four source files, each track its own
// mapping of one), through volume and pan. The report reaches the program
// through the engine's completion, the bridge's and the manager's, each a
// turn of the message queue of its own: whatever the queue runs between the
// file's end and those turns (the render's clean-up among it) is what the
// person waits for after the file is there. Each render prints and counts:
// - "report_ms": from the call to the manager's completion;
// - "file_to_report_ms": from the mix being at its name (a thread of the
//   benchmark looks for it every 0.1 ms) to that completion;
// - "longest_message_ms": the longest single message the queue ran from
//   the call until 300 ms after the report, where the render's clean-up
//   runs: what the message thread stalls for.
// The engine's log lines go to /dev/null while it runs.
#include "EngineBindings.h"
#include "EngineLogAside.h"
#include "support/SineStemSession.h"
#include "Engine/EngineEntryPoints.h"
#include "Engine/ZorviEngineManager.h"
#include "testing/NullDeviceOptions.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double seconds = 60.0;
constexpr int numTracks = 64;
constexpr int numSourceFiles = 4;
constexpr juce::uint32 renderTimeoutMs = 5 * 60 * 1000;
constexpr int afterReportMs = 300;

std::ostream* report = &std::cout;

double msBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

/** The benchmark's files (about 45 MB), gone when it ends however it ends. */
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("mix-export-report-bench");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

/** When a file first exists, as a thread looking every 0.1 ms sees it. */
class ArrivalWatch
{
public:
    explicit ArrivalWatch (const juce::File& f) : path (f.getFullPathName().toStdString())
    {
        thread = std::thread ([this] {
            struct stat st
            {};
            while (! stopping.load())
            {
                if (::stat (path.c_str(), &st) == 0)
                {
                    arrived = Clock::now();
                    seen.store (true);
                    return;
                }
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });
    }
    ~ArrivalWatch()
    {
        stopping.store (true);
        thread.join();
    }
    /** The moment it was seen, once the watch has ended. */
    bool wasSeen() const { return seen.load(); }
    Clock::time_point when() const { return arrived; }

private:
    std::string path;
    std::atomic<bool> stopping { false }, seen { false };
    Clock::time_point arrived;
    std::thread thread;
};

/** Runs the message queue until done() holds or the time is up; the longest single message goes to `longestMs`. */
template <typename Condition>
bool pumpTiming (Condition done, juce::uint32 timeoutMs, double& longestMs)
{
    const auto until = juce::Time::getMillisecondCounter() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= until)
            return false;
        const auto began = Clock::now();
        if (juce::dispatchNextMessageOnSystemQueue (true))
            longestMs = std::max (longestMs, msBetween (began, Clock::now()));
        else
            juce::Thread::sleep (1);
    }
    return true;
}

void BM_MixExportReport64Tracks (benchmark::State& state)
{
    TempFolder tmp;
    const auto& folder = tmp.dir;
    // Session temp files are cleared under the data folder: keep it ours.
    ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    const auto options = zorvi::nullDeviceEngineOptions (folder);
    korimbale::ZorviEngineManager manager (korimbale::EngineEntryPoints::withBindings (
        [options] { return zorvi::bridge::makeEngineBindings (options); }));
    auto* bindings = dynamic_cast<zorvi::bridge::EngineBindings*> (manager.getEngineInstance().get());
    if (bindings == nullptr || ! manager.newSession())
    {
        state.SkipWithError ("no session");
        return;
    }
    auto& engine = bindings->getEngine();
    if (const auto problem = bench::addSineStemTracks (engine, folder, numTracks, numSourceFiles, seconds))
    {
        state.SkipWithError (problem->c_str());
        return;
    }

    const auto exports = folder.getChildFile ("exports");
    exports.createDirectory();
    const auto mix = exports.getChildFile ("Mix.wav");

    double reportTotal = 0, fileToReportTotal = 0, longestOfAll = 0;
    int rendered = 0;
    for (auto _ : state)
    {
        mix.deleteFile(); // so every render writes Mix.wav again
        double longest = 0;
        int heard = -1;
        Clock::time_point heardAt;
        std::unique_ptr<ArrivalWatch> watch = std::make_unique<ArrivalWatch> (mix);
        const auto start = Clock::now();
        manager.renderMix ("Mix", ".wav", exports.getFullPathName().toStdString(), [&heard, &heardAt] (bool ok) {
            heardAt = Clock::now();
            heard = ok ? 1 : 0;
        });
        pumpTiming ([&heard] { return heard >= 0; }, renderTimeoutMs, longest);
        if (heard != 1)
        {
            state.SkipWithError (heard < 0 ? "no report within the time limit" : "render failed");
            break;
        }
        // The clean-up and whatever else the render left to the queue.
        pumpTiming ([] { return false; }, afterReportMs, longest);
        const bool seen = watch->wasSeen();
        const auto arrived = watch->when();
        watch.reset();
        if (! seen)
        {
            state.SkipWithError ("the mix never appeared under its name");
            break;
        }
        const double took = msBetween (start, heardAt);
        const double fileToReport = msBetween (arrived, heardAt);
        state.SetIterationTime (took / 1000.0);
        reportTotal += took;
        fileToReportTotal += fileToReport;
        longestOfAll = std::max (longestOfAll, longest);
        ++rendered;
        *report << "rendered " << seconds << " s of " << numTracks << " tracks: reported " << took << " ms after the call, "
                << fileToReport << " ms after the file was there; longest message " << longest << " ms\n";
    }
    if (rendered > 0)
    {
        state.counters["report_ms"] = reportTotal / rendered;
        state.counters["file_to_report_ms"] = fileToReportTotal / rendered;
        state.counters["longest_message_ms"] = longestOfAll;
    }
}
BENCHMARK (BM_MixExportReport64Tracks)->Unit (benchmark::kMillisecond)->Iterations (5)->UseManualTime();
} // namespace

int main (int argc, char** argv) { return bench::runWithEngineLogAside (argc, argv, report); }
