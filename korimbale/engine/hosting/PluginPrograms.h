#pragma once
// A hosted plug-in's programs as the preset list gives them: in list order
// with their names, and found by probing when the plug-in reports none.
#include "daw/plugins/ExternalPlugin.h"

#include <utility>
#include <vector>

namespace zorvi::presets
{
/** The plug-in's programs in the order the preset list gives them, each
    with the name the plug-in gives it without switching programs ("Unnamed"
    for none) and its own program number: their own order, but an LV2
    plug-in's by name, since two instances of one LV2 plug-in need not list
    its presets in the same order (the number a person chose from the list
    must name the same preset on the instance in the chain). */
std::vector<std::pair<juce::String, int>> programsInListOrder (const daw::ExternalPlugin&);

/** One entry of the list: its index and name. */
struct ProgramEntry
{
    int index = 0;
    juce::String name;
};

/** The programs of a plug-in that reports some, in list order, each named by
    the first that gives a name: the name it has, the name the instance
    reports once switched to it, "Unnamed". The instance's program is set
    back to the one it had when any was switched. */
std::vector<ProgramEntry> namedPrograms (daw::ExternalPlugin&);

/** The programs of an instance that reports none, found by switching it to
    programs 0 to 127 and reading the names it reports: an entry's index is
    its program number. A probe is taken when the instance went to that
    program, or when the name it shows then is new (not empty, not the name
    of the program it started on, not the last one taken), or when it names
    the program without going there; it stops after 20 probes in a row
    without a name. The instance's program is set back afterwards. */
std::vector<ProgramEntry> discoverPrograms (juce::AudioPluginInstance&);
} // namespace zorvi::presets
