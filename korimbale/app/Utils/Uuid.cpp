/*
 * Makes and normalises UUID texts in one upper-case form, so that equal identifiers compare equal
 * as plain strings.
 */
#include "Uuid.h"

#include <juce_core/juce_core.h>

namespace korimbale
{

std::string newUuidText()
{
    return juce::Uuid().toDashedString().toUpperCase().toStdString();
}

std::optional<std::string> canonicalUuidText (std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    std::string result (text);
    for (std::size_t i = 0; i < result.size(); ++i)
    {
        auto& c = result[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != '-')
                return std::nullopt;
            continue;
        }
        // Letters are raised by arithmetic, independent of the locale; version and variant digits
        // are not checked, only the layout and the hexadecimal digits.
        if (c >= 'a' && c <= 'f')
            c = (char) (c - 'a' + 'A');
        else if (! ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    }
    return result;
}

} // namespace korimbale
