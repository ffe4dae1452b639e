// The device manager against the hardware-free null device: wave devices made
// of channel pairs, pairing and enabling, aliases, clipping, the output
// processor hand-off, MIDI inputs and saved settings.
#include "daw/devices/DeviceManager.h"
#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

using namespace daw;

// Builds the options for a manager that needs no sound hardware: the real device types are off and
// a null device with `ins` inputs and `outs` outputs stands in. MIDI scanning is off as well, so a
// result never depends on what is plugged into the machine.
DeviceManager::Options nullOptions (int ins, int outs, juce::File settings = {})
{
    DeviceManager::Options o;
    o.useHardwareDeviceTypes = false;
    o.useNullDevice = true;
    o.nullDeviceInputs = ins;
    o.nullDeviceOutputs = outs;
    o.scanMidiDevices = false;
    o.settingsFile = settings;
    return o;
}

// A client that writes a constant into every output and remembers what it saw.
struct ConstantClient : AudioCallbackClient
{
    // Distinct values let a test read from one output sample which clients were mixed: 0.75 and
    // 0.5 give 1.25 together, and 0.75 remains once the second is removed.
    explicit ConstantClient (float v) : value (v) {}
    // Keeps what the device announced. `starts` counts the calls, so a test can tell that a client
    // joining a running device was started once and not again.
    void audioDeviceAboutToStart (double sr, int bs, int, int outs) override
    {
        rate = sr;
        block = bs;
        numOuts = outs;
        ++starts;
    }
    void renderAudio (const float* const* in, int numIn, float* const* out, int numOut, int n) noexcept override
    {
        // -99 marks "no input channel", which a plain 0 would confuse with silence. Only the first
        // sample of channel 0 is kept, so a test has to put its probe value there.
        lastInput = (numIn > 0 && in[0] != nullptr) ? in[0][0] : -99.0f;
        // Assigns rather than adds, so the client does no mixing itself: a sum seen at the output
        // must have been formed by the manager.
        for (int ch = 0; ch < numOut; ++ch)
            for (int i = 0; i < n; ++i)
                out[ch][i] = value;
        ++renders;
    }
    // Neither these nor the counters are atomic, so they may be read only while no other thread
    // renders. The test with its own audio thread joins it before rendering here again.
    float value;
    double rate = 0;
    int block = 0, numOuts = 0, starts = 0, renders = 0;
    float lastInput = 0;
};

using daw::test::pumpMessages;

TEST (DeviceManager, StartsWithNoAudioDeviceAtAll)
{
    DeviceManager::Options o;
    o.useHardwareDeviceTypes = false;
    o.useNullDevice = false;
    o.scanMidiDevices = false;
    DeviceManager dm (o);
    // `initialise` answers with an error text, empty on success. Having no audio device at all
    // therefore counts as success, not as an error.
    EXPECT_TRUE (dm.initialise (2, 2).isEmpty());
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.getNumWaveInDevices(), 0);
    EXPECT_EQ (dm.getNumWaveOutDevices(), 0);
    // With no device to ask, a usable rate is still expected instead of 0.
    EXPECT_EQ (dm.getSampleRate(), 44100.0);
    EXPECT_EQ (dm.getDefaultWaveOutDevice(), nullptr);
    // Injection with only the software input still works.
    ASSERT_NE (dm.getDefaultMidiInDevice(), nullptr);
    dm.injectMIDIMessageToDefaultDevice (juce::MidiMessage::noteOn (1, 60, 0.5f));
    EXPECT_EQ (dm.getDefaultMidiInDevice()->getNumMessagesReceived(), 1);
    dm.setGlobalOutputAudioProcessor (std::make_unique<OutputCallbackProcessor> ([] (const float*, const float*, int, double) {}));
    dm.setGlobalOutputAudioProcessor (nullptr);
}

TEST (DeviceManager, WaveDevicesFollowChannelPairing)
{
    DeviceManager dm (nullOptions (4, 6));
    ASSERT_TRUE (dm.initialise (4, 6).isEmpty());
    ASSERT_NE (dm.getNullDevice(), nullptr);

    // Unpaired: one mono device per channel.
    ASSERT_EQ (dm.getNumWaveOutDevices(), 6);
    ASSERT_EQ (dm.getNumWaveInDevices(), 4);
    EXPECT_FALSE (dm.getWaveOutDevice (0)->isStereoPair());

    dm.setAllWaveOutputsToStereoPair();
    dm.setAllWaveInputsToStereoPair();
    ASSERT_EQ (dm.getNumWaveOutDevices(), 3);
    ASSERT_EQ (dm.getNumWaveInDevices(), 2);

    struct Expect
    {
        // `index` is the place in the device list and `left` and `right` are channels counted from
        // 0, while the id counts from 1: channels 2 and 3 make "waveout_3_4".
        int index, left, right;
        const char* id;
    };
    for (auto e : { Expect { 0, 0, 1, "waveout_1_2" }, Expect { 1, 2, 3, "waveout_3_4" }, Expect { 2, 4, 5, "waveout_5_6" } })
    {
        auto* d = dm.getWaveOutDevice (e.index);
        SCOPED_TRACE (e.id);
        EXPECT_TRUE (d->isStereoPair());
        EXPECT_EQ (d->getLeftChannel(), e.left);
        EXPECT_EQ (d->getRightChannel(), e.right);
        EXPECT_EQ (d->getDeviceID(), juce::String (e.id));
        EXPECT_EQ (d->getChannelSet(), juce::AudioChannelSet::stereo());
    }
    auto* in2 = dm.getWaveInDevice (1);
    EXPECT_EQ (in2->getChannels()[0].indexInDevice, 2);
    EXPECT_EQ (in2->getName(), juce::String ("Input 3 + Input 4"));

    // Splitting one pair, by a channel of that pair, gives two mono devices in its place.
    dm.setDeviceOutChannelStereo (3, false);
    // Channel 3 is the right half of the pair 2/3, so either half must lead to the pair. The list
    // becomes 0/1, 2, 3, 4/5: four devices, with the last pair moved from index 2 to index 3. A
    // mono device reports -1 as its right channel.
    ASSERT_EQ (dm.getNumWaveOutDevices(), 4);
    EXPECT_EQ (dm.getWaveOutDevice (1)->getLeftChannel(), 2);
    EXPECT_EQ (dm.getWaveOutDevice (1)->getRightChannel(), -1);
    EXPECT_EQ (dm.getWaveOutDevice (2)->getLeftChannel(), 3);
    EXPECT_TRUE (dm.getWaveOutDevice (3)->isStereoPair());

    // Through the device object, and finding by name as well as by id.
    auto* byName = dm.findWaveOutputDevice ("Output 3");
    ASSERT_NE (byName, nullptr);
    // "Output 3" is channel 2, the left half of the pair just split, so this joins it with channel
    // 3 again. The pair is looked up afresh by id below, and `byName` is not used once the list
    // has changed.
    byName->setStereoPair (true);
    EXPECT_EQ (dm.getNumWaveOutDevices(), 3);
    EXPECT_NE (dm.findWaveOutputDevice ("waveout_3_4"), nullptr);
    EXPECT_EQ (dm.findWaveOutputDevice ("nope"), nullptr);
}

TEST (DeviceManager, AliasesAndEnabledChannelsSurviveRescans)
{
    DeviceManager dm (nullOptions (2, 4));
    ASSERT_TRUE (dm.initialise (2, 4).isEmpty());
    dm.setAllWaveOutputsToStereoPair();

    auto* first = dm.getWaveOutDevice (0);
    first->setAlias ("Out 1 + 2");
    dm.setWaveOutChannelsEnabled (dm.getWaveOutDevice (1)->getChannels(), false);
    EXPECT_FALSE (dm.getWaveOutDevice (1)->isEnabled());
    EXPECT_TRUE (first->isEnabled());

    dm.rescanWaveDeviceList();
    // Fetched again by index instead of through `first`, so the check holds whether or not a
    // rescan replaces the device objects.
    EXPECT_EQ (dm.getWaveOutDevice (0)->getAlias(), juce::String ("Out 1 + 2"));
    EXPECT_FALSE (dm.getWaveOutDevice (1)->isEnabled());
    EXPECT_EQ (dm.getDefaultWaveOutDevice(), dm.getWaveOutDevice (0));

    // An empty alias clears it.
    dm.getWaveOutDevice (0)->setAlias ("  ");
    // The alias given was two spaces, not an empty string: blank text has to clear it too.
    EXPECT_TRUE (dm.getWaveOutDevice (0)->getAlias().isEmpty());
}

TEST (DeviceManager, ClientsRenderDisabledChannelsAreSilentAndClippingLimits)
{
    DeviceManager dm (nullOptions (2, 4));
    ASSERT_TRUE (dm.initialise (2, 4).isEmpty());
    dm.setAllWaveOutputsToStereoPair();
    auto* null = dm.getNullDevice();
    ASSERT_NE (null, nullptr);

    ConstantClient a (0.75f), b (0.5f);
    dm.addAudioCallbackClient (&a);
    dm.addAudioCallbackClient (&b);
    // The device is already running when the clients are added, so the start call must come from
    // the adding itself, before any block is processed.
    EXPECT_EQ (a.starts, 1);
    EXPECT_EQ (a.numOuts, 4);
    EXPECT_DOUBLE_EQ (a.rate, null->getCurrentSampleRate());

    dm.setWaveOutChannelsEnabled (dm.getWaveOutDevice (1)->getChannels(), false);

    juce::AudioBuffer<float> in (2, null->getCurrentBufferSizeSamples()), out;
    // JUCE leaves the samples of a new AudioBuffer uninitialised, so clearing has to come before
    // the one probe sample is set.
    in.clear();
    in.setSample (0, 0, 0.25f);

    ASSERT_TRUE (null->processBlock (&in, out));
    EXPECT_FLOAT_EQ (a.lastInput, 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 1.25f); // two clients add up
    // A client fills every channel it is handed, so silence here has to come from the manager and
    // not from a client that skipped the pair.
    EXPECT_FLOAT_EQ (out.getSample (2, 10), 0.0f);  // disabled pair
    EXPECT_FLOAT_EQ (out.getSample (3, 10), 0.0f);

    dm.enableOutputClipping (true);
    ASSERT_TRUE (null->processBlock (&in, out));
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 1.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 10), 1.0f);

    dm.removeAudioCallbackClient (&b);
    // Taken after the removal, so a single further render of `b` would show.
    const int rendersOfB = b.renders;
    ASSERT_TRUE (null->processBlock (&in, out));
    EXPECT_EQ (b.renders, rendersOfB);
    // Clipping is still on but leaves 0.75 alone, being below full scale. With `b` still mixed in,
    // this would read 1.0.
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.75f);
    dm.removeAudioCallbackClient (&a);
}

TEST (DeviceManager, GlobalOutputProcessorSeesTheFinalOutputAndIsSwappedSafely)
{
    DeviceManager dm (nullOptions (0, 2));
    ASSERT_TRUE (dm.initialise (0, 2).isEmpty());
    auto* null = dm.getNullDevice();
    ASSERT_NE (null, nullptr);
    ConstantClient c (2.0f);
    dm.addAudioCallbackClient (&c);
    dm.enableOutputClipping (true);

    // Atomic because the processors run on the audio thread further down. The lambdas hold
    // references to these, and locals declared after `dm` are destroyed before it, so the last
    // processor is taken out before the test ends.
    std::atomic<int> firstCalls { 0 }, secondCalls { 0 };
    std::atomic<float> seenLeft { 0.0f };
    std::atomic<int> seenFrames { 0 };
    dm.setGlobalOutputAudioProcessor (std::make_unique<OutputCallbackProcessor> (
        [&] (const float* l, const float* r, int n, double) {
            // One number shows both channels and the order of the steps: the client writes 2.0, so
            // a processor called before clipping would see 2 + 2 = 4.
            seenLeft = l[0] + r[0];
            seenFrames = n;
            ++firstCalls;
        }));

    juce::AudioBuffer<float> out;
    ASSERT_TRUE (null->processBlock (nullptr, out));
    EXPECT_EQ (firstCalls.load(), 1);
    EXPECT_FLOAT_EQ (seenLeft.load(), 2.0f); // after clipping: 1 + 1
    EXPECT_EQ (seenFrames.load(), null->getCurrentBufferSizeSamples());

    // Swapping while a (real) audio thread keeps calling back: the old
    // processor stops being called and is freed on this thread.
    std::atomic<bool> run { true };
    // Each pass has its own buffer, so this thread never touches `out`, which belongs to the
    // test's thread.
    std::thread audio ([&] { while (run) { juce::AudioBuffer<float> o; null->processBlock (nullptr, o); } });
    // Many swaps make it likely that some land in the middle of a callback, which a single one
    // would rarely do.
    for (int i = 0; i < 200; ++i)
        dm.setGlobalOutputAudioProcessor (std::make_unique<OutputCallbackProcessor> ([&] (const float*, const float*, int, double) { ++secondCalls; }));
    run = false;
    // Joining comes before collecting and counting: from here no callback can be running, so the
    // counts stand still and can be compared exactly.
    audio.join();
    dm.collectRetiredObjects();

    // Not necessarily 1: the audio thread may have called the first processor again before the
    // first swap.
    const int before = firstCalls.load();
    null->processBlock (nullptr, out);
    EXPECT_EQ (firstCalls.load(), before);
    EXPECT_GT (secondCalls.load(), 0);

    dm.setGlobalOutputAudioProcessor (nullptr);
    const int afterRemoval = secondCalls.load();
    null->processBlock (nullptr, out);
    EXPECT_EQ (secondCalls.load(), afterRemoval);
    dm.removeAudioCallbackClient (&c);
}

TEST (DeviceManager, BlocksLargerThanPreparedAreProcessedInChunks)
{
    DeviceManager dm (nullOptions (0, 2));
    ASSERT_TRUE (dm.initialise (0, 2).isEmpty());
    ConstantClient c (0.5f);
    dm.addAudioCallbackClient (&c);

    // A driver that hands over four times the announced block.
    auto* null = dm.getNullDevice();
    // The client was told this size when it started, so a block four times as long must reach it
    // as four renders, not one long one.
    const int announced = null->getCurrentBufferSizeSamples();
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (null->processBlock (nullptr, out, announced * 4));
    ASSERT_EQ (out.getNumSamples(), announced * 4);
    EXPECT_EQ (c.renders, 4);
    // The first sample, the first of the second chunk and the last of all. If the announced size
    // were 512, these would be 0, 512 and 2047; a chunk written at the wrong offset would miss one
    // of the later two.
    for (int i : { 0, announced, announced * 4 - 1 })
        EXPECT_FLOAT_EQ (out.getSample (1, i), 0.5f) << i;
    dm.removeAudioCallbackClient (&c);
}

TEST (DeviceManager, DeviceChangesAreBroadcast)
{
    DeviceManager dm (nullOptions (2, 2));
    ASSERT_TRUE (dm.initialise (2, 2).isEmpty());

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } ours, juces;
    dm.addChangeListener (&ours);
    dm.deviceManager.addChangeListener (&juces);
    // Change messages arrive asynchronously, so any left over from starting up are delivered and
    // the counts cleared first; otherwise they could pass for the change made below.
    pumpMessages();
    ours.count = juces.count = 0;

    auto setup = dm.deviceManager.getAudioDeviceSetup();
    // Picks a size that differs from the current one, whatever that is, since setting an equal
    // setup sends nothing.
    setup.bufferSize = setup.bufferSize == 512 ? 128 : 512;
    EXPECT_TRUE (dm.deviceManager.setAudioDeviceSetup (setup, false).isEmpty());
    pumpMessages();
    // At least one, not exactly one: JUCE merges changes sent before delivery, so the number of
    // callbacks is not fixed.
    EXPECT_GE (juces.count, 1);
    EXPECT_GE (ours.count, 1);
    EXPECT_EQ (dm.getBlockSize(), setup.bufferSize);

    // The same setup again is no change.
    juces.count = 0;
    EXPECT_TRUE (dm.deviceManager.setAudioDeviceSetup (setup, false).isEmpty());
    pumpMessages();
    EXPECT_EQ (juces.count, 0);

    // Both listeners are destroyed before `dm`, which would otherwise keep pointers to them.
    dm.removeChangeListener (&ours);
    dm.deviceManager.removeChangeListener (&juces);
}

TEST (DeviceManager, MidiInputsAndTheDefaultDevice)
{
    DeviceManager dm (nullOptions (0, 2));
    ASSERT_TRUE (dm.initialise (0, 2).isEmpty());

    auto all = dm.findMidiInputDevice ("All MIDI Ins");
    ASSERT_NE (all, nullptr);
    EXPECT_EQ (all->getDeviceID(), juce::String ("all_midi_in"));
    EXPECT_EQ (dm.findMidiInputDevice ("all_midi_in"), all);
    EXPECT_EQ (dm.getDefaultMidiInDevice(), all);
    EXPECT_TRUE (all->isMidi());

    struct Recorder : MidiInputDevice::Listener
    {
        // Keeps the note number only, so a note-on and a note-off of 64 both appear as 64.
        void handleIncomingMidiMessage (MidiInputDevice&, const juce::MidiMessage& m) override { notes.push_back (m.getNoteNumber()); }
        std::vector<int> notes;
    } rec;
    all->addListener (&rec);
    dm.injectMIDIMessageToDefaultDevice (juce::MidiMessage::noteOn (1, 64, 0.8f));
    dm.injectMIDIMessageToDefaultDevice (juce::MidiMessage::noteOff (1, 64));
    EXPECT_EQ (rec.notes, (std::vector<int> { 64, 64 }));

    // A disabled default means no default and injection goes nowhere.
    all->setEnabled (false);
    EXPECT_EQ (dm.getDefaultMidiInDevice(), nullptr);
    dm.injectMIDIMessageToDefaultDevice (juce::MidiMessage::noteOn (1, 65, 0.8f));
    // Still the two notes from before: 65 was dropped, not delivered late or through another
    // route.
    EXPECT_EQ (rec.notes.size(), 2u);
    all->setEnabled (true);

    all->setAlias ("Keys");
    EXPECT_EQ (dm.findMidiInputDevice ("Keys"), all);
    all->removeListener (&rec);
    all->setMonitorMode (InputDevice::MonitorMode::on);
    EXPECT_EQ (all->getMonitorMode(), InputDevice::MonitorMode::on);
}

TEST (DeviceManager, SettingsAreSavedAtomicallyAndRestored)
{
    juce::TemporaryFile tempDir;
    const auto folder = tempDir.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("devices.xml");

    {
        // The inner scope destroys this manager before the next one is made, so what the second
        // one shows can only have come from the file.
        DeviceManager dm (nullOptions (2, 4, file));
        ASSERT_TRUE (dm.initialise (2, 4).isEmpty());
        dm.setAllWaveOutputsToStereoPair();
        dm.getWaveOutDevice (0)->setAlias ("Out 1 + 2");
        dm.setWaveOutChannelsEnabled (dm.getWaveOutDevice (1)->getChannels(), false);
        dm.enableOutputClipping (true);
        ASSERT_TRUE (dm.saveSettings());
    }
    ASSERT_TRUE (file.existsAsFile());
    // Nothing but the settings file is left in the folder (no temporary copies).
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    DeviceManager again (nullOptions (2, 4, file));
    ASSERT_TRUE (again.initialise (2, 4).isEmpty());
    // Two devices from four outputs means the pairing was restored too; unpaired there would be
    // four.
    ASSERT_EQ (again.getNumWaveOutDevices(), 2);
    EXPECT_EQ (again.getWaveOutDevice (0)->getAlias(), juce::String ("Out 1 + 2"));
    EXPECT_FALSE (again.getWaveOutDevice (1)->isEnabled());
    EXPECT_TRUE (again.isOutputClippingEnabled());

    // A corrupt settings file is ignored, not fatal.
    ASSERT_TRUE (file.replaceWithText ("<DEVICES inStereo=\"zz"));
    DeviceManager broken (nullOptions (2, 4, file));
    EXPECT_TRUE (broken.initialise (2, 4).isEmpty());
    // The text breaks off inside an attribute value, so nothing in it can be used, and the four
    // unpaired outputs are the defaults and not the earlier pairs.
    EXPECT_EQ (broken.getNumWaveOutDevices(), 4);
    folder.deleteRecursively();
}

juce::MemoryBlock repeatedBytes (const char* piece, int times)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < times; ++i)
        out << piece;
    return out.getMemoryBlock();
}

TEST (DeviceManager, HostileSettingsFilesAreRefusedAndTheDefaultsUsed)
{
    juce::TemporaryFile tempDir;
    const auto folder = tempDir.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("devices.xml");

    // Each would pair the outputs and turn clipping on, were it read.
    const juce::String settings = "<DEVICES outStereo=\"1\" clipOutput=\"1\">";
    // Joins the parts by their sizes, not up to a terminator, so a zero byte in the middle is
    // kept.
    auto bytesOf = [] (std::initializer_list<juce::MemoryBlock> parts) {
        juce::MemoryBlock all;
        for (const auto& p : parts)
            all.append (p.getData(), p.getSize());
        return all;
    };
    auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    // Takes the bytes as they stand, without passing through juce::String, so invalid UTF-8
    // reaches the file unchanged. `strlen` stops at a zero byte, which is why the NUL case adds
    // its own as a separate block.
    auto raw = [] (const char* s) { return juce::MemoryBlock (s, std::strlen (s)); };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // Several cases are well-formed XML and must be refused for one trait alone. The deep one is
    // only about 350,000 bytes long, while the last is flat but holds 700,000 elements of 25
    // bytes, or 17.5 million bytes.
    const Case cases[] = {
        { "nested 50,000 deep", bytesOf ({ text (settings), repeatedBytes ("<A>", 50000), repeatedBytes ("</A>", 50000), raw ("</DEVICES>") }) },
        { "200,000 attributes", bytesOf ({ raw ("<DEVICES outStereo=\"1\" clipOutput=\"1\""), [] {
                                              juce::MemoryOutputStream out;
                                              // Numbered names keep the attributes distinct;
                                              // repeated ones would make the XML malformed, and
                                              // the case would no longer be about their number.
                                              for (int i = 0; i < 200000; ++i)
                                                  out << " a" << i << "=\"1\"";
                                              return out.getMemoryBlock();
                                          }(),
                                           raw ("/>") }) },
        { "an overlong NUL (C0 80)", bytesOf ({ raw ("<DEVICES outStereo=\"1\" clipOutput=\"1\" defaultMidiIn=\"\xc0\x80\"/>") }) },
        { "a stray continuation byte", bytesOf ({ raw ("<DEVICES outStereo=\"1\" clipOutput=\"1\">\x80</DEVICES>") }) },
        { "a truncated sequence at the end", bytesOf ({ raw ("<DEVICES outStereo=\"1\" clipOutput=\"1\"/>\xe2\x82") }) },
        { "a NUL byte that would hide the rest", bytesOf ({ raw ("<DEVICES outStereo=\"1\" clipOutput=\"1\"/>"), juce::MemoryBlock (1, true), raw ("<junk") }) },
        { "a processing instruction", bytesOf ({ text (settings), raw ("<?x?></DEVICES>") }) },
        { "entity definitions", bytesOf ({ raw ("<!DOCTYPE D [<!ENTITY a \"aa\">]><DEVICES outStereo=\"1\" clipOutput=\"1\" x=\"&a;\"/>") }) },
        { "larger than any settings file", bytesOf ({ text (settings), repeatedBytes ("<ALIAS id=\"a\" alias=\"b\"/>", 700000), raw ("</DEVICES>") }) },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.what;
        DeviceManager dm (nullOptions (2, 4, file));
        EXPECT_TRUE (dm.initialise (2, 4).isEmpty()) << c.what;
        EXPECT_EQ (dm.getNumWaveOutDevices(), 4) << c.what << ": outputs stay unpaired";
        EXPECT_FALSE (dm.isOutputClippingEnabled()) << c.what;
    }

    // The same settings, well formed, are read: the cases above fail only for what they hold.
    ASSERT_TRUE (file.replaceWithText (settings + "</DEVICES>"));
    DeviceManager dm (nullOptions (2, 4, file));
    ASSERT_TRUE (dm.initialise (2, 4).isEmpty());
    // `outStereo="1"` joins only the first two of the four outputs, leaving one pair and two mono
    // devices. That differs from the 4 expected of each refused file.
    EXPECT_EQ (dm.getNumWaveOutDevices(), 3);
    EXPECT_TRUE (dm.isOutputClippingEnabled());
    folder.deleteRecursively();
}

} // namespace
