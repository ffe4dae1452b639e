/*
 * Matches a key by its code or its typed character, either being enough; zoom in is tested first
 * and wins if the two disagree.
 */
#include "ZoomKeys.h"

namespace korimbale::ZoomKeys
{

int direction (int keyCode, char32_t typed, int numberPadAdd, int numberPadSubtract) noexcept
{
    constexpr int softHyphen = 0xad;
    if (keyCode == '=' || keyCode == '+' || keyCode == numberPadAdd || typed == U'+' || typed == U'=')
        return 1;
    if (keyCode == '-' || keyCode == softHyphen || keyCode == numberPadSubtract || typed == U'-')
        return -1;
    return 0;
}

} // namespace korimbale::ZoomKeys
