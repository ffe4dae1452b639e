// Live MIDI messages injected into the default MIDI input: what arrives there,
// and what is refused before anything is sent.
#include "EditingTestSupport.h"

#include "daw/model/MidiList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zorvi::test;

namespace
{
// Keeps a copy of every message the device passes to its listeners, in arrival order, so a test
// can check the bytes, the count and that nothing arrived at all.
struct Capture : daw::MidiInputDevice::Listener
{
    std::vector<juce::MidiMessage> messages;
    void handleIncomingMidiMessage (daw::MidiInputDevice&, const juce::MidiMessage& m) override { messages.push_back (m); }
};

// Hooks the capture onto the default MIDI input that the engine reports once the base fixture has
// built its session.
struct LiveMidiFixture : MidiTrackFixture
{
    std::shared_ptr<daw::MidiInputDevice> device;
    Capture capture;

    void SetUp() override
    {
        MidiTrackFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        device = engine->getDeviceManager()->getDefaultMidiInDevice();
        ASSERT_NE (device, nullptr);
        device->addListener (&capture);
    }
    void TearDown() override
    {
        // The capture is a member of the fixture while the device is shared and may outlive it, so
        // the listener has to go before the fixture does. The pointer is null here if SetUp
        // stopped early or a test has already let go of the device.
        if (device != nullptr)
            device->removeListener (&capture);
    }
    std::vector<juce::uint8> lastBytes() const
    {
        // With nothing captured the result is empty, so a byte comparison fails normally instead
        // of calling back() on an empty vector.
        if (capture.messages.empty())
            return {};
        auto& m = capture.messages.back();
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }
};
using Bytes = std::vector<juce::uint8>;
} // namespace

// Each check reads the capture straight after the send without pumping messages, so the test
// relies on the message arriving before the call returns.
TEST_F (LiveMidiFixture, EachSendReachesTheDefaultInputAsItsMessage)
{
    const char* id = trackId.c_str();
    ASSERT_TRUE (engine->sendMidiNoteOn (id, 0, 60, 0.5f));
    EXPECT_EQ (lastBytes(), (Bytes { 0x90, 60, 64 })) << "0.5 x 127 rounds to 64, channel 0 is MIDI channel 1";
    // The channel is added to the status byte: 0x90 + 15 gives 0x9F, the highest channel.
    ASSERT_TRUE (engine->sendMidiNoteOn (id, 15, 127, 1.0f));
    EXPECT_EQ (lastBytes(), (Bytes { 0x9F, 127, 127 }));
    ASSERT_TRUE (engine->sendMidiNoteOn (id, 0, 60, 0.0f));
    ASSERT_EQ (capture.messages.size(), 3u);
    // Either a note-on or a note-off status is accepted for velocity 0; only the zero velocity is
    // pinned.
    EXPECT_TRUE (capture.messages.back().isNoteOnOrOff());
    EXPECT_EQ (capture.messages.back().getVelocity(), 0);
    ASSERT_TRUE (engine->sendMidiNoteOff (id, 0, 60));
    EXPECT_TRUE (capture.messages.back().isNoteOff());
    EXPECT_EQ (capture.messages.back().getNoteNumber(), 60);
    ASSERT_TRUE (engine->sendMidiControlChange (id, 0, 64, 127));
    EXPECT_EQ (lastBytes(), (Bytes { 0xB0, 64, 127 })) << "sustain pressed";
    ASSERT_TRUE (engine->sendMidiControlChange (id, 0, 64, 0));
    EXPECT_EQ (lastBytes(), (Bytes { 0xB0, 64, 0 })) << "sustain released";
    // A program change carries one data byte, so the message is two bytes long: 0xC0 + 3, then the
    // program.
    ASSERT_TRUE (engine->sendMidiProgramChange (id, 3, 10));
    EXPECT_EQ (lastBytes(), (Bytes { 0xC3, 10 }));
    // The 14-bit bend travels as two 7-bit halves, low half first: 8192 is 64 x 128 + 0, hence
    // 0x00 then 0x40.
    ASSERT_TRUE (engine->sendMidiPitchBend (id, 0, 8192));
    EXPECT_EQ (lastBytes(), (Bytes { 0xE0, 0x00, 0x40 })) << "centre";
    ASSERT_TRUE (engine->sendMidiPitchBend (id, 1, 16383));
    EXPECT_EQ (lastBytes(), (Bytes { 0xE1, 0x7F, 0x7F }));
    // Three note-ons, one note-off, two controllers, one program change and two bends make nine,
    // so no send was doubled or lost.
    EXPECT_EQ (capture.messages.size(), 9u);
}

TEST_F (LiveMidiFixture, MessagesReachTheTrackTheDefaultInputTargets)
{
    ASSERT_TRUE (engine->setupVirtualMidiRecording (trackId.c_str()));
    ASSERT_TRUE (engine->startMidiRecording (trackId.c_str()));
    // Recording and message handling need real time to run, so the test pumps between the steps;
    // the 300 ms pause below also gives the note a length.
    pumpMessagesFor (200);
    // 100/127 scaled by 127 comes back as 100, the velocity expected in the recorded clip.
    ASSERT_TRUE (engine->sendMidiNoteOn (trackId.c_str(), 0, 67, 100.0f / 127.0f));
    pumpMessagesFor (300);
    ASSERT_TRUE (engine->sendMidiNoteOff (trackId.c_str(), 0, 67));
    pumpMessagesFor (100);
    ASSERT_TRUE (engine->stopMidiRecording (trackId.c_str()));

    auto* track = daw::getAudioTracks (*engine->getEdit())[0];
    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = dynamic_cast<daw::MidiClip*> (track->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (clip->getSequence().getNotes().size(), 1);
    EXPECT_EQ (clip->getSequence().getNotes()[0]->getNoteNumber(), 67);
    EXPECT_EQ (clip->getSequence().getNotes()[0]->getVelocity(), 100);
}

TEST_F (LiveMidiFixture, BadArgumentsAndIdsAreRefusedAndSendNothing)
{
    // A folder's id names a real track in the Edit, so this case shows that an id which exists is
    // not enough.
    auto folder = engine->getEdit()->insertNewFolderTrack (daw::TrackInsertPoint::getEndOfTracks (*engine->getEdit()), nullptr);
    const auto folderId = folder->itemID.toString().toStdString();
    // NaN makes every ordered comparison false, so a test such as "below 0 or above 1" alone would
    // let it through.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const char* t = trackId.c_str();
    struct Case
    {
        const char* what;
        std::function<bool()> call;
    };
    // Each case spoils one argument and keeps the others valid, so a refusal can only come from
    // the named one. The integers sit one step outside their ranges: channels 0 to 15, data 0 to
    // 127, bend 0 to 16383.
    const std::vector<Case> cases {
        { "channel 16", [&] { return engine->sendMidiNoteOn (t, 16, 60, 0.5f); } },
        { "channel -1", [&] { return engine->sendMidiNoteOn (t, -1, 60, 0.5f); } },
        { "note 128", [&] { return engine->sendMidiNoteOn (t, 0, 128, 0.5f); } },
        { "velocity 1.01", [&] { return engine->sendMidiNoteOn (t, 0, 60, 1.01f); } },
        { "velocity -0.1", [&] { return engine->sendMidiNoteOn (t, 0, 60, -0.1f); } },
        { "velocity NaN", [&] { return engine->sendMidiNoteOn (t, 0, 60, nan); } },
        { "velocity infinity", [&] { return engine->sendMidiNoteOn (t, 0, 60, std::numeric_limits<float>::infinity()); } },
        { "note off -1", [&] { return engine->sendMidiNoteOff (t, 0, -1); } },
        { "cc controller 128", [&] { return engine->sendMidiControlChange (t, 0, 128, 0); } },
        { "cc value 128", [&] { return engine->sendMidiControlChange (t, 0, 1, 128); } },
        { "program 128", [&] { return engine->sendMidiProgramChange (t, 0, 128); } },
        { "program channel 16", [&] { return engine->sendMidiProgramChange (t, 16, 0); } },
        { "pitch bend 16384", [&] { return engine->sendMidiPitchBend (t, 0, 16384); } },
        { "pitch bend -1", [&] { return engine->sendMidiPitchBend (t, 0, -1); } },
        { "null id", [&] { return engine->sendMidiNoteOn (nullptr, 0, 60, 0.5f); } },
        { "empty id", [&] { return engine->sendMidiNoteOff ("", 0, 60); } },
        { "id not a number", [&] { return engine->sendMidiControlChange ("abc", 0, 1, 1); } },
        { "unknown id", [&] { return engine->sendMidiPitchBend ("999999", 0, 8192); } },
        { "master id -1", [&] { return engine->sendMidiProgramChange ("-1", 0, 1); } },
        { "folder track", [&] { return engine->sendMidiNoteOn (folderId.c_str(), 0, 60, 0.5f); } },
    };
    for (auto& c : cases)
    {
        EXPECT_FALSE (c.call()) << c.what;
        EXPECT_TRUE (capture.messages.empty()) << c.what << " sent a message";
        // Clearing keeps a message leaked by one case from failing the cases after it.
        capture.messages.clear();
    }
}

TEST_F (LiveMidiFixture, WithoutADefaultInputOnlyNoteOnFails)
{
    // The listener is removed while the pointer is still held; the reset then makes TearDown skip
    // its own removal.
    device->removeListener (&capture);
    device.reset();
    for (auto& d : engine->getDeviceManager()->getMidiInDevices())
        ASSERT_TRUE (engine->enableMidiInputDevice (d->getName().toRawUTF8(), false));
    ASSERT_EQ (engine->getDeviceManager()->getDefaultMidiInDevice(), nullptr);
    // A note-on reports the missing input, whereas note-off and controller calls still return
    // true.
    EXPECT_FALSE (engine->sendMidiNoteOn (trackId.c_str(), 0, 60, 0.5f));
    EXPECT_TRUE (engine->sendMidiNoteOff (trackId.c_str(), 0, 60));
    EXPECT_TRUE (engine->sendMidiControlChange (trackId.c_str(), 0, 1, 1));
}

TEST (LiveMidiNoEdit, RefusedWithoutAnEdit)
{
    // Declared before the engine, the folder is destroyed after it.
    TempFolder tmp;
    auto engine = makeNullEngine (tmp.dir);
    engine->destroySession();
    EXPECT_FALSE (engine->sendMidiNoteOff ("1", 0, 60));
    EXPECT_FALSE (engine->sendMidiPitchBend ("1", 0, 8192));
}
