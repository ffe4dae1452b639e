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

/** What a take is kept as, told by its first bytes alone (never by what a
    server calls it): RIFF/WAVE, an ID3 tag or an MPEG audio frame, fLaC,
    OggS, an MP4 'ftyp' box. */
enum class SoundFileKind
{
    wav,
    mp3,
    flac,
    ogg,
    mp4
};
/** "wav", "mp3", "flac", "ogg", "m4a". */
const char* extensionOf (SoundFileKind kind);
/** The kind the bytes begin as; none for anything else (text, an empty
    answer, a format of no kind on the list). */
std::optional<SoundFileKind> soundFileKindOf (std::string_view firstBytes);
std::optional<SoundFileKind> soundFileKindOf (const juce::File& file);

/** base + "_" + whole seconds since 1970 + "_" + an 8-character tag of
    upper-case hexadecimal digits + "." + the kind's extension; no folder. */
std::string generateFileNameFromPrompt (std::string_view prompt, SoundFileKind kind);
std::string fileNameFromParts (std::string_view base, std::int64_t secondsSince1970, std::string_view tag, SoundFileKind kind);

/** Where the trim of `source` is written: the temporary folder, the
    source's name without extension + "_trimmed.wav". */
juce::File trimmedFileFor (const juce::File& source, const juce::File& temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory));

/** The file to use from now on: `source` itself when it is no longer than
    `seconds`, else a new WAV of its first `seconds` (exact to the sample,
    read as the engine plays it), which replaces an earlier trim of the same
    source that the program made (a file there it did not make is kept, and
    the trim refused). The source is never changed; a new trim is one of the
    program's temporary takes. Blocks: off the message thread. */
using TrimResult = std::variant<juce::File, std::string>;
TrimResult trimAudioFile (ZorviEngineBindings& engine, const juce::File& source, double seconds,
                          const juce::File& temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory));

/** A take in the temporary folder, or why there is none (nothing is left then). */
struct WrittenAudio
{
    std::optional<juce::File> file;
    std::string failure;
    /** The extension of what the bytes are ("mp3", "wav" ...). */
    std::string format;
};

/** A file fetched from outside (under a name of the program's own) put in
    the temporary folder under a name made from the prompt and what its bytes
    are, never over a file that is there; the fetched file is gone either way.
    The take is one of the program's temporary takes. */
WrittenAudio keepFetchedAudio (const juce::File& fetched, std::string_view prompt, const juce::File& temporaryFolder);

/** A provider's answer in the temporary folder, checked and cut: the bytes
    written (or the file a provider fetched moved) into a new file directly
    in `temporaryFolder`, named from the prompt and what the bytes are,
    created only where no file is (the folder must be there: none is made);
    refuses bytes of no known sound kind before anything is written, and what
    the engine's readers do not open as sound (the file goes again); then,
    with a wanted length, the trim of trimAudioFile, the untrimmed file
    removed when a new one was written (a failed trim keeps the untrimmed
    one). What is written is one of the program's temporary takes. Blocks:
    off the message thread. */
WrittenAudio writeGeneratedAudio (const std::shared_ptr<ZorviEngineBindings>& engine, const std::string& bytes,
                                  const std::shared_ptr<FetchedAudioFile>& fetched, std::string_view prompt,
                                  std::optional<double> wantedSeconds,
                                  const juce::File& temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory));

/** The program's take, once its copy is in the session (or nothing needs it
    any more): removed, when it is one the program made and still holds. */
void releaseTake (const juce::File& take);
} // namespace generatedAudio
} // namespace korimbale
