/*
 * Normalises the staff domain from the property list, so that " @Example.COM " becomes
 * "example.com".
 */
#include "StaffEmailDomain.h"

#include <juce_core/juce_core.h>

namespace korimbale
{

std::optional<std::string> staffEmailDomain (const AppProperties& properties)
{
    const auto configured = properties.nonEmptyText ("StaffEmailDomain");
    if (! configured)
        return std::nullopt;
    auto domain = juce::String::fromUTF8 (configured->c_str()).trim().toLowerCase();
    if (domain.startsWithChar ('@'))
        domain = domain.substring (1);
    // A value such as "@" passes the first test but has nothing left here.
    if (domain.isEmpty())
        return std::nullopt;
    return domain.toStdString();
}

} // namespace korimbale
