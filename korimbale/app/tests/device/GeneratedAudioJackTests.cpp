// The assistant's generated audio played from its card through the JACK
// server the device tests start: a client of its own beside the engine's,
// heard by a listening client of the test's, silent again once paused.
#include "Views/Conversation/AudioPlayerView.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>

using namespace korimbale;

namespace
{
/** Two input ports that keep the loudest sample they were fed. */
struct Listener
{
    // JackNoStartServer gives null when no server runs, instead of starting one; the test asserts
    // on that before it uses anything else here.
    jack_client_t* client = jack_client_open ("korimbale-generated-audio-listener", JackNoStartServer, nullptr);
    jack_port_t* ports[2] {};
    // The highest absolute sample over both inputs since the last reset. It never falls by itself,
    // so the test stores 0 before it measures a new stretch.
    std::atomic<float> peak { 0.0f };
    // Grows with each process call, which lets the test tell real silence from a server that has
    // stopped calling.
    std::atomic<std::uint64_t> frames { 0 };

    // Ports and callback are set up before jack_activate, because the server may call process as
    // soon as the client is active. Connections also need an active client.
    Listener()
    {
        if (client == nullptr)
            return;
        for (int i = 0; i < 2; ++i)
            ports[i] = jack_port_register (client, i == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &Listener::process, this);
        jack_activate (client);
    }
    ~Listener()
    {
        if (client != nullptr)
        {
            // Deactivating first ends the process calls, so none can reach this object while it is
            // being destroyed.
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    // Runs on JACK's realtime thread, so it takes no lock and allocates nothing. Relaxed atomics
    // are enough, as the test reads each figure by itself.
    static int process (jack_nframes_t n, void* arg)
    {
        auto& self = *static_cast<Listener*> (arg);
        float loudest = self.peak.load (std::memory_order_relaxed);
        for (auto* port : self.ports)
        {
            const auto* samples = static_cast<const float*> (jack_port_get_buffer (port, n));
            for (jack_nframes_t i = 0; i < n; ++i)
                loudest = std::max (loudest, std::abs (samples[i]));
        }
        self.peak.store (loudest, std::memory_order_relaxed);
        self.frames.fetch_add (n, std::memory_order_relaxed);
        return 0;
    }

    // The client names that own audio ports now: the part of "client:port" before the colon. Flags
    // of 0 match inputs and outputs alike, so this listener is in the set as well. With no ports
    // at all JACK returns null and the set stays empty.
    std::set<std::string> owners() const
    {
        std::set<std::string> r;
        if (const char** all = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0))
        {
            for (int i = 0; all[i] != nullptr; ++i)
                r.insert (std::string (all[i]).substr (0, std::string (all[i]).find (':')));
            jack_free (all);
        }
        return r;
    }

    /** Connects the outputs of the clients not in `before` to the two inputs; how many. */
    int listenToNewClients (const std::set<std::string>& before)
    {
        int connected = 0;
        if (const char** outs = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
        {
            for (int i = 0; outs[i] != nullptr; ++i)
            {
                const std::string full = outs[i];
                if (before.count (full.substr (0, full.find (':'))) != 0)
                    continue;
                // Outputs alternate between the inputs: the first goes to in_1, the second to
                // in_2, a third to in_1 again, where JACK mixes it. A refused connection does not
                // count, so the next output tries the same input.
                if (jack_connect (client, outs[i], jack_port_name (ports[connected % 2])) == 0)
                    ++connected;
            }
            jack_free (outs);
        }
        return connected;
    }
};

// Writes two seconds (96000 frames at 48 kHz) of a 440 Hz sine at peak 0.5 on both channels. The
// writer owns the stream and is destroyed on return, so the file is complete before the card reads
// it.
juce::File toneFile (const juce::File& folder)
{
    const auto file = folder.getChildFile ("generated.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
    juce::AudioBuffer<float> tone (2, 96000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 48000.0));
    writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    return file;
}

TEST (GeneratedAudioOnJack, TheCardPlaysThroughAClientOfItsOwnAndPausesToSilence)
{
    Listener listener;
    ASSERT_NE (listener.client, nullptr) << "no JACK server (scripts/test starts one)";
    // Taken before the output opens, so whatever client that adds counts as new.
    const auto before = listener.owners();

    GeneratedAudioOutput output ("JACK");
    ASSERT_TRUE (output.ensureOpen()) << output.unavailableReason();
    EXPECT_TRUE (output.deviceDescription().startsWith ("JACK")) << output.deviceDescription();
    ASSERT_GE (listener.listenToNewClients (before), 2);

    test::TemporaryFolder folder;
    AudioPlayerView card (toneFile (folder.path()), std::string ("wav"), "test.audio", output);
    card.setSize (320, AudioPlayerView::loadedHeight);
    card.loadAudio();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return card.isLoaded() && card.canPlay(); }));
    EXPECT_NEAR (card.duration(), 2.0, 0.01);

    test::pumpMessagesFor (200);
    // The peak has not been reset since the listener was made, so this covers the loading of the
    // card too.
    EXPECT_LT (listener.peak.load(), 1.0e-4f); // nothing before play
    card.togglePlayback();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return listener.peak.load() > 0.3f; })) << listener.peak.load();
    EXPECT_LT (listener.peak.load(), 0.6f); // the tone as written, not doubled or clipped
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return card.isPlaying() && card.currentTime() > 0.2; }));

    card.togglePlayback();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! card.isPlaying(); }));
    // Lets blocks already on their way run out before the peak is reset; otherwise the tail of the
    // tone would count as sound after the pause.
    test::pumpMessagesFor (200);
    listener.peak = 0.0f;
    const auto heardFrames = listener.frames.load();
    test::pumpMessagesFor (300);
    EXPECT_GT (listener.frames.load(), heardFrames); // the server kept running
    EXPECT_LT (listener.peak.load(), 1.0e-4f);

    // Played on, it goes to the end and stops there by itself, silent again.
    const auto pausedAt = card.currentTime();
    card.togglePlayback();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return card.isPlaying() && card.currentTime() > pausedAt + 0.1; })) << "it moves on from where it was paused";
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! card.isPlaying(); })) << card.currentTime();
    // The position stays near the end, at about 1.85 s or later of the 2 s, and does not jump back
    // to the start.
    EXPECT_NEAR (card.currentTime(), card.duration(), 0.15);
    test::pumpMessagesFor (200);
    listener.peak = 0.0f;
    test::pumpMessagesFor (300);
    EXPECT_LT (listener.peak.load(), 1.0e-4f);
}
} // namespace
