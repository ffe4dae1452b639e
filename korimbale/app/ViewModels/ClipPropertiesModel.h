#pragma once

#include "EditViewModel.h"

#include <optional>
#include <string>

namespace korimbale
{

/** What the clip properties sheet shows and does for one clip: its
    generation record (the MIDI record under the clip's id first, else the
    audio record under its file's name or its name), the prompt being
    edited, saving it and asking for the clip to be made again. Works on the
    copy of the clip it was made with; writes go through the edit view
    model's published record tables. */
class ClipPropertiesModel
{
public:
    ClipPropertiesModel (EditViewModel& editViewModel, AudioClip clip, Analytics& analytics = Analytics::shared(),
                         NotificationCenter& notifications = NotificationCenter::shared());

    std::optional<GeneratedClipMetadata> metadata() const;
    /** A clip counts as MIDI here exactly when it has a MIDI record. */
    bool isMidiClip() const;

    /** Each time the sheet shows: the analytics event, and the prompt as last saved. */
    void load();
    /** The editor's text changed. */
    void edit (std::string text);

    const std::string& editedPrompt() const noexcept { return edited; }
    bool hasChanges() const noexcept { return changed; }
    /** The clip is being made again: asked from this sheet, another one or
        the clip's own control (the edit view model publishes it at once). */
    bool isRegenerating() const;
    /** "Regenerate" acts only with a record, while clean, not already running
        and while the clip is still in the session. */
    bool canRegenerate() const;

    /** Keeps the edited text as the record's prompt. */
    void savePrompt();
    /** Makes the edited text both prompts and asks the edit view model to
        make the clip again; true when it was asked (the sheet then closes).
        While it cannot, nothing is written or asked. */
    bool regenerate();

    const AudioClip& clip() const noexcept { return target; }

private:
    void writeBack (GeneratedClipMetadata record);

    EditViewModel& vm;
    AudioClip target;
    Analytics& analytics;
    NotificationCenter& notifications;
    std::string edited, original;
    bool changed = false;
};

} // namespace korimbale
