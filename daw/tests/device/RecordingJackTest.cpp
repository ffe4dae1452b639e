// Audio takes through JACK's dummy backend (the server is started by
// scripts/test): the program's own outputs connected back into its inputs,
// a recorder killed mid-take, and a folder that can't be written.
#include "../unit/PlaybackTestSupport.h"
#include "JackDevice.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/devices/DeviceManager.h"
#include "daw/engine/Engine.h"
#include "daw/model/Edit.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <csignal>
#include <functional>
#include <set>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace daw;
using namespace daw::test;

namespace
{

// A JACK client of the test's own that rewires the ports of this process's
// JUCE client: its inputs fed from its own outputs instead of the capture
// ports. The server can't name a client's process, so the client of this
// process is the one that appeared after the wiring was made (the device
// tests take turns on the server).
struct LoopbackWiring
{
    jack_client_t* client = jack_client_open ("korimbale-loopback", JackNoStartServer, nullptr);
    std::set<std::string> before = clientNames();

    ~LoopbackWiring()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    std::set<std::string> clientNames() const
    {
        std::set<std::string> r;
        if (client != nullptr)
            if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0))
            {
                for (int i = 0; ports[i] != nullptr; ++i)
                {
                    const std::string full = ports[i];
                    r.insert (full.substr (0, full.find (':')));
                }
                jack_free (ports);
            }
        return r;
    }

    // The full names of the new client's ports whose short name starts with prefix.
    std::vector<std::string> newPorts (const char* prefix, unsigned long flags) const
    {
        std::vector<std::string> r;
        if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
            {
                const std::string full = ports[i];
                const auto colon = full.find (':');
                if (colon == std::string::npos || before.count (full.substr (0, colon)) != 0
                    || full.compare (colon + 1, std::strlen (prefix), prefix) != 0)
                    continue;
                r.push_back (full);
            }
            jack_free (ports);
        }
        std::sort (r.begin(), r.end());
        return r;
    }

    // out_n feeds in_n; nothing else feeds the inputs.
    bool connectOutputsToInputs() const
    {
        if (client == nullptr)
            return false;
        const auto outs = newPorts ("out_", JackPortIsOutput), ins = newPorts ("in_", JackPortIsInput);
        if (outs.size() != 2 || ins.size() != 2)
            return false;
        for (const auto& in : ins)
            if (const char** from = jack_port_get_all_connections (client, jack_port_by_name (client, in.c_str())))
            {
                for (int i = 0; from[i] != nullptr; ++i)
                    jack_disconnect (client, from[i], in.c_str());
                jack_free (from);
            }
        for (size_t i = 0; i < 2; ++i)
            if (jack_connect (client, outs[i].c_str(), ins[i].c_str()) != 0)
                return false;
        return true;
    }
};

// The JACK device with two inputs and two outputs, the inputs one stereo pair.
std::shared_ptr<DeviceManager> openJackInsAndOuts (juce::String& error)
{
    auto devices = test::openJackOutputs (error);
    auto& adm = devices->getAudioDeviceManager();
    auto* jack = adm.getCurrentDeviceTypeObject();
    if (jack == nullptr || adm.getCurrentAudioDevice() == nullptr || jack->getDeviceNames (true).isEmpty())
        return devices;
    auto setup = adm.getAudioDeviceSetup();
    setup.inputDeviceName = jack->getDeviceNames (true)[0];
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);
    error = adm.setAudioDeviceSetup (setup, true);
    pumpMessagesFor (50);
    if (devices->getNumWaveInDevices() == 2)
        devices->getWaveInDevice (0)->setStereoPair (true);
    return devices;
}

// An Edit playing a click through the master, and an empty track armed on the stereo input.
struct JackRecording
{
    Engine engine { "RecordingJackTest" };
    std::shared_ptr<DeviceManager> devices;
    std::unique_ptr<Edit> edit;
    AudioTrack::Ptr player, recorder;
    juce::String error;

    bool open (const TempFolder& tmp, double clickAt)
    {
        devices = openJackInsAndOuts (error);
        if (devices->getCurrentAudioDevice() == nullptr || devices->getNumWaveInDevices() != 1)
            return false;
        engine.setDeviceManager (devices);
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
        const double rate = devices->getSampleRate();
        player = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
        recorder = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
        recorder->setName ("Loop");
        // One sample of 0.9 at clickAt (a sine where clickAt is negative).
        const auto source = clickAt >= 0.0
                                ? writeWav (tmp.file ("click.wav"), rate, 1, (int) (rate * 4.0), [&] (int, int n) { return n == (int) std::lround (clickAt * rate) ? 0.9f : 0.0f; })
                                : writeSine (tmp.file ("sine.wav"), rate, 441.0, 30.0, 0.5f);
        player->insertWaveClip ("source", source, { TimeRange (TimePosition(), TimeDuration::fromSeconds (clickAt >= 0.0 ? 4.0 : 30.0)), {} });
        auto& transport = getTransport (*edit);
        transport.ensureContextAllocated();
        auto* in = transport.getCurrentPlaybackContext()->getInputFor (devices->getWaveInDevice (0));
        if (in == nullptr || ! in->setTarget (recorder->itemID, true, nullptr).wasOk())
            return false;
        in->setRecordingEnabled (recorder->itemID, true);
        return true;
    }

    void close()
    {
        if (edit != nullptr)
            getTransport (*edit).stop();
        edit.reset();
        if (devices != nullptr)
            devices->closeDevices();
        pumpMessagesFor (20);
    }
};

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (f.createInputStream().release(), true));
}

TEST (JackAudioRecording, AClickLoopedBackIntoAnArmedInputLandsWithinOnePeriodOfWhereItPlayed)
{
    SKIP_JACK_UNDER_TSAN();
    TempFolder tmp;
    JackRecording r;
    const double clickAt = 1.0;
    LoopbackWiring wiring;
    ASSERT_TRUE (r.open (tmp, clickAt)) << "no JACK device with inputs: " << r.error;
    ASSERT_TRUE (wiring.connectOutputsToInputs()) << "could not wire the outputs into the inputs";

    // JACK works the ports' latencies out again after a connection, on its
    // own thread and in its own time (later on a busy machine): the take is
    // placed by the latency the device reports when recording starts, so
    // that is the one to compare with, once the server has settled.
    auto* device = r.devices->getCurrentAudioDevice();
    const auto reportedLatency = [device] { return device->getInputLatencyInSamples() + device->getOutputLatencyInSamples(); };
    for (int tries = 0, last = -1; tries < 30; ++tries)
    {
        const auto now = reportedLatency();
        if (now == last)
            break;
        last = now;
        pumpMessagesFor (100);
    }
    const int latencyAtStart = reportedLatency();

    auto& transport = getTransport (*r.edit);
    transport.setRecordingFolder (tmp.file ("Recordings"));
    ASSERT_TRUE (transport.record().wasOk());
    // Until the timeline has played a second past the click.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return transport.getPosition().inSeconds() > clickAt + 1.0; }))
        << "the timeline stood at " << transport.getPosition().inSeconds() << " s";
    transport.stop();

    auto* ctx = transport.getCurrentPlaybackContext();
    ASSERT_EQ (ctx->getLastTakes().size(), 1u);
    const auto take = ctx->getLastTakes()[0];
    EXPECT_EQ (take.droppedFrames, 0);
    auto clips = r.recorder->getClips();
    ASSERT_EQ (clips.size(), 1);
    auto reader = openWav (take.file);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> got (2, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    int at = -1;
    for (int n = 0; n < got.getNumSamples() && at < 0; ++n)
        if (std::abs (got.getSample (0, n)) > 0.5f)
            at = n;
    ASSERT_GE (at, 0) << "the click never came back";
    const double rate = reader->sampleRate;
    const double period = ctx->getBlockSize() / rate;
    // The take's own clock: its frame `at` was recorded when the timeline
    // was at (first frame's time + at). A JACK connection from a client's
    // output into its own input delivers one period later, no more.
    const double firstFrameAt = sampleToSeconds (take.firstSample, rate);
    const double recordedAt = firstFrameAt + at / rate;
    EXPECT_GE (recordedAt, clickAt - 0.5 / rate);
    EXPECT_LE (recordedAt - clickAt, period + 0.5 / rate)
        << "the click played at " << clickAt << " s was recorded at " << recordedAt << " s (period " << period << " s)";

    // The clip is the take moved back by the device's input and output
    // latency as JACK reports them (those of its system ports: a sound
    // going out and coming back through the hardware).
    const double latency = latencyAtStart / rate;
    const auto pos = clips[0]->getPosition();
    EXPECT_NEAR (pos.getStart().inSeconds() - pos.getOffset().inSeconds(), firstFrameAt - latency, 1e-9);
    EXPECT_NEAR (pos.getLength().inSeconds() + pos.getOffset().inSeconds(), (double) reader->lengthInSamples / rate, 1e-9);
    r.close();
}

TEST (JackAudioRecording, AFolderThatCannotBeWrittenRefusesTheStart)
{
    SKIP_JACK_UNDER_TSAN();
    TempFolder tmp;
    JackRecording r;
    ASSERT_TRUE (r.open (tmp, 1.0)) << "no JACK device with inputs: " << r.error;
    const auto plain = tmp.file ("plain");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    auto& transport = getTransport (*r.edit);
    transport.setRecordingFolder (plain.getChildFile ("Recordings"));
    EXPECT_TRUE (transport.record().failed());
    pumpMessagesFor (200);
    EXPECT_FALSE (transport.isRecording());
    EXPECT_EQ (transport.getPosition().inSeconds(), 0.0) << "nothing plays";
    EXPECT_EQ (r.recorder->getClips().size(), 0);
    r.close();
}

// Run only as the child of the test below: records a sine looped back from
// the outputs until it is killed.
TEST (JackAudioRecordingChild, DISABLED_RecordsUntilKilled)
{
    const char* folder = std::getenv ("KORIMBALE_RECORD_CHILD_FOLDER");
    ASSERT_NE (folder, nullptr);
    TempFolder tmp;
    JackRecording r;
    LoopbackWiring wiring;
    ASSERT_TRUE (r.open (tmp, -1.0)) << r.error;
    ASSERT_TRUE (wiring.connectOutputsToInputs());
    auto& transport = getTransport (*r.edit);
    transport.setRecordingFolder (juce::File (folder));
    ASSERT_TRUE (transport.record().wasOk());
    // Until a flush has put a second of the take in its file, as its header says.
    const auto flushedSeconds = [&] {
        for (const auto& take : juce::File (folder).findChildFiles (juce::File::findFiles, false, "*.wav"))
            if (auto reader = openWav (take); reader != nullptr && reader->sampleRate > 0
                                              && reader->lengthInSamples * reader->numChannels * reader->bitsPerSample / 8 <= take.getSize())
                return (double) reader->lengthInSamples / reader->sampleRate;
        return 0.0;
    };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return flushedSeconds() >= 1.0; })) << "no second of the take reached its file";
    juce::File (folder).getChildFile ("recording.started").replaceWithText ("1");
    pumpMessagesFor (60000);
}

TEST (JackAudioRecording, ARecorderKilledMidTakeLeavesAFileThatOpensWithItsAudio)
{
    SKIP_JACK_UNDER_TSAN(); // the child opens the device as the tests above do
    TempFolder tmp;
    const auto folder = tmp.file ("Recordings");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ::setenv ("KORIMBALE_RECORD_CHILD_FOLDER", folder.getFullPathName().toRawUTF8(), 1);
    char self[4096] = {};
    ASSERT_GT (::readlink ("/proc/self/exe", self, sizeof (self) - 1), 0);
    std::string filter = "--gtest_filter=JackAudioRecordingChild.DISABLED_RecordsUntilKilled";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = { self, filter.data(), disabled.data(), nullptr };
    pid_t child = 0;
    ASSERT_EQ (::posix_spawn (&child, self, nullptr, nullptr, argv, environ), 0);
    // A child left running by a failed check is ended with the test.
    struct Reaper
    {
        pid_t& pid;
        ~Reaper()
        {
            if (pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }
    } reaper { child };

    const auto marker = folder.getChildFile ("recording.started");
    for (int i = 0; i < 1200 && ! marker.existsAsFile(); ++i)
    {
        int status = 0;
        if (::waitpid (child, &status, WNOHANG) == child)
        {
            child = 0;
            FAIL() << "the recorder ended by itself with status " << status;
        }
        juce::Thread::sleep (50);
    }
    ASSERT_TRUE (marker.existsAsFile()) << "the recorder never started";
    juce::Thread::sleep (300);
    ::kill (child, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    child = 0;
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

    const auto takes = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (takes.size(), 1);
    auto reader = openWav (takes[0]);
    ASSERT_NE (reader, nullptr) << "the killed take does not open";
    EXPECT_EQ (reader->numChannels, 2u);
    // A second of it was in the file before the marker, and files only grow.
    EXPECT_GE (reader->lengthInSamples, (juce::int64) (1.0 * reader->sampleRate));
    EXPECT_LE (reader->lengthInSamples * 8, takes[0].getSize()) << "the header claims no more than the file holds";
    juce::AudioBuffer<float> got (2, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    const int lastHalfSecond = (int) (0.5 * reader->sampleRate);
    EXPECT_GT (got.getMagnitude (0, got.getNumSamples() - lastHalfSecond, lastHalfSecond), 0.3f) << "the sine, up to the last flush";
}

} // namespace
