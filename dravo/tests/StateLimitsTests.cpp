// A saved state comes from a host's session, that is from outside: one that
// nests too deep, is too large or declares a document type is refused whole
// and the plug-in keeps what it has; custom wavetables beyond what the table
// parameters reach (or claiming more data than the state holds) are refused
// before anything is made for them, and the rest of the state is restored.
// The reason is kept either way. Tables past what the parameters reach are
// never added.
#include "StateLimits.h"
#include "dsp/WavetableData.h"

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace dravotest;

juce::MemoryBlock binaryOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (xmlText.getNumBytesAsUTF8() + 1);
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

// One custom table as the state keeps it: its index, name, sizes and the
// first `samplesHeld` samples (of frameSize * frames claimed).
juce::String tablesBlob (int count, int index, int frameSize, int frames, int samplesHeld)
{
    juce::MemoryOutputStream out;
    out.writeInt (1);
    out.writeInt (count);
    if (count > 0)
    {
        out.writeInt (index);
        out.writeString ("crafted");
        out.writeInt (frameSize);
        out.writeInt (frames);
        for (int i = 0; i < samplesHeld; ++i)
            out.writeFloat (0.25f * std::sin (float (i) * 0.01f));
    }
    return out.getMemoryBlock().toBase64Encoding();
}

juce::String stateText (const juce::String& attributes, const juce::String& children = "<PARAM id=\"master_volume\" value=\"0.5\"/>")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DRAVO_PARAMS" + attributes + ">" + children + "</DRAVO_PARAMS>";
}

juce::MemoryBlock withTables (const juce::String& blob)
{
    return binaryOf (stateText (" customWavetables=\"" + blob + "\"", "<PARAM id=\"master_volume\" value=\"0.5\"/><PARAM id=\"synth_osc1_wt_table\" value=\"8\"/>"));
}
} // namespace

TEST (StateLimits, AStateFromOutsideBeyondWhatDravoWritesIsRefused)
{
    struct Row
    {
        const char* name;
        std::function<juce::MemoryBlock()> state;
        const char* reason;
        /** Tables refused, the rest of the state restored (the rest is refused too otherwise). */
        bool restApplied = false;
    };
    const std::vector<Row> rows {
        { "40,000 nested elements", [] { return binaryOf (stateText ({}, juce::String::repeatedString ("<a>", 40000) + juce::String::repeatedString ("</a>", 40000))); },
          "nest deeper than 8 levels" },
        { "a document type with entities",
          [] { return binaryOf ("<!DOCTYPE DRAVO_PARAMS [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><DRAVO_PARAMS x=\"&b;\"/>"); },
          "declares a document type" },
        { "text that ends inside a tag", [] { return binaryOf ("<DRAVO_PARAMS a=\"open"); }, "ends inside a tag" },
        { "more than 64 MB", [] { return juce::MemoryBlock ((size_t) StateLimits::maxStateBytes + 1, true); }, "more than the 64 MB" },
        { "no saved state at all", [] { return juce::MemoryBlock ("<DRAVO_PARAMS/>", 15); }, "not a saved state" },
        { "another plug-in's state", [] { return binaryOf ("<OTHER/>"); }, "holds no state of this plug-in" },
        { "a table of 8192 x 4096 samples claimed in 36 bytes", [] { return withTables (tablesBlob (1, 8, 8192, 4096, 0)); },
          "custom wavetables are damaged or larger", true },
        { "a table of 8192 x 256 samples that holds 16", [] { return withTables (tablesBlob (1, 8, 8192, 256, 16)); },
          "custom wavetables are damaged or larger", true },
        { "a table past what the parameters reach", [] { return withTables (tablesBlob (1, 64, 256, 2, 512)); },
          "custom wavetables are damaged or larger", true },
        { "a table over a built-in one", [] { return withTables (tablesBlob (1, 7, 256, 2, 512)); }, "custom wavetables are damaged or larger", true },
        { "a million tables", [] { return withTables (tablesBlob (1000000, 8, 256, 2, 512)); }, "custom wavetables are damaged or larger", true },
    };
    const int tables = WavetableData::getInstance().getNumTables();
    for (const auto& row : rows)
    {
        auto processor = makeProcessor();
        set (*processor, "master_volume", 0.3f);
        juce::MemoryBlock before;
        processor->getStateInformation (before);
        const auto state = row.state();
        processor->setStateInformation (state.getData(), int (state.getSize()));
        EXPECT_TRUE (processor->getLastStateRefusal().contains (row.reason)) << row.name << ": " << processor->getLastStateRefusal();
        EXPECT_EQ (processor->wasLastStateApplied(), row.restApplied) << row.name;
        juce::MemoryBlock after;
        processor->getStateInformation (after);
        if (row.restApplied)
        {
            // Nothing of the tables, all of the rest.
            EXPECT_NEAR (value (*processor, "master_volume"), 0.5f, 1.0e-6f) << row.name;
            EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (after.getData(), int (after.getSize()))->hasAttribute ("customWavetables")) << row.name;
        }
        else
        {
            EXPECT_EQ (after, before) << row.name;
            EXPECT_FLOAT_EQ (value (*processor, "master_volume"), 0.3f) << row.name;
        }
        EXPECT_EQ (WavetableData::getInstance().getNumTables(), tables) << row.name;
    }
    auto processor = makeProcessor();

    // Its own state it takes, and the reason is gone.
    auto other = makeProcessor();
    set (*other, "master_volume", 0.6f);
    juce::MemoryBlock own;
    other->getStateInformation (own);
    processor->setStateInformation (own.getData(), int (own.getSize()));
    EXPECT_TRUE (processor->getLastStateRefusal().isEmpty()) << processor->getLastStateRefusal();
    EXPECT_NEAR (value (*processor, "master_volume"), 0.6f, 1.0e-6f);
    EXPECT_TRUE (StateLimits::refusalOf (own.getData(), int (own.getSize())).isEmpty());
}

TEST (StateLimits, NoTableIsAddedPastWhatTheParametersReach)
{
    auto& store = WavetableData::getInstance();
    // Fill every index the parameters reach with tables of their own samples.
    int last = -1;
    for (int n = 0; n < 100; ++n)
    {
        DynamicTable table;
        table.frameSize = 256;
        table.numFrames = 1;
        table.name = "filler " + juce::String (n);
        table.allocate();
        table.getFrame (0, 0)[0] = float (n + 1);
        const int index = store.addReachableTable (std::move (table));
        if (index < 0)
            break;
        EXPECT_LE (index, 63) << "a table past what the parameters reach";
        last = index;
    }
    EXPECT_EQ (last, 63);
    EXPECT_EQ (store.getNumTables(), 64);

    // A session's table that finds no room leaves its oscillator on the
    // first built-in table, not on another table, and says so.
    auto processor = makeProcessor();
    const auto state = withTables (tablesBlob (1, 8, 256, 2, 512));
    processor->setStateInformation (state.getData(), int (state.getSize()));
    EXPECT_EQ (value (*processor, "synth_osc1_wt_table"), 0.0f);
    EXPECT_NEAR (value (*processor, "master_volume"), 0.5f, 1.0e-6f) << "the rest of the state is restored";
    EXPECT_TRUE (processor->getLastStateRefusal().contains ("\"crafted\" cannot be restored")) << processor->getLastStateRefusal();
    EXPECT_TRUE (processor->getLastStateRefusal().contains (WavetableData::storeFullMessage()));
    EXPECT_EQ (store.getNumTables(), 64) << "nothing was added past what the parameters reach";
}
