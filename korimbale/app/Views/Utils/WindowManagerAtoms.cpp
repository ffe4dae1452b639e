#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

namespace korimbale
{

void makeWindowManagerAtomsKnown()
{
    // Every name the toolkit asks for without making it.
    static const char* const names[] = { "WM_PROTOCOLS",
                                         "WM_TAKE_FOCUS",
                                         "WM_DELETE_WINDOW",
                                         "WM_CHANGE_STATE",
                                         "WM_STATE",
                                         "_NET_WM_PING",
                                         "_NET_WM_WINDOW_TYPE",
                                         "_NET_WM_WINDOW_TYPE_NORMAL",
                                         "_NET_WM_WINDOW_TYPE_COMBO",
                                         "_NET_WM_STATE",
                                         "_NET_WM_STATE_HIDDEN",
                                         "_NET_WM_STATE_FULLSCREEN",
                                         "_NET_WM_ALLOWED_ACTIONS",
                                         "_NET_FRAME_EXTENTS",
                                         "_MOTIF_WM_HINTS",
                                         "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" };
    // Open until the program ends: the server forgets names when its last
    // client leaves, and this one must not be that client before the
    // toolkit's connection is there.
    static ::Display* const display = [] {
        // The toolkit's own first call; Xlib wants it before any other.
        XInitThreads();
        auto* d = XOpenDisplay (nullptr);
        if (d != nullptr)
        {
            for (auto* name : names)
                XInternAtom (d, name, False);
            XSync (d, False);
        }
        return d;
    }();
    (void) display;
}

} // namespace korimbale
