/*
 * Works out where the engine's data lives, screens names before callers join them to a folder, and
 * passes text on to the atomic replace; no folder is created here.
 */
#include "sessions/SessionFiles.h"

#include "daw/model/AtomicFile.h"

namespace zorvi
{
juce::File engineDataFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A relative XDG_DATA_HOME counts as unset, so the folder never depends on the working
    // directory.
    const juce::File base = xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg)
                                ? juce::File (xdg)
                                : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Korimbale");
}

bool isPlainFileName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    if (name.containsChar ('/') || name.containsChar ('\\'))
        return false;
    // juce::File::getChildFile takes "~..." as a path from the home folder.
    if (name.startsWithChar ('~') || juce::File::isAbsolutePath (name))
        return false;
    // Blanks alone are refused, but " a" passes with its space kept.
    return name.trim().isNotEmpty();
}

bool replaceFileAtomically (const juce::File& target, const juce::String& text, const TextStreamWriter& writer)
{
    return daw::replaceFileAtomically (target, [&] (juce::OutputStream& out) {
        // Without a writer the text goes out as UTF-8, line endings unchanged.
        return writer ? writer (out, text) : out.writeText (text, false, false, nullptr);
    });
}
} // namespace zorvi
