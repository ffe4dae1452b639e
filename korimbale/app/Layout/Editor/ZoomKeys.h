#pragma once

namespace korimbale::ZoomKeys
{
/** The timeline zoom a key stands for: +1 (in) for "=" and "+", -1 (out)
    for "-", 0 for any other key. Read from the key code and from the text
    the key types, since the keypad's keys arrive with codes of their own:
    on X11 the keypad minus comes as U+00AD (soft hyphen) typing "-", the
    keypad plus as "+". The toolkit's own keypad codes are passed in
    (numberPadAdd, numberPadSubtract) for the systems that use them. */
int direction (int keyCode, char32_t typed, int numberPadAdd, int numberPadSubtract) noexcept;
} // namespace korimbale::ZoomKeys
