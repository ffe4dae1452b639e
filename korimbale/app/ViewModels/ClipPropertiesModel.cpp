/*
 * Serves the properties sheet from a copy of the clip, while the generation record is looked up
 * anew in the edit view model whenever it is needed. load() sets the edited text and the baseline
 * it is compared with, edit() compares the two, and savePrompt() moves the baseline up.
 * regenerate() writes the record and then hands the clip to ClipGeneration, which reads that
 * record back for its request.
 */
#include "ClipPropertiesModel.h"

#include "../Utils/Log.h"
#include "ClipGeneration.h"

#include <algorithm>

namespace korimbale
{

namespace
{
const TypeLog log ("ClipPropertiesView: ");

std::string fileNameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}
} // namespace

ClipPropertiesModel::ClipPropertiesModel (EditViewModel& e, AudioClip c, Analytics& a, NotificationCenter& n) : vm (e),
                                                                                                                target (std::move (c)),
                                                                                                                analytics (a),
                                                                                                                notifications (n)
{
}

// The MIDI table comes first here and in writeBack(), so a clip with a MIDI record is read from
// and written to the same table.
std::optional<GeneratedClipMetadata> ClipPropertiesModel::metadata() const
{
    const auto& midi = vm.generatedMidiClipMetadata.get();
    if (const auto found = midi.find (target.id); found != midi.end())
        return found->second;
    return ClipGeneration::getGenerationMetadata (vm, target);
}

bool ClipPropertiesModel::isRegenerating() const
{
    return vm.regeneratingClipIds->count (target.id) > 0;
}

bool ClipPropertiesModel::canRegenerate() const
{
    // A sheet left open over a clip that a run has since replaced would make
    // a clip that is gone again, beside its replacement.
    const auto& clips = vm.clips.get();
    const bool inSession = std::any_of (clips.begin(), clips.end(), [this] (const AudioClip& c) { return c.id == target.id; });
    return inSession && metadata().has_value() && ! isRegenerating() && ! changed;
}

bool ClipPropertiesModel::isMidiClip() const { return vm.generatedMidiClipMetadata->count (target.id) > 0; }

void ClipPropertiesModel::load()
{
    analytics.track ("clip_properties_opened", { { "clip_type", isMidiClip() ? "midi" : "audio" }, { "clip_id", target.id } });
    if (const auto record = metadata())
    {
        // The original prompt wins because savePrompt() puts the edited text there and leaves the
        // generation prompt alone. Without a record, the texts and the flag stay as they were.
        edited = original = record->originalPrompt.value_or (record->generationPrompt);
        changed = false;
    }
}

void ClipPropertiesModel::edit (std::string text)
{
    edited = std::move (text);
    // Compared with the baseline rather than just set, so typing "pads" over "pad" and then going
    // back to "pad" counts as unchanged.
    changed = edited != original;
}

void ClipPropertiesModel::writeBack (GeneratedClipMetadata record)
{
    if (isMidiClip())
    {
        auto table = vm.generatedMidiClipMetadata.get();
        table.insert_or_assign (target.id, std::move (record));
        vm.generatedMidiClipMetadata = std::move (table);
        return;
    }
    auto table = vm.generatedClipMetadata.get();
    // For a clip with a file path this is the first key getGenerationMetadata() tries, so the next
    // lookup returns the record written here.
    table.insert_or_assign (target.filePath ? fileNameOf (*target.filePath) : target.name, std::move (record));
    vm.generatedClipMetadata = std::move (table);
}

void ClipPropertiesModel::savePrompt()
{
    const auto record = metadata();
    if (! record)
        return;
    // The generation prompt is carried over, since the present clip was still made from it; only
    // the original prompt takes the edited text.
    writeBack (GeneratedClipMetadata (record->generationPrompt, record->generationContext, record->generationProvider, record->generationDuration,
                                      record->generationTimestamp, edited, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    log ("Saved updated prompt for clip '" + utf8 (target.name) + "'");
    original = edited;
    changed = false;
}

bool ClipPropertiesModel::regenerate()
{
    const auto record = metadata();
    if (! record || ! canRegenerate())
        return false;
    // Written before the request, because both functions below look the record up again and send
    // what they find; the other order would send the old prompt.
    writeBack (GeneratedClipMetadata (edited, record->generationContext, record->generationProvider, record->generationDuration,
                                      record->generationTimestamp, edited, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    if (isMidiClip())
        ClipGeneration::regenerateMidiClip (vm, target, notifications);
    else
        ClipGeneration::regenerateAudioForClip (vm, target, notifications);
    return true;
}

} // namespace korimbale
