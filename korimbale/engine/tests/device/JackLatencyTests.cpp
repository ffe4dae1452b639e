// Latent plug-ins on JACK's dummy backend and in an offline render of the
// engine's session: the limiter's 3 ms and a test plug-in's 1,000 samples
// are made up for, so an impulse on three tracks (plain, limiter, latent
// plug-in) reaches the master on one sample, bypassed or not.
#include "JackEngineFixture.h"
#include "../unit/AnalysisSupport.h"
#include "../../../../daw/tests/unit/LatentTestPlugin.h"

#include "core/EngineJson.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"
#include "daw/render/Renderer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace zorvi::test;

namespace
{
// Three of these landing on one sample add up to 0.75, which stays below full scale.
constexpr float kImpulse = 0.25f;

// The samples of a stretch of output where any of the impulses sounds.
struct Arrival
{
    // -1 means that no sample passed the threshold, which play() and render() callers must tell
    // apart from an arrival at sample 0.
    int first = -1, last = -1;
    float sum = 0.0f;
};

// Counts samples louder than half an impulse, here 0.125, so small residue is ignored. The sum
// alone can't show alignment: impulses at 100, 100 and 102 still sum to 0.75, but last - first is
// then 2. With n at 0 the result keeps its -1 and 0 defaults.
Arrival arrivalIn (const float* samples, int n)
{
    Arrival a;
    for (int i = 0; i < n; ++i)
        if (std::abs (samples[i]) > 0.5f * kImpulse)
        {
            if (a.first < 0)
                a.first = i;
            a.last = i;
            a.sum += samples[i];
        }
    return a;
}

struct JackLatency : JackEngine
{
    daw::Plugin::Ptr limiter;

    void SetUp() override
    {
        JackEngine::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the lines below would run on without a JACK device.
        if (HasFatalFailure())
            return;
        // Set and registered before the third track's plug-in is inserted below. The test expects
        // this same 1000 as the latency of the whole graph.
        daw::test::TestDelayPlugin::delaySamples = 1000;
        engine->getEngine()->getPluginManager().createBuiltInType<daw::test::TestDelayPlugin>();
        const double rate = engine->getSampleRate();
        const auto file = tmp.dir.getChildFile ("impulse.wav");
        // One second of silence with the impulse in its middle, sample 24000 at 48 kHz. Writing it
        // at the engine's own rate avoids a resampling that would spread the impulse over several
        // samples.
        Signal s ((size_t) rate, 0.0f);
        s[(size_t) (rate / 2)] = kImpulse;
        ASSERT_TRUE (writeWav (file, { s }, rate));
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE (engine->newAudioTrack());
            auto* t = daw::getAudioTracks (*engine->getEdit()).getLast();
            t->insertWaveClip ("impulse", file, { daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (1.0)), {} });
        }
        auto tracks = daw::getAudioTracks (*engine->getEdit());
        ASSERT_TRUE (engine->addPluginToTrack (zorvi::idText (*tracks[1]).c_str(), "Limiter"));
        limiter = daw::getPluginList (*tracks[1])[0];
        ASSERT_EQ (limiter->getPluginType(), juce::String ("limiter"));
        ASSERT_NE (daw::getPluginList (*tracks[2]).insertPlugin (daw::test::delayElement(), 0), nullptr);
    }

    // Plays the session from the start for 1.5 s and answers where the impulses came out.
    Arrival play()
    {
        // Room for four seconds, allocated up front so that the callback only copies. Once it is
        // full, take becomes 0 and later blocks are dropped.
        const int capacity = (int) (4 * engine->getSampleRate());
        std::vector<float> heard ((size_t) capacity, 0.0f);
        std::atomic<int> written { 0 };
        engine->setMasterAudioOutputCallback ([&] (const float* left, const float*, unsigned int n, double) {
            const int at = written.load();
            const int take = std::min ((int) n, capacity - at);
            if (take > 0)
                std::copy (left, left + take, heard.begin() + at);
            // Stored after the copy, so the count covers only samples already written.
            written.store (at + std::max (0, take));
        });
        engine->exitBackgroundMode();
        auto& transport = daw::getTransport (*engine->getEdit());
        transport.setPosition ({});
        engine->play();
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        // The impulse lies at 0.5 s, so a position of 1.2 s is well past it. The 10 s limit ends
        // the wait if the transport doesn't move.
        while (juce::Time::getMillisecondCounter() < end && transport.getPosition().inSeconds() < 1.2)
            pumpMessagesFor (20);
        engine->stop();
        // The callback writes into this function's locals, so it has to be gone before they are.
        engine->removeMasterAudioOutputCallback();
        pumpMessagesFor (50);
        // Positions count from the first block heard, not from the timeline's start, so the live
        // result can be judged by its spread but not by its absolute place.
        return arrivalIn (heard.data(), written.load());
    }

    // Renders the first second to a 32-bit WAV and reads it back. If no reader can be made, the
    // buffer has no samples and arrivalIn answers -1.
    juce::AudioBuffer<float> render()
    {
        daw::Renderer::Parameters p (*engine->getEdit());
        p.destFile = tmp.dir.getChildFile ("render.wav");
        p.time = daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (1.0));
        p.bitDepth = 32;
        p.sampleRateForAudio = engine->getSampleRate();
        const auto r = daw::EditRenderer::renderBlocking (p);
        EXPECT_TRUE (r.succeeded) << r.error;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (r.file.createInputStream().release(), true));
        juce::AudioBuffer<float> b (2, reader != nullptr ? (int) reader->lengthInSamples : 0);
        if (reader != nullptr)
            reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        pumpMessagesFor (30); // the render frees its copy of the session here
        return b;
    }
};
} // namespace

TEST_F (JackLatency, ImpulsesThroughTheLimiterAndALatentPlugInCoincideAtTheMaster)
{
    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "limiter bypassed" : "limiter on");
        limiter->setEnabled (! bypassed);

        const auto offline = render();
        const auto o = arrivalIn (offline.getReadPointer (0), offline.getNumSamples());
        // At 48 kHz this is 24000. Left uncorrected, the 1,000 samples of delay would show up here
        // as a later start.
        EXPECT_EQ (o.first, (int) (engine->getSampleRate() / 2)) << "the file starts when the timeline does";
        // Without compensation the limiter's 3 ms (144 samples) and the plug-in's 1,000 would put
        // the impulses at 24000, 24144 and 25000, a spread of 1000.
        EXPECT_LE (o.last - o.first, 1) << "within one sample";
        EXPECT_NEAR (o.sum, 3 * kImpulse, 0.02f);

        const auto live = play();
        ASSERT_GE (live.first, 0) << "nothing heard";
        EXPECT_LE (live.last - live.first, 1) << "within one sample";
        EXPECT_NEAR (live.sum, 3 * kImpulse, 0.02f);
        auto* ctx = daw::getTransport (*engine->getEdit()).getCurrentPlaybackContext();
        ASSERT_NE (ctx, nullptr);
        // The tracks run side by side, so the longest delay counts, not the sum of 1144. It has to
        // hold in both rounds, as bypassing the limiter must not shift the alignment.
        EXPECT_EQ (ctx->getGraphLatencySamples(), 1000) << "the slowest path: the test plug-in";
    }
}
