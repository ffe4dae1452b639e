#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

namespace korimbale
{

class ZorviEngineManager;

/** The mix of the session's loop range rendered into the file the user
    chose. */
namespace MixExport
{
/** The chosen file's folder, base name and extension (with its dot; ".wav"
    when the name has none). */
struct Target
{
    juce::File folder;
    std::string baseName;
    std::string extension;

    juce::File file() const;
};

Target targetFor (const juce::File& chosen);

/** The export dialog's message: what it exports, with the range in it (the
    loop range, or, where none was chosen, the whole song). */
std::string dialogMessage (std::optional<double> start, std::optional<double> end, bool loopRangeChosen);
std::string dialogMessage (ZorviEngineManager& engine);

/** Renders into a hidden file beside the target and renames it over the
    target once the engine reports it whole: the user agreed to replace a
    file of that name, so the mix lands under the name shown to them (the
    engine itself would pick a numbered name), and a failed render leaves
    the old file as it was and nothing beside it. `completion` is called once,
    on the message thread, with the file written or, on failure, none. */
void render (ZorviEngineManager& engine, const juce::File& chosen, std::function<void (std::optional<juce::File>)> completion);
} // namespace MixExport

} // namespace korimbale
