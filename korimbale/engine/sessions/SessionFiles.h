#pragma once
// Folders of the engine and the checks on names that come from outside.
#include <juce_core/juce_core.h>

#include <functional>

namespace zorvi
{
/** The user's application-data folder of Korimbale ($XDG_DATA_HOME/Korimbale,
    else ~/.local/share/Korimbale). */
juce::File engineDataFolder();

/** A name that stays inside the folder it is looked up in: not empty, no
    separator, not "." or "..", and nothing that juce::File reads as an
    absolute or home-relative path. */
bool isPlainFileName (const juce::String& name);

/** Writes the text to a new file beside the target, flushes it to the disk
    and renames it over the target (daw::replaceFileAtomically); any failure
    before the rename leaves the target as it was. The writer fills the
    stream (the default writes the whole text) and answers false on failure. */
using TextStreamWriter = std::function<bool (juce::OutputStream&, const juce::String&)>;
bool replaceFileAtomically (const juce::File& target, const juce::String& text, const TextStreamWriter& writer = {});
} // namespace zorvi
