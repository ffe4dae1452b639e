#pragma once
// Cursor, loop range and switch, tempo and the history: through the edit view
// model, with bars and beats on the ruler's own map, read back from the engine.
#include "ActionRun.h"

namespace korimbale::actions::transport
{
Task<ActionResult> perform (SetCursor params, ActionRun& run);
Task<ActionResult> perform (SetLooping params, ActionRun& run);
Task<ActionResult> perform (SetLoopEdge params, ActionRun& run);
Task<ActionResult> perform (SetLoopRange params, ActionRun& run);
Task<ActionResult> perform (SetTempo params, ActionRun& run);
Task<ActionResult> perform (TempoQuery params, ActionRun& run);
/** One step back or forward in the engine's history: a whole earlier request. */
Task<ActionResult> perform (StepHistory params, ActionRun& run);

/** "12.5 s" */
std::string secondsText (double s);
/** "bar 5 beat 1" */
std::string barBeatText (std::int64_t bar, std::int64_t beat);
} // namespace korimbale::actions::transport
