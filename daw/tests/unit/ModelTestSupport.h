#pragma once

// Shared set-up for the Edit model tests: an engine, a fresh Edit, and a way to
// let the message loop run what was posted to it.

#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/model/MidiList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace juce
{
// JUCE's own message-queue step on Linux; modal loops are off in this build,
// so tests step the queue directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace daw::test
{

inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** A folder of its own for one test, made with mkdtemp: ctest runs tests in
    parallel processes, and a name that is free when looked at ("the next
    name not taken") can be taken by two of them at once, which then share
    the folder and delete it under each other. */
struct ScopedTempDir
{
    ScopedTempDir (const char* prefix = "daw_model_test")
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String (prefix) + ".XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            dir = juce::File (pattern);
        EXPECT_TRUE (dir.isDirectory()) << "no temporary folder could be made";
    }
    ~ScopedTempDir()
    {
        if (dir != juce::File())
            dir.deleteRecursively();
    }
    juce::File dir;
};

inline std::unique_ptr<Edit> makeEmptyEdit (Engine& engine)
{
    return std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
}

/** The text n times over (documents of a given size or nesting). */
inline juce::String repeated (const juce::String& s, int n)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < n; ++i)
        out << s;
    return out.toString();
}

/** Ends the current undo step, as a turn of the message loop would. */
inline void newStep (Edit& edit)
{
    edit.getUndoManager().beginNewTransaction();
}

class ModelTest : public ::testing::Test
{
protected:
    Engine engine { "ModelTests" };
    std::unique_ptr<Edit> edit = makeEmptyEdit (engine);

    AudioTrack::Ptr addTrack (const juce::String& name = {})
    {
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
        if (t != nullptr && name.isNotEmpty())
            t->setName (name);
        return t;
    }

    static juce::StringArray names (const juce::Array<Track*>& tracks)
    {
        juce::StringArray s;
        for (auto* t : tracks)
            if (! t->isSystemTrack())
                s.add (t->getName());
        return s;
    }

    juce::StringArray userTrackNames() const { return names (getAllTracks (*edit)); }
};

} // namespace daw::test
