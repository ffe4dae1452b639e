// links: korimbale_engine
//
// Opening a large session through the engine, as the application opens one:
// ZorviEngine::loadEdit with the XML of 400 tracks x 50 MIDI clips x 100
// notes (the session ModelLargeEdits loads into an Edit alone), on the null
// device. The Edit is made, takes the engine's place, and is readied to play
// (its graph built, the tracks disarmed, the meters attached). Each run
// starts from a new empty session, made outside the timing. The engine's log
// lines go to /dev/null while it runs; the load average of each run is the
// counter load1.
//
// On the shared 8-core development machine (RelWithDebInfo), run in turns
// with the engine as it was at loads of 20 to 25: 28.8 and 32.9 s per load
// before (22 to 24 s of CPU), 7.7 and 11.7 s after (6.7 to 9.0 s of CPU).
// Before, the graph was built twice (once as the playback context joined
// the running device, once more after), each time writing the whole session
// out as text for its signature and every MIDI clip's notes into a sequence
// of event objects; the text was copied into a juce::String and checked
// again before it was read; and the previous session's plug-ins were torn
// down in the middle of the load. What was left was reading the XML into two
// million ValueTree nodes (about three quarters), the one graph and the
// Edit.
//
// Then the note lists stayed packed (daw/model/PackedEvents.h): expat reads
// only the rest of the text (2.6 MB), the contents of the sequences are
// scanned on up to four threads, and the playback graph makes the MIDI
// clips' event lists on up to four threads. In turns with that engine at
// loads of 7 to 8.4: 7.8 and 9.5 s before, 0.80 and 0.82 s after (0.61 s
// of CPU); with the end tags found by memmem, 0.62 to 0.69 s at load 7.
// What is left: lexing and scanning the 119 MB, expat over the rest (it
// reads about 45 MB/s here), the graph's MIDI event lists, and checking the
// text as UTF-8 (twice: the engine's check of the caller's text, the
// reader's own).
#include "EngineLogAside.h"
#include "EngineBenchOptions.h"
#include "support/NotesSession.h"
#include "ZorviEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
struct Session
{
    juce::File folder = juce::File::createTempFile ("engine-load-bench");
    std::unique_ptr<ZorviEngine> engine;
    std::string xml;

    Session()
    {
        folder.createDirectory();
        // Session temp files are cleared under the data folder: keep it ours.
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
        engine = std::make_unique<ZorviEngine> (bench::nullDeviceEngineOptions (folder));
        if (auto* e = engine->getEngine())
            xml = bench::notesSessionXml (*e).toStdString();
    }

    ~Session()
    {
        engine.reset();
        folder.deleteRecursively();
    }
};

std::unique_ptr<Session> theSession;

void BM_EngineLoadNotesSession (benchmark::State& state)
{
    auto& s = *theSession;
    if (s.xml.empty())
    {
        state.SkipWithError ("no engine");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        s.engine->newSession();
        state.ResumeTiming();
        if (! s.engine->loadEdit (s.xml.c_str()))
            state.SkipWithError ("the session was refused");
    }
    state.counters["MB"] = (double) s.xml.size() / 1.0e6;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK (BM_EngineLoadNotesSession)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    bench::EngineLogAside log;
    theSession = std::make_unique<Session>();
    benchmark::RunSpecifiedBenchmarks (&log.reporter);
    benchmark::Shutdown();
    theSession.reset();
    return 0;
}
