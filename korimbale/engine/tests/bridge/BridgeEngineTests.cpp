// One round of each family through the real engine on the null device,
// through the bridge alone: a session built, mixed, played, saved and loaded;
// devices, routing, buses and aux tracks; meters; MIDI; stems; the plug-in,
// automation and analysis calls answering in their documented forms; and the
// engine's own reports reaching the closures handed to the bridge.
#include "RealBridgeFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <thread>

namespace zorvi::bridge::test
{
namespace
{
using B = ZorviEngineBindings;
using nlohmann::json;

// These tests put a real engine through whole rounds of work, changing it through the bridge and
// reading the result back as plain values or parsed JSON. The fixture adds two ways past the
// bridge: one to the engine itself, and one that plays the audio device by pushing blocks through
// it. Each test starts with a new session, because tracks, clips and markers need one to live in.
// Reports from the timer and from renders arrive only while the test pumps messages, so a test has
// to pump before it looks.
struct RealBridge : RealEngineBridge
{
    // The cast is unchecked: it holds only as long as the fixture's bridge really is an
    // EngineBindings.
    ZorviEngine& engine() { return static_cast<EngineBindings&> (bridge).getEngine(); }

    // Can be called from any thread a test chooses, and that thread then serves as the audio
    // thread for these blocks.
    void runBlocks (int n)
    {
        auto* device = engine().getDeviceManager()->getNullDevice();
        // ASSERT leaves only this helper, not the calling test, so without a device a test runs on
        // with no blocks processed.
        ASSERT_NE (device, nullptr);
        juce::AudioBuffer<float> out (device->getNumDeviceOutputs(), engine().getDeviceManager()->getBlockSize());
        for (int i = 0; i < n; ++i)
        {
            // The buffer is reused, so it is emptied to keep one block's samples out of the next.
            out.clear();
            device->processBlock (nullptr, out);
        }
    }
};

TEST_F (RealBridge, ASessionIsBuiltMixedPlayedSavedAndLoaded)
{
    ASSERT_TRUE (bridge.newSession());
    const auto audio = newTrack (&B::newAudioTrack);
    const auto midi = newTrack (&B::newMidiTrack);
    ASSERT_FALSE (audio.empty());
    ASSERT_FALSE (midi.empty());

    // Mixing.
    const std::string name = "Gr\xc3\xbcn \xe2\x99\xab";
    // Holds a two-byte and a three-byte UTF-8 character, so a bridge that lost or changed bytes
    // would show here and again after the load.
    bridge.setTrackName (audio, name);
    EXPECT_EQ (bridge.getTrackName (audio), B::TextResult (name));
    // An unknown track reads as an empty name, not as an absent one.
    EXPECT_EQ (bridge.getTrackName ("999999"), B::TextResult (""));
    bridge.setVolume (audio, 0.5f); // a fader position
    EXPECT_NEAR (bridge.getVolume (audio), 0.5f, 0.001f);
    bridge.setPan (audio, 0.25f);
    EXPECT_NEAR (bridge.getPan (audio), 0.25f, 0.001f);
    bridge.muteTrack (audio, true);
    bridge.soloTrack (midi, true);
    EXPECT_TRUE (bridge.isMuted (audio));
    EXPECT_TRUE (bridge.isSoloed (midi));
    bridge.setTrackHeight (audio, 120);
    EXPECT_EQ (bridge.getTrackHeight (audio), 120);
    // The colour does not fit a positive int, so it travels as a negative number. Casting the
    // answer back to unsigned restores the same bits for the comparison.
    bridge.setTrackColor (audio, (int) 0xff336699);
    EXPECT_EQ ((unsigned) bridge.getTrackColor (audio), 0xff336699u);
    bridge.setMasterVolume (-3.0f);
    EXPECT_NEAR (bridge.getMasterVolume(), -3.0f, 0.01f);

    // Tempo, time signature, loop, transport.
    bridge.setBpm (100.0f);
    EXPECT_NEAR (bridge.getBpm(), 100.0f, 0.001f);
    EXPECT_TRUE (bridge.setTimeSignature (3, 4));
    // A numerator of 0 is refused and must change nothing: the two checks below still find 3/4.
    EXPECT_FALSE (bridge.setTimeSignature (0, 4));
    EXPECT_EQ (parsed (bridge.getTimeSignature())["numerator"], 3);
    EXPECT_EQ (parsed (bridge.getTimeSignature())["signatures"].dump(), "[[0.0,3,4]]") << "the whole list crosses the bridge";
    EXPECT_TRUE (bridge.setLoopMarkerEndPosition (2, 0));
    EXPECT_EQ (parsed (bridge.getLoopMarkerPositions())["loop_end"]["bars"], 2);
    bridge.play();
    EXPECT_TRUE (bridge.isPlaying());
    bridge.stop();
    EXPECT_FALSE (bridge.isPlaying());
    // A position before the start is held at 0.
    bridge.seek (-4.0f);
    EXPECT_EQ (bridge.getCurentTimelineValue(), 0.0f);

    // MIDI: a clip with two notes, one more added, one deleted.
    ASSERT_TRUE (bridge.addMidiClipToTrack (midi, 0.0, R"([{"pitch":60,"startTime":0.0,"velocity":90,"length":0.5},{"pitch":64,"startTime":0.5,"velocity":80,"length":0.5}])"));
    auto document = parsed (bridge.getMidiDataForTrack (midi));
    ASSERT_EQ (document["clips"].size(), 1u);
    EXPECT_EQ (document["clips"][0]["numNotes"], 2);
    const auto clipId = document["clips"][0]["clipId"].get<std::string>();
    EXPECT_TRUE (bridge.addMidiNote (clipId, 1.0, 0.25, 67));
    // The id comes from the document read before the third note was added, so it names one of the
    // first two. Notes keep their ids when others are added.
    EXPECT_TRUE (bridge.deleteMidiNote (clipId, document["clips"][0]["notes"][0]["noteId"].get<std::string>()));
    // 2 + 1 - 1 = 2. The count would also be 2 if neither edit had happened, so the two answers
    // above are part of the proof.
    EXPECT_EQ (parsed (bridge.getMidiDataForTrack (midi))["clips"][0]["numNotes"], 2);
    EXPECT_EQ (bridge.getLiveMidiNotes (midi), B::TextResult ("[]"));

    // Markers and undo.
    const auto marker = bridge.addMarker ("Chorus", 2.0, 4.0);
    ASSERT_TRUE (marker.has_value() && ! marker->empty());
    EXPECT_EQ (parsed (bridge.getMarkers())[0]["name"], "Chorus");
    EXPECT_TRUE (bridge.removeMarker (*marker));
    EXPECT_EQ (parsed (bridge.getMarkers()).size(), 0u);
    // Joins the timeline and the markers so that an undo shows whichever of them it changes. The
    // test need not know which edit the engine counts as the last.
    auto state = [&] { return bridge.getTimeline().value_or ("") + bridge.getMarkers().value_or (""); };
    const auto edited = state();
    EXPECT_TRUE (bridge.undo());
    EXPECT_NE (state(), edited);
    EXPECT_TRUE (bridge.redo());
    EXPECT_EQ (state(), edited);

    // Saved to its file, then loaded again from that file's text.
    const auto file = tmp.dir.getChildFile ("Song.dravoedit");
    // Gives the file known text first, so finding <EDIT in it later proves that saveSession wrote
    // it.
    ASSERT_TRUE (file.replaceWithText ("not yet saved"));
    bridge.setEditFilePath (file.getFullPathName().toStdString());
    bridge.saveSession();
    const auto saved = file.loadFileAsString().toStdString();
    EXPECT_NE (saved.find ("<EDIT"), std::string::npos);

    // Clears the session before loading. Without this the track would still be there from before,
    // and finding it after loadEdit would prove nothing.
    ASSERT_TRUE (bridge.newSession());
    EXPECT_EQ (trackIds().count (audio), 0u);
    ASSERT_TRUE (bridge.loadEdit (saved));
    EXPECT_EQ (trackIds().count (audio), 1u);
    EXPECT_EQ (bridge.getTrackName (audio), B::TextResult (name));
    EXPECT_TRUE (bridge.isMuted (audio));
    // The MIDI track is found under its old id, so ids as well as contents survive the saving and
    // loading.
    EXPECT_EQ (parsed (bridge.getMidiDataForTrack (midi))["clips"][0]["numNotes"], 2);
}

TEST_F (RealBridge, DevicesRoutingBusesAndAuxTracks)
{
    ASSERT_TRUE (bridge.newSession());
    const auto track = newTrack (&B::newAudioTrack);

    // What these lists hold depends on the device, so only their form is checked; an empty array
    // passes.
    EXPECT_TRUE (parsed (bridge.getAvailableAudioOutputDevices()).is_array());
    EXPECT_TRUE (parsed (bridge.getAvailableInputs()).is_array());
    EXPECT_TRUE (parsed (bridge.getAvailableSampleRates()).is_array());
    EXPECT_TRUE (parsed (bridge.getAvailableBufferSizes()).is_array());
    EXPECT_GT (bridge.getSampleRate(), 0);
    EXPECT_GT (bridge.getBufferSize(), 0);
    const auto output = bridge.getAudioOutputDevice();
    EXPECT_FALSE (bridge.setAudioOutputDevice (std::nullopt));
    // The refused call must also leave the chosen device as it was.
    EXPECT_EQ (bridge.getAudioOutputDevice(), output);

    EXPECT_TRUE (parsed (bridge.getInputForTrack (track)).is_object());
    EXPECT_TRUE (parsed (bridge.getAvailableOutputsForTrack (track)).is_array());
    EXPECT_EQ (bridge.getOutputForTrack ("no such track"), B::TextResult ("{}"));
    // Two names that look alike have opposite effects: "No Output" disconnects the track, and
    // "None" further down connects it again.
    bridge.setOutputForTrack (track, "No Output");
    EXPECT_EQ (parsed (bridge.getOutputForTrack (track))["disconnected"], true);
    bridge.setOutputForTrack (track, "None");
    EXPECT_EQ (parsed (bridge.getOutputForTrack (track))["disconnected"], false);

    const auto bus = parsed (bridge.createBus ("Drums Bus"));
    EXPECT_EQ (bus["busName"], "Drums Bus");
    // rfind with position 0 looks only at the start of the text, so 0 means the id begins with
    // "bus_".
    EXPECT_EQ (bus["busId"].get<std::string>().rfind ("bus_", 0), 0u);
    bool listed = false;
    for (auto& b : parsed (bridge.getBusList()))
        listed = listed || b["busName"] == "Drums Bus";
    EXPECT_TRUE (listed);
    // The byte ff does not occur in UTF-8, so the name cannot be put into the JSON answer and the
    // empty object comes back.
    EXPECT_EQ (bridge.createBus ("Drums\xff"), B::TextResult ("{}")) << "not UTF-8";
    EXPECT_FALSE (bridge.setTrackOutputToBus ("no such track", "Drums Bus"));
    EXPECT_TRUE (bridge.setTrackOutputToBus (track, "Drums Bus"));
    EXPECT_EQ (parsed (bridge.getTrackOutputBus (track))["busName"], "Drums Bus");
    // The bus is deleted while the track still feeds it, and the deletion has to succeed all the
    // same.
    EXPECT_TRUE (bridge.deleteBus ("Drums Bus"));

    const auto aux = parsed (bridge.createAuxTrack ("FX Return"));
    // Checked first because a failed answer need not carry the id read on the following line.
    ASSERT_EQ (aux["success"], true);
    const auto auxId = aux["auxTrackId"].get<std::string>();
    bool auxListed = false;
    for (auto& a : parsed (bridge.getAvailableAuxTracks()))
        auxListed = auxListed || a["auxTrackId"] == auxId;
    EXPECT_TRUE (auxListed);
    EXPECT_EQ (parsed (bridge.deleteAuxTrack (auxId))["success"], true);
}

TEST_F (RealBridge, MetersStemsAndTheFamiliesOfOtherPartsAnswerInTheirForms)
{
    ASSERT_TRUE (bridge.newSession());
    const auto track = newTrack (&B::newAudioTrack);
    const auto levels = bridge.getAllLevelMeterValues ({ track, "no such track" });
    // One entry for the track, one for the unknown id and one for the master. An unknown id is not
    // left out; it gets the -100 pair.
    ASSERT_EQ (levels.size(), 3u);
    EXPECT_EQ (levels.at ("no such track"), (B::LevelPair { -100.0f, -100.0f }));
    EXPECT_TRUE (levels.count ("master"));
    EXPECT_EQ (bridge.getLevelMeterValueLeftTrackId ("no such track"), -100.0f);

    EXPECT_EQ (bridge.getNudgePosition(), 0);
    EXPECT_EQ (bridge.getPitchValue ("no such track"), 0.0f);
    EXPECT_TRUE (parsed (bridge.saveJson (true)).is_object());
    EXPECT_TRUE (parsed (bridge.getSimpleMixState()).is_object());
    EXPECT_FALSE (bridge.updateFromJson ("{}", false));
    bridge.enableFilterForStem (7, "Echo", "not rack data"); // refused by the engine, no failure
    bridge.removeFilter (-1, "Echo");

    // Answers that hold whether or not plug-in hosting and analysis are in
    // this build.
    EXPECT_TRUE (parsed (bridge.getAvailablePlugins()).is_array());
    EXPECT_EQ (bridge.createPluginUI ("no such track", "Synth"), nullptr);
    EXPECT_EQ (bridge.getAutomationCurveData ("no such track", "Volume", std::nullopt), B::TextResult ("[]"));
    // Tempo detection answers a number, so -1 stands for no result here where text calls use "" or
    // "[]".
    EXPECT_EQ (bridge.detectBpmForClip ("no such clip"), -1.0f);
    EXPECT_EQ (bridge.getClipSourceFilePath ("no such clip"), B::TextResult (""));
    std::vector<float> block (1024, 0.0f);
    // Only a pointer is passed, without a length, so the caller has to provide enough samples. The
    // test gives 1024 and expects 512 values, or none where the build has no analysis.
    const auto spectrum = ZorviEngineBindings::processFFT (block.data());
    EXPECT_TRUE (spectrum.empty() || spectrum.size() == 512u);
    EXPECT_TRUE (ZorviEngineBindings::processFFT (nullptr).empty());
}

TEST_F (RealBridge, TheTimerReportsTheClosureThatIsSetAndNoneAfterRemoval)
{
    ASSERT_TRUE (bridge.newSession());
    std::vector<std::string> heard;
    bridge.setIsEnabledClickTrackCallback ([&] (bool on) { heard.push_back (std::string ("first ") + (on ? "on" : "off")); });
    bridge.enableClickTrack (true);
    // The closure is not awaited inside enableClickTrack; the report comes through the message
    // loop, so the test pumps until it is there.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! heard.empty(); }));
    EXPECT_EQ (heard, (std::vector<std::string> { "first on" }));

    bridge.setIsEnabledClickTrackCallback ([&] (bool on) { heard.push_back (std::string ("second ") + (on ? "on" : "off")); });
    bridge.enableClickTrack (false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return heard.size() > 1; }));
    // The change to off is heard by the second closure alone. A "first off" would mean that the
    // replaced one was still connected.
    EXPECT_EQ (heard, (std::vector<std::string> { "first on", "second off" }));

    bridge.setIsEnabledClickTrackCallback ({});
    bridge.enableClickTrack (true);
    // Silence has no condition to wait for, so the test pumps for a fixed time in which a report
    // would have come.
    pumpFor (200);
    EXPECT_EQ (heard.size(), 2u);
}

TEST_F (RealBridge, MasterOutputReachesTheClosureOnTheAudioThreadUntilRemoved)
{
    ASSERT_TRUE (bridge.newSession());
    std::atomic<int> calls { 0 };
    std::atomic<unsigned> frames { 0 };
    bridge.setMasterAudioOutputCallback ([&] (const float* l, const float* r, std::uint32_t n, double) {
        // The frame count is stored only when both channels are there. With a null channel it
        // stays 0 and the comparison with the block size fails.
        if (l != nullptr && r != nullptr)
            frames = n;
        ++calls;
    });
    std::thread audio ([&] { runBlocks (8); });
    // Joined before the counts are read, so exactly the 8 calls of the 8 blocks are in.
    audio.join();
    EXPECT_EQ (calls.load(), 8);
    EXPECT_EQ ((int) frames.load(), engine().getDeviceManager()->getBlockSize());

    bridge.setMasterAudioOutputCallback ({});
    runBlocks (4);
    // The 4 blocks after the removal are processed but not heard; a connected closure would bring
    // the count to 12.
    EXPECT_EQ (calls.load(), 8);
}

TEST_F (RealBridge, TheRenderCompletionArrivesOnceOnTheMessageThreadAfterTheCallWithAndWithoutAnEdit)
{
    ASSERT_TRUE (bridge.newSession());
    ASSERT_TRUE (bridge.setLoopMarkerEndPosition (1, 0));
    const auto out = tmp.dir.getChildFile ("exports");
    ASSERT_TRUE (out.createDirectory());

    struct Heard
    {
        std::vector<bool> results;
        // Starts true and is only ever combined with "and", so one completion on a wrong thread
        // stays visible whatever follows. beforeReturn works the other way round, with "or".
        bool onMessageThread = true;
        bool returned = false;
        bool beforeReturn = false;
    };
    // The completion keeps a reference to h, so the caller's Heard has to live until the result
    // has arrived.
    auto render = [&] (Heard& h) {
        const bool started = bridge.renderMixWithFileName ("Mix", ".wav", out.getFullPathName().toStdString(), [&h] (bool ok) {
            h.results.push_back (ok);
            h.onMessageThread = h.onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            h.beforeReturn = h.beforeReturn || ! h.returned;
        });
        // Set only after the bridge call is over. A completion that finds it still false came from
        // inside the call.
        h.returned = true;
        return started;
    };

    Heard withEdit;
    EXPECT_TRUE (render (withEdit));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! withEdit.results.empty(); }));
    // Pumps on after the first result so that a second one would have time to arrive and spoil the
    // comparison below.
    pumpFor (100);
    EXPECT_EQ (withEdit.results, (std::vector<bool> { true }));
    EXPECT_TRUE (withEdit.onMessageThread);
    EXPECT_FALSE (withEdit.beforeReturn);
    EXPECT_TRUE (out.getChildFile ("Mix.wav").existsAsFile());

    // Goes past the bridge to leave the engine without an Edit, which makes the next render fail
    // at once.
    engine().replaceEdit (nullptr);
    Heard withoutEdit;
    EXPECT_FALSE (render (withoutEdit));
    // The failure is already known here but must not have been delivered: the caller first gets
    // its answer, then the completion through the message loop.
    EXPECT_TRUE (withoutEdit.results.empty());
    pumpFor (200);
    EXPECT_EQ (withoutEdit.results, (std::vector<bool> { false }));
    EXPECT_TRUE (withoutEdit.onMessageThread);
    EXPECT_FALSE (withoutEdit.beforeReturn);
}
} // namespace
} // namespace zorvi::bridge::test
