#pragma once

namespace korimbale
{

/** Makes sure the X server knows the names of the window-manager protocols
    before the toolkit opens its connection. The toolkit only looks those
    names up: on a display where no window manager has run yet they are
    unknown, and every window it makes then lacks them for good, so a window
    manager started later kills the whole program when a window's close
    button is pressed (a window that does not take the close request is
    killed with its client). A connection of its own names them and stays
    open while the program runs, so the server keeps them. Call it first
    thing in main; without a display it does nothing. */
void makeWindowManagerAtomsKnown();

} // namespace korimbale
