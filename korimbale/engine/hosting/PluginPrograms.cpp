/*
 * Numbers a hosted plug-in's programs for the preset list and leads a number chosen there back to
 * the program it stands for. The named list is built on the order of programsInListOrder, which
 * setPluginPreset also indexes, so a change to that order reaches both sides together. Probing
 * works on the bare instance instead and numbers its finds by probe. Both ways of naming may
 * switch the instance's program, so each notes the current one before its first switch and sets it
 * back at the end.
 */
#include "hosting/PluginPrograms.h"

#include <algorithm>

namespace zorvi::presets
{
namespace
{
constexpr int maxDiscoveryProbes = 128;
constexpr int maxMissesInARow = 20;
const juce::String unnamed ("Unnamed");
} // namespace

std::vector<std::pair<juce::String, int>> programsInListOrder (const daw::ExternalPlugin& external)
{
    std::vector<std::pair<juce::String, int>> programs;
    auto* instance = external.getAudioPluginInstance();
    for (int j = 0; j < external.getNumPrograms(); ++j)
    {
        auto programName = external.getProgramName (j);
        if (programName.isEmpty() && instance != nullptr)
            programName = instance->getProgramName (j);
        if (programName.isEmpty())
            programName = unnamed;
        programs.emplace_back (programName, j);
    }
    // Natural order compares digit runs as numbers: programs 0 "Pad 10" and 1 "Pad 2" become the
    // list "Pad 2", "Pad 10", so list index 0 selects program 1. The stable sort keeps equal names
    // in program order.
    if (external.getPluginDescription().pluginFormatName == "LV2")
        std::stable_sort (programs.begin(), programs.end(), [] (const auto& a, const auto& b) {
            return a.first.compareNatural (b.first) < 0;
        });
    return programs;
}

std::vector<ProgramEntry> namedPrograms (daw::ExternalPlugin& external)
{
    std::vector<ProgramEntry> entries;
    auto* instance = external.getAudioPluginInstance();
    const int remembered = external.getCurrentProgram();
    bool switched = false;
    const auto programs = programsInListOrder (external);
    for (size_t i = 0; i < programs.size(); ++i)
    {
        auto name = programs[i].first;
        // Some plug-ins name only the program they are on. The switch is
        // made on the instance itself, not through the plug-in: a choice
        // there would become part of an undo step the Edit holds, for an
        // instance that is not in the Edit.
        const int program = programs[i].second;
        // The raw names are asked for again because the list already holds "Unnamed" in place of
        // an empty one.
        if (instance != nullptr && external.getProgramName (program).isEmpty() && instance->getProgramName (program).isEmpty())
        {
            instance->setCurrentProgram (program);
            switched = true;
            if (const auto shown = instance->getProgramName (instance->getCurrentProgram()); shown.isNotEmpty())
                name = shown;
        }
        entries.push_back ({ (int) i, name });
    }
    if (switched && instance != nullptr)
        instance->setCurrentProgram (remembered);
    return entries;
}

std::vector<ProgramEntry> discoverPrograms (juce::AudioPluginInstance& instance)
{
    std::vector<ProgramEntry> entries;
    const int startedOn = instance.getCurrentProgram();
    const auto startName = instance.getProgramName (startedOn);
    juce::String lastTaken;
    int misses = 0;
    // With names at 0 to 4 and none after, probes 5 to 24 are the 20 misses that end the loop.
    for (int j = 0; j < maxDiscoveryProbes && misses < maxMissesInARow; ++j)
    {
        const auto asked = instance.getProgramName (j);
        instance.setCurrentProgram (j);
        const int now = instance.getCurrentProgram();
        const auto shown = instance.getProgramName (now);

        juce::String candidate;
        // An instance that stays on program 0 is taken at j = 0; from j = 1 it still shows the
        // start name, so only a different name in asked adds an entry.
        if (now == j)
            candidate = shown;
        else if (shown.isNotEmpty() && shown != startName && shown != lastTaken)
            candidate = shown;
        else if (asked.isNotEmpty() && asked != startName)
            candidate = asked;

        if (candidate.isNotEmpty())
        {
            lastTaken = candidate;
            entries.push_back ({ j, candidate });
            misses = 0;
        }
        else
            ++misses;
    }
    instance.setCurrentProgram (startedOn);
    return entries;
}
} // namespace zorvi::presets
