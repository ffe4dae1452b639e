/*
 * Decides from two environment variables and a look at the file system, without connecting, so
 * true does not promise an answer.
 */
#include "SessionBus.h"

#include <juce_core/juce_core.h>

namespace korimbale
{

bool hasSessionBus (const Environment& environment)
{
    if (const auto address = environment.get ("DBUS_SESSION_BUS_ADDRESS"); address && ! address->empty())
    {
        // The first of the listed addresses decides; only a socket path can be looked at.
        const juce::String first = juce::String (*address).upToFirstOccurrenceOf (";", false, false);
        if (! first.startsWith ("unix:"))
            return true;
        // "unix:path=/run/user/1000/bus,guid=ab" leads to a check of /run/user/1000/bus. That
        // check is final: when it fails, the runtime folder below is not tried.
        for (const auto& part : juce::StringArray::fromTokens (first.fromFirstOccurrenceOf ("unix:", false, false), ",", ""))
            if (part.startsWith ("path="))
                return juce::File (part.fromFirstOccurrenceOf ("path=", false, false)).exists();
        return true;
    }
    const auto runtime = environment.get ("XDG_RUNTIME_DIR");
    return runtime && juce::File::isAbsolutePath (*runtime) && juce::File (*runtime).getChildFile ("bus").exists();
}

} // namespace korimbale
