// A wavetable loaded from a user's file is saved with the plug-in's state and
// comes back with it.
#include "dsp/WavetableData.h"
#include "dsp/WavetableLoader.h"

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The store is one per process and only grows; the table parameters reach
// index 63 at most, so a table added later than that is played as 63.
float reachable (int index)
{
    return float (std::min (index, 63));
}

// A short WAV of `frames` single cycles of 2048 samples, each a sine with
// `harmonic` cycles per frame.
juce::File writeTableFile (const juce::String& name, int frames, int harmonic)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".wav");
    file.deleteFile();
    juce::AudioBuffer<float> buffer (1, frames * 2048);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * float (harmonic) * float (i % 2048) / 2048.0f));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

int addTable (const juce::File& file)
{
    DynamicTable table;
    juce::String error;
    if (! WavetableLoader::loadFromWav (file, table, error))
        return -1;
    return WavetableData::getInstance().addCustomTable (std::move (table));
}
} // namespace

TEST (WavetableState, ACustomTableTravelsWithTheStateAndIsNotAddedTwice)
{
    using namespace dravotest;
    auto& store = WavetableData::getInstance();
    const int index = addTable (writeTableFile ("dravo_state_table", 4, 3));
    ASSERT_GE (index, WavetableData::numBuiltInTables);

    auto original = makeProcessor();
    if (index > 63)
        GTEST_SKIP() << "the process-wide store is past what the table parameters reach; ctest runs each test in a process of its own";
    set (*original, "synth_osc2_wt_table", float (index));
    set (*original, "synth_osc1_wt_table", 2.0f);
    juce::MemoryBlock saved;
    original->getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), int (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->getStringAttribute ("customWavetables").isNotEmpty());

    // Restored while the table is still in the store (a second instance, a
    // reopened session): the same table, nothing added.
    const int tablesBefore = store.getNumTables();
    auto restored = makeProcessor();
    restored->setStateInformation (saved.getData(), int (saved.getSize()));
    EXPECT_EQ (store.getNumTables(), tablesBefore);
    EXPECT_EQ (value (*restored, "synth_osc2_wt_table"), reachable (index));
    EXPECT_EQ (value (*restored, "synth_osc1_wt_table"), 2.0f);
    EXPECT_EQ (store.getTableName (index), "dravo_state_table");

    // A state without custom tables carries none.
    set (*original, "synth_osc2_wt_table", 1.0f);
    juce::MemoryBlock plain;
    original->getStateInformation (plain);
    const auto plainXml = juce::AudioProcessor::getXmlFromBinary (plain.getData(), int (plain.getSize()));
    ASSERT_NE (plainXml, nullptr);
    EXPECT_FALSE (plainXml->hasAttribute ("customWavetables"));
}

TEST (WavetableState, ASavedTableMissingFromTheStoreIsAddedAndThePointerFollowsIt)
{
    using namespace dravotest;
    auto& store = WavetableData::getInstance();
    const int index = addTable (writeTableFile ("dravo_moved_table", 2, 5));
    ASSERT_GE (index, WavetableData::numBuiltInTables);

    if (index > 63)
        GTEST_SKIP() << "the process-wide store is past what the table parameters reach; ctest runs each test in a process of its own";
    auto original = makeProcessor();
    set (*original, "synth_osc1_wt_table", float (index));
    juce::MemoryBlock saved;
    original->getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), int (saved.getSize()));
    ASSERT_NE (xml, nullptr);

    // As after a restart with other tables loaded first: the saved table's
    // samples differ from everything in the store, so the restore adds it and
    // points the oscillator at its new index.
    juce::MemoryBlock blob;
    ASSERT_TRUE (blob.fromBase64Encoding (xml->getStringAttribute ("customWavetables")));
    // The blob ends with the last sample of the saved table.
    float last = 0.0f;
    auto* end = static_cast<char*> (blob.getData()) + blob.getSize() - sizeof (float);
    std::memcpy (&last, end, sizeof (float));
    last += 0.25f;
    std::memcpy (end, &last, sizeof (float));
    xml->setAttribute ("customWavetables", blob.toBase64Encoding());
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);

    const int tablesBefore = store.getNumTables();
    auto restored = makeProcessor();
    restored->setStateInformation (changed.getData(), int (changed.getSize()));
    ASSERT_EQ (store.getNumTables(), tablesBefore + 1);
    EXPECT_EQ (value (*restored, "synth_osc1_wt_table"), reachable (tablesBefore));
    EXPECT_EQ (store.getTableName (tablesBefore), "dravo_moved_table");
    const auto* table = store.getCustomTable (tablesBefore);
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (table->numFrames, 2);
    EXPECT_EQ (table->frameSize, 2048);
    EXPECT_NEAR (table->getSample (0, 1, 2047), last, 1e-6);

    // A damaged blob restores the rest of the state all the same.
    xml->setAttribute ("customWavetables", "not base64 at all");
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);
    auto third = makeProcessor();
    third->setStateInformation (damaged.getData(), int (damaged.getSize()));
    EXPECT_EQ (value (*third, "synth_osc1_wt_table"), float (index));
}
