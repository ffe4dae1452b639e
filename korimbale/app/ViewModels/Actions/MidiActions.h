#pragma once
// Generated MIDI: the "create_midi" action that hands the notes over, and,
// after the request's other actions, the instrument on the notes' track and
// the notes as one clip at the cursor as it stands then. The requests that
// change nothing (the retired instrument query, session operations) answer
// here too.
#include "ActionRun.h"
#include "PluginActions.h"

#include "../../Models/SessionMetadata.h"

namespace korimbale::actions
{

class MidiActions
{
public:
    /** The operation of the result that says the notes became a clip (no
        word of the table: no action asks for it). */
    static constexpr const char* placementOperation = "place_midi";

    Task<ActionResult> perform (CreateMidi params, ActionRun& run);
    Task<ActionResult> perform (RetiredQuery params, ActionRun& run);
    Task<ActionResult> perform (SessionRequest params, ActionRun& run);

    /** The instrument step and the placement of the request's notes; their results. */
    Task<std::vector<ActionResult>> placeNotes (ActionRun& run, PluginActions& plugins);

    /** The record for the next batch's generated clip, set just before that batch. */
    void setPendingMetadata (std::optional<GeneratedClipMetadata> metadata, std::optional<std::string> excludeClipId);
    void setPreferredPresetIndex (std::optional<std::int64_t> index) { preferredPresetIndex = index; }
    /** The record set for the batch that starts now, which then holds it alone. */
    std::optional<PendingMidiRecord> takePendingMetadata();
    /** A batch that never ran drops the record set for it. */
    void clearPendingMetadata();

private:
    struct Target
    {
        std::size_t index;
        double insertTime;
    };
    std::optional<Target> targetOf (const ActionRun& run) const;
    Task<std::vector<ActionResult>> ensureInstrument (ActionRun& run, PluginActions& plugins, const Track& track, std::size_t index);
    Task<ActionResult> place (ActionRun& run, const Track& track, std::size_t index, double insertTime);

    std::optional<GeneratedClipMetadata> pendingMetadata;
    std::optional<std::string> pendingExcludeClipId;
    /** A preset a "create_midi" action asked for; used when the instrument is added. */
    std::optional<std::int64_t> preferredPresetIndex;
    /** The description of the last notes, for the preset that fits them. */
    std::optional<std::string> currentDescription;
};

} // namespace korimbale::actions
