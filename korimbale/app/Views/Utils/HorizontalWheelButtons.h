#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korimbale
{

/** Horizontal scrolling from X pointer buttons 6 and 7, which touchpads and
    tilting wheels send and the toolkit drops: the presses are heard on the
    X server's input extension (raw button events, on a connection of our
    own) and handed to the window under the pointer as horizontal wheel
    moves, exactly as the toolkit hands on buttons 4 and 5. Does nothing
    where the server has no such extension. */
class HorizontalWheelButtons final
{
public:
    HorizontalWheelButtons();
    ~HorizontalWheelButtons();

    /** Whether presses are being heard. */
    bool isListening() const noexcept;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

} // namespace korimbale
