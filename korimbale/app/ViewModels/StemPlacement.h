#pragma once

#include "../Engine/ZorviEngineManager.h"
#include "../Models/AudioClip.h"
#include "../Services/StemSplitService.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** How separated stems come into a session, for the stem-separation sheet
    and the assistant alike: each stem downloaded under a temporary name and
    checked, kept under a plain name of its own that replaces nothing, and
    placed on a new audio track where the separated clip sounds. */
namespace StemPlacement
{
/** Text that names a file piece: no separators, no control characters, no
    "..", at most `limit` bytes (never cutting a character). */
std::string safeNamePiece (const std::string& text, std::size_t limit);
/** The extension of the address's path ("mp3"; "" for none), "aac" when the
    text is no address; letters and digits only, at most 8. */
std::string extensionOf (const std::string& address);
/** "vocals" -> "Vocals", "lead vocals" -> "Lead Vocals". */
std::string capitalised (const std::string& group);
/** The stem's file name: the clip's name without its last extension, "_",
    the stem group and the extension, one plain name ("Take_vocals.wav"). */
std::string fileNameFor (const std::string& clipName, const std::string& group, const std::string& extension);

/** Downloads one stem into a new hidden file of the folder, has the client
    check the answer (status, size, type) and the engine's readers check that
    the file opens as audio (frames, a rate, 1 to 64 channels); nothing is
    left behind when it fails. The engine is held only for the check, never
    while the server is waited for: a program that ends meanwhile ends its
    engine. Blocks: call it off the message thread. */
StemSplitResult<juce::File> download (StemSplitService& service, const SplitStem& stem, const juce::File& folder,
                                      const std::weak_ptr<ZorviEngineBindings>& reader,
                                      std::shared_ptr<const CancellationToken> cancellation = {});
/** Why the engine's readers take `file` for no sound a clip can play; none
    when they open it. Any thread. */
std::optional<std::string> refusalOfAudio (ZorviEngineBindings* reader, const juce::File& file);
/** Gives a download its name in the folder: `fileName`, else the first free
    numbered form; never over a file that is there. None when it cannot. */
std::optional<juce::File> keep (const juce::File& downloaded, const juce::File& folder, const std::string& fileName);

struct Placed
{
    /** The new clips, one per file, in file order. */
    std::vector<std::string> clipIds;
    /** Empty on success; else what failed, and nothing was placed. */
    std::string failure;
    bool ok() const noexcept { return failure.empty(); }
};
/** Each file of the folder becomes a new audio track whose clip starts where
    `source` starts and plays the same stretch of the music: the source's
    offset and length, in seconds, so each file is read at its own rate. All
    in one undo step; when any file cannot be placed, the tracks made for the
    others are removed again. Message thread. */
Placed place (ZorviEngineManager& facade, const AudioClip& source, const juce::File& folder, const std::vector<std::string>& fileNames);
} // namespace StemPlacement

} // namespace korimbale
