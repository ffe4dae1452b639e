#pragma once

// The bytes of an input kept in fuzz/regression: gzipped ones unpacked.
#include <juce_core/juce_core.h>

namespace korimbale::fuzz
{

inline juce::MemoryBlock contentOf (const juce::File& f)
{
    juce::MemoryBlock data;
    if (f.hasFileExtension ("gz"))
    {
        juce::GZIPDecompressorInputStream in (new juce::FileInputStream (f), true, juce::GZIPDecompressorInputStream::gzipFormat);
        in.readIntoMemoryBlock (data);
    }
    else
    {
        f.loadFileAsData (data);
    }
    return data;
}

} // namespace korimbale::fuzz
