/*
 * Gathers a snapshot of the song for the assistant: tracks, tempo, clips with keys and loudness,
 * chords, plug-ins and presets. The order of the steps in build() matters, since the key vote
 * reads the finished clip records, the chord step takes the voted key, and the session key is
 * decided from both. Each method that returns a Task hands a copy of the builder to a coroutine,
 * which gives the message thread back between engine queries. A cancelled subtask returns a
 * partial or empty result, so build() checks the step after awaiting and drops the whole snapshot.
 * A missing engine or edit view model does not fail the build; it leaves defaults or empty parts.
 */
#include "MusicContextBuilder.h"

#include "ClipGeneration.h"
#include "EditViewModel.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Utils/Log.h"

#include "ZorviEngineBindings.h"

namespace korimbale
{
namespace
{
const TypeLog log ("MusicContextBuilder: ");

using assistant::completion;
using assistant::nextTurn;
using TextResult = ZorviEngineBindings::TextResult;

juce::String u (std::string_view text) { return utf8 (text); }

/** Clips handled in one turn of the message thread when nothing is asked of the engine. */
constexpr std::size_t clipsPerTurn = 256;

// Two names a and b give ["a", "b"], and no names give []. Quotes inside a name are not escaped,
// so the text suits a log line but not a JSON reader.
std::string bracketedNames (const std::vector<std::string>& names)
{
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i > 0 ? ", \"" : "\"") + names[i] + "\"";
    return out + "]";
}

std::string joinedNames (const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i > 0 ? ", " : "") + names[i];
    return out;
}

/** The decoded answer, or none for a text that is not JSON (with its log line). */
std::optional<json::Json> decoded (const std::string& text, const juce::String& failureLine)
{
    // The parser reports bad text by throwing. The exception ends here, so callers only test for
    // none and go on with the next track or plug-in.
    try
    {
        return json::Json::parse (text);
    }
    catch (const std::exception& e)
    {
        logLine (failureLine + e.what());
        return std::nullopt;
    }
}

// An empty array passes, so a caller that treats "no entries" differently has to test for it
// first, as loadPluginPresets does. A single entry of another type rejects the whole list; nothing
// is filtered out.
bool isListOfObjects (const json::Json& value)
{
    if (! value.is_array())
        return false;
    for (const auto& v : value)
        if (! v.is_object())
            return false;
    return true;
}

/** "master" for the master, else the engine id in decimal. */
std::string trackKey (const Track& track)
{
    return track.type == TrackType::master ? std::string ("master") : std::to_string (track.engineTrackId);
}

// Copies only what the clip itself knows. Key, confidence, loudness and the requested key are
// filled in by clipsInfo. The two selection bounds are copied independently, so a record can carry
// one without the other.
ClipInfo recordOf (const AudioClip& clip)
{
    ClipInfo info;
    info.id = clip.id;
    info.name = clip.name;
    info.startTime = (double) clip.startTime;
    info.duration = (double) clip.duration;
    info.trackId = clip.trackId;
    info.isSelected = clip.isSelected;
    if (clip.selectionStart)
        info.selectionStart = (double) *clip.selectionStart;
    if (clip.selectionEnd)
        info.selectionEnd = (double) *clip.selectionEnd;
    return info;
}

bool equalsIgnoringCase (const std::string& a, const char* b) { return u (a).equalsIgnoreCase (b); }
} // namespace

// A null manager is accepted: engine() and initialisedEngine() then return null and the steps fall
// back. The edit view model is held weakly and can go away during a build, so each use has to get
// it again and test the pointer.
MusicContextBuilder::MusicContextBuilder (ZorviEngineManager* manager, MixerViewModel* mixer, WeakRef<EditViewModel> edit,
                                          std::optional<std::string> name)
    : engineManager (manager),
      mixerViewModel (mixer),
      editViewModel (std::move (edit)),
      sessionName (std::move (name))
{
}

// Hands out the instance whether or not the manager reports itself initialised. Tempo, clip
// analysis, chords and the plug-ins of a track use this form. The returned shared pointer keeps
// the instance alive while a coroutine that holds it is suspended.
std::shared_ptr<ZorviEngineBindings> MusicContextBuilder::engine() const
{
    return engineManager != nullptr ? engineManager->getEngineInstance() : nullptr;
}

// The stricter form, used for plug-in parameters, presets and the preset catalogue: it needs the
// manager's initialised flag as well as an instance.
std::shared_ptr<ZorviEngineBindings> MusicContextBuilder::initialisedEngine() const
{
    return engineManager != nullptr && engineManager->isInitialized.get() ? engine() : nullptr;
}

//==============================================================================
MusicContextBuilder::Task<std::optional<MusicContext>> MusicContextBuilder::buildContext (SessionContext context, bool skipExpensiveOperations,
                                                                                          bool includePluginInfo, Step step) const
{
    // build() takes the builder by value, so the copy lives in the coroutine's frame and the task
    // can go on after this object is gone. A coroutine that used this directly would dangle after
    // its first suspension. The other task methods follow the same pattern.
    return build (*this, std::move (context), skipExpensiveOperations, includePluginInfo, std::move (step));
}

// Returns none only when the step is cancelled. Every other shortfall, such as no engine or no
// edit view model, still yields a context with defaults in the affected fields.
MusicContextBuilder::Task<std::optional<MusicContext>> MusicContextBuilder::build (MusicContextBuilder self, SessionContext context,
                                                                                   bool skipExpensiveOperations, bool includePluginInfo, Step step)
{
    // Capturing the step by reference is sound because it is a parameter of this coroutine and so
    // lives in the same frame as the lambda, across every suspension below.
    auto cancelled = [&step] {
        if (! step.isCancelled())
            return false;
        log ("Build cancelled");
        return true;
    };

    MusicContext result;
    // 1. Name and the session's own facts.
    result.sessionInfo.name = self.sessionName.value_or ("Current Session");
    result.sessionInfo.isPlaying = context.isPlaying;
    result.sessionInfo.isRecording = context.isRecording;

    // 2. Tracks (with their plug-ins when asked).
    result.tracks = co_await self.buildTrackInfo (context.tracks, includePluginInfo, step);
    // A cancelled track query returns the tracks finished so far, which looks like a complete
    // shorter list. Only this check keeps it out of the context; the same holds after each later
    // await.
    if (cancelled())
        co_return std::nullopt;

    // 3. Tempo: the engine's first tempo setting.
    if (auto bridge = self.engine())
        result.tempo = (double) bridge->getBpm();
    else
        result.tempo = 120.0;

    // 4. The edit view model's clips and its ruler.
    std::vector<AudioClip> viewModelClips;
    // Stays empty when there is no edit view model, and the map is then uniform at result.tempo.
    // With one tempo on the ruler, say 118 while the engine reports 120, the map is rebuilt at
    // 120. A ruler with several tempos is kept as it is.
    std::optional<MusicalTimeMap> ruler;
    // Clips and ruler are read with no await between them, so they describe the same moment. The
    // raw pointer must not outlive this block, because later awaits give the view model a chance
    // to go away; step 10 asks for it again.
    if (auto* edit = self.editViewModel.get())
    {
        viewModelClips = edit->clips.get();
        ruler = edit->timeMap();
    }
    // One tempo on the ruler is the engine's tempo read above, so the
    // positions of the texts agree with the tempo they print.
    if (! ruler)
        result.timeMap = MusicalTimeMap::uniform (result.tempo);
    else
        result.timeMap = ruler->hasOneTempo() ? ruler->withOneTempo (result.tempo) : *ruler;

    // 5. Which clips.
    std::vector<AudioClip> selected;
    // A selection given by the session context wins outright, and the isSelected flags of the view
    // model's clips count only when it is empty. Disabled clips are filtered from the full list
    // below, not from this one.
    if (! context.selectedClips.empty())
        selected = context.selectedClips;
    else
        for (const auto& c : viewModelClips)
            if (c.isSelected)
                selected.push_back (c);

    std::vector<AudioClip> all;
    {
        // Keeps the first enabled clip for each name and track: two clips "Bass" on track 3 both
        // make "Bass|3", and the second is dropped. A loop repeated many times is thus analysed
        // once and has one voice in the key vote. The disabled test comes before the insert, so a
        // disabled clip cannot take the place of an enabled one with the same name.
        std::set<std::string> seen;
        for (const auto& c : context.allClips.empty() ? viewModelClips : context.allClips)
            if (! c.isDisabled && seen.insert (c.name + "|" + std::to_string (c.trackId)).second)
                all.push_back (c);
    }

    // 6. Their records, the selected first.
    result.selectedClips = co_await self.buildSelectedClipsInfo (std::move (selected), skipExpensiveOperations, step);
    if (cancelled())
        co_return std::nullopt;
    result.allClips = co_await self.buildSelectedClipsInfo (std::move (all), skipExpensiveOperations, step);
    if (cancelled())
        co_return std::nullopt;

    // 7. The clips' key vote and the song's chords.
    std::optional<std::string> votedKey;
    // On this path the voted key and the chord progression stay empty, and step 9 leaves the
    // session key unset too.
    if (skipExpensiveOperations)
        logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Skipping chord progression detection (basic command)"));
    else
    {
        // The vote reads allClips, not the selection, so the inferred key does not change with
        // what the user has selected.
        votedKey = inferOverallKey (result.allClips);
        if (votedKey)
            logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Final inferred key: '") + u (*votedKey) + "'");
        else
            logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: No key could be inferred from clips"));
        result.chordProgression = co_await self.detectSongChordProgression (votedKey, step);
        if (cancelled())
            co_return std::nullopt;
    }

    // 8. What the assistant may add, and the instrument's presets.
    if (includePluginInfo)
    {
        // Records without a text name are dropped here, before the whitelist. The names that pass
        // it also decide which plug-ins are queried for parameters, so a longer whitelist means
        // more engine queries.
        std::vector<std::string> names;
        for (const auto& record : self.loadAvailablePlugins())
            if (const auto it = record.find ("name"); it != record.end() && it->is_string())
                names.push_back (it->get<std::string>());
        result.availablePlugins = filterPluginsByWhitelist (names);
        result.pluginParameters = co_await self.loadPluginParameters (result.availablePlugins, step);
        if (cancelled())
            co_return std::nullopt;
        // The state of an instance on one of the tracks is tried first; the engine's preset query
        // by name is the fallback. Both store their result under "Dravo", so readers need not know
        // which source answered.
        auto found = co_await self.loadDravoPresetCatalogFromState (context.tracks, step);
        if (cancelled())
            co_return std::nullopt;
        if (found)
            result.pluginPresets["Dravo"] = std::move (*found);
        else
            result.pluginPresets = self.loadPluginPresets ({ "Dravo" });
    }

    // 9. The session key.
    if (! skipExpensiveOperations)
        result.key = decideSessionKey (votedKey, result.chordProgression);

    // 10. Section markers, if the edit view model is still there.
    if (auto* edit = self.editViewModel.get())
        result.sectionMarkers = edit->sectionMarkers.get();

    // 11. What the session context gives as it is.
    result.recentActions = context.recentActions;
    // The values are matched by position, so their order must follow the declaration of the target
    // type. Swapping two of the same type would still compile.
    result.userPreferences = { context.userPreferences.preferredGenre, context.userPreferences.mixingStyle,
                               context.userPreferences.autoSaveEnabled, context.userPreferences.defaultTempo };
    result.selectedTrackIndices = context.selectedTrackIndices;
    result.cursorTrackIndex = context.cursorTrackIndex;
    result.cursorPosition = context.cursorPosition;
    co_return result;
}

//==============================================================================
MusicContextBuilder::Task<std::vector<MusicContext::TrackInfo>> MusicContextBuilder::buildTrackInfo (std::vector<Track> tracks, bool includePlugins,
                                                                                                     Step step) const
{
    return trackInfo (*this, std::move (tracks), includePlugins, std::move (step));
}

MusicContextBuilder::Task<std::vector<MusicContext::TrackInfo>> MusicContextBuilder::trackInfo (MusicContextBuilder self, std::vector<Track> tracks,
                                                                                                bool includePlugins, Step step)
{
    std::vector<MusicContext::TrackInfo> infos;
    infos.reserve (tracks.size());
    for (const auto& t : tracks)
    {
        MusicContext::TrackInfo info;
        info.id = t.id;
        info.name = t.name;
        info.type = std::string (toText (t.type));
        info.volume = t.volume;
        info.pan = t.pan;
        info.isMuted = t.isMuted;
        info.isSoloed = t.isSoloed;
        // These flags compare the text made by toText, not the enum, so a change to its wording
        // for "audio", "stem" or "midi" would silently clear them.
        info.hasAudio = info.type == "audio" || info.type == "stem";
        info.hasMidi = info.type == "midi";
        if (includePlugins)
        {
            info.plugins = self.loadPluginsForTrack (t);
            // One track's query per turn of the message thread.
            co_await nextTurn (step);
            // Leaves before the push below, so the track in hand is dropped and the list holds
            // only finished ones.
            if (step.isCancelled())
                break;
        }
        infos.push_back (std::move (info));
    }
    co_return infos;
}

//==============================================================================
std::optional<std::string> MusicContextBuilder::requestedKeyOrScale (const AudioClip& clip) const
{
    auto* edit = editViewModel.get();
    if (edit == nullptr)
        return std::nullopt;
    const auto metadata = ClipGeneration::getGenerationMetadata (*edit, clip);
    if (! metadata)
        return std::nullopt;
    // A key stored with the clip's generation data comes first. An empty one counts as missing,
    // and the key is then searched for in the prompt text, with the original prompt taken before
    // the generation prompt.
    if (metadata->requestedKeyOrScale && ! metadata->requestedKeyOrScale->empty())
        return metadata->requestedKeyOrScale;
    return extractUserRequestedKeyOrScale (metadata->originalPrompt ? *metadata->originalPrompt : metadata->generationPrompt);
}

MusicContextBuilder::Task<std::vector<ClipInfo>> MusicContextBuilder::buildSelectedClipsInfo (std::vector<AudioClip> clips, bool skipClipAnalysis,
                                                                                              Step step) const
{
    return clipsInfo (*this, std::move (clips), skipClipAnalysis, std::move (step));
}

// Makes one record per clip, in the order given. Without analysis the records come from the clip
// and its generation data alone; with it, each clip's engine answers are awaited before the next
// clip is asked about. On cancellation the finished records are returned.
MusicContextBuilder::Task<std::vector<ClipInfo>> MusicContextBuilder::clipsInfo (MusicContextBuilder self, std::vector<AudioClip> clips,
                                                                                 bool skipClipAnalysis, Step step)
{
    std::vector<ClipInfo> records;
    records.reserve (clips.size());

    // A null bridge has two causes, a skip that was asked for and an engine that is not there.
    // Both take the short path below, but only the second is worth a log line.
    auto bridge = skipClipAnalysis ? nullptr : self.engine();
    if (skipClipAnalysis || bridge == nullptr)
    {
        if (! skipClipAnalysis)
            logLine (juce::String (juce::String::fromUTF8 ("⚠️ MusicContextBuilder: Engine not available for key detection. engineManager="))
                     + (self.engineManager != nullptr ? "exists" : "nil") + ", isInitialized="
                     + (self.engineManager != nullptr && self.engineManager->isInitialized.get() ? "true" : "false"));
        for (std::size_t i = 0; i < clips.size(); ++i)
        {
            // With 600 clips the loop pauses before clips 256 and 512. A list of 256 or fewer runs
            // through in one turn.
            if (i > 0 && i % clipsPerTurn == 0)
            {
                co_await nextTurn (step);
                if (step.isCancelled())
                    co_return records;
            }
            auto info = recordOf (clips[i]);
            info.aiGenerationRequestedKeyOrScale = self.requestedKeyOrScale (clips[i]);
            records.push_back (std::move (info));
        }
        co_return records;
    }

    for (const auto& clip : clips)
    {
        if (step.isCancelled())
            co_return records;
        auto info = recordOf (clip);
        const auto id = clip.id;
        std::optional<std::string> key;
        std::optional<float> confidence;

        // Only the key query is skipped for a drum clip; its loudness is still asked for below.
        if (isDrumLikeName (clip.name))
            logLine (juce::String::fromUTF8 ("⚠️ MusicContextBuilder: Skipping key detection for drum clip '") + u (clip.name) + "'");
        else
        {
            // The lambda captures the bridge and the id by value, so the engine object and the id
            // stay valid for as long as the request holds the lambda.
            auto askKey = [bridge, id] (auto deliver) { bridge->detectKeyWithConfidenceForClipAsync (id, deliver); };
            const auto answer = co_await completion<TextResult> (step, askKey);
            std::optional<json::Json> doc;
            if (answer && ! answer->empty())
                doc = json::parse (*answer);
            // The tests run from left to right and each protects the next: get_ref throws when the
            // value is not a string, so the type check has to come before it.
            const bool withKey = doc && doc->is_object() && doc->contains ("key") && (*doc)["key"].is_string()
                                 && ! (*doc)["key"].get_ref<const std::string&>().empty();
            if (withKey)
            {
                const auto found = (*doc)["key"].get<std::string>();
                // An answer with a key but no numeric confidence counts as 0.0 and is judged like
                // any other low value.
                const auto c = doc->contains ("confidence") && (*doc)["confidence"].is_number() ? (*doc)["confidence"].get<float>() : 0.0f;
                // The comparison includes the threshold itself. A key below it is rejected for
                // good: the plain query is for answers without a key, not for a second opinion.
                // The log text spells the threshold out, so a change to keyConfidenceThreshold
                // needs one there too.
                if (c >= keyConfidenceThreshold)
                {
                    logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Clip '") + u (clip.name) + "' key='" + u (found) + "' confidence=" + u (fixed (c, 2))
                             + " (duration: " + u (fixed (clip.duration, 1)) + "s)");
                    key = found;
                    confidence = c;
                }
                else
                    logLine (juce::String::fromUTF8 ("⚠️ MusicContextBuilder: Clip '") + u (clip.name) + "' key='" + u (found) + "' REJECTED (confidence=" + u (fixed (c, 2))
                             + " < 0.3 threshold)");
            }
            else
            {
                // Reached when the first query gave nothing, text that did not parse, or no usable
                // "key" entry. The plain answer is bare text without a confidence, so a fixed
                // value stands in for it.
                auto askPlainKey = [bridge, id] (auto deliver) { bridge->detectKeyForClipAsync (id, deliver); };
                const auto plain = co_await completion<TextResult> (step, askPlainKey);
                if (plain && ! plain->empty() && ! equalsIgnoringCase (*plain, "Unknown"))
                {
                    logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Clip '") + u (clip.name) + "' key='" + u (*plain) + "' (legacy API, default confidence=0.5)");
                    key = *plain;
                    confidence = legacyKeyConfidence;
                }
            }
            // Catches a first query that names "Unknown" as its key with enough confidence, in
            // upper or lower case. The plain answer has already been filtered for it.
            if (key && equalsIgnoringCase (*key, "Unknown"))
                key.reset();
        }

        // The key queries above may have waited a long time, so the step is checked again before
        // another request starts. The clip in hand is then left out of the result.
        if (step.isCancelled())
            co_return records;
        auto askLoudness = [bridge, id] (auto deliver) { bridge->detectLoudnessForClipAsync (id, deliver); };
        const auto loudness = co_await completion<TextResult> (step, askLoudness);
        if (loudness && ! loudness->empty())
            info.loudness = *loudness;

        info.key = key;
        info.keyConfidence = confidence;
        info.aiGenerationRequestedKeyOrScale = self.requestedKeyOrScale (clip);
        records.push_back (std::move (info));
    }
    co_return records;
}

//==============================================================================
MusicContextBuilder::Task<std::optional<MusicContext::ChordProgression>> MusicContextBuilder::detectSongChordProgression (std::optional<std::string> votedKey,
                                                                                                                          Step step) const
{
    return songChords (*this, std::move (votedKey), std::move (step));
}

MusicContextBuilder::Task<std::optional<MusicContext::ChordProgression>> MusicContextBuilder::songChords (MusicContextBuilder self,
                                                                                                          std::optional<std::string> votedKey, Step step)
{
    // Held for the whole coroutine and copied into the request, so the engine object outlives the
    // wait for the song's chords.
    auto bridge = self.engine();
    if (bridge == nullptr)
    {
        logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Engine not available for chord progression detection"));
        co_return std::nullopt;
    }
    auto askChords = [bridge] (auto deliver) { bridge->detectChordProgressionForSongAsync (deliver); };
    const auto answer = co_await completion<TextResult> (step, askChords);
    // No answer and an empty text are treated alike. Other text goes to chordProgressionFromAnswer
    // together with the voted key.
    if (! answer || answer->empty())
    {
        logLine (juce::String::fromUTF8 ("🎵 MusicContextBuilder: Engine chord progression detection returned empty or nil"));
        co_return std::nullopt;
    }
    co_return chordProgressionFromAnswer (*answer, votedKey);
}

//==============================================================================
std::vector<std::string> MusicContextBuilder::loadPluginsForTrack (const Track& track) const
{
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("Engine not available for loading plugins for track " + u (track.name));
        return {};
    }
    TextResult answer;
    // The master has a query of its own and takes no id; other tracks are addressed by their
    // engine id in decimal.
    if (track.type == TrackType::master)
    {
        log ("Loading master track plugins");
        answer = bridge->pluginsForMaster();
    }
    else
    {
        const auto id = std::to_string (track.engineTrackId);
        log ("Loading plugins for track " + u (track.name) + " (track ID: " + u (id) + ")");
        answer = bridge->pluginsForTrack (id);
    }

    // Stays empty when the engine gives no answer, the text is not JSON or it is not a list of
    // objects. Callers see the same empty list as for a track without plug-ins; only the log tells
    // them apart.
    std::vector<std::string> names;
    if (answer)
    {
        log ("Raw Plugin Data for " + u (track.name) + ": " + u (*answer));
        if (const auto doc = decoded (*answer, "MusicContextBuilder: Error parsing plugin JSON for track " + u (track.name) + ": "))
            if (isListOfObjects (*doc))
                for (const auto& p : *doc)
                    if (const auto it = p.find ("name"); it != p.end() && it->is_string())
                        names.push_back (it->get<std::string>());
    }
    log ("Parsed Plugin Names for " + u (track.name) + ": " + u (bracketedNames (names)));
    return names;
}

std::vector<json::Json> MusicContextBuilder::loadAvailablePlugins() const
{
    if (engineManager == nullptr || ! engineManager->isInitialized.get())
    {
        log ("Engine not available for loading available plugins");
        return {};
    }
    // Reads the list the manager has already cached and does not query the engine, so no pause is
    // needed here. Before the cache is filled the result is empty.
    const auto& cached = engineManager->cachedAvailablePluginsJSON();
    if (! cached)
    {
        log ("Could not get available plugins (no cache)");
        return {};
    }
    std::vector<json::Json> records;
    if (const auto doc = decoded (*cached, "MusicContextBuilder: Error parsing available plugins JSON: "); doc && isListOfObjects (*doc))
        records.assign (doc->begin(), doc->end());
    log ("Loaded " + juce::String ((int) records.size()) + " available plugins");
    return records;
}

MusicContextBuilder::Task<std::map<std::string, json::Json>> MusicContextBuilder::loadPluginParameters (std::vector<std::string> names, Step step) const
{
    return parameters (*this, std::move (names), std::move (step));
}

// Plug-ins whose query or parsing fails are absent from the map, so a missing name means "not
// known", not "no parameters". An empty list of parameters does get an entry.
MusicContextBuilder::Task<std::map<std::string, json::Json>> MusicContextBuilder::parameters (MusicContextBuilder self, std::vector<std::string> names,
                                                                                              Step step)
{
    std::map<std::string, json::Json> out;
    auto bridge = self.initialisedEngine();
    if (bridge == nullptr)
    {
        log ("Engine not available for loading plugin parameters");
        co_return out;
    }
    for (const auto& name : names)
    {
        // The engine makes a passing instance of the plug-in for each
        // query: one query per turn of the message thread.
        co_await nextTurn (step);
        if (step.isCancelled())
            co_return out;
        const auto answer = bridge->getPluginParameters (name);
        if (! answer)
        {
            log ("Could not get parameters for plugin: " + u (name));
            continue;
        }
        log (juce::String::fromUTF8 ("📋 Raw parameters for ") + u (name) + ": " + u (*answer));
        const auto doc = decoded (*answer, juce::String::fromUTF8 ("MusicContextBuilder: ❌ Error parsing plugin parameters JSON for ") + u (name) + ": ");
        if (! doc)
            continue;
        if (isListOfObjects (*doc))
        {
            // Collected only for the log lines below; the stored document keeps entries that lack
            // an id or a name.
            std::vector<std::string> ids, parameterNames;
            for (const auto& p : *doc)
            {
                if (const auto it = p.find ("paramId"); it != p.end() && it->is_string())
                    ids.push_back (it->get<std::string>());
                if (const auto it = p.find ("name"); it != p.end() && it->is_string())
                    parameterNames.push_back (it->get<std::string>());
            }
            // The engine may answer with a list or an object. The list [{"paramId":"a"}] is stored
            // as {"parameters":[{"paramId":"a"}]}, so readers find an object in either case. The
            // inner pair of braces matters: without it the JSON library would build a two-element
            // array.
            out[name] = json::Json { { "parameters", *doc } };
            log (juce::String::fromUTF8 ("✅ Loaded ") + juce::String ((int) doc->size()) + " parameters for plugin: " + u (name));
            logLine ("   Parameter IDs: " + u (joinedNames (ids)));
            logLine ("   Parameter Names: " + u (joinedNames (parameterNames)));
        }
        else if (doc->is_object())
        {
            std::vector<std::string> keys;
            for (const auto& [k, v] : doc->items())
                keys.push_back (k);
            out[name] = *doc;
            log (juce::String::fromUTF8 ("✅ Loaded parameters for plugin: ") + u (name) + " (dict format) - " + u (joinedNames (keys)));
        }
        else
            log (juce::String::fromUTF8 ("⚠️ Unknown parameter format for plugin: ") + u (name));
    }
    log (juce::String::fromUTF8 ("📋 Loaded parameters for ") + juce::String ((int) out.size()) + " plugins");
    co_return out;
}

// Not a coroutine: the queries for all names run in one go on the calling thread, so the list
// should stay short. build() passes a single name.
std::map<std::string, std::vector<json::Json>> MusicContextBuilder::loadPluginPresets (const std::vector<std::string>& names) const
{
    std::map<std::string, std::vector<json::Json>> out;
    auto bridge = initialisedEngine();
    if (bridge == nullptr)
    {
        log ("Engine not available for loading plugin presets");
        return out;
    }
    for (const auto& name : names)
    {
        const auto answer = bridge->getPluginPresets (name);
        if (! answer)
        {
            log ("Could not get presets for plugin: " + u (name));
            continue;
        }
        log (juce::String::fromUTF8 ("🎹 Raw presets for ") + u (name) + ": " + u (*answer));
        const auto doc = decoded (*answer, juce::String::fromUTF8 ("MusicContextBuilder: ❌ Error parsing plugin presets JSON for ") + u (name) + ": ");
        if (! doc)
            continue;
        // Must come before the list test, which accepts an empty array. In this order a plug-in
        // without presets gets no entry in the map.
        if (doc->is_array() && doc->empty())
            log (juce::String::fromUTF8 ("⚠️ Plugin ") + u (name) + " has no presets");
        else if (isListOfObjects (*doc))
        {
            std::vector<std::string> first;
            std::size_t named = 0;
            for (const auto& p : *doc)
                if (const auto it = p.find ("name"); it != p.end() && it->is_string())
                {
                    // Only the first five names are logged, while named counts them all. Five
                    // names print without dots; six print five and "...".
                    if (first.size() < 5)
                        first.push_back (it->get<std::string>());
                    ++named;
                }
            out[name] = std::vector<json::Json> (doc->begin(), doc->end());
            log (juce::String::fromUTF8 ("✅ Loaded ") + juce::String ((int) doc->size()) + " presets for plugin: " + u (name));
            logLine ("   Preset names: " + u (joinedNames (first)) + (named > 5 ? "..." : ""));
        }
        else
            log (juce::String::fromUTF8 ("⚠️ Unknown preset format for plugin: ") + u (name));
    }
    log (juce::String::fromUTF8 ("🎹 Loaded presets for ") + juce::String ((int) out.size()) + " plugins");
    return out;
}

MusicContextBuilder::Task<std::optional<std::vector<json::Json>>> MusicContextBuilder::loadDravoPresetCatalogFromState (std::vector<Track> tracks,
                                                                                                                        Step step) const
{
    return catalogue (*this, std::move (tracks), std::move (step));
}

// Walks the tracks in order and returns the first catalogue found in the state of a matching
// plug-in. None means no engine, a cancelled step or no catalogue in any state that was read.
MusicContextBuilder::Task<std::optional<std::vector<json::Json>>> MusicContextBuilder::catalogue (MusicContextBuilder self, std::vector<Track> tracks,
                                                                                                  Step step)
{
    auto bridge = self.initialisedEngine();
    if (bridge == nullptr)
        co_return std::nullopt;
    for (const auto& track : tracks)
    {
        co_await nextTurn (step);
        if (step.isCancelled())
            co_return std::nullopt;
        // The same key serves the plug-in list and the state query below, which is why the master
        // needs its "master" text although its list comes from a separate call.
        const auto key = trackKey (track);
        const auto answer = track.type == TrackType::master ? bridge->pluginsForMaster() : bridge->pluginsForTrack (key);
        if (! answer)
            continue;
        const auto doc = json::parse (*answer);
        if (! doc || ! isListOfObjects (*doc))
            continue;
        for (const auto& plugin : *doc)
        {
            const auto name = plugin.find ("name");
            // Matches any name that contains the word, whatever its case, so "DRAVO 2" is accepted
            // too.
            if (name == plugin.end() || ! name->is_string() || ! u (name->get<std::string>()).toLowerCase().contains ("dravo"))
                continue;
            // The state query wants the id as text, but the list may carry it as a string or a
            // number: "7" and 7 both give "7". Integers are tested first because is_number() is
            // true for them as well. A plug-in with no usable id is passed over.
            std::string pluginId;
            if (const auto id = plugin.find ("id"); id != plugin.end() && id->is_string())
                pluginId = id->get<std::string>();
            else if (id != plugin.end() && id->is_number_integer())
                pluginId = std::to_string (id->get<std::int64_t>());
            else if (id != plugin.end() && id->is_number())
                pluginId = json::write (*id);
            else
                continue;
            const auto state = bridge->getPluginStateInformation (key, pluginId);
            if (! state || state->empty())
                continue;
            // A state that holds no catalogue does not end the search; the next matching plug-in,
            // on this track or a later one, gets its turn.
            if (auto found = presetCatalogFromStateAnswer (*state))
                co_return found;
        }
    }
    co_return std::nullopt;
}

} // namespace korimbale
