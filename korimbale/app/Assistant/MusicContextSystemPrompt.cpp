// The standing instruction text for a model that answers with ACTION lines,
// and the MIDI style guide it may carry.
#include "MusicContext.h"

#include "Actions/ActionTable.h"
#include "AssistantText.h"
#include "PromptTemplate.h"
#include "../Utils/Log.h"
#include "../Utils/NumberText.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace korimbale
{
namespace
{
/** A style guide larger than this is no style guide. */
constexpr juce::int64 largestStyleGuide = 1024 * 1024;

const char* const styleGuideFallback =
    "Refer to the MIDIStyleGuide.md document for the genre definitions and instrumentation cues that should shape the MIDI output.";

/** The program's installed resources: share/korimbale beside the folder of
    the program (bin/). Nothing else is searched: a file in the working
    directory or in a source tree must never reach a prompt. */
std::string installedResourceFolder()
{
    // The program sits in a bin folder, so two steps up reach the installation's root:
    // /opt/app/bin/program gives /opt/app/share/korimbale. The folder need not exist;
    // loadMIDIStyleGuideText then finds no file in it and answers nothing.
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return program.getParentDirectory().getParentDirectory().getChildFile ("share").getChildFile ("korimbale").getFullPathName().toStdString();
}

// Joins at most `limit` names with " - ", so C, F and G become "C - F - G". A missing progression
// and one without chords both give an empty text; systemPromptWith tests for the missing one
// itself to write "not detected".
std::string chordNames (const MusicContext& context, std::size_t limit)
{
    std::string out;
    if (! context.chordProgression)
        return out;
    const auto& chords = context.chordProgression->chords;
    for (std::size_t i = 0; i < chords.size() && i < limit; ++i)
        out += (i > 0 ? " - " : "") + chords[i].name;
    return out;
}

/** Appends a block, each of its lines indented by seven blanks. */
void appendIndented (std::string& out, const std::string& block)
{
    std::size_t at = 0;
    while (at < block.size())
    {
        const auto end = block.find ('\n', at);
        const auto lineEnd = end == std::string::npos ? block.size() : end;
        // An empty line stays empty, without the indent. The last line gets a line feed even when
        // the block has none there: "A\n\nB" becomes the indented A, an empty line and the
        // indented B, each ended by a line feed.
        if (lineEnd > at)
            out.append (7, ' ');
        out.append (block, at, lineEnd - at);
        out += '\n';
        at = lineEnd + 1;
    }
}
} // namespace

//==============================================================================
std::optional<std::string> MusicContext::loadMIDIStyleGuideText (const std::string& resourceFolder)
{
    if (resourceFolder.empty())
        return std::nullopt;
    const juce::File folder (utf8 (resourceFolder));
    std::vector<juce::File> candidates { folder.getChildFile ("MIDIStyleGuide.md"), folder.getChildFile ("castilvern").getChildFile ("MIDIStyleGuide.md") };
    std::set<juce::String> tried;
    for (const auto& file : candidates)
    {
        // Links are followed before the comparison, so two names that lead to one file count as
        // one candidate. The path enters the set before the other tests run, so a file refused for
        // its size is not tried again under its second name.
        const auto path = file.getLinkedTarget().getFullPathName();
        if (! tried.insert (path).second || ! file.existsAsFile() || file.getSize() > largestStyleGuide)
            continue;
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            continue;
        const auto text = bytes.toString();
        // A guide of blanks alone counts as none, and the next candidate gets its turn. The text
        // is returned untrimmed; midiStyleGuideText trims it.
        if (! text.toStdString().empty() && ! assistant::trimBlanksAndLineBreaks (text.toStdString()).empty())
            return text.toStdString();
    }
    return std::nullopt;
}

const std::string& MusicContext::midiStyleGuideText()
{
    static std::once_flag once;
    static std::string text;
    // The files are read on the first call only, and a thread that arrives meanwhile waits for it.
    // Afterwards the text no longer changes, so the returned reference can be read without a lock.
    // When no guide is found the text stays empty until the program restarts, even if one is
    // installed later.
    std::call_once (once, [] {
        if (const auto found = loadMIDIStyleGuideText (installedResourceFolder()))
            text = assistant::trimBlanksAndLineBreaks (*found);
    });
    return text;
}

//==============================================================================
std::string MusicContext::systemPrompt() const
{
    return systemPromptWith (midiStyleGuideText());
}

// Fills two templates and appends the second straight after the first, with no line feed added
// between them. Slots and values must match exactly in both: a key added here without its slot, or
// a slot without its key, makes fillPromptTemplate throw PromptTemplateError.
std::string MusicContext::systemPromptWith (const std::string& styleGuide) const
{
    const auto bpm = shortestText (tempo);
    const auto keyOr = [this] (const char* fallback) { return key ? *key : std::string (fallback); };

    std::string out;
    out.reserve (64000);
    out += assistant::fillPromptTemplate ("MusicContextPrompt.txt", assistant::promptResource ("MusicContextPrompt.txt"),
                                          { { "summary", contextSummary() },
                                            { "tempo", bpm },
                                            { "key_or_not_detected", keyOr ("not detected") },
                                            { "chords", chordProgression ? chordNames (*this, 16) : std::string ("not detected") },
                                            { "key_or_infer_from_context", keyOr ("infer from context") },
                                            { "style_guide", styleGuide.empty() ? std::string (styleGuideFallback) : styleGuide } });
    // From the mixing instructions to the end, every line is indented.
    appendIndented (out, assistant::fillPromptTemplate ("MusicContextPromptActions.txt", assistant::promptResource ("MusicContextPromptActions.txt"),
                                                        { { "available_actions", assistant::linesAfterHeading (actions::availableActionLines()) },
                                                          { "tempo", bpm },
                                                          { "key_or_a_minor", keyOr ("A minor") },
                                                          { "key_or_session_context", keyOr ("session context") } }));

    logLine ("MusicContext: system prompt of " + juce::String ((juce::int64) out.size()) + " bytes");
    return out;
}

} // namespace korimbale
