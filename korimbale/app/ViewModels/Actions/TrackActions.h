#pragma once
// Creating, deleting and colouring tracks through the engine facade and the
// mixer, each answer naming the tracks as the engine's timeline shows them.
#include "ActionRun.h"

namespace korimbale::actions::tracks
{
Task<ActionResult> perform (CreateTracks params, ActionRun& run);
Task<ActionResult> perform (DeleteTrack params, ActionRun& run);
Task<ActionResult> perform (DeleteTracksOfKind params, ActionRun& run);
Task<ActionResult> perform (RenameTrack params, ActionRun& run);
Task<ActionResult> perform (SetTrackColour params, ActionRun& run);
} // namespace korimbale::actions::tracks
