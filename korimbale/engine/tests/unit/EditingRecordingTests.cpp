// MIDI recording through the default input: set up, arm, record notes
// injected into the default MIDI input, and find them in a clip.
#include "EditingTestSupport.h"
#include "editing/MidiRecording.h"

#include "daw/model/MidiList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
using RecordingFixture = MidiTrackFixture;
} // namespace

// Runs one whole recording in the order the calls need: set up the input, which also arms the
// track, start, send a note, stop, and only then look for the clip. The messages go through the
// device manager's default MIDI input, so no hardware is needed. The waits in between keep the
// message loop running and put time between the two messages.
TEST_F (RecordingFixture, NotesInjectedIntoTheDefaultInputAreRecordedIntoAClip)
{
    // The test injects into this device, so without it there is nothing to record from.
    ASSERT_NE (engine->getDeviceManager()->getDefaultMidiInDevice(), nullptr);
    ASSERT_TRUE (engine->setupVirtualMidiRecording (trackId.c_str()));
    EXPECT_TRUE (engine->isArmed (trackId.c_str()));
    EXPECT_FALSE (engine->isMidiRecording (""));

    ASSERT_TRUE (engine->startMidiRecording (trackId.c_str()));
    // The id isn't looked up: any text gets the state of the transport, which is recording now.
    EXPECT_TRUE (engine->isMidiRecording ("anything"));
    // Gives the transport time to get going before the note arrives.
    pumpMessagesFor (200);
    auto* dm = engine->getDeviceManager();
    // Note 64 at velocity 100 has to come back unchanged from the clip.
    dm->injectMIDIMessageToDefaultDevice (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    pumpMessagesFor (300);
    // The matching note-off about 300 ms later gives the note its end before recording stops.
    dm->injectMIDIMessageToDefaultDevice (juce::MidiMessage::noteOff (1, 64));
    pumpMessagesFor (100);
    // The clip is looked for only after this call has returned.
    ASSERT_TRUE (engine->stopMidiRecording (trackId.c_str()));
    EXPECT_FALSE (engine->isMidiRecording (trackId.c_str()));

    auto* track = daw::getAudioTracks (*engine->getEdit())[0];
    // Exactly one clip: a single take must not be split or stored twice.
    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = dynamic_cast<daw::MidiClip*> (track->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (clip->getSequence().getNotes().size(), 1);
    auto note = clip->getSequence().getNotes()[0];
    EXPECT_EQ (note->getNoteNumber(), 64);
    EXPECT_EQ (note->getVelocity(), 100);
    // The null device's clock decides the stamps; the note is at least one tick long.
    EXPECT_GE (note->getLengthBeats().inBeats(), 1.0 / 960.0 - 1e-12);
    EXPECT_GE (note->getStartBeat().inBeats(), 0.0);

    // The recorded clip is in the MIDI document too.
    const auto doc = nlohmann::json::parse (engine->getMidiDataForTrack (trackId.c_str()));
    EXPECT_EQ (doc["numClips"], 1u);
}

TEST_F (RecordingFixture, ArmingTogglesAndSetupMovesTheInput)
{
    ASSERT_TRUE (engine->setupVirtualMidiRecording (trackId.c_str()));
    // The toggle returns the new state, so false here means "now disarmed" and not that the call
    // failed.
    EXPECT_FALSE (engine->armTrack (trackId.c_str())) << "armed: the toggle disarms";
    EXPECT_FALSE (engine->isArmed (trackId.c_str()));
    EXPECT_TRUE (engine->armTrack (trackId.c_str()));
    EXPECT_TRUE (engine->isArmed (trackId.c_str()));

    ASSERT_TRUE (engine->newAudioTrack());
    // Index 0 is the fixture's own track, so the new audio track is 1 and the MIDI track made
    // below is 2.
    const auto plain = daw::getAudioTracks (*engine->getEdit())[1]->itemID.toString().toStdString();
    // False can also mean that there was nothing to arm, so the return value alone doesn't tell
    // the two cases apart.
    EXPECT_FALSE (engine->armTrack (plain.c_str())) << "no input targets it";
    EXPECT_FALSE (engine->isArmed (plain.c_str()));

    ASSERT_TRUE (engine->newMidiTrack());
    const auto other = daw::getAudioTracks (*engine->getEdit())[2]->itemID.toString().toStdString();
    // There is one default input, and setting it up for another track takes it away from the
    // first.
    ASSERT_TRUE (engine->setupVirtualMidiRecording (other.c_str()));
    EXPECT_TRUE (engine->isArmed (other.c_str()));
    EXPECT_FALSE (engine->isArmed (trackId.c_str())) << "the default input moved to the other track";

    // A session load disarms nothing it does not know of, and bad ids fail.
    for (const char* bad : { (const char*) nullptr, "", "x", "0", "424242" })
    {
        EXPECT_FALSE (engine->armTrack (bad));
        EXPECT_FALSE (engine->isArmed (bad));
        EXPECT_FALSE (engine->setupVirtualMidiRecording (bad));
        // The device argument is an input name used elsewhere in the engine, so the bad id is what
        // gets refused.
        EXPECT_FALSE (engine->setupMidiRecording (bad, "All MIDI Ins"));
    }
    EXPECT_FALSE (engine->startMidiRecording (""));
    EXPECT_FALSE (engine->isMidiRecording ("")) << "an empty id still answers the transport";
}

TEST_F (RecordingFixture, DeviceListAndSwitches)
{
    // Read as ordered_json because the order of the keys is checked below.
    const auto list = nlohmann::ordered_json::parse (engine->getAvailableMidiInputDevices());
    ASSERT_TRUE (list.is_array());
    const auto def = engine->getDeviceManager()->getDefaultMidiInDevice();
    ASSERT_NE (def, nullptr);
    bool sawDefault = false;
    for (auto& d : list)
    {
        std::vector<std::string> keys;
        for (auto& [k, v] : d.items())
            keys.push_back (k);
        EXPECT_EQ (keys, (std::vector<std::string> { "name", "deviceID", "enabled", "deviceType", "isDefault" }));
        EXPECT_EQ (d["deviceType"], "midi");
        if (d["isDefault"].get<bool>())
        {
            sawDefault = true;
            // The flag has to sit on the same device that the device manager calls its default.
            EXPECT_EQ (d["name"], def->getName().toStdString());
        }
    }
    // Needed because the loop would also pass on an empty list or on one without a default.
    EXPECT_TRUE (sawDefault);

    const auto name = def->getName().toStdString();
    // Switched off and on again, so both directions are seen and the device ends up enabled.
    ASSERT_TRUE (engine->enableMidiInputDevice (name.c_str(), false));
    EXPECT_FALSE (engine->isMidiInputDeviceEnabled (name.c_str()));
    ASSERT_TRUE (engine->enableMidiInputDevice (name.c_str(), true));
    EXPECT_TRUE (engine->isMidiInputDeviceEnabled (name.c_str()));
    EXPECT_FALSE (engine->enableMidiInputDevice ("", true));
    // This works only if changing the case changes the name, so the default device's name must
    // contain a lower-case letter, and a capital for the setup call below.
    EXPECT_FALSE (engine->enableMidiInputDevice (juce::String (name).toUpperCase().toRawUTF8(), true)) << "names are compared exactly";
    EXPECT_FALSE (engine->setupMidiRecording (trackId.c_str(), juce::String (name).toLowerCase().toRawUTF8()));
}

// Arming needs nothing but an Edit and its track: with no input targeting the
// track there is nothing to arm, and the toggle answers so.
TEST (ArmingOverAnEdit, WorksWithoutAnEngine)
{
    daw::Engine dawEngine { "ArmingTests" };
    auto edit = std::make_unique<daw::Edit> (daw::Edit::Options { dawEngine, daw::createEmptyEdit (dawEngine), {} });
    auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr);
    ASSERT_NE (track, nullptr);
    EXPECT_FALSE (zorvi::isTrackArmed (*edit, *track, "t"));
    // With nothing to arm the toggle answers false, and the check after it shows that the state
    // didn't flip either.
    EXPECT_FALSE (zorvi::toggleTrackArm (*edit, *track, "t"));
    EXPECT_FALSE (zorvi::isTrackArmed (*edit, *track, "t"));
}
