/*
 * Listens for raw button presses on an X connection of its own and turns the horizontal wheel
 * buttons into JUCE wheel events. JUCE's event loop watches the connection's descriptor and calls
 * drain(), which picks out the presses and passes each notch to deliver(), and that sends it to
 * the window under the pointer. If the setup fails the descriptor stays -1, which is also how
 * isListening() knows.
 */
#include "HorizontalWheelButtons.h"

#include "../../Layout/Editor/WheelButtons.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace korimbale
{

namespace
{
/** Whether the X window `inner` is `outer` or lies inside it. */
bool isWithin (::Display* display, ::Window inner, ::Window outer)
{
    // Climbs from parent to parent until it meets `outer` or reaches a child of the root. The
    // depth limit ends the climb in any case.
    for (int depth = 0; inner != 0 && depth < 64; ++depth)
    {
        if (inner == outer)
            return true;
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, inner, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        if (parent == root)
            return false;
        inner = parent;
    }
    return false;
}

/** One horizontal wheel notch to the window of ours under the pointer. */
void deliver (::Display* display, float deltaX)
{
    const auto position = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    auto* component = juce::Desktop::getInstance().findComponentAt (position.roundToInt());
    auto* peer = component != nullptr ? component->getPeer() : nullptr;
    if (peer == nullptr)
        return;
    // Another program's window may lie over ours at that point: only the
    // window the server finds under the pointer gets the notch.
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    const auto own = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    // Asked on the root window, the server names the root's direct child under the pointer. That
    // is our window itself, or a window manager's frame around it, hence the climb from ours up to
    // `child`.
    if (XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &mask) == 0
        || (child != own && ! isWithin (display, own, child)))
        return;
    juce::MouseWheelDetails wheel;
    wheel.deltaX = deltaX;
    wheel.deltaY = 0.0f;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (position), juce::Time::currentTimeMillis(), wheel);
}
} // namespace

struct HorizontalWheelButtons::Connection
{
    ::Display* display = nullptr;
    int opcode = 0;
    int fd = -1;

    Connection()
    {
        // A connection of its own keeps these events out of the queue JUCE reads.
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        int event = 0, error = 0, major = 2, minor = 2;
        if (XQueryExtension (display, "XInputExtension", &opcode, &event, &error) == 0 || XIQueryVersion (display, &major, &minor) != Success)
        {
            close();
            return;
        }
        // Raw events come to whoever asks on the root window, beside the
        // toolkit's own selection on its windows.
        unsigned char bits[XIMaskLen (XI_LASTEVENT)] = {};
        XISetMask (bits, XI_RawButtonPress);
        XIEventMask mask { XIAllMasterDevices, (int) sizeof (bits), bits };
        XISelectEvents (display, DefaultRootWindow (display), &mask, 1);
        // Xlib buffers requests; without the flush the selection could stay unsent, and no event
        // would arrive to wake the callback.
        XFlush (display);
        fd = ConnectionNumber (display);
        // The callback holds `this`, so the object must stay at one address and unregister before
        // it goes; the unique_ptr and close() see to that.
        juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { drain(); });
    }

    ~Connection() { close(); }

    void close()
    {
        // Unregistered before the display is closed, so the event loop never watches a closed
        // descriptor. The resets make a second close(), from the destructor after a failed setup,
        // do nothing.
        if (fd >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
        fd = -1;
        if (display != nullptr)
            XCloseDisplay (display);
        display = nullptr;
    }

    void drain()
    {
        // Empties the whole queue: Xlib may read several events at once, and those already read
        // would not make the descriptor readable again.
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            auto& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != opcode || XGetEventData (display, &cookie) == 0)
                continue;
            if (cookie.evtype == XI_RawButtonPress)
                if (const auto delta = WheelButtons::horizontalDelta (static_cast<XIRawEvent*> (cookie.data)->detail))
                    deliver (display, *delta);
            // Data fetched by XGetEventData() must be freed for every event that got this far,
            // wheel button or not.
            XFreeEventData (display, &cookie);
        }
    }
};

HorizontalWheelButtons::HorizontalWheelButtons() : connection (std::make_unique<Connection>())
{
}

// Defined here, where Connection is a complete type, as the unique_ptr needs to delete it.
HorizontalWheelButtons::~HorizontalWheelButtons() = default;

bool HorizontalWheelButtons::isListening() const noexcept { return connection->fd >= 0; }

} // namespace korimbale
