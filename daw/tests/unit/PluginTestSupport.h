/*
 * Builds an engine with an initialised plug-in manager, makes Edits on it, and sends single blocks
 * of audio and MIDI through one plug-in. The Edits refer to the engine inside PluginTestEngine, so
 * that object has to outlive them. processBlock initialises the plug-in and leaves it initialised,
 * so smoothing and sounding notes carry over from one call to the next.
 */
#pragma once

// Shared set-up for the plug-in tests: an engine with a plug-in manager, an
// Edit, and one processing call the way the playback graph makes it.

#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"

#include <gtest/gtest.h>

namespace daw::test
{

struct PluginTestEngine
{
    explicit PluginTestEngine (juce::File knownList = {})
    {
        manager = std::make_shared<PluginManager> (knownList);
        manager->initialise();
        engine.setPluginManager (manager);
    }

    std::unique_ptr<Edit> newEdit()
    {
        return std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
    }

    std::unique_ptr<Edit> reload (Edit& edit)
    {
        // Plug-ins may hold settings that have not reached the Edit's state, so they are flushed
        // before the XML is taken. A load error is reported without ending the test, and callers
        // check the result for null.
        for (auto* p : getAllPlugins (edit, true))
            p->flushPluginStateToValueTree();
        juce::String error;
        auto loaded = createEditFromXml (engine, edit.toXmlString(), error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return loaded;
    }

    Engine engine { "PluginTests" };
    std::shared_ptr<PluginManager> manager;
};

inline AudioTrack::Ptr addTrack (Edit& edit)
{
    return edit.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
}

/** Runs one block through a plug-in as the graph does (initialised first). */
inline bool processBlock (Plugin& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer* midi = nullptr,
                          double editTime = 0.0, bool playing = true, double rate = 48000.0)
{
    // Repeating this with an unchanged format does not run the plug-in's own initialise again.
    p.baseClassInitialise ({ rate, buffer.getNumSamples(), {} });
    PluginRenderContext rc;
    rc.destBuffer = &buffer;
    rc.bufferStartSample = 0;
    rc.bufferNumSamples = buffer.getNumSamples();
    rc.bufferForMidiMessages = midi;
    // The range covers the block: 480 samples at 48 kHz from 0.5 s end at 0.51 s.
    rc.editTime = TimeRange (TimePosition::fromSeconds (editTime),
                             TimePosition::fromSeconds (editTime + buffer.getNumSamples() / rate));
    rc.isPlaying = playing;
    return p.applyToBufferWithAutomation (rc);
}

inline void fillConstant (juce::AudioBuffer<float>& b, float v)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), v, b.getNumSamples());
}

} // namespace daw::test
