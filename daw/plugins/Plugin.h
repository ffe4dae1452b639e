#pragma once

#include "daw/model/EditItemID.h"
#include "daw/model/TimeTypes.h"
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/Selectable.h"
#include "daw/rt/LargePageArena.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace juce
{
class AudioProcessor;
}

namespace daw
{

class Edit;
class EngineContext;
class Track;
class PluginList;
class PluginWindowState;

/** What a plug-in is made from: its Edit, its PLUGIN element and whether it
    is new (true) or read from a saved Edit. */
struct PluginCreationInfo
{
    Edit& edit;
    juce::ValueTree state;
    bool isNewPlugin = false;
};

class LevelMeasurer;

struct PluginInitialisationInfo
{
    double sampleRate = 44100.0;
    int blockSizeSamples = 512;
    TimePosition startTime;
};

/** One block of processing. The samples to work on are
    destBuffer[bufferStartSample .. bufferStartSample + bufferNumSamples). */
struct PluginRenderContext
{
    juce::AudioBuffer<float>* destBuffer = nullptr;
    int bufferStartSample = 0;
    int bufferNumSamples = 0;
    /** MIDI for this block, timestamps in samples from bufferStartSample; may be null. */
    juce::MidiBuffer* bufferForMidiMessages = nullptr;
    TimeRange editTime;
    bool isPlaying = false;
    bool isRendering = false;
    /** Gains of the left and right channels that the caller applies itself,
        later, in the pass that mixes the block into where it goes. When set,
        volume and pan leave gains that do not move within the block here
        (setting `pending`) instead of applying them, and a meter measures
        the block as if they were applied. The caller sets it only where
        nothing but meters follows. Where the caller allows it
        (`mayMeasureLater`), a peak meter after pending gains leaves its
        measurement to that pass too (setting `measurer`): the caller finds
        each channel's peak as it mixes the block and hands the peaks,
        scaled by the gains, to the measurer (LevelMeasurer::processPeaks). */
    struct PendingGains
    {
        bool pending = false;
        float left = 1.0f, right = 1.0f;
        bool mayMeasureLater = false;
        LevelMeasurer* measurer = nullptr;
        // Set by the caller when the block's audio is not in the buffer yet
        // (it is mixed on straight from its source once every step has left
        // its work to that mix). A step that would touch or read the audio
        // sets `needsAudio` instead and returns having changed nothing but
        // what doing the same block again sets the same way; the caller then
        // fills the buffer and runs the steps again.
        bool audioDeferred = false;
        bool needsAudio = false;
    };
    PendingGains* pendingGains = nullptr;
};

/**
    The base of every plug-in of an Edit: built-in types and hosted ones.

    The plug-in is a view of its PLUGIN element (properties "type" and "id",
    "enabled", its parameters' values and curves). Processing follows this
    order, never concurrently: baseClassInitialise (message thread, before the
    graph runs it), applyToBuffer (audio or render thread, many times),
    baseClassDeinitialise. A disabled (bypassed) plug-in is not processed: the
    audio passes through unchanged, delayed by its latency when the graph
    compensates.
*/
class Plugin : public juce::ReferenceCountedObject,
               public Selectable,
               public AutomatableEditItem,
               protected juce::ValueTree::Listener,
               public InLargePages // the fader and meter are read every block
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Plugin>;
    using Array = juce::ReferenceCountedArray<Plugin>;

    explicit Plugin (const PluginCreationInfo&);
    ~Plugin() override;

    Edit& edit;
    EngineContext& engine;
    juce::ValueTree state;
    const EditItemID itemID;

    //==============================================================================
    virtual juce::String getName() const = 0;
    virtual juce::String getPluginType() = 0;
    virtual juce::String getShortName (int suggestedLength);
    juce::String getSelectableDescription() override { return getName(); }
    virtual juce::String getTooltip() { return getName(); }
    virtual juce::String getVendor() { return {}; }

    /** Message thread: finishes making the plug-in (a hosted one loads its
        instance here). The plug-in cache calls it once the object exists;
        calling it again does nothing. */
    virtual void initialiseFully() {}

    //==============================================================================
    /** Audio-side life cycle, wrapped by the base-class calls below. */
    virtual void initialise (const PluginInitialisationInfo&) = 0;
    virtual void deinitialise() = 0;
    /** Drops any sound in progress (tails, held notes). */
    virtual void reset() {}
    virtual void applyToBuffer (const PluginRenderContext&) = 0;

    /** Message thread. Prepares for this rate and block size (again only when
        they changed since the last call). */
    void baseClassInitialise (const PluginInitialisationInfo&);
    void baseClassDeinitialise();
    bool isInitialised() const noexcept { return initialiseCount > 0; }

    /** Audio thread: follows the parameters' curves while playing, then runs
        applyToBuffer when enabled. Answers whether the plug-in processed. */
    bool applyToBufferWithAutomation (const PluginRenderContext&) noexcept;

    double sampleRate = 44100.0;
    int blockSizeSamples = 512;

    //==============================================================================
    virtual bool needsConstantBufferSize() { return false; }
    virtual double getLatencySeconds() { return 0.0; }
    virtual double getTailLength() const { return 0.0; }
    virtual int getNumOutputChannelsGivenInputs (int numInputs) { return juce::jmin (numInputs, 2); }
    virtual bool takesAudioInput() { return true; }
    virtual bool takesMidiInput() { return false; }
    virtual bool isSynth() { return false; }
    virtual bool producesAudioWhenNoAudioInput() { return isSynth(); }
    virtual bool canBeAddedToClip() { return true; }
    virtual bool canBeAddedToRack() { return true; }
    virtual bool canBeMoved() { return true; }

    //==============================================================================
    /** Enabled means processed; disabled means bypassed. Stored as "enabled"
        (undoable); the flag the audio thread reads is atomic. */
    bool isEnabled() const noexcept { return enabledFlag.load (std::memory_order_relaxed); }
    void setEnabled (bool);
    bool isBypassed() const noexcept { return ! isEnabled(); }

    //==============================================================================
    /** Reads settings that a subclass keeps outside CachedValues (a hosted
        processor's state) from a PLUGIN element. */
    virtual void restorePluginStateFromValueTree (const juce::ValueTree&) {}
    /** Writes such settings into `state`, before saving or copying. */
    virtual void flushPluginStateToValueTree() {}

    virtual std::unique_ptr<juce::Component> createEditor() { return {}; }
    virtual juce::AudioProcessor* getWrappedAudioProcessor() const { return nullptr; }

    //==============================================================================
    /** The list holding the plug-in, or null (a temporary plug-in). */
    PluginList* getOwnerList() const noexcept { return ownerList; }
    Track* getOwnerTrack() const noexcept;
    bool isInMasterList() const noexcept;
    /** Takes the element out of its parent (undoable); the object lives on
        while someone holds it. */
    void removeFromParent();
    void deleteFromParent() { removeFromParent(); }

    juce::UndoManager* getUndoManager() const noexcept;

    /** Tells listeners and the Edit that settings changed. */
    void changed();

    /** Adds a parameter of this plug-in. */
    AutomatableParameter* addParam (const juce::String& paramID, const juce::String& name,
                                    juce::NormalisableRange<float> range);

    juce::ValueTree& getAutomationState() override { return state; }
    juce::UndoManager* getAutomationUndoManager() const override { return getUndoManager(); }

    /** The window of this plug-in's editor. */
    PluginWindowState& getWindowState();

    // Used by PluginList.
    void setOwnerList (PluginList* l) noexcept { ownerList = l; }

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    std::atomic<bool> enabledFlag { true };
    PluginList* ownerList = nullptr;
    int initialiseCount = 0;
    double initialisedRate = 0.0;
    int initialisedBlockSize = 0;
    std::unique_ptr<PluginWindowState> windowState;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Plugin)
    JUCE_DECLARE_NON_COPYABLE (Plugin)
};

} // namespace daw
