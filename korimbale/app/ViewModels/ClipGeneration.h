#pragma once

#include "EditViewModel.h"

#include <optional>

namespace korimbale
{

/** The generation records of AI-made clips as the clip views read them,
    kept in the edit view model's two record tables, and the requests that a
    clip be made again, which the assistant's regeneration flow answers. */
namespace ClipGeneration
{
/** The audio record of a clip: under its file's name, else under its name. */
std::optional<GeneratedClipMetadata> getGenerationMetadata (const EditViewModel& editViewModel, const AudioClip& clip);
/** Whether a record exists for the clip, as audio or as MIDI (under its id). */
bool isGeneratedClip (const EditViewModel& editViewModel, const AudioClip& clip);
/** Posts "regenerateAudioClip" with "clipId", "clip" and "metadata" and
    marks the clip as being made again; a clip already being made again, or
    without a record, is only logged. */
void regenerateAudioForClip (EditViewModel& editViewModel, const AudioClip& clip, NotificationCenter& notifications = NotificationCenter::shared());
/** The same for a MIDI clip ("regenerateMidiClip" with "clip" and
    "metadata"), after selecting it, its span and its lane and putting the
    cursor at its start. */
void regenerateMidiClip (EditViewModel& editViewModel, const AudioClip& clip, NotificationCenter& notifications = NotificationCenter::shared());
/** Selects the clip, its span and the lane at `trackIndex` and puts the
    cursor at its start: where generated notes for it are placed. */
void aimAtClip (EditViewModel& editViewModel, const AudioClip& clip, std::int64_t trackIndex);
} // namespace ClipGeneration

} // namespace korimbale
