#pragma once
// Section markers through the edit view model, each change checked in the
// marker list read back from the engine; a marker is named by its id, its
// name or its place in the list.
#include "ActionRun.h"

namespace korimbale::actions::markers
{
Task<ActionResult> perform (AddMarker params, ActionRun& run);
Task<ActionResult> perform (EditMarker params, ActionRun& run);
Task<ActionResult> perform (RemoveMarker params, ActionRun& run);
Task<ActionResult> perform (ListMarkers params, ActionRun& run);
Task<ActionResult> perform (CreateArrangement params, ActionRun& run);
} // namespace korimbale::actions::markers
