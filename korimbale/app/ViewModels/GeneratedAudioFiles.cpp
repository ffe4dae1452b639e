/*
 * Turns a provider's audio into a named, checked and optionally cut file in the temporary folder.
 * The kind is read from the leading bytes and gives the extension, the prompt gives the readable
 * part of the name, and the file is created under a fresh name. The engine must then accept it as
 * sound before any trim is tried. Takes and trims are entered in TemporaryTakes::shared() once
 * they are on disk, and removal goes through that same record, so a file must be entered before it
 * can be released or replaced.
 */
#include "GeneratedAudioFiles.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/AudioProvider.h"
#include "../Assistant/CheckedDownload.h"
#include "../Assistant/UnicodeText.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "StemPlacement.h"
#include "TemporaryTakes.h"
#include "ZorviEngineBindings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace korimbale::generatedAudio
{
namespace
{
// Entries must be lower case, because they are sought inside words already lowered. The size must
// match the list: a larger one would leave null pointers for find to read.
constexpr std::array<const char*, 49> fileNameKeywords {
    "guitar", "bass", "drums", "drum", "piano", "synth", "keyboard", "violin", "viola", "cello", "saxophone", "sax", "trumpet",
    "trombone", "flute", "clarinet", "organ", "strings", "brass", "woodwind", "percussion", "vocal", "voice", "singing", "melody",
    "lead", "rhythm", "choir", "vocals", "harmony", "backing", "acoustic", "electric", "distorted", "clean", "reverb", "delay",
    "pad", "pluck", "stab", "bassline", "kick", "snare", "hihat", "cymbal", "tom", "crash", "ride", "hat"
};

constexpr std::size_t longestBase = 40;

/** Words at white space and line ends. */
std::vector<std::string> wordsOf (const std::string& text)
{
    std::vector<std::string> words;
    juce::StringArray pieces;
    // The empty last argument means no quote characters, so a quoted phrase is still split at its
    // blanks.
    pieces.addTokens (juce::String::fromUTF8 (text.c_str()), " \t\n\r\v\f", "");
    pieces.removeEmptyStrings();
    for (const auto& p : pieces)
        words.push_back (p.toStdString());
    return words;
}

std::string trimmedOf (std::string text, std::string_view characters)
{
    // Text made up wholly of the given characters has no first position; without the check below,
    // substr would throw.
    const auto first = text.find_first_not_of (characters);
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (characters) - first + 1);
}
} // namespace

std::string fileNameBase (std::string_view prompt)
{
    // The sentences the flows add to a prompt carry none of the person's words.
    auto text = assistant::replaceAllMatches (prompt, "(?i)\\Q in the key of \\E", " ");
    // This pattern and the sentences below are matched with their capitals, so they must be taken
    // out before the text is lowered.
    text = assistant::replaceAllMatches (text, " at \\d+ BPM", " ");
    for (const auto* sentence : { "Generate ONLY the requested instrument.*", "This will complement the existing.*", "The music must be exactly.*" })
        text = assistant::replaceAllMatches (text, sentence, " ");
    text = assistant::lowercased (assistant::trimBlanksAndLineBreaks (text));

    // A word counts when it contains a keyword, so "drummer" is kept through "drum". "Warm piano
    // and soft drums at 120 BPM" gives "piano_drums"; order and repeats stay as in the prompt.
    const auto words = wordsOf (text);
    std::vector<std::string> named;
    for (const auto& w : words)
        if (std::any_of (fileNameKeywords.begin(), fileNameKeywords.end(), [&w] (const char* k) { return w.find (k) != std::string::npos; }))
            named.push_back (w);
    // With no keyword found, "slow dark night music" gives "slow_dark_night". The min keeps the
    // range valid for a prompt of fewer than three words.
    if (named.empty())
        named.assign (words.begin(), words.begin() + (std::ptrdiff_t) std::min<std::size_t> (3, words.size()));

    std::string base;
    for (const auto& w : named)
        base += (base.empty() ? "" : "_") + w;
    if (assistant::characterCount (base) <= 1)
        base = "generated_audio";
    // A control character has no place in a file name either.
    for (auto& c : base)
        if (std::string_view ("/\\?%*|\"<>:").find (c) != std::string_view::npos || (unsigned char) c < 0x20 || c == 0x7f)
            c = '_';
    base = assistant::replaceAll (base, " ", "_");
    base = assistant::replaceAll (base, "__", "_");
    base = assistant::replaceAll (base, "___", "_");
    // A leading dot would hide the file on Unix systems, so dots go from the ends along with
    // underscores.
    base = trimmedOf (base, "_.");
    // The limit covers the base alone; seconds, tag and extension are added to it later.
    if (assistant::characterCount (base) > longestBase)
        base = assistant::characterPrefix (base, longestBase);
    return base;
}

const char* extensionOf (SoundFileKind kind)
{
    switch (kind)
    {
        case SoundFileKind::wav:
            return "wav";
        case SoundFileKind::mp3:
            return "mp3";
        case SoundFileKind::flac:
            return "flac";
        case SoundFileKind::ogg:
            return "ogg";
        case SoundFileKind::mp4:
            return "m4a";
    }
    // Reached only by a value outside the enumeration, since each named kind returns above.
    return "wav";
}

std::optional<SoundFileKind> soundFileKindOf (std::string_view b)
{
    // Bytes past the end read as 0. Used for the frame header below: FF FB 90 passes with version
    // bits 3, layer bits 1, bit rate index 9 and sample rate index 0, while FF F1 fails because
    // its layer bits are 0.
    const auto at = [&b] (std::size_t i) { return i < b.size() ? (unsigned char) b[i] : 0u; };
    // The length is compared first, so substr is never asked for an offset past the end.
    const auto startsWith = [&b] (std::size_t offset, std::string_view magic) { return b.size() >= offset + magic.size() && b.substr (offset, magic.size()) == magic; };
    // RIFF also wraps other content, such as AVI video, so the form type after the four size bytes
    // has to be WAVE.
    if (startsWith (0, "RIFF") && startsWith (8, "WAVE"))
        return SoundFileKind::wav;
    if (startsWith (0, "fLaC"))
        return SoundFileKind::flac;
    if (startsWith (0, "OggS"))
        return SoundFileKind::ogg;
    // An MP4 box starts with its four-byte size, which puts the type at offset 4.
    if (startsWith (4, "ftyp"))
        return SoundFileKind::mp4;
    if (startsWith (0, "ID3"))
        return SoundFileKind::mp3;
    // An MPEG audio frame header: eleven sync bits, a version and a layer
    // that exist, a bit rate and a sample rate that are not the forbidden ones.
    if (b.size() >= 4 && at (0) == 0xFF && (at (1) & 0xE0) == 0xE0 && ((at (1) >> 3) & 3) != 1 && ((at (1) >> 1) & 3) != 0 && (at (2) >> 4) != 15
        && ((at (2) >> 2) & 3) != 3)
        return SoundFileKind::mp3;
    return std::nullopt;
}

std::optional<SoundFileKind> soundFileKindOf (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;
    char head[16] {};
    const auto n = in.read (head, (int) sizeof (head));
    // A failed read can answer a negative count, which would become a huge size if cast directly.
    // An empty file gives an empty view and so no kind.
    return soundFileKindOf (std::string_view (head, (std::size_t) std::max (0, n)));
}

std::string fileNameFromParts (std::string_view base, std::int64_t seconds, std::string_view tag, SoundFileKind kind)
{
    // For example "piano_drums", 1700000000, "1A2B3C4D" and mp3 give
    // "piano_drums_1700000000_1A2B3C4D.mp3".
    return std::string (base) + "_" + std::to_string (seconds) + "_" + std::string (tag) + "." + extensionOf (kind);
}

std::string generateFileNameFromPrompt (std::string_view prompt, SoundFileKind kind)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    // Two takes from one prompt in the same second would share a name without this tag, the part
    // of a new UUID before its first dash.
    const auto tag = juce::Uuid().toDashedString().toUpperCase().substring (0, 8).toStdString();
    return fileNameFromParts (fileNameBase (prompt), (std::int64_t) seconds, tag, kind);
}

juce::File trimmedFileFor (const juce::File& source, const juce::File& temporaryFolder)
{
    return temporaryFolder.getChildFile (source.getFileNameWithoutExtension() + "_trimmed.wav");
}

TrimResult trimAudioFile (ZorviEngineBindings& engine, const juce::File& source, double seconds, const juce::File& temporaryFolder)
{
    if (! source.existsAsFile())
        return std::string ("The file to trim does not exist: ") + source.getFullPathName().toStdString();
    // The same source leads to the same target each time, so an earlier trim can be in the way.
    // The test below also asks for a symbolic link, because a link to a missing file does not
    // count as existing.
    const auto target = trimmedFileFor (source, temporaryFolder);
    // An earlier trim of the same source gives way to this one; a file the
    // program did not make there stays as it is.
    if (target.exists() || target.isSymbolicLink())
    {
        if (! TemporaryTakes::shared().remove (target))
            return "A file the program did not make is where the trim would go: " + target.getFullPathName().toStdString();
    }
    // No answer at all becomes empty text and so ends in the same failure as text that does not
    // parse.
    const auto answer = json::parse (engine.trimAudioFileToWav (source.getFullPathName().toStdString(), target.getFullPathName().toStdString(), seconds)
                                         .value_or (std::string()));
    if (! answer || ! answer->is_object())
        return std::string ("The engine gave no answer to the trim");
    if (const auto error = answer->find ("error"); error != answer->end() && error->is_string())
        return error->get<std::string>();
    const auto trimmed = answer->find ("trimmed");
    if (trimmed == answer->end() || ! trimmed->is_boolean())
        return std::string ("The engine gave no answer to the trim");
    // False means there was nothing to cut. Returning the source itself lets the caller tell by
    // comparison that no second file exists.
    if (! trimmed->get<bool>())
        return source;
    if (! target.existsAsFile())
        return "The trim was not written to " + target.getFullPathName().toStdString();
    // This entry is what lets the next trim of the same source remove the file above.
    TemporaryTakes::shared().made (target);
    return target;
}

namespace
{
constexpr const char* notSound = "The generated audio does not open as sound the session can play";

/** The take made under a new name of the program's own directly in the
    folder: `make` puts it there without replacing anything and answers 0 or
    the error number; a name some other file took meanwhile gives way to the
    next one. */
template <typename Make>
WrittenAudio inNewFile (const juce::File& folder, std::string_view prompt, SoundFileKind kind, Make&& make)
{
    WrittenAudio out;
    out.format = extensionOf (kind);
    // The program names the folder; it never makes one.
    if (! folder.isDirectory())
    {
        out.failure = "The temporary folder " + folder.getFullPathName().toStdString() + " is not there";
        return out;
    }
    // Starting from EEXIST lets the loop run the first time. Up to 16 names are tried, each with a
    // new tag; any other error ends the loop at once, and a sixteenth EEXIST is reported as the
    // failure.
    int error = EEXIST;
    juce::File file;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt)
    {
        file = folder.getChildFile (juce::String::fromUTF8 (generateFileNameFromPrompt (prompt, kind).c_str()));
        // getChildFile resolves separators and parent steps in a name, so this confirms that the
        // result lies directly in the folder.
        if (file.getParentDirectory() != folder)
            return { std::nullopt, "The generated audio could not be named in " + folder.getFullPathName().toStdString(), out.format };
        error = make (file);
    }
    if (error != 0)
    {
        out.failure = "The generated audio could not be written to " + file.getFullPathName().toStdString() + ": " + std::strerror (error);
        return out;
    }
    TemporaryTakes::shared().made (file);
    out.file = file;
    return out;
}

std::string unknownKind()
{
    return std::string (notSound) + " (its bytes are no WAV, MP3, FLAC, Ogg or MP4 audio)";
}
} // namespace

WrittenAudio keepFetchedAudio (const juce::File& fetched, std::string_view prompt, const juce::File& temporaryFolder)
{
    // The kind is read before the move, because the new name needs its extension.
    const auto kind = soundFileKindOf (fetched);
    WrittenAudio out;
    if (! kind)
        out.failure = unknownKind();
    else
        out = inNewFile (temporaryFolder, prompt, *kind, [&fetched] (const juce::File& target) { return moveIntoPlaceWithoutReplacing (fetched, target); });
    if (! out.file)
        fetched.deleteFile();
    return out;
}

void releaseTake (const juce::File& take)
{
    TemporaryTakes::shared().remove (take);
}

WrittenAudio writeGeneratedAudio (const std::shared_ptr<ZorviEngineBindings>& engine, const std::string& bytes,
                                  const std::shared_ptr<FetchedAudioFile>& fetched, std::string_view prompt, std::optional<double> wantedSeconds,
                                  const juce::File& temporaryFolder)
{
    const auto say = [] (const std::string& text) { logLine (juce::String::fromUTF8 (text.c_str())); };
    WrittenAudio out;
    // A fetched file takes precedence, and the bytes are then not looked at.
    if (fetched != nullptr)
    {
        out = keepFetchedAudio (fetched->file(), prompt, temporaryFolder);
        fetched->take(); // moved on, or removed
    }
    else if (const auto kind = soundFileKindOf (std::string_view (bytes).substr (0, 16)))
        out = inNewFile (temporaryFolder, prompt, *kind, [&bytes] (const juce::File& target) { return createExclusively (target, bytes.data(), bytes.size()); });
    else
        out.failure = unknownKind();
    if (! out.file)
        return out;
    // A copy, not a reference: out.file is reset or reassigned below while this path is still
    // needed.
    const auto file = *out.file;
    // What enters the session must be sound the engine plays, whatever the
    // provider called it.
    if (StemPlacement::refusalOfAudio (engine.get(), file))
    {
        releaseTake (file);
        out.file.reset();
        out.failure = notSound;
        return out;
    }
    if (! wantedSeconds)
        return out;
    say ("\xF0\x9F\x8E\xB5 Trimming audio to " + juce::String (*wantedSeconds, 2).toStdString() + "s");
    // A negative length is treated as zero.
    auto trimmed = trimAudioFile (*engine, file, std::max (*wantedSeconds, 0.0), temporaryFolder);
    if (const auto* kept = std::get_if<juce::File> (&trimmed))
    {
        say ("\xF0\x9F\x8E\xB5 Successfully trimmed audio file");
        if (*kept != file)
            releaseTake (file);
        // When nothing was cut, this is the same file as before, which is why the release above is
        // skipped for equal paths: it would delete the file being returned.
        out.file = *kept;
    }
    else
        say ("\xE2\x9A\xA0\xEF\xB8\x8F Failed to trim audio file, using original: " + std::get<std::string> (trimmed));
    // After a failed trim, out still holds the untrimmed file and no failure text, so callers see
    // a success; only the log tells of it.
    return out;
}

} // namespace korimbale::generatedAudio
