// The generation records of AI-made clips as the clip views read them, and
// the requests to make such a clip again.
#include "ClipGeneration.h"

#include "../Utils/Log.h"
#include "../Utils/Reactive/NotificationPayload.h"

namespace korimbale::ClipGeneration
{

namespace
{
const TypeLog log ("EditViewModel: ");

/** The last path component of a file path. */
std::string fileNameOf (const std::string& path)
{
    // "/a/b.wav" gives "b.wav"; a path without a slash is returned whole.
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}
} // namespace

// The keys are tried from the most specific to the least, and a miss falls through: a clip with a
// file path but no record under that file's name can still be found by its source file name or its
// clip name.
std::optional<GeneratedClipMetadata> getGenerationMetadata (const EditViewModel& vm, const AudioClip& clip)
{
    const auto& table = vm.generatedClipMetadata.get();
    if (clip.filePath)
        if (const auto found = table.find (fileNameOf (*clip.filePath)); found != table.end())
            return found->second;
    if (! clip.sourceFileName.empty())
        if (const auto found = table.find (clip.sourceFileName); found != table.end())
            return found->second;
    if (const auto found = table.find (clip.name); found != table.end())
        return found->second;
    return std::nullopt;
}

bool isGeneratedClip (const EditViewModel& vm, const AudioClip& clip)
{
    return getGenerationMetadata (vm, clip).has_value() || vm.generatedMidiClipMetadata->count (clip.id) > 0;
}

void regenerateAudioForClip (EditViewModel& vm, const AudioClip& clip, NotificationCenter& centre)
{
    if (vm.regeneratingClipIds->count (clip.id) > 0)
    {
        log ("Ignoring duplicate regenerateAudioForClip request for clipId=" + utf8 (clip.id) + " (already regenerating)");
        return;
    }
    const auto metadata = getGenerationMetadata (vm, clip);
    if (! metadata)
    {
        log ("Cannot regenerate - no generation metadata found for clip");
        return;
    }
    // The id is published before the request is posted, so a repeated request meets the check
    // above. Neither request function takes it out again; whoever answers the request has to, or
    // the clip stays blocked.
    auto ids = vm.regeneratingClipIds.get();
    ids.insert (clip.id);
    vm.regeneratingClipIds = std::move (ids);
    auto* info = new juce::DynamicObject();
    info->setProperty ("clipId", utf8 (clip.id));
    info->setProperty ("clip", payload (clip));
    info->setProperty ("metadata", payload (*metadata));
    // The juce::var takes shared ownership of the object, which is reference counted, so it is not
    // deleted here.
    centre.post (notifications::regenerateAudioClip, juce::var (info));
}

void regenerateMidiClip (EditViewModel& vm, const AudioClip& clip, NotificationCenter& centre)
{
    if (vm.regeneratingClipIds->count (clip.id) > 0)
    {
        log ("Ignoring duplicate regenerateMidiClip request for clipId=" + utf8 (clip.id) + " (already regenerating)");
        return;
    }
    const auto& table = vm.generatedMidiClipMetadata.get();
    const auto found = table.find (clip.id);
    if (found == table.end())
    {
        log ("Cannot regenerate MIDI clip - no MIDI metadata found for clip");
        return;
    }
    // Copied out of the table, because the calls below change the view model before the record
    // goes into the payload.
    const auto metadata = found->second;
    auto ids = vm.regeneratingClipIds.get();
    ids.insert (clip.id);
    vm.regeneratingClipIds = std::move (ids);

    // Done before posting, so a receiver that reads the cursor or the selection finds them already
    // on this clip.
    aimAtClip (vm, clip, clip.trackId);

    auto* info = new juce::DynamicObject();
    info->setProperty ("clip", payload (clip));
    info->setProperty ("metadata", payload (metadata));
    centre.post (notifications::regenerateMidiClip, juce::var (info));
}

// The span runs from the start to start plus duration: a clip at 4 lasting 2 selects 4 to 6. The
// cursor takes the track index both as text and as a number.
void aimAtClip (EditViewModel& vm, const AudioClip& clip, std::int64_t trackIndex)
{
    vm.selectClip (clip.id);
    vm.setCursor (clip.startTime, std::to_string (trackIndex), trackIndex);
    vm.selectedTrackIndices = std::set<std::int64_t> { trackIndex };
    vm.selectionStartTime = clip.startTime;
    vm.selectionEndTime = clip.startTime + clip.duration;
    vm.hasActiveSelection = true;
}

} // namespace korimbale::ClipGeneration
