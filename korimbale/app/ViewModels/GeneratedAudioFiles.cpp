#include "GeneratedAudioFiles.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/AudioProvider.h"
#include "../Assistant/CheckedDownload.h"
#include "../Assistant/UnicodeText.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "StemPlacement.h"
#include "ZorviEngineBindings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace korimbale::generatedAudio
{
namespace
{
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
    pieces.addTokens (juce::String::fromUTF8 (text.c_str()), " \t\n\r\v\f", "");
    pieces.removeEmptyStrings();
    for (const auto& p : pieces)
        words.push_back (p.toStdString());
    return words;
}

std::string trimmedOf (std::string text, std::string_view characters)
{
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
    text = assistant::replaceAllMatches (text, " at \\d+ BPM", " ");
    for (const auto* sentence : { "Generate ONLY the requested instrument.*", "This will complement the existing.*", "The music must be exactly.*" })
        text = assistant::replaceAllMatches (text, sentence, " ");
    text = assistant::lowercased (assistant::trimBlanksAndLineBreaks (text));

    const auto words = wordsOf (text);
    std::vector<std::string> named;
    for (const auto& w : words)
        if (std::any_of (fileNameKeywords.begin(), fileNameKeywords.end(), [&w] (const char* k) { return w.find (k) != std::string::npos; }))
            named.push_back (w);
    if (named.empty())
        named.assign (words.begin(), words.begin() + (std::ptrdiff_t) std::min<std::size_t> (3, words.size()));

    std::string base;
    for (const auto& w : named)
        base += (base.empty() ? "" : "_") + w;
    if (assistant::characterCount (base) <= 1)
        base = "generated_audio";
    for (auto& c : base)
        if (std::string_view ("/\\?%*|\"<>:").find (c) != std::string_view::npos)
            c = '_';
    base = assistant::replaceAll (base, " ", "_");
    base = assistant::replaceAll (base, "__", "_");
    base = assistant::replaceAll (base, "___", "_");
    base = trimmedOf (base, "_.");
    if (assistant::characterCount (base) > longestBase)
        base = assistant::characterPrefix (base, longestBase);
    return base;
}

std::string fileNameFromParts (std::string_view base, std::int64_t seconds, std::string_view tag, std::string_view format)
{
    return std::string (base) + "_" + std::to_string (seconds) + "_" + std::string (tag) + "." + std::string (format);
}

std::string generateFileNameFromPrompt (std::string_view prompt, std::string_view format)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    const auto tag = juce::Uuid().toDashedString().toUpperCase().substring (0, 8).toStdString();
    return fileNameFromParts (fileNameBase (prompt), (std::int64_t) seconds, tag, format);
}

juce::File trimmedFileFor (const juce::File& source, const juce::File& temporaryFolder)
{
    return temporaryFolder.getChildFile (source.getFileNameWithoutExtension() + "_trimmed.wav");
}

TrimResult trimAudioFile (ZorviEngineBindings& engine, const juce::File& source, double seconds, const juce::File& temporaryFolder)
{
    if (! source.existsAsFile())
        return std::string ("The file to trim does not exist: ") + source.getFullPathName().toStdString();
    const auto target = trimmedFileFor (source, temporaryFolder);
    // An earlier trim of the same source gives way to this one.
    if (target.exists() && ! target.deleteFile())
        return "Could not remove the earlier trim " + target.getFullPathName().toStdString();
    const auto answer = json::parse (engine.trimAudioFileToWav (source.getFullPathName().toStdString(), target.getFullPathName().toStdString(), seconds)
                                         .value_or (std::string()));
    if (! answer || ! answer->is_object())
        return std::string ("The engine gave no answer to the trim");
    if (const auto error = answer->find ("error"); error != answer->end() && error->is_string())
        return error->get<std::string>();
    const auto trimmed = answer->find ("trimmed");
    if (trimmed == answer->end() || ! trimmed->is_boolean())
        return std::string ("The engine gave no answer to the trim");
    if (! trimmed->get<bool>())
        return source;
    if (! target.existsAsFile())
        return "The trim was not written to " + target.getFullPathName().toStdString();
    return target;
}

WrittenAudio writeGeneratedAudio (const std::shared_ptr<ZorviEngineBindings>& engine, const std::string& bytes,
                                  const std::shared_ptr<FetchedAudioFile>& fetched, const std::string& fileName, std::optional<double> wantedSeconds,
                                  const juce::File& temporaryFolder)
{
    const auto say = [] (const std::string& text) { logLine (juce::String::fromUTF8 (text.c_str())); };
    WrittenAudio out;
    const auto file = temporaryFolder.getChildFile (juce::String::fromUTF8 (fileName.c_str()));
    if (fetched != nullptr)
    {
        if (const int error = moveIntoPlaceWithoutReplacing (fetched->file(), file); error != 0)
        {
            out.failure = "The generated audio could not be put in place as " + file.getFullPathName().toStdString() + ": " + std::strerror (error);
            return out;
        }
        fetched->take();
    }
    else if (! file.replaceWithData (bytes.data(), bytes.size()))
    {
        out.failure = "The generated audio could not be written to " + file.getFullPathName().toStdString();
        return out;
    }
    // What enters the session must be sound the engine plays, whatever the
    // provider called it.
    if (StemPlacement::refusalOfAudio (engine.get(), file))
    {
        file.deleteFile();
        out.failure = "The generated audio does not open as sound the session can play";
        return out;
    }
    out.file = file;
    if (! wantedSeconds)
        return out;
    say ("\xF0\x9F\x8E\xB5 Trimming audio to " + juce::String (*wantedSeconds, 2).toStdString() + "s");
    auto trimmed = trimAudioFile (*engine, file, std::max (*wantedSeconds, 0.0), temporaryFolder);
    if (const auto* kept = std::get_if<juce::File> (&trimmed))
    {
        say ("\xF0\x9F\x8E\xB5 Successfully trimmed audio file");
        if (*kept != file)
            file.deleteFile();
        out.file = *kept;
    }
    else
        say ("\xE2\x9A\xA0\xEF\xB8\x8F Failed to trim audio file, using original: " + std::get<std::string> (trimmed));
    return out;
}

} // namespace korimbale::generatedAudio
