#pragma once

#include "daw/plugins/Plugin.h"
#include "daw/rt/TimedMidiFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace daw
{

/**
    A hosted VST3 or LV2 plug-in (type "vst" whatever its format).

    The element keeps the description ("name", "manufacturer", "format",
    "filename" = file or identifier, "uid", "deprecatedUid", "isInstrument",
    "category", "version", "numInputs", "numOutputs") and the instance's
    state ("state": base64 of its state block, "programNum", and
    "parameterValues": the values this host set on its parameters, which the
    instance's own state may not hold yet and which are put back after it
    whenever the instance takes a state or is made anew). Loading happens
    in initialiseFully (message thread), which the plug-in cache calls when it
    makes the object. A plug-in that cannot be found or loaded, or whose
    stored state cannot be read, reports why in getLoadError(), processes
    nothing, and leaves its element exactly
    as it was, so saving the Edit keeps the user's settings.
*/
class ExternalPlugin final : public Plugin,
                             private juce::AudioProcessorListener,
                             private juce::Timer
{
public:
    static constexpr const char* xmlTypeName = "vst";

    explicit ExternalPlugin (const PluginCreationInfo&);
    ~ExternalPlugin() override;

    /** A new element for a description. */
    static juce::ValueTree create (const juce::PluginDescription&);

    /** Loads the instance (once) and restores its stored state. */
    void initialiseFully() override;
    bool isLoaded() const noexcept { return instance != nullptr; }
    /** Why loading or restoring failed; empty when all went well. */
    juce::String getLoadError() const { return loadError; }

    juce::AudioPluginInstance* getAudioPluginInstance() const noexcept { return instance.get(); }
    juce::AudioProcessor* getWrappedAudioProcessor() const override { return instance.get(); }
    const juce::PluginDescription& getPluginDescription() const noexcept { return desc; }

    juce::String getName() const override;
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int suggestedLength) override;
    juce::String getVendor() override { return desc.manufacturerName; }
    juce::String getSelectableDescription() override { return getName() + " (" + desc.pluginFormatName + ")"; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override;
    void reset() override;
    void applyToBuffer (const PluginRenderContext&) override;

    double getLatencySeconds() override;
    double getTailLength() const override;
    bool isSynth() override { return desc.isInstrument; }
    bool takesMidiInput() override;
    int getNumOutputChannelsGivenInputs (int) override;

    int getNumPrograms() const;
    int getCurrentProgram() const;
    /** Chooses a program. While the Edit holds an undo step the choice is part
        of it: undoing brings back the whole state the instance had before. */
    void setCurrentProgram (int index, bool sendChangeMessage);
    /** Puts back a state the instance saved (the undo of a program choice). */
    void restoreInstanceState (const juce::MemoryBlock& block, int program);
    juce::String getProgramName (int index) const;
    juce::String getCurrentProgramName() const { return getProgramName (getCurrentProgram()); }

    /** Gives the instance these short MIDI messages, in order, at the start
        of a block. While the plug-in is prepared to play they wait for its
        next block on the audio thread, where the instance processes its
        blocks one at a time; otherwise the instance processes them here in
        one silent block of 512 samples (at least two channels), prepared at
        44.1 kHz first when it reports no rate or block size. Message thread.
        False without an instance, or when a message is longer than three
        bytes or the queue is full (the messages before it are sent). */
    bool sendMidiToInstance (const std::vector<juce::MidiMessage>&);

    void restorePluginStateFromValueTree (const juce::ValueTree&) override;
    void flushPluginStateToValueTree() override;

    std::unique_ptr<juce::Component> createEditor() override;

private:
    class ExternalParameter;

    juce::PluginDescription desc;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String loadError;
    bool loadAttempted = false;
    bool stateUnreadable = false;
    bool prepared = false;
    int preparedChannels = 0;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer emptyMidi;
    // Messages sent from the message thread for the next block, and the
    // block's events with them in front, in memory set aside beforehand.
    TimedMidiFifo sentMidi { 64 };
    juce::MidiBuffer sentWithBlockMidi;
    static constexpr int sentWithBlockMidiBytes = 32768;
    juce::MidiBuffer& withSentMidi (juce::MidiBuffer& blockMidi) noexcept;

    void createParameters();
    // The values this host set on the instance's parameters, beside its own
    // state (see flushPluginStateToValueTree).
    void releaseHeldValues();
    void takeHeldValuesFrom (const juce::ValueTree&);
    void putBackHeldValues();
    // Set on the message thread while the instance takes a whole state or is
    // made anew: what it reports meanwhile is no setting.
    std::atomic<bool> instanceBeingRemade { false };
    /** Makes the latency the instance reports the plug-in's own, now. */
    void readLatencyNow();
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;
    void timerCallback() override;
    // Set from any thread when the plug-in's own side changed its settings
    // (a gesture in its window ended, it called itself dirty); the Edit
    // hears of it on the message thread.
    std::atomic<bool> changedOnItsOwnSide { false };
};

} // namespace daw
