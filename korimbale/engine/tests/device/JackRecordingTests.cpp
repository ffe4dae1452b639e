// MIDI recorded through JACK's dummy backend, whose device runs in real
// time (scripts/test starts the server and names it in JACK_DEFAULT_SERVER).
#include "JackEngineFixture.h"

#include "daw/model/MidiList.h"
#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>

using namespace zorvi::test;

TEST_F (JackEngine, RecordedNotesKeepTheirTimingOnARunningDevice)
{
    ASSERT_TRUE (engine->newSession());
    ASSERT_TRUE (engine->newMidiTrack());
    engine->setCountInMode (0);
    auto& edit = *engine->getEdit();
    const auto trackId = daw::getAudioTracks (edit)[0]->itemID.toString().toStdString();
    engine->exitBackgroundMode();
    ASSERT_TRUE (engine->setupVirtualMidiRecording (trackId.c_str()));
    ASSERT_TRUE (engine->startMidiRecording (trackId.c_str()));

    // A note held for about a second, struck about half a second in; the
    // transport's own position at each strike is what the note must show.
    auto* dm = engine->getDeviceManager();
    pumpMessagesFor (500);
    const double on = engine->currentTime();
    dm->injectMIDIMessageToDefaultDevice (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    pumpMessagesFor (1000);
    const double off = engine->currentTime();
    dm->injectMIDIMessageToDefaultDevice (juce::MidiMessage::noteOff (1, 60));
    pumpMessagesFor (200);
    ASSERT_TRUE (engine->stopMidiRecording (trackId.c_str()));
    ASSERT_GT (off - on, 0.5) << "the device ran";

    auto* track = daw::getAudioTracks (edit)[0];
    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = dynamic_cast<daw::MidiClip*> (track->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (clip->getSequence().getNotes().size(), 1);
    const auto* note = clip->getSequence().getNotes()[0].get();
    const auto& tempo = edit.getTempoSequence();
    const auto startBeat = clip->getContentStartBeat() + daw::BeatDuration::fromBeats (note->getStartBeat().inBeats());
    const double start = tempo.toTime (startBeat).inSeconds();
    const double end = tempo.toTime (startBeat + note->getLengthBeats()).inSeconds();
    // Within a few device blocks (256 frames at 48 kHz are 5.3 ms) and the
    // time between reading the position and injecting.
    EXPECT_NEAR (start, on, 0.05);
    EXPECT_NEAR (end, off, 0.05);
    EXPECT_EQ (note->getVelocity(), 90);
}
