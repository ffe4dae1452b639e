// The program makes the window-manager protocol names known first thing in
// main, before the toolkit opens its connection; the view tests start the
// same way. Without it a test that puts a window on a display where no
// client has named them yet (a fresh X server without a window manager)
// gets windows that lack them, and the server refuses its requests.
#include "Views/Utils/WindowManagerAtoms.h"

namespace
{
// Before main, so before the test main brings the toolkit up.
[[maybe_unused]] const bool windowManagerAtomsKnown = (korimbale::makeWindowManagerAtomsKnown(), true);
} // namespace
