#pragma once

#include "RequestPipeline.h"

#include <string>

namespace korimbale
{
/** A generated clip made again from its record, as a part of the request
    pipeline. Audio: a new take of the same request from its provider, checked
    and cut to the clip, placed on the same track at the same time before the
    old clip goes, all one undo step (held through `RequestEngine`). MIDI: the
    request sent to the language model again with the clip's exact length,
    the reply's notes placed through the pipeline's executor, and only then
    the old clip removed, one undo step too. The composer's provider and mode
    and the failures go to the views through the pipeline's `Surface`.

    Runs on the message thread; a run holds it weakly, so a run that outlives
    the pipeline changes nothing more. */
class ClipRegeneration
{
public:
    ClipRegeneration (RequestPipeline& pipeline, RequestPipeline::Surface& surface, const RequestPipeline::Services& services);
    ClipRegeneration (const ClipRegeneration&) = delete;
    ClipRegeneration& operator= (const ClipRegeneration&) = delete;

    /** Starts making the generated audio clip again. */
    void regenerateAudio (AudioClip clip, GeneratedClipMetadata metadata);
    /** Starts making the generated MIDI clip again. */
    void regenerateMidi (AudioClip clip, GeneratedClipMetadata metadata);
    /** A command that cannot run still ends: its clip is not left spinning. */
    void endWithoutRun (const std::string& clipId);

private:
    struct AudioSteps;
    struct MidiSteps;

    static assistant::AssistantTask<void> runAudio (WeakRef<ClipRegeneration> self, AudioClip clip, GeneratedClipMetadata metadata);
    static assistant::AssistantTask<void> runMidi (WeakRef<ClipRegeneration> self, AudioClip clip, GeneratedClipMetadata metadata);

    RequestPipeline& pipeline;
    RequestPipeline::Surface& surface;
    const RequestPipeline::Services& services;

    WeakSelf<ClipRegeneration> weakSelf { *this };
};

} // namespace korimbale
