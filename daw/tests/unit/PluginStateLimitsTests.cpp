// What the engine hands a hosted plug-in as its saved settings: every XML
// in JUCE's binary form that can be seen in them (the host's wrapper and
// the plug-in's chunks inside it) within the session's own limits, or
// nothing, with the reason.
#include "daw/plugins/PluginStateLimits.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
juce::MemoryBlock binaryXml (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

// The wrapper JUCE's VST3 hosting keeps a plug-in's settings in.
juce::MemoryBlock wrapper (const juce::MemoryBlock& component)
{
    return binaryXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VST3PluginState><IComponent>" + component.toBase64Encoding()
                      + "</IComponent><IEditController>" + juce::MemoryBlock ("ctl", 3).toBase64Encoding() + "</IEditController></VST3PluginState>");
}

juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}
} // namespace

TEST (PluginStateLimits, StatesBeyondTheSessionsLimitsAreNotHandedOver)
{
    struct Row
    {
        const char* name;
        std::function<juce::MemoryBlock()> state;
        /** Empty when the state is handed over. */
        const char* reason;
    };
    const std::vector<Row> rows {
        { "a plug-in's own XML settings in the wrapper", [] { return wrapper (binaryXml ("<STATE gain=\"0.5\"><PARAM id=\"a\"/></STATE>")); }, "" },
        { "opaque bytes of a plug-in's own", [] { return juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9); }, "" },
        { "XML as text (the plug-in's own form)", [] { return juce::MemoryBlock ("<a>", 3); }, "" },
        { "a chunk that is no XML", [] { return wrapper (juce::MemoryBlock ("opaque bytes", 12)); }, "" },
        // The same first four bytes as the binary XML form.
        { "a chunk of JUCE's VST2-compatible form", [] { return wrapper (juce::MemoryBlock ("VC2!\x08\0\0\0VstWxxxx", 16)); }, "" },
        { "a wrapper 40,000 elements deep", [] { return binaryXml ("<VST3PluginState>" + nested (40000) + "</VST3PluginState>"); }, "nested deeper than 256" },
        { "a plug-in's chunk 40,000 elements deep", [] { return wrapper (binaryXml ("<STATE>" + nested (40000) + "</STATE>")); },
          "its \"IComponent\" part: elements are nested deeper than 256" },
        { "a chunk that declares entities",
          [] { return wrapper (binaryXml ("<!DOCTYPE S [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><S v=\"&b;\"/>")); },
          "its \"IComponent\" part" },
        { "a wrapper that is not well-formed", [] { return binaryXml ("<VST3PluginState><IComponent>"); }, "line" },
    };
    for (const auto& row : rows)
    {
        const auto refused = daw::refusalOfPluginState (row.state());
        if (juce::String (row.reason).isEmpty())
            EXPECT_TRUE (refused.isEmpty()) << row.name << ": " << refused;
        else
            EXPECT_TRUE (refused.contains (row.reason)) << row.name << ": " << refused;
    }
}
