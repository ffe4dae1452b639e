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
