/*
 * Brings separated stems from the service into the session as files and then as clips. A stem
 * passes through download(), which checks it under a temporary name, then keep(), which gives it
 * its lasting name, and place() then puts a whole batch of kept files on new tracks. The name
 * helpers turn clip names, stem groups and addresses into one plain file name. The steps share no
 * state: files and names pass from one to the next through the caller, who owns a download once it
 * is returned.
 */
#include "StemPlacement.h"

#include "../Models/TimelineParser.h"
#include "../Services/AudioImport.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "ZorviEngineBindings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>
#include <unistd.h>

namespace korimbale::StemPlacement
{

namespace
{
const TypeLog log ("StemPlacement: ");
} // namespace

std::string safeNamePiece (const std::string& text, std::size_t limit)
{
    juce::String cleaned;
    // Working on characters and not bytes keeps accented letters whole; each separator or control
    // character becomes one underscore.
    for (auto c : juce::String::fromUTF8 (text.c_str()))
        cleaned << (c == '/' || c == '\\' || c < 0x20 || c == 0x7f ? juce::juce_wchar ('_') : c);
    // "a...b" becomes "a_.b": a pair of dots gives one underscore and a single dot stays.
    while (cleaned.contains (".."))
        cleaned = cleaned.replace ("..", "_");
    cleaned = cleaned.trim();
    // The limit counts UTF-8 bytes but whole characters are dropped: with a limit of 4, "aéé"
    // takes 5 bytes and is cut to "aé" with 3.
    while (cleaned.getNumBytesAsUTF8() > limit)
        cleaned = cleaned.dropLastCharacters (1);
    return cleaned.toStdString();
}

std::string extensionOf (const std::string& address)
{
    const auto scheme = address.find ("://");
    if (scheme == std::string::npos || scheme == 0)
        return "aac";
    auto path = address.substr (scheme + 3);
    // The query and fragment go first, as they may hold slashes and dots of their own that would
    // mislead the searches below.
    path = path.substr (0, path.find_first_of ("?#"));
    const auto slash = path.find ('/');
    // An address with only a host has no file name; stopping here keeps the host's last part from
    // being taken for an extension.
    if (slash == std::string::npos)
        return {};
    path = path.substr (slash);
    // Only the last path component counts, so a dot in a folder name gives no extension:
    // "/v1.2/vocals" yields none.
    const auto last = path.substr (path.rfind ('/') + 1);
    const auto dot = last.rfind ('.');
    if (dot == std::string::npos)
        return {};
    std::string extension;
    // Other characters are skipped, not a reason to stop: "m-p3" gives "mp3".
    for (const char c : last.substr (dot + 1))
        if (std::isalnum ((unsigned char) c) && extension.size() < 8)
            extension += c;
    return extension;
}

std::string capitalised (const std::string& group)
{
    auto text = juce::String::fromUTF8 (group.c_str()).toLowerCase();
    bool start = true;
    juce::String out;
    for (auto c : text)
    {
        out << (start ? juce::CharacterFunctions::toUpperCase (c) : c);
        // Only white space starts a new word, so "hi-hat" becomes "Hi-hat".
        start = juce::CharacterFunctions::isWhitespace (c);
    }
    return out.toStdString();
}

std::string fileNameFor (const std::string& clipName, const std::string& group, const std::string& extension)
{
    auto base = juce::String::fromUTF8 (clipName.c_str());
    if (base.containsChar ('.'))
        base = base.upToLastOccurrenceOf (".", false, false);
    // With an extension from extensionOf() the name takes at most 120 + 1 + 60 + 1 + 8 = 190
    // bytes, which leaves room for a number when the name is taken.
    auto stem = safeNamePiece (base.toStdString(), 120) + "_" + safeNamePiece (group, 60);
    // A bare underscore means that both pieces came out empty.
    if (stem == "_")
        stem = "stem";
    return extension.empty() ? stem : stem + "." + extension;
}

std::optional<std::string> refusalOfAudio (ZorviEngineBindings* reader, const juce::File& file)
{
    constexpr const char* notAudio = "The downloaded file is no audio file that opens";
    if (reader == nullptr)
        return std::string ("No engine to open the downloaded file");
    const auto answer = reader->getAudioFileInfo (file.getFullPathName().toStdString());
    const auto doc = json::parse (answer.value_or (std::string()));
    if (! doc || ! doc->is_object())
        return std::string (notAudio);
    // A missing key or a value that is no number counts as 0, which each of the tests below
    // refuses.
    const auto number = [&doc] (const char* key) {
        const auto it = doc->find (key);
        return it != doc->end() && it->is_number() ? it->get<double>() : 0.0;
    };
    const auto channels = number ("channels");
    if (! (number ("frames") > 0.0) || ! (number ("sample_rate") > 0.0) || channels < 1.0 || channels > 64.0)
        return std::string (notAudio);
    return std::nullopt;
}

StemSplitResult<juce::File> download (StemSplitService& service, const SplitStem& stem, const juce::File& folder,
                                      const std::weak_ptr<ZorviEngineBindings>& reader,
                                      std::shared_ptr<const CancellationToken> cancellation)
{
    // A hidden name of its own: a stem is seen in the folder only once it is
    // whole and checked.
    const auto temporary = folder.getChildFile (".stem-" + juce::Uuid().toString() + ".download");
    auto answer = service.downloadStem (stem.s3Url, temporary, std::move (cancellation));
    if (const auto* e = std::get_if<StemSplitError> (&answer))
    {
        // A broken transfer may have left part of the file behind.
        temporary.deleteFile();
        return *e;
    }
    if (! temporary.existsAsFile())
        return StemSplitError { StemSplitError::Kind::platform, "The downloaded file is missing" };
    // The body must be sound the session can play, whatever its name says.
    if (auto refused = refusalOfAudio (reader.lock().get(), temporary))
    {
        temporary.deleteFile();
        return StemSplitError { StemSplitError::Kind::platform, *refused };
    }
    // From here the caller must pass the file to keep() or delete it.
    return temporary;
}

std::optional<juce::File> keep (const juce::File& downloaded, const juce::File& folder, const std::string& fileName)
{
    const auto name = juce::String::fromUTF8 (fileName.c_str());
    // Another writer can take the free name between the search and the link. The link then fails
    // with EEXIST and the next round looks for another name; the count keeps this from going on
    // without end.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto target = AudioImport::firstFreeFile (folder, name);
        // A name that leads out of the folder is refused before anything is written.
        if (! target.isAChildOf (folder))
            return std::nullopt;
        // A hard link never replaces what another writer put there meanwhile.
        if (::link (downloaded.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            // Both names now stand for the same data, so removing the temporary one leaves the
            // kept file whole.
            downloaded.deleteFile();
            return target;
        }
        // Any other error would come back on each attempt, so the loop ends and the plain move
        // below is tried.
        if (errno != EEXIST)
            break;
    }
    // A folder without hard links: a plain move, to a name that was free.
    const auto target = AudioImport::firstFreeFile (folder, name);
    if (target.isAChildOf (folder) && ! target.exists() && downloaded.moveFileTo (target))
        return target;
    return std::nullopt;
}

Placed place (ZorviEngineManager& facade, const AudioClip& source, const juce::File& folder, const std::vector<std::string>& fileNames)
{
    Placed placed;
    auto bridge = facade.getEngineInstance();
    if (bridge == nullptr)
        return { {}, "Engine not available" };
    if (fileNames.empty())
        return placed;
    // A negative offset is the engine's sign that it does not know the clip.
    const double offset = bridge->getClipOffset (source.id);
    if (offset < 0.0)
        return { {}, "The clip is no longer in the session" };
    const double length = (double) source.duration;

    // addTracks() reports only success or failure, so the new clips are found as those whose ids
    // were not there before.
    std::set<std::string> before;
    for (const auto& c : TimelineParser::parseClips (bridge->getTimeline().value_or ("{}")))
        before.insert (c.id);

    // Everything from here on must run through to the end of the function, failures included, or
    // the step would stay open; that is why the loop below breaks and does not return.
    const bool held = bridge->beginUndoStep();
    std::vector<std::string> madeTracks;
    const auto fail = [&] (std::string why) {
        // Nothing stays of a placement that did not finish.
        for (const auto& track : madeTracks)
            (void) bridge->deleteTrack (track);
        placed.clipIds.clear();
        placed.failure = std::move (why);
    };
    if (! facade.addTracks (fileNames, folder.getFullPathName().toStdString(), 0.0f, 0.0f))
        fail ("Engine not available");
    else
    {
        const auto timeline = bridge->getTimeline().value_or ("{}");
        const auto tracks = TimelineParser::parseTracks (timeline);
        std::vector<AudioClip> added;
        for (auto& c : TimelineParser::parseClips (timeline))
            if (! before.count (c.id))
                added.push_back (std::move (c));
        // Tracks are deleted by their engine id, while a clip names its track by the timeline's
        // id, so the two are matched here. This is done before any clip is cut, so fail() knows
        // all the tracks found.
        for (const auto& c : added)
            for (const auto& t : tracks)
                if (t.id == c.trackId)
                    madeTracks.push_back (std::to_string (t.engineTrackId));
        for (const auto& fileName : fileNames)
        {
            // Clips already placed are passed over, so a file name listed twice gets two different
            // clips.
            const auto found = std::find_if (added.begin(), added.end(), [&] (const AudioClip& c) {
                return c.sourceFileName == fileName
                       && std::find (placed.clipIds.begin(), placed.clipIds.end(), c.id) == placed.clipIds.end();
            });
            if (found == added.end())
            {
                fail (fileName + ": the engine could not add it as a track");
                break;
            }
            // The new clip holds the whole file from the loop start: cut it to
            // the source's stretch, then put it where the source starts.
            const double start = (double) found->startTime;
            const double whole = found->fullSourceDuration.value_or (found->duration);
            // With an offset of 12 s and a length of 8 s, a 30 s file is cut to 12..20. A 15 s
            // file ends sooner and gives 12..15.
            const double from = offset, to = std::min (offset + length, (double) whole);
            if (! (to > from))
            {
                fail (fileName + ": shorter than where the clip starts in it");
                break;
            }
            // A clip that already spans the wanted stretch is not resized; ends less than a
            // microsecond apart count as equal.
            const bool trimmed = (from <= 0.0 && std::abs (to - whole) < 1.0e-6) || bridge->resizeClip (found->id, start + from, start + to);
            // The move comes after the cut, because the cut is given in timeline positions counted
            // from where the clip was first put.
            if (! trimmed || ! bridge->moveClip (found->id, (double) source.startTime))
            {
                fail (fileName + ": the engine could not place it at the clip");
                break;
            }
            placed.clipIds.push_back (found->id);
        }
    }
    // The window takes the new tracks in while the step is open: the colours
    // it gives them are part of the placement, so one undo takes all away.
    facade.publishTimelineNow();
    // Only a step that was really begun here is ended.
    if (held)
        (void) bridge->endUndoStep();
    log (placed.ok() ? "Placed " + juce::String ((int) placed.clipIds.size()) + " stems at " + juce::String (source.startTime) + " s"
                     : "Placing stems failed: " + utf8 (placed.failure));
    return placed;
}

} // namespace korimbale::StemPlacement
