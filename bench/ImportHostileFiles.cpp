// links: korimbale_app_core korimbale_app_platform bench_juce_main
//
// Files from outside at the sizes that once took minutes:
//  - a MIDI file of note-ons without note-offs (1,000,000 took 85 s when the
//    reader paired each note by inserting its end into the middle of the
//    event list);
//  - a settings file of many values (100,000 took over a minute when each
//    value read was looked up in a list of those read before).
// Both are now read in one pass, so the time grows with the file's length.
// A MIDI file of more notes than one import takes (100,000) is refused as
// soon as the reader passes them: the rows above that measure the refusal.
#include "Platform/Linux/LinuxPlatform.h"
#include "ViewModels/DroppedFiles.h"

#include <benchmark/benchmark.h>

using namespace korimbale;

namespace
{
juce::File midiOfNoteOns (int count)
{
    juce::MemoryOutputStream track;
    for (int i = 0; i < count; ++i)
    {
        const std::uint8_t event[] = { (std::uint8_t) (i == 0 ? 0 : 1), 0x90, 60, 90 };
        track.write (event, sizeof (event));
    }
    track.write ("\x00\xff\x2f\x00", 4);
    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (480);
    out.write ("MTrk", 4);
    out.writeIntBigEndian ((int) track.getDataSize());
    out << track.getMemoryBlock();
    auto file = juce::File::createTempFile (".mid");
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

void MidiFileOfNoteOnsWithoutNoteOffs (benchmark::State& state)
{
    const auto file = midiOfNoteOns ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (readDroppedMidiFile (file));
    state.SetComplexityN (state.range (0));
    file.deleteFile();
}
BENCHMARK (MidiFileOfNoteOnsWithoutNoteOffs)->RangeMultiplier (10)->Range (10000, 1000000)->Unit (benchmark::kMillisecond)->Complexity();

void SettingsFileOfManyValues (benchmark::State& state)
{
    std::map<std::string, std::string> values;
    for (int i = 0; i < state.range (0); ++i)
        values["env.key" + std::to_string (i)] = std::to_string (i);
    const auto text = platform::PropertiesFileSettingsStore::writeText (values);
    for (auto _ : state)
        benchmark::DoNotOptimize (platform::PropertiesFileSettingsStore::readText (text));
    state.SetComplexityN (state.range (0));
}
BENCHMARK (SettingsFileOfManyValues)->RangeMultiplier (10)->Range (1000, 100000)->Unit (benchmark::kMillisecond)->Complexity();
} // namespace
