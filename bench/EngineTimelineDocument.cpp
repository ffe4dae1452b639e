// links: korimbale_engine
//
// The timeline document the application reads after every edit, for a large
// session: 400 audio tracks with 20 wave clips each (8000 clips, mono and
// stereo, 0.5 to 2 s). Two sessions: in "shared" the clips are four short
// generated WAV files played whole, so most clips' peaks repeat and the
// document copies their text; in "distinct" every clip is an excerpt of its
// own of four long files, so every clip's peaks differ and every number is
// written. Measured with the peak cache empty (every clip's file read for its
// peaks) and filled (no file read), for the whole session and for one track.
// Reports the document size, and the peak memory of the process after
// building each session and at the end (run one session alone, with
// --benchmark_filter=distinct or =shared, for the peak memory of its own).
//
// On the shared 8-core development machine (RelWithDebInfo, load 4 to 5, a
// virtual machine with about 14 % of its time stolen by its host), two runs
// of each session alone: shared, the whole document 90.2 MB, 0.32 to 0.33 s
// with the cache empty and 0.22 to 0.26 s with it filled, one track's 226 kB
// in 2.8 to 3.0 ms and 0.60 to 0.64 ms, peak memory 33 MB after building the
// session and 134 MB at the end; distinct, 90.6 MB, 4.7 to 4.8 s empty (8000
// excerpts read) and 0.48 to 0.57 s filled, one track's 7.8 to 11.8 ms and
// 0.85 to 1.2 ms, peak memory 35 MB and 140 MB. The document is written into
// one reserved string, each distinct peak list once, a stretch of a file read
// once per document, and its numbers mostly by integer arithmetic. (Before
// that last step: the distinct document filled about 1.4 s, 0.71 s in one run
// here at load 7. Earlier: 5.9 to 7.9 s, 3.4 to 3.8 s, 7.5 ms, 2.9 ms and
// 256 MB for the shared session at load 17 to 20; before peaks were read
// through a buffer, 9.3 s, 2.6 s, 14 ms, 2.9 ms and 342 MB.)
//
// The engine's log lines (one or two per clip) go to /dev/null while it runs.
#include "EngineLogAside.h"
#include "EngineBenchOptions.h"
#include "ZorviEngine.h"

#include "daw/playback/TransportControl.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <memory>

namespace
{
constexpr int numTracks = 400;
constexpr int clipsPerTrack = 20;
constexpr double sourceRate = 44100.0;
constexpr double clipSpacing = 2.5; // seconds from one clip's start to the next

struct Source
{
    const char* name;
    int channels;
    double seconds; // the clip's length; the file's in the shared session
    float hz;
};
constexpr Source sources[] = { { "kick.wav", 1, 0.5, 55.0f },
                               { "pad.wav", 2, 2.0, 220.0f },
                               { "loop.wav", 2, 1.0, 330.0f },
                               { "vox.wav", 1, 1.5, 440.0f } };

// The distinct session: clip k of a file (2000 per file) starts k steps into it.
constexpr double excerptStep = 0.0101;
constexpr int clipsPerSource = numTracks * clipsPerTrack / 4;
constexpr double longFileSeconds = clipsPerSource * excerptStep + 2.5;

double peakMemoryMB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

/** A 16-bit WAV of a decaying tone, so the peaks change along the clip; a
    long one swells and fades slowly, so no two excerpts have the same peaks. */
bool writeSource (const juce::File& file, const Source& s, double seconds)
{
    const int n = (int) std::lround (sourceRate * seconds);
    const bool isLong = seconds > s.seconds;
    juce::AudioBuffer<float> b (s.channels, n);
    for (int c = 0; c < s.channels; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) i / sourceRate;
            const double env = isLong ? 0.5 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * t / 7.3 + c)
                                      : std::exp (-3.0 * t / s.seconds);
            b.setSample (c, i, (float) (0.8 * env * std::sin (2.0 * juce::MathConstants<double>::pi * s.hz * (1.0 + 0.5 * c) * t)));
        }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), sourceRate, (unsigned) s.channels, 16, {}, 0));
    return w != nullptr && w->writeFromAudioSampleBuffer (b, 0, n);
}

/** The engine on the null device with the whole session, built once. */
struct Session
{
    juce::File folder = juce::File::createTempFile ("engine-timeline-bench");
    std::unique_ptr<ZorviEngine> engine;
    std::string middleTrackId;
    juce::String error;

    explicit Session (bool distinctPeaks)
    {
        folder.createDirectory();
        // Session temp files are cleared under the data folder: keep it ours.
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
        for (const auto& s : sources)
            if (! writeSource (folder.getChildFile (s.name), s, distinctPeaks ? longFileSeconds : s.seconds))
            {
                error = "could not write " + juce::String (s.name);
                return;
            }

        auto o = bench::nullDeviceEngineOptions (folder);
        engine = std::make_unique<ZorviEngine> (o);
        if (! engine->newSession())
        {
            error = "no session";
            return;
        }

        const auto dir = folder.getFullPathName();
        for (int t = 0; t < numTracks; ++t)
        {
            if (! engine->newAudioTrack())
            {
                error = "could not add track " + juce::String (t);
                return;
            }
            const auto id = daw::getAudioTracks (*engine->getEdit()).getLast()->itemID.toString().toStdString();
            for (int c = 0; c < clipsPerTrack; ++c)
            {
                const auto& source = sources[(t + c) % 4];
                if (! engine->loadAudioToTrack (id.c_str(), source.name, dir.toRawUTF8(), c * clipSpacing))
                {
                    error = "could not load clip " + juce::String (c) + " of track " + juce::String (t);
                    return;
                }
                if (distinctPeaks)
                {
                    // Clips of one file run through it in order (four neighbours on a track use four files).
                    const int k = (t * clipsPerTrack + c) / 4;
                    auto clip = daw::getAudioTracks (*engine->getEdit()).getLast()->getClips().getLast();
                    const auto start = daw::TimePosition::fromSeconds (c * clipSpacing);
                    clip->setPosition ({ daw::TimeRange (start, start + daw::TimeDuration::fromSeconds (source.seconds)),
                                         daw::TimeDuration::fromSeconds (k * excerptStep) });
                }
            }
            if (t == numTracks / 2)
                middleTrackId = id;
        }
        // The loop over the whole arrangement, as when the user works on all of it.
        daw::getTransport (*engine->getEdit())
            .setLoopRange ({ daw::TimePosition(), daw::TimePosition::fromSeconds (clipsPerTrack * clipSpacing) });
    }

    ~Session()
    {
        engine.reset();
        folder.deleteRecursively();
    }
};

// Made when a benchmark first needs them and destroyed in main, while JUCE is up.
std::unique_ptr<Session> theSessions[2];
std::ostream* theReport = nullptr;

Session& session (bool distinctPeaks)
{
    auto& s = theSessions[distinctPeaks ? 1 : 0];
    if (s == nullptr)
    {
        s = std::make_unique<Session> (distinctPeaks);
        *theReport << (distinctPeaks ? "distinct" : "shared") << " session: "
                   << (s->error.isNotEmpty() ? ("setup failed: " + s->error).toStdString() : std::string ("built"))
                   << "; peak memory after building it: " << peakMemoryMB() << " MB\n";
    }
    return *s;
}

// One document per iteration, from an empty peak cache (range 0) or a full
// one (range 1); the document's size and the peak memory so far as counters.
template <typename MakeDocument>
void measureDocument (benchmark::State& state, Session& s, int clips, MakeDocument&& makeDocument)
{
    if (s.error.isNotEmpty())
    {
        state.SkipWithError (s.error.toRawUTF8());
        return;
    }
    const bool warm = state.range (0) != 0;
    auto& engine = *s.engine;
    engine.waveformCache().clear();
    if (warm)
        makeDocument (engine);

    size_t bytes = 0;
    for (auto _ : state)
    {
        if (! warm)
        {
            state.PauseTiming();
            engine.waveformCache().clear();
            state.ResumeTiming();
        }
        const auto doc = makeDocument (engine);
        bytes = doc.size();
        benchmark::DoNotOptimize (doc.data());
    }
    if (bytes < 3)
        state.SkipWithError ("empty document");
    state.counters["doc_bytes"] = (double) bytes;
    state.counters["clips"] = clips;
    state.counters["cached_clips"] = (double) engine.waveformCache().size();
    state.counters["peak_MB"] = peakMemoryMB();
}

void BM_Timeline (benchmark::State& state, bool distinctPeaks)
{
    measureDocument (state, session (distinctPeaks), numTracks * clipsPerTrack, [] (ZorviEngine& e) { return e.getTimeline(); });
}

void BM_TimelineForTrack (benchmark::State& state, bool distinctPeaks)
{
    auto& s = session (distinctPeaks);
    measureDocument (state, s, clipsPerTrack, [&s] (ZorviEngine& e) { return e.getTimelineForTrack (s.middleTrackId.c_str()); });
}

BENCHMARK_CAPTURE (BM_Timeline, shared, false)->ArgName ("warm")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (BM_TimelineForTrack, shared, false)->ArgName ("warm")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_Timeline, distinct, true)->ArgName ("warm")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (BM_TimelineForTrack, distinct, true)->ArgName ("warm")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    bench::EngineLogAside log;
    auto& report = log.report;
    theReport = &report;

    benchmark::RunSpecifiedBenchmarks (&log.reporter);
    benchmark::Shutdown();
    report << "Peak memory (ru_maxrss): " << peakMemoryMB() << " MB\n";

    for (auto& s : theSessions)
        s.reset();
    return 0;
}
