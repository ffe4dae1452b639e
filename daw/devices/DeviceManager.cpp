/*
 * Keeps the lists of audio and MIDI devices and mixes the registered clients into the current
 * audio device's buffers. Wave pairing, channel on/off bits, aliases and monitor modes live in
 * DeviceManager, keyed by channel or device ID, so a rescan can rebuild device objects without
 * losing them. initialise loads the settings, opens a device and fills the lists; later device
 * changes come back through the change listener as a wave rescan. Before audio runs,
 * audioDeviceAboutToStart sizes the maps and buffers that the callback then uses without growing
 * them. Clients and the output processor reach the callback through slots whose content is
 * replaced whole.
 */
#include "DeviceManager.h"

#include "daw/model/AtomicFile.h"
#include "daw/model/XmlReader.h"

namespace daw
{

//==============================================================================
juce::String InputDevice::getAlias() const { return manager.getAliasFor (deviceID); }
// The alias is stored under the device ID, not in this object, so another object made later for
// the same ID shows the same alias.
void InputDevice::setAlias (const juce::String& a) { manager.setAliasFor (deviceID, a); }
InputDevice::MonitorMode InputDevice::getMonitorMode() const { return manager.getMonitorModeFor (deviceID); }
void InputDevice::setMonitorMode (MonitorMode m) { manager.setMonitorModeFor (deviceID, m); }

juce::String OutputDevice::getAlias() const { return manager.getAliasFor (deviceID); }
void OutputDevice::setAlias (const juce::String& a) { manager.setAliasFor (deviceID, a); }

// One channel is mono and two are stereo whatever their labels; any other count becomes unnamed
// discrete channels, so 3 channels give a set of three discrete ones.
static juce::AudioChannelSet channelSetFor (const std::vector<ChannelIndex>& channels)
{
    if (channels.size() == 1)
        return juce::AudioChannelSet::mono();
    if (channels.size() == 2)
        return juce::AudioChannelSet::stereo();
    return juce::AudioChannelSet::discreteChannels ((int) channels.size());
}

//==============================================================================
WaveInputDevice::WaveInputDevice (DeviceManager& dm, juce::String n, juce::String id, std::vector<ChannelIndex> chans)
    : InputDevice (dm, waveDevice, std::move (n), std::move (id)),
      channels (std::move (chans))
{
}

juce::AudioChannelSet WaveInputDevice::getChannelSet() const { return channelSetFor (channels); }

// Pairing belongs to the manager, and a change of it triggers a rescan that replaces this device
// in the list by one with another ID. A caller should look the device up again afterwards rather
// than go on with this object. The first channel is enough, because the manager maps either
// channel of a pair to the same bit.
void WaveInputDevice::setStereoPair (bool stereo)
{
    if (! channels.empty())
        manager.setDeviceInChannelStereo (channels[0].indexInDevice, stereo);
}

// A stereo device counts as enabled only when both of its channels are on; a device without
// channels is never enabled.
bool WaveInputDevice::isEnabled() const
{
    for (auto& c : channels)
        if (! manager.isDeviceInChannelEnabled (c.indexInDevice))
            return false;
    return ! channels.empty();
}

void WaveInputDevice::setEnabled (bool e) { manager.setWaveInChannelsEnabled (channels, e); }

//==============================================================================
WaveOutputDevice::WaveOutputDevice (DeviceManager& dm, juce::String n, juce::String id, std::vector<ChannelIndex> chans)
    : OutputDevice (dm, std::move (n), std::move (id)),
      channels (std::move (chans))
{
}

juce::AudioChannelSet WaveOutputDevice::getChannelSet() const { return channelSetFor (channels); }

// As for inputs, but a rescan destroys every wave output object, this one included, so nothing may
// touch the object after the manager call returns from a change.
void WaveOutputDevice::setStereoPair (bool stereo)
{
    if (! channels.empty())
        manager.setDeviceOutChannelStereo (channels[0].indexInDevice, stereo);
}

bool WaveOutputDevice::isEnabled() const
{
    for (auto& c : channels)
        if (! manager.isDeviceOutChannelEnabled (c.indexInDevice))
            return false;
    return ! channels.empty();
}

void WaveOutputDevice::setEnabled (bool e) { manager.setWaveOutChannelsEnabled (channels, e); }

//==============================================================================
MidiInputDevice::MidiInputDevice (DeviceManager& dm, DeviceType t, juce::String n, juce::String id)
    : InputDevice (dm, t, std::move (n), std::move (id))
{
}

MidiInputDevice::~MidiInputDevice() = default;

// Adding the same listener twice has no effect, so one removal is enough. The lock is the one held
// during delivery: from another thread this call waits until a message in progress has reached the
// listeners.
void MidiInputDevice::addListener (Listener* l)
{
    const juce::ScopedLock sl (deliveryLock);
    listeners.addIfNotAlreadyThere (l);
}

// Since delivery holds the same lock, a listener removed from another thread is not called again
// once this returns, and may then be destroyed. The lock is re-entrant, so a listener may also
// remove itself from inside its callback.
void MidiInputDevice::removeListener (Listener* l)
{
    const juce::ScopedLock sl (deliveryLock);
    listeners.removeFirstMatchingValue (l);
}

// Delivers a message to this device's listeners, then passes it on to the combined input if it
// came from a physical port. A disabled device drops the message before both steps, so it does not
// reach the combined input either.
void MidiInputDevice::handleIncomingMidiMessage (const juce::MidiMessage& m)
{
    if (! enabled.load())
        return;

    {
        const juce::ScopedLock sl (deliveryLock);
        ++received;
        // Runs backwards and checks the index again because a callback may remove listeners. With
        // three listeners, if the last one removes itself and another, the size falls to 1; index
        // 1 is then skipped and index 0 still gets the message.
        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners.getUnchecked (i)->handleIncomingMidiMessage (*this, m);
    }

    // Done after the block above has released this device's lock, so the lock of the combined
    // input is not taken while this one is held. The combined input is a virtual device, so its
    // own pass through this method stops here and cannot loop.
    if (type == physicalMidiDevice)
        manager.deliverToAllMidiIns (*this, m);
}

// The exchange makes enabledChanged run on a real change only; asking for the state the device
// already has neither opens nor closes a port.
void MidiInputDevice::setEnabled (bool e)
{
    if (enabled.exchange (e) != e)
        enabledChanged();
}

PhysicalMidiInputDevice::PhysicalMidiInputDevice (DeviceManager& dm, const juce::MidiDeviceInfo& i)
    : MidiInputDevice (dm, physicalMidiDevice, i.name, i.identifier),
      info (i)
{
}

// Stops the port while this object is still whole, because the port delivers its messages to this
// object.
PhysicalMidiInputDevice::~PhysicalMidiInputDevice()
{
    if (port != nullptr)
        port->stop();
}

// Switching off stops the port before releasing it, so delivery has ended when the MidiInput is
// destroyed.
void PhysicalMidiInputDevice::enabledChanged()
{
    if (isEnabled())
        openPort();
    else if (port != nullptr)
    {
        port->stop();
        port.reset();
    }
}

// Opening can fail, for instance when the port has been unplugged; port then stays null and no
// messages arrive, while the device's enabled flag remains set.
void PhysicalMidiInputDevice::openPort()
{
    if (port != nullptr)
        return;
    port = juce::MidiInput::openDevice (info.identifier, this);
    if (port != nullptr)
        port->start();
}

// Both openDevice callbacks and injected messages end up in the base class method, so they share
// the enabled check, the listeners and the forwarding.
void PhysicalMidiInputDevice::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m)
{
    MidiInputDevice::handleIncomingMidiMessage (m);
}

VirtualMidiInputDevice::VirtualMidiInputDevice (DeviceManager& dm, juce::String n, juce::String id)
    : MidiInputDevice (dm, virtualMidiDevice, std::move (n), std::move (id))
{
}

//==============================================================================
MidiOutputDevice::MidiOutputDevice (DeviceManager& dm, const juce::MidiDeviceInfo& i)
    : OutputDevice (dm, i.name, i.identifier),
      info (i)
{
}

MidiOutputDevice::~MidiOutputDevice() = default;

// Releasing the port closes it. Unlike the MIDI inputs, there is no test for a change here:
// enabling again after a failed open tries to open the port once more, while an already open port
// is kept.
void MidiOutputDevice::setEnabled (bool e)
{
    enabled = e;
    if (! e)
        port.reset();
    else if (port == nullptr)
        port = juce::MidiOutput::openDevice (info.identifier);
}

// Returns false when nothing was sent: the device is off, or it is on but its port could not be
// opened.
bool MidiOutputDevice::sendMessageNow (const juce::MidiMessage& m)
{
    if (! enabled || port == nullptr)
        return false;
    port->sendMessageNow (m);
    return true;
}

//==============================================================================
void OutputCallbackProcessor::processOutput (juce::AudioBuffer<float>& outputs, double sampleRate) noexcept
{
    // With no callback or no channels there is nothing to hand over. A mono output is passed as
    // both left and right, and channels beyond the second are ignored. The method is noexcept, so
    // an exception from the callback would end the program.
    if (! callback || outputs.getNumChannels() == 0)
        return;
    const float* left = outputs.getReadPointer (0);
    const float* right = outputs.getNumChannels() > 1 ? outputs.getReadPointer (1) : left;
    callback (left, right, outputs.getNumSamples(), sampleRate);
}

//==============================================================================
DeviceManager::DeviceManager() : DeviceManager (Options {}) {}

DeviceManager::DeviceManager (Options o) : options (std::move (o))
{
    for (auto& c : outChannelOn)
        c.store (true);

    // The combined input exists from construction on, with no hardware and before initialise. It
    // is the first entry here and after every MIDI rescan, so index 0 of the MIDI inputs is always
    // this device.
    allMidiIns = std::make_shared<VirtualMidiInputDevice> (*this, allMidiInsName, allMidiInsID);
    midiInputs.push_back (allMidiIns);

    // The order matters: JUCE creates its built-in types only while its list of types is empty, so
    // adding the null type first would keep the hardware types from appearing.
    if (options.useHardwareDeviceTypes)
        deviceManager.getAvailableDeviceTypes(); // lets JUCE create ALSA and JACK first
    if (options.useNullDevice)
        deviceManager.addAudioDeviceType (std::make_unique<NullAudioIODeviceType> (options.nullDeviceInputs, options.nullDeviceOutputs));

    deviceManager.addChangeListener (this);
}

// The timer and the audio callback both use members of this object, so they are stopped before any
// member is destroyed.
DeviceManager::~DeviceManager()
{
    stopTimer();
    closeDevices();
    deviceManager.removeChangeListener (this);
}

// Settings are loaded before the device opens and before the rescans, since pairing, disabled
// channels and MIDI choices decide what those rescans build. The returned string is empty on
// success and also when there is simply no device.
juce::String DeviceManager::initialise (int numIns, int numOuts)
{
    const auto xml = readSettingsXml();
    loadSettings (xml.get());
    const juce::XmlElement* setupXml = xml != nullptr ? xml->getChildByName ("DEVICESETUP") : nullptr;

    juce::String error;
    // Without the hardware types JUCE must not be asked to initialise: it would
    // create its default (ALSA, JACK) types itself.
    if (options.useHardwareDeviceTypes)
        error = deviceManager.initialise (numIns, numOuts, setupXml, true);

    // The null device is a fallback: when hardware types are in use it is chosen only if JUCE
    // opened none of them. The error from the failed hardware attempt is then replaced by the
    // result of this setup.
    if (options.useNullDevice && deviceManager.getCurrentAudioDevice() == nullptr)
    {
        deviceManager.setCurrentAudioDeviceType (NullAudioIODevice::typeName, true);
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = NullAudioIODevice::deviceName;
        setup.inputDeviceName = NullAudioIODevice::deviceName;
        // With the defaults left on, JUCE would choose the channels itself and ignore the ranges
        // below. The counts are the smaller of what was asked for and what the null device offers:
        // 8 inputs wanted from a device with 2 gives channels 0 and 1.
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setRange (0, juce::jmin (numIns, options.nullDeviceInputs), true);
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, juce::jmin (numOuts, options.nullDeviceOutputs), true);
        if (setup.sampleRate <= 0)
            setup.sampleRate = 48000.0;
        if (setup.bufferSize <= 0)
            setup.bufferSize = 256;
        error = deviceManager.setAudioDeviceSetup (setup, true);
    }

    // No device at all is a normal state here: lists stay empty, nothing fails.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        error = {};

    // Calling initialise again keeps the single registration. If a device is already open, JUCE
    // calls audioDeviceAboutToStart from within addAudioCallback, so the maps and buffers are
    // ready before the first audio block.
    if (! initialised)
    {
        deviceManager.addAudioCallback (this);
        initialised = true;
    }

    // JUCE announces a device change asynchronously, so the lists are filled here directly; they
    // are complete when initialise returns.
    rescanWaveDeviceList();
    if (options.scanMidiDevices)
        rescanMidiDeviceList();

    // Every 250 ms the timer clears away client lists and output processors that have been
    // replaced.
    startTimer (250);
    return error;
}

// The callback is removed first, so clients get audioDeviceStopped while the device still exists.
// Physical MIDI inputs and all MIDI outputs are then switched off, which closes their ports; the
// combined input keeps its state. Because saveSettings writes the live on/off state, it has to be
// called before this to record the ports as the user had them.
void DeviceManager::closeDevices()
{
    if (initialised)
    {
        deviceManager.removeAudioCallback (this);
        initialised = false;
    }
    deviceManager.closeAudioDevice();

    for (auto& m : midiInputs)
        if (auto* p = dynamic_cast<PhysicalMidiInputDevice*> (m.get()))
            p->setEnabled (false);
    for (auto& m : midiOutputs)
        m->setEnabled (false);
}

// Null when there is no current device or when it is of another type.
NullAudioIODevice* DeviceManager::getNullDevice() const
{
    return dynamic_cast<NullAudioIODevice*> (deviceManager.getCurrentAudioDevice());
}

// Falls back to 44100 when there is no device or it reports no rate, so callers always get a
// positive value to prepare with. getBlockSize does the same with 512.
double DeviceManager::getSampleRate() const
{
    if (auto* d = deviceManager.getCurrentAudioDevice())
        if (d->getCurrentSampleRate() > 0)
            return d->getCurrentSampleRate();
    return 44100.0;
}

int DeviceManager::getBlockSize() const
{
    if (auto* d = deviceManager.getCurrentAudioDevice())
        if (d->getCurrentBufferSizeSamples() > 0)
            return d->getCurrentBufferSizeSamples();
    return 512;
}

//==============================================================================
void DeviceManager::rescanWaveDeviceList()
{
    // Both lists stay empty without a current device, so the rescan then removes all wave devices.
    juce::StringArray inNames, outNames;
    if (auto* d = deviceManager.getCurrentAudioDevice())
    {
        inNames = d->getInputChannelNames();
        outNames = d->getOutputChannelNames();
    }

    // A device as it should exist after the rescan, worked out before deciding whether an old
    // object can serve for it.
    struct Spec
    {
        juce::String name, id;
        std::vector<ChannelIndex> channels;
    };
    // Splits the channels into stereo pairs and single channels. Bit n of pairs joins channels 2n
    // and 2n + 1. With three input channels and bits 0 and 1 set, channels 0 and 1 become
    // wavein_1_2, while channel 2 has no partner and becomes wavein_3. IDs count from 1, channel
    // indices from 0.
    auto specsFor = [] (const juce::StringArray& chanNames, const juce::BigInteger& pairs, bool isInput) {
        std::vector<Spec> list;
        const juce::String word = isInput ? "Input" : "Output";
        const juce::String idPrefix = isInput ? "wavein_" : "waveout_";
        auto label = [&] (int ch) {
            auto n = chanNames[ch].trim();
            return n.isNotEmpty() ? n : word + " " + juce::String (ch + 1);
        };

        for (int ch = 0; ch < chanNames.size();)
        {
            // Pairs start on even channels only, and a last channel without a neighbour stays
            // single even if its bit is set.
            const bool pairable = (ch % 2 == 0) && ch + 1 < chanNames.size();
            if (pairable && pairs[ch / 2])
            {
                list.push_back ({ label (ch) + " + " + label (ch + 1), idPrefix + juce::String (ch + 1) + "_" + juce::String (ch + 2), { { ch, juce::AudioChannelSet::left }, { ch + 1, juce::AudioChannelSet::right } } });
                ch += 2;
            }
            else
            {
                list.push_back ({ label (ch), idPrefix + juce::String (ch + 1), { { ch, juce::AudioChannelSet::centre } } });
                ++ch;
            }
        }
        return list;
    };

    // Inputs: an Edit's input instances act on these objects, so an unchanged
    // one is kept, and one that leaves the list is only let go of here.
    std::vector<std::shared_ptr<WaveInputDevice>> ins;
    for (auto& spec : specsFor (inNames, inStereoPairs, true))
    {
        std::shared_ptr<WaveInputDevice> device;
        // An old object is kept when both ID and channels match. The ID holds channel numbers and
        // not the hardware's name, so the object can survive a switch to another audio device;
        // only its name is then updated.
        for (auto& old : waveInputs)
            if (old != nullptr && old->getDeviceID() == spec.id && old->getChannels() == spec.channels)
                device = old;
        if (device != nullptr)
            device->name = spec.name;
        else
            device = std::make_shared<WaveInputDevice> (*this, spec.name, spec.id, spec.channels);
        ins.push_back (std::move (device));
    }
    waveInputs = std::move (ins);

    // Outputs are rebuilt from nothing, so raw WaveOutputDevice pointers from the getters are
    // invalid after any rescan. Their enabled state is not lost, as it is read from the manager's
    // channel bits.
    waveOutputs.clear();
    for (auto& spec : specsFor (outNames, outStereoPairs, false))
        waveOutputs.push_back (std::make_unique<WaveOutputDevice> (*this, spec.name, spec.id, spec.channels));
    // Goes up on every rescan, even when the new list equals the old one.
    ++waveDeviceListVersion;

    refreshOutputMask();
    sendChangeMessage();
}

WaveInputDevice* DeviceManager::getWaveInDevice (int i) const
{
    return juce::isPositiveAndBelow (i, (int) waveInputs.size()) ? waveInputs[(size_t) i].get() : nullptr;
}

WaveOutputDevice* DeviceManager::getWaveOutDevice (int i) const
{
    return juce::isPositiveAndBelow (i, (int) waveOutputs.size()) ? waveOutputs[(size_t) i].get() : nullptr;
}

std::vector<WaveInputDevice*> DeviceManager::getWaveInputDevices() const
{
    std::vector<WaveInputDevice*> r;
    for (auto& d : waveInputs)
        r.push_back (d.get());
    return r;
}

std::vector<WaveOutputDevice*> DeviceManager::getWaveOutputDevices() const
{
    std::vector<WaveOutputDevice*> r;
    for (auto& d : waveOutputs)
        r.push_back (d.get());
    return r;
}

std::vector<WaveInputDevice*> DeviceManager::getActiveWaveInputs() const
{
    std::vector<WaveInputDevice*> r;
    for (auto& d : waveInputs)
        if (d->isEnabled())
            r.push_back (d.get());
    return r;
}

// IDs are tried over the whole list before names, so a device whose ID matches wins over an
// earlier one that merely has that text as its name.
WaveInputDevice* DeviceManager::findWaveInputDevice (const juce::String& s) const
{
    for (auto& d : waveInputs)
        if (d->getDeviceID() == s)
            return d.get();
    for (auto& d : waveInputs)
        if (d->getName() == s)
            return d.get();
    return nullptr;
}

WaveOutputDevice* DeviceManager::findWaveOutputDevice (const juce::String& s) const
{
    for (auto& d : waveOutputs)
        if (d->getDeviceID() == s)
            return d.get();
    for (auto& d : waveOutputs)
        if (d->getName() == s)
            return d.get();
    return nullptr;
}

// Prefers an enabled output that starts at the first device channel, then takes the first enabled
// one in list order. Null means that every output is off or there are none.
WaveOutputDevice* DeviceManager::getDefaultWaveOutDevice() const
{
    for (auto& d : waveOutputs)
        if (d->isEnabled() && d->getLeftChannel() == 0)
            return d.get();
    for (auto& d : waveOutputs)
        if (d->isEnabled())
            return d.get();
    return nullptr;
}

WaveInputDevice* DeviceManager::getDefaultWaveInDevice() const
{
    for (auto& d : waveInputs)
        if (d->isEnabled())
            return d.get();
    return nullptr;
}

// Either channel of a pair reaches the same bit: channels 4 and 5 both give bit 2. Negative
// channels are rejected first, since -1 / 2 is 0 and would change the first pair.
void DeviceManager::setPairing (juce::BigInteger& pairs, int channel, bool stereo)
{
    if (channel < 0)
        return;
    pairs.setBit (channel / 2, stereo);
}

// A request that changes nothing returns before the rescan, so device objects stay as they are and
// no change message goes out.
void DeviceManager::setDeviceInChannelStereo (int channel, bool stereo)
{
    if (channel < 0 || isDeviceInChannelStereo (channel) == stereo)
        return;
    setPairing (inStereoPairs, channel, stereo);
    rescanWaveDeviceList();
}

void DeviceManager::setDeviceOutChannelStereo (int channel, bool stereo)
{
    if (channel < 0 || isDeviceOutChannelStereo (channel) == stereo)
        return;
    setPairing (outStereoPairs, channel, stereo);
    rescanWaveDeviceList();
}

bool DeviceManager::isDeviceInChannelStereo (int channel) const { return channel >= 0 && inStereoPairs[channel / 2]; }
bool DeviceManager::isDeviceOutChannelStereo (int channel) const { return channel >= 0 && outStereoPairs[channel / 2]; }

// Sets the bits for the full range of supported channels and not just those present, so a device
// with more channels opened later shows pairs too.
void DeviceManager::setAllWaveInputsToStereoPair()
{
    inStereoPairs.setRange (0, maxDeviceChannels / 2, true);
    rescanWaveDeviceList();
}

void DeviceManager::setAllWaveOutputsToStereoPair()
{
    outStereoPairs.setRange (0, maxDeviceChannels / 2, true);
    rescanWaveDeviceList();
}

void DeviceManager::setAllWaveInputsToNoStereoPair()
{
    inStereoPairs.clear();
    rescanWaveDeviceList();
}

void DeviceManager::setAllWaveOutputsToNoStereoPair()
{
    outStereoPairs.clear();
    rescanWaveDeviceList();
}

void DeviceManager::setWaveInChannelsEnabled (const std::vector<ChannelIndex>& chans, bool e)
{
    bool changed = false;
    // The bits record what is disabled, so a bit equal to e means the channel is in the opposite
    // state. Enabling channel 3 while its bit is 1 clears the bit; if it is already 0, nothing
    // changes and no message is sent.
    for (auto& c : chans)
        if (c.indexInDevice >= 0 && inDisabled[c.indexInDevice] == e)
        {
            inDisabled.setBit (c.indexInDevice, ! e);
            changed = true;
        }
    if (changed)
        sendChangeMessage();
}

void DeviceManager::setWaveOutChannelsEnabled (const std::vector<ChannelIndex>& chans, bool e)
{
    bool changed = false;
    for (auto& c : chans)
        if (c.indexInDevice >= 0 && outDisabled[c.indexInDevice] == e)
        {
            outDisabled.setBit (c.indexInDevice, ! e);
            changed = true;
        }
    // The audio callback reads the atomic copy and not outDisabled, so a change is silent to it
    // until the mask is refreshed.
    if (changed)
    {
        refreshOutputMask();
        sendChangeMessage();
    }
}

bool DeviceManager::isDeviceInChannelEnabled (int ch) const { return ch >= 0 && ! inDisabled[ch]; }
bool DeviceManager::isDeviceOutChannelEnabled (int ch) const { return ch >= 0 && ! outDisabled[ch]; }

// Copies the disabled bits into one atomic per channel for the audio thread, as a BigInteger
// cannot be read there while another thread changes it. Relaxed order is enough because each flag
// stands alone; a pair may switch one block apart.
void DeviceManager::refreshOutputMask()
{
    for (int i = 0; i < maxDeviceChannels; ++i)
        outChannelOn[(size_t) i].store (! outDisabled[i], std::memory_order_relaxed);
}

void DeviceManager::enableOutputClipping (bool b) { outputClipping.store (b); }

//==============================================================================
void DeviceManager::rescanMidiDeviceList()
{
    std::vector<std::shared_ptr<MidiInputDevice>> newIns { allMidiIns };
    for (auto& info : juce::MidiInput::getAvailableDevices())
    {
        std::shared_ptr<MidiInputDevice> existing;
        for (auto& m : midiInputs)
            if (m->getDeviceType() == InputDevice::physicalMidiDevice && m->getDeviceID() == info.identifier)
                existing = m;

        if (existing == nullptr)
        {
            auto d = std::make_shared<PhysicalMidiInputDevice> (*this, info);
            // New ports start enabled unless the user switched them off before.
            d->setEnabled (false);
            // setEnabled acts only when the flag changes. Having switched the device off just
            // above, this call is a real change and opens the port.
            if (! disabledMidiIns.contains (info.identifier))
                d->setEnabled (true);
            existing = d;
        }
        newIns.push_back (existing);
    }
    midiInputs = std::move (newIns);

    std::vector<std::unique_ptr<MidiOutputDevice>> newOuts;
    for (auto& info : juce::MidiOutput::getAvailableDevices())
    {
        std::unique_ptr<MidiOutputDevice> existing;
        // A match is moved out of the old list and leaves a null entry behind, which is why the
        // loop tests for null on later rounds. Old outputs that are not claimed are destroyed when
        // the list is replaced.
        for (auto& m : midiOutputs)
            if (m != nullptr && m->getDeviceID() == info.identifier)
                existing = std::move (m);
        if (existing == nullptr)
        {
            existing = std::make_unique<MidiOutputDevice> (*this, info);
            // Outputs work the other way round from inputs: a new one stays closed unless the
            // settings listed it as enabled.
            if (enabledMidiOuts.contains (info.identifier))
                existing->setEnabled (true);
        }
        newOuts.push_back (std::move (existing));
    }
    midiOutputs = std::move (newOuts);
    sendChangeMessage();
}

std::shared_ptr<MidiInputDevice> DeviceManager::getMidiInDevice (int i) const
{
    return juce::isPositiveAndBelow (i, (int) midiInputs.size()) ? midiInputs[(size_t) i] : nullptr;
}

// A single pass tests name, ID and alias together, so the first device that matches in any way
// wins. An empty alias is never compared, or an empty search text would match every device without
// an alias.
std::shared_ptr<MidiInputDevice> DeviceManager::findMidiInputDevice (const juce::String& s) const
{
    for (auto& m : midiInputs)
        if (m->getName() == s || m->getDeviceID() == s || (m->getAlias().isNotEmpty() && m->getAlias() == s))
            return m;
    return nullptr;
}

// The chosen device is used only while it is present and enabled; otherwise the combined input is
// next, then the first enabled port.
std::shared_ptr<MidiInputDevice> DeviceManager::getDefaultMidiInDevice() const
{
    if (defaultMidiInID.isNotEmpty())
        for (auto& m : midiInputs)
            if (m->getDeviceID() == defaultMidiInID && m->isEnabled())
                return m;
    if (allMidiIns->isEnabled())
        return allMidiIns;
    for (auto& m : midiInputs)
        if (m->isEnabled())
            return m;
    return nullptr;
}

// The ID is not checked against the list, so it may name a port that is unplugged; it takes effect
// once that port is present and enabled.
void DeviceManager::setDefaultMidiInDevice (const juce::String& id)
{
    defaultMidiInID = id;
    sendChangeMessage();
}

// Takes the same path as a message from a port, so listeners of the combined input get it as well
// when the default is a physical device. With no enabled input the message is dropped.
void DeviceManager::injectMIDIMessageToDefaultDevice (const juce::MidiMessage& m)
{
    if (auto d = getDefaultMidiInDevice())
        d->handleIncomingMidiMessage (m);
}

// The test keeps the combined input from feeding messages back into itself.
void DeviceManager::deliverToAllMidiIns (MidiInputDevice& source, const juce::MidiMessage& m)
{
    if (&source != allMidiIns.get())
        allMidiIns->handleIncomingMidiMessage (m);
}

std::vector<MidiOutputDevice*> DeviceManager::getMidiOutDevices() const
{
    std::vector<MidiOutputDevice*> r;
    for (auto& m : midiOutputs)
        r.push_back (m.get());
    return r;
}

MidiOutputDevice* DeviceManager::getMidiOutDevice (int i) const
{
    return juce::isPositiveAndBelow (i, (int) midiOutputs.size()) ? midiOutputs[(size_t) i].get() : nullptr;
}

// There is no combined output to fall back on, so this is null until some output is enabled.
MidiOutputDevice* DeviceManager::getDefaultMidiOutDevice() const
{
    if (defaultMidiOutID.isNotEmpty())
        for (auto& m : midiOutputs)
            if (m->getDeviceID() == defaultMidiOutID && m->isEnabled())
                return m.get();
    for (auto& m : midiOutputs)
        if (m->isEnabled())
            return m.get();
    return nullptr;
}

void DeviceManager::setDefaultMidiOutDevice (const juce::String& id)
{
    defaultMidiOutID = id;
    sendChangeMessage();
}

//==============================================================================
juce::String DeviceManager::getAliasFor (const juce::String& id) const
{
    auto it = aliases.find (id);
    return it != aliases.end() ? it->second : juce::String();
}

// The alias is trimmed, and a blank one removes the entry: "  Lead " is stored as "Lead", while "
// " goes back to no alias.
void DeviceManager::setAliasFor (const juce::String& id, const juce::String& alias)
{
    if (alias.trim().isEmpty())
        aliases.erase (id);
    else
        aliases[id] = alias.trim();
    sendChangeMessage();
}

InputDevice::MonitorMode DeviceManager::getMonitorModeFor (const juce::String& id) const
{
    // A device that was never given a mode is on automatic.
    auto it = monitorModes.find (id);
    return it != monitorModes.end() ? it->second : InputDevice::MonitorMode::automatic;
}

void DeviceManager::setMonitorModeFor (const juce::String& id, InputDevice::MonitorMode m)
{
    monitorModes[id] = m;
}

//==============================================================================
void DeviceManager::addAudioCallbackClient (AudioCallbackClient* c)
{
    if (c == nullptr)
        return;
    auto next = std::make_unique<ClientList>();
    if (auto* cur = clientList.getUnchecked())
        next->clients = cur->clients;
    if (std::find (next->clients.begin(), next->clients.end(), c) != next->clients.end())
        return;

    // A client joining a running device missed the start, so it is prepared here, before the new
    // list is set. In the other order the audio thread could call renderAudio on an unprepared
    // client. If nothing is playing, it is prepared when the device starts.
    if (auto* d = deviceManager.getCurrentAudioDevice(); d != nullptr && d->isPlaying())
        c->audioDeviceAboutToStart (d->getCurrentSampleRate(), d->getCurrentBufferSizeSamples(), deviceIns, deviceOuts);

    next->clients.push_back (c);
    clientList.set (std::move (next));
}

void DeviceManager::removeAudioCallbackClient (AudioCallbackClient* c)
{
    auto* cur = clientList.getUnchecked();
    if (cur == nullptr || std::find (cur->clients.begin(), cur->clients.end(), c) == cur->clients.end())
        return;
    auto next = std::make_unique<ClientList>();
    for (auto* x : cur->clients)
        if (x != c)
            next->clients.push_back (x);
    // Swaps through setAndWait, where adding uses plain set. The client gets no audioDeviceStopped
    // from this call, even if the device is running.
    clientList.setAndWait (std::move (next));
}

void DeviceManager::setGlobalOutputAudioProcessor (std::unique_ptr<GlobalOutputProcessor> p)
{
    // Prepared before it is set, so the audio thread cannot meet an unprepared processor. Without
    // a device the fallback values of 44100 and 512 are used, and audioDeviceAboutToStart prepares
    // it again later. Null removes the current processor.
    if (p != nullptr)
        p->prepareToPlay (getSampleRate(), getBlockSize());
    globalOutput.set (std::move (p));
}

void DeviceManager::collectRetiredObjects()
{
    clientList.collectGarbage();
    globalOutput.collectGarbage();
}

void DeviceManager::timerCallback() { collectRetiredObjects(); }

//==============================================================================
void DeviceManager::audioDeviceAboutToStart (juce::AudioIODevice* d)
{
    const double rate = d->getCurrentSampleRate();
    // At least 1, because the callback advances by the size of these buffers and a step of 0 would
    // never finish a block.
    const int block = juce::jmax (1, d->getCurrentBufferSizeSamples());
    deviceIns = juce::jmin (maxDeviceChannels, d->getInputChannelNames().size());
    deviceOuts = juce::jmin (maxDeviceChannels, d->getOutputChannelNames().size());

    // JUCE passes the callback active channels only, packed together. The map turns a device
    // channel into its packed position, or -1 when inactive: with channels 0 and 2 active out of 4
    // it is 0, -1, 1, -1. Clients can thus use device channel numbers throughout.
    auto mapFor = [] (const juce::BigInteger& active, int n) {
        std::vector<int> m ((size_t) n, -1);
        int packed = 0;
        for (int ch = 0; ch < n; ++ch)
            if (active[ch])
                m[(size_t) ch] = packed++;
        return m;
    };
    inMap = mapFor (d->getActiveInputChannels(), deviceIns);
    outMap = mapFor (d->getActiveOutputChannels(), deviceOuts);
    // All pointer tables and scratch buffers get their size here, so the audio callback does not
    // have to allocate them. A minimum of one entry also covers a device with no channels in one
    // direction.
    inPtrs.assign ((size_t) juce::jmax (1, deviceIns), nullptr);
    outPtrs.assign ((size_t) juce::jmax (1, deviceOuts), nullptr);
    mixPtrs.assign ((size_t) juce::jmax (1, deviceOuts), nullptr);
    outScratch.setSize (juce::jmax (1, deviceOuts), block);
    mixScratch.setSize (juce::jmax (1, deviceOuts), block);
    processorView.setSize (juce::jmax (1, deviceOuts), block);

    currentRate.store (rate);
    currentBlock.store (block);

    {
        // Clients are told last, when the channel counts and buffers of the new device are in
        // place.
        AudioThreadSlot<ClientList>::ReadScope clients (clientList);
        if (clients)
            for (auto* c : clients->clients)
                c->audioDeviceAboutToStart (rate, block, deviceIns, deviceOuts);
    }
    {
        AudioThreadSlot<GlobalOutputProcessor>::ReadScope proc (globalOutput);
        if (proc)
            proc->prepareToPlay (rate, block);
    }
}

void DeviceManager::audioDeviceStopped()
{
    AudioThreadSlot<ClientList>::ReadScope clients (clientList);
    if (clients)
        for (auto* c : clients->clients)
            c->audioDeviceStopped();
}

// Runs on the audio thread. For each chunk it maps the channels, lets the clients render, sums
// them, applies the mute and clip settings, and last calls the output processor.
void DeviceManager::audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut,
                                                      int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    numCallbacks.fetch_add (1, std::memory_order_relaxed);

    // JUCE does not promise cleared outputs. Silencing them first covers the early return, the
    // case of no clients, and channels that a client leaves unwritten.
    for (int i = 0; i < numOut; ++i)
        juce::FloatVectorOperations::clear (out[i], numSamples);

    const int capacity = outScratch.getNumSamples();
    if (deviceOuts == 0 && deviceIns == 0)
        return;

    // Both scopes last for the whole callback, so every chunk of a block sees the same clients and
    // the same processor.
    AudioThreadSlot<ClientList>::ReadScope clients (clientList);
    AudioThreadSlot<GlobalOutputProcessor>::ReadScope proc (globalOutput);
    const bool clip = outputClipping.load (std::memory_order_relaxed);
    const double rate = currentRate.load (std::memory_order_relaxed);

    // A driver may hand over more than it announced: work through it in
    // chunks of the prepared size rather than grow buffers here.
    for (int offset = 0; offset < numSamples; offset += capacity)
    {
        // With buffers prepared for 256 samples, a block of 600 is handled as 256, 256 and 88.
        const int n = juce::jmin (capacity, numSamples - offset);

        for (int ch = 0; ch < deviceIns; ++ch)
        {
            const int p = inMap[(size_t) ch];
            // Inactive inputs are passed to clients as null pointers, so renderAudio has to check
            // each one.
            inPtrs[(size_t) ch] = (p >= 0 && p < numIn) ? in[p] + offset : nullptr;
        }
        for (int ch = 0; ch < deviceOuts; ++ch)
        {
            const int p = outMap[(size_t) ch];
            // An inactive output still gets a writable scratch channel, so clients may write to
            // every output without checking. Scratch must be cleared for each chunk, as it holds
            // what the previous one wrote; the device's own buffers were cleared above.
            outPtrs[(size_t) ch] = (p >= 0 && p < numOut) ? out[p] + offset : outScratch.getWritePointer (ch);
            if (p < 0 || p >= numOut)
                juce::FloatVectorOperations::clear (outPtrs[(size_t) ch], n);
        }

        if (clients)
        {
            bool first = true;
            for (auto* c : clients->clients)
            {
                // The first client renders straight into the outputs, which saves a copy and a sum
                // when it is the only one. Later clients render into mixScratch and are added on
                // top.
                if (first)
                {
                    c->renderAudio (inPtrs.data(), deviceIns, outPtrs.data(), deviceOuts, n);
                    first = false;
                    continue;
                }
                for (int ch = 0; ch < deviceOuts; ++ch)
                {
                    mixPtrs[(size_t) ch] = mixScratch.getWritePointer (ch);
                    // Cleared for each client, or sound from the client before would be added a
                    // second time on channels this one leaves alone.
                    juce::FloatVectorOperations::clear (mixPtrs[(size_t) ch], n);
                }
                c->renderAudio (inPtrs.data(), deviceIns, mixPtrs.data(), deviceOuts, n);
                for (int ch = 0; ch < deviceOuts; ++ch)
                    juce::FloatVectorOperations::add (outPtrs[(size_t) ch], mixPtrs[(size_t) ch], n);
            }
        }

        // Applied to the finished sum, so clipping at -1 and 1 acts on all clients together: two
        // at 0.7 sum to 1.4 and come out as 1.0.
        for (int ch = 0; ch < deviceOuts; ++ch)
        {
            if (! outChannelOn[(size_t) ch].load (std::memory_order_relaxed))
                juce::FloatVectorOperations::clear (outPtrs[(size_t) ch], n);
            else if (clip)
                juce::FloatVectorOperations::clip (outPtrs[(size_t) ch], outPtrs[(size_t) ch], -1.0f, 1.0f, n);
        }

        // The processor sees the signal after muting and clipping. It works on the output buffers
        // themselves, so what it writes is heard and is not clipped again.
        if (proc && deviceOuts > 0)
        {
            // Up to 31 channels fit the buffer's own pointer table (no allocation).
            processorView.setDataToReferTo (outPtrs.data(), juce::jmin (deviceOuts, 31), n);
            proc->processOutput (processorView, rate);
        }
    }
}

void DeviceManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The audio device was opened, closed or changed: its channels may differ.
    rescanWaveDeviceList();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> DeviceManager::readSettingsXml() const
{
    // No settings file is the normal first start and is not logged; a file that exists but is
    // refused is.
    if (options.settingsFile == juce::File() || ! options.settingsFile.existsAsFile())
        return nullptr;

    // The file may have been written by anything: it is read by the reader of
    // outside XML, within limits far above what a device setup holds, and a
    // file it refuses leaves every setting at its default.
    XmlReadLimits limits;
    // 16u << 20 is 16,777,216 bytes, or 16 MiB.
    limits.maxTextBytes = 16u << 20;
    limits.maxDepth = 32;
    juce::String error;
    auto xml = readXmlFileAsElement (options.settingsFile, error, limits);
    if (xml == nullptr || ! xml->hasTagName ("DEVICES"))
    {
        juce::Logger::writeToLog ("Device settings " + options.settingsFile.getFullPathName() + " not read ("
                                  + (xml == nullptr ? error : juce::String ("the root element is not DEVICES")) + "): the defaults apply");
        return nullptr;
    }
    return xml;
}

// Bit sets and the clip flag keep their present value when their attribute is missing, whereas the
// two default MIDI IDs become empty. Null leaves everything untouched.
void DeviceManager::loadSettings (const juce::XmlElement* xml)
{
    if (xml == nullptr)
        return;

    // The sets are stored as hexadecimal text: "5" is binary 101, which as inStereo pairs channels
    // 0-1 and 4-5, and as inDisabled switches off channels 0 and 2.
    auto bits = [&] (const char* attr, juce::BigInteger& target) {
        if (xml->hasAttribute (attr))
        {
            target.clear();
            target.parseString (xml->getStringAttribute (attr), 16);
        }
    };
    bits ("inStereo", inStereoPairs);
    bits ("outStereo", outStereoPairs);
    bits ("inDisabled", inDisabled);
    bits ("outDisabled", outDisabled);
    // Needed because outDisabled has just been replaced without going through
    // setWaveOutChannelsEnabled.
    refreshOutputMask();

    outputClipping.store (xml->getBoolAttribute ("clipOutput", outputClipping.load()));
    defaultMidiInID = xml->getStringAttribute ("defaultMidiIn");
    defaultMidiOutID = xml->getStringAttribute ("defaultMidiOut");

    for (auto* a : xml->getChildWithTagNameIterator ("ALIAS"))
        if (a->getStringAttribute ("id").isNotEmpty())
            aliases[a->getStringAttribute ("id")] = a->getStringAttribute ("alias");
    // Only exceptions to the defaults are remembered: inputs that are off and outputs that are on.
    // rescanMidiDeviceList consults these lists when it creates a device object.
    for (auto* m : xml->getChildWithTagNameIterator ("MIDIIN"))
        if (! m->getBoolAttribute ("enabled", true))
            disabledMidiIns.addIfNotAlreadyThere (m->getStringAttribute ("id"));
    for (auto* m : xml->getChildWithTagNameIterator ("MIDIOUT"))
        if (m->getBoolAttribute ("enabled", false))
            enabledMidiOuts.addIfNotAlreadyThere (m->getStringAttribute ("id"));
}

// Returns false when no settings file is configured or the replacement fails.
bool DeviceManager::saveSettings()
{
    if (options.settingsFile == juce::File())
        return false;

    juce::XmlElement xml ("DEVICES");
    // JUCE may have no state to give, and the element is then left out; initialise accepts that
    // and lets JUCE choose. release hands ownership to the parent element.
    if (auto setup = deviceManager.createStateXml())
        xml.addChildElement (setup.release());
    xml.setAttribute ("inStereo", inStereoPairs.toString (16));
    xml.setAttribute ("outStereo", outStereoPairs.toString (16));
    xml.setAttribute ("inDisabled", inDisabled.toString (16));
    xml.setAttribute ("outDisabled", outDisabled.toString (16));
    xml.setAttribute ("clipOutput", outputClipping.load());
    xml.setAttribute ("defaultMidiIn", defaultMidiInID);
    xml.setAttribute ("defaultMidiOut", defaultMidiOutID);
    for (auto& [id, alias] : aliases)
    {
        auto* a = xml.createNewChildElement ("ALIAS");
        a->setAttribute ("id", id);
        a->setAttribute ("alias", alias);
    }
    // The state comes from the device objects and not from the lists filled by loadSettings, so it
    // reflects what is switched on now. The combined input is no physical port and is left out.
    for (auto& m : midiInputs)
        if (m->getDeviceType() == InputDevice::physicalMidiDevice)
        {
            auto* e = xml.createNewChildElement ("MIDIIN");
            e->setAttribute ("id", m->getDeviceID());
            e->setAttribute ("enabled", m->isEnabled());
        }
    for (auto& m : midiOutputs)
    {
        auto* e = xml.createNewChildElement ("MIDIOUT");
        e->setAttribute ("id", m->getDeviceID());
        e->setAttribute ("enabled", m->isEnabled());
    }

    // Written beside the old file, flushed and renamed over it, so a failed
    // write never leaves a half-written settings file behind.
    return replaceFileAtomically (options.settingsFile, [&xml] (juce::OutputStream& out) {
        xml.writeTo (out);
        return true;
    });
}

} // namespace daw
