#pragma once
// The two file operations of every generation flow: the name of the file a
// provider's audio is first written to, made from the prompt; and the
// trimming of that file to the length the person wanted.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

class ZorviEngineBindings;

namespace korimbale
{
class FetchedAudioFile;
namespace generatedAudio
{

/** The prompt's words that name an instrument or a sound ("piano_drums"),
    else its first three words; at most 40 characters; "generated_audio"
    when that leaves one character or none. The flows' own sentences (the
    key, the tempo, the exact length) are left out. */
std::string fileNameBase (std::string_view prompt);

/** base + "_" + whole seconds since 1970 + "_" + an 8-character tag of
    upper-case hexadecimal digits + "." + format; no folder. */
std::string generateFileNameFromPrompt (std::string_view prompt, std::string_view format);
std::string fileNameFromParts (std::string_view base, std::int64_t secondsSince1970, std::string_view tag, std::string_view format);

/** Where the trim of `source` is written: the temporary folder, the
    source's name without extension + "_trimmed.wav". */
juce::File trimmedFileFor (const juce::File& source, const juce::File& temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory));

/** The file to use from now on: `source` itself when it is no longer than
    `seconds`, else a new WAV of its first `seconds` (exact to the sample,
    read as the engine plays it), which replaces an earlier trim of the same
    source. The source is never changed. Blocks: off the message thread. */
using TrimResult = std::variant<juce::File, std::string>;
TrimResult trimAudioFile (ZorviEngineBindings& engine, const juce::File& source, double seconds,
                          const juce::File& temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory));

/** A provider's answer in the temporary folder, checked and cut: the file
    to place, or why there is none (nothing is left then). */
struct WrittenAudio
{
    std::optional<juce::File> file;
    std::string failure;
};
/** Writes the bytes, or moves the file a provider fetched (never over a file
    of that name), under `fileName` in the temporary folder; refuses what
    the engine's readers do not open as sound (the file goes again); then,
    with a wanted length, the trim of trimAudioFile, the untrimmed file
    removed when a new one was written (a failed trim keeps the untrimmed
    one). Blocks: off the message thread. */
WrittenAudio writeGeneratedAudio (const std::shared_ptr<ZorviEngineBindings>& engine, const std::string& bytes,
                                  const std::shared_ptr<FetchedAudioFile>& fetched, const std::string& fileName,
                                  std::optional<double> wantedSeconds,
                                  const juce::File& temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory));
} // namespace generatedAudio
} // namespace korimbale
