// links: daw bench_juce_main
//
// Edits of many notes, clips and tracks, and outside XML that hostile or huge:
//  - adding 40,000 notes to one MIDI clip through the undo manager (goal: well
//    under a second; adding once walked every sibling, 8 s for 10,000);
//  - adding 400 tracks with 50 MIDI clips each;
//  - loading a session of 400 tracks x 50 MIDI clips x 100 notes from its XML
//    (goal: under a second), reading that XML alone, and saving it;
//  - refusing documents that hung or crashed JUCE's reader, and reading an
//    attribute of 64 MB (5 to 10 s before).
//
// The session of notes is 119 MB of XML. On the shared 8-core development
// machine (RelWithDebInfo), while other work kept its load average at 10 to
// 17, so the figures vary by a factor of two from run to run: reading the XML
// alone 2.0 to 6.2 s; bringing loaded times within the limits 0.21 to 0.36 s;
// making the Edit from the tree 0.76 to 1.08 s before its note objects were
// made on first use, 0.23 to 0.30 s since. At a load of 5: reading 2.7 s,
// limits 0.23 s, the Edit 0.51 s before and 0.21 s after; the whole load
// 4.0 s, the XML alone 1.7 s. The goal of under a second is not met: what is
// left is expat and building two million ValueTree nodes. The load average of
// each run is the counter load1. Later, at a load of 18 to 19, run in turns
// with the reader as it was: loading 9.1 s before and 7.5 s after the short
// values were shared through a flat table, the XML alone 2.4 s both times;
// the XML alone in a process that has not yet had the memory from the
// system, 6.6 s. EngineLoadSession measures the load through the engine.
// Since the note lists of MIDI clips stay packed until asked for (see
// daw/model/PackedEvents.h), at a load of 5 to 6: loading 0.58 s (the XML
// alone, read with every note an element, still 6.1 s). Saving that session
// (the same text either way, checked): 4.3 s with its notes packed, 5.9 s
// with them elements, at a load of 7 to 8.

#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/model/MidiList.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/XmlReader.h"
#include "support/NotesSession.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{

daw::Engine& getEngine()
{
    static daw::Engine engine ("ModelLargeEdits");
    return engine;
}

std::unique_ptr<daw::Edit> emptyEdit()
{
    auto& engine = getEngine();
    return std::make_unique<daw::Edit> (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {} });
}

void BM_AddNotes (benchmark::State& state)
{
    const int numNotes = (int) state.range (0);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto edit = emptyEdit();
        auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
        auto clip = track->insertMIDIClip ({ daw::TimePosition(), daw::TimeDuration::fromSeconds (numNotes * 0.25) });
        auto& um = edit->getUndoManager();
        state.ResumeTiming();

        for (int i = 0; i < numNotes; ++i)
            clip->getSequence().addNote (36 + i % 48, daw::BeatPosition::fromBeats (i * 0.5), daw::BeatDuration::fromBeats (0.5), 100, 0, &um);
        benchmark::DoNotOptimize (clip->getSequence().getNumNotes());

        state.PauseTiming();
        edit.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN (numNotes);
}
BENCHMARK (BM_AddNotes)->Arg (10000)->Arg (40000)->Unit (benchmark::kMillisecond)->Iterations (2);

void BM_AddTracksAndClips (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto edit = emptyEdit();
        for (int t = 0; t < 400; ++t)
        {
            auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
            for (int c = 0; c < 50; ++c)
                track->insertMIDIClip ({ daw::TimePosition::fromSeconds (c * 2.0), daw::TimeDuration::fromSeconds (2.0) });
        }
        benchmark::DoNotOptimize (daw::getAllClips (*edit).size());
        state.PauseTiming();
        edit.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_AddTracksAndClips)->Unit (benchmark::kMillisecond)->Iterations (2);

const juce::String& notesSessionXml()
{
    static const juce::String xml = bench::notesSessionXml (getEngine());
    return xml;
}

void BM_LoadNotesSession (benchmark::State& state)
{
    const auto& xml = notesSessionXml();
    for (auto _ : state)
    {
        juce::String error;
        auto edit = daw::createEditFromXml (getEngine(), xml, error);
        if (edit == nullptr)
            state.SkipWithError (error.toRawUTF8());
        benchmark::DoNotOptimize (edit.get());
        state.PauseTiming();
        edit.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = (double) xml.getNumBytesAsUTF8() / 1.0e6;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK (BM_LoadNotesSession)->Unit (benchmark::kMillisecond)->Iterations (2);

void BM_ReadNotesSessionXmlOnly (benchmark::State& state)
{
    const auto& xml = notesSessionXml();
    for (auto _ : state)
    {
        juce::String error;
        auto tree = daw::readXmlAsValueTree (xml, error);
        benchmark::DoNotOptimize (tree.getNumChildren());
        state.PauseTiming();
        tree = {};
        state.ResumeTiming();
    }
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK (BM_ReadNotesSessionXmlOnly)->Unit (benchmark::kMillisecond)->Iterations (2);

// Saving the loaded session: its notes written from the packed form, and
// the same once they are all elements.
void BM_SaveNotesSession (benchmark::State& state)
{
    juce::String error;
    auto edit = daw::createEditFromXml (getEngine(), notesSessionXml(), error);
    if (edit == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    // What the packed session must save: its text with every note an element.
    static const juce::String expected = [] {
        juce::String e;
        auto copy = daw::createEditFromXml (getEngine(), notesSessionXml(), e);
        daw::expandAllPackedEvents (copy->state);
        return copy->toXmlString();
    }();
    if (state.range (0) != 0)
        daw::expandAllPackedEvents (edit->state);
    for (auto _ : state)
    {
        const auto text = edit->toXmlString();
        if (text != expected)
            state.SkipWithError ("the session saved another text");
    }
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK (BM_SaveNotesSession)->ArgName ("asElements")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (2);

juce::String repeated (const juce::String& s, int n)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < n; ++i)
        out << s;
    return out.toString();
}

void refuse (benchmark::State& state, const juce::String& text)
{
    for (auto _ : state)
    {
        juce::String error;
        if (daw::createEditFromXml (getEngine(), text, error) != nullptr)
            state.SkipWithError ("was not refused");
    }
}

void BM_RefuseProcessingInstruction (benchmark::State& state) { refuse (state, "<EDIT><?x?>b</EDIT>"); }
BENCHMARK (BM_RefuseProcessingInstruction)->Unit (benchmark::kMicrosecond);

void BM_RefuseNested50000 (benchmark::State& state)
{
    static const auto text = "<EDIT>" + repeated ("<A>", 50000) + repeated ("</A>", 50000) + "</EDIT>";
    refuse (state, text);
}
BENCHMARK (BM_RefuseNested50000)->Unit (benchmark::kMillisecond);

void BM_RefuseAttributes200000 (benchmark::State& state)
{
    static const auto text = [] {
        juce::MemoryOutputStream out;
        out << "<EDIT";
        for (int i = 0; i < 200000; ++i)
            out << " a" << i << "=\"1\"";
        out << "/>";
        return out.toString();
    }();
    refuse (state, text);
}
BENCHMARK (BM_RefuseAttributes200000)->Unit (benchmark::kMillisecond);

void BM_ReadAttributeOf64MB (benchmark::State& state)
{
    static const auto text = "<EDIT projectID=\"1/1\" state=\"" + repeated ("0123456789abcdef", 1 << 22) + "\"/>";
    for (auto _ : state)
    {
        juce::String error;
        auto edit = daw::createEditFromXml (getEngine(), text, error);
        if (edit == nullptr)
            state.SkipWithError (error.toRawUTF8());
    }
}
BENCHMARK (BM_ReadAttributeOf64MB)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace
