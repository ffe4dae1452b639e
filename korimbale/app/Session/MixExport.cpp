/*
 * Turns the file chosen for an export into a folder, name and extension, words the export dialog,
 * and has the engine render the mix. The render goes to a uniquely named file in the target's
 * folder, and the engine's answer decides whether that file is moved to the chosen name or
 * deleted.
 */
#include "MixExport.h"

#include "../Engine/ZorviEngineManager.h"
#include "../Utils/Log.h"
#include "../Utils/Utf8.h"
#include "../Utils/Uuid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

namespace korimbale::MixExport
{
namespace
{
constexpr TypeLog log ("MixExport: ");
}

juce::File Target::file() const
{
    return folder.getChildFile (utf8 (baseName + extension));
}

Target targetFor (const juce::File& chosen)
{
    // The last dot divides the name: "mix.v2.wav" gives "mix.v2" and ".wav", while plain "mix"
    // gets ".wav" added.
    auto extension = chosen.getFileExtension();
    if (extension.isEmpty())
        extension = ".wav";
    return { chosen.getParentDirectory(), chosen.getFileNameWithoutExtension().toStdString(), extension.toStdString() };
}

namespace
{
// 0:00.0, 1:05.3 ...
std::string clockText (double seconds)
{
    // Rounding to whole tenths before splitting lets the carry reach the minutes: 59.96 becomes
    // 600 tenths and reads 1:00.0, not 0:60.0. Negative times read 0:00.0.
    const auto tenths = (long long) std::llround (std::max (0.0, seconds) * 10.0);
    char text[48];
    std::snprintf (text, sizeof (text), "%lld:%02lld.%lld", tenths / 600, (tenths / 10) % 60, tenths % 10);
    return text;
}
} // namespace

std::string dialogMessage (std::optional<double> start, std::optional<double> end, bool loopRangeChosen)
{
    // With either end missing the text stays without a range, and whether a loop was chosen is not
    // looked at.
    std::string message = "Export the selected loop range as an audio file";
    if (! start || ! end)
        return message;
    const auto span = clockText (*start) + " to " + clockText (*end);
    if (loopRangeChosen)
        return message + " (" + span + ").";
    return message + ". No loop range is set: the whole song is exported (" + span + ").";
}

std::string dialogMessage (ZorviEngineManager& engine)
{
    const auto range = engine.exportRange();
    if (! range)
        return dialogMessage (std::nullopt, std::nullopt, false);
    return dialogMessage (range->start, range->end, range->loopRangeChosen);
}

void render (ZorviEngineManager& engine, const juce::File& chosen, std::function<void (std::optional<juce::File>)> completion)
{
    const auto target = targetFor (chosen);
    // A name no other file has, so the engine renders under it and no other.
    Target partial { target.folder, "." + target.baseName + "." + newUuidText() + ".partial", target.extension };
    const auto destination = target.file();
    // The flag is shared so that each copy of the callback sees the same answer.
    auto answered = std::make_shared<bool> (false);
    engine.renderMix (partial.baseName, partial.extension, target.folder.getFullPathName().toStdString(),
                      [answered, partial, destination, completion = std::move (completion)] (bool rendered) {
                          // Marks the render as answered and yields the former value, so a second
                          // answer stops before it touches the files.
                          if (std::exchange (*answered, true))
                              return;
                          const auto written = partial.file();
                          // The move is tried only for a render that succeeded and left a file. A
                          // failure at any of the three falls through to the clean-up below and
                          // reports no file.
                          if (rendered && written.existsAsFile() && written.moveFileTo (destination))
                          {
                              if (completion)
                                  completion (destination);
                              return;
                          }
                          if (rendered)
                              log ("The rendered mix could not be moved to " + destination.getFullPathName());
                          (void) written.deleteFile();
                          if (completion)
                              completion (std::nullopt);
                      });
}

} // namespace korimbale::MixExport
