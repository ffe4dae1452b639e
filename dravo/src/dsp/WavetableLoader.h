#pragma once

#include "dsp/WavetableData.h"

#include <juce_audio_formats/juce_audio_formats.h>

// Turns a user's WAV file into a custom wavetable. Runs off the audio thread
// (the editor's message thread); the finished table reaches the shared store
// only afterwards, through WavetableData::addCustomTable.
namespace WavetableLoader
{
// On failure the table is untouched and error holds one of:
// "Could not read WAV file.", "WAV file too short for a wavetable.",
// "Could not detect valid wavetable frames."
bool loadFromWav (const juce::File& file, DynamicTable& table, juce::String& error);

// Never returns 0.
int detectFrameSize (juce::AudioFormatReader& reader, int total);

// Fills mip levels 1..3 of every frame from level 0.
void generateMipLevels (DynamicTable& table);
}
