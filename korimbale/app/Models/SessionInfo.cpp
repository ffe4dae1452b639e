/*
 * Fills a session record from a file's path and date; the one-argument overload only settles the
 * date.
 */
#include "SessionInfo.h"

#include "../Utils/Uuid.h"

namespace korimbale
{

SessionInfo SessionInfo::forFile (const juce::File& file)
{
    const auto modified = file.getLastModificationTime();
    // JUCE reports time 0 when it cannot read a file's date. Dividing by 1000.0 keeps fractions:
    // 1500 ms becomes 1.5 s.
    const auto date = modified.toMilliseconds() > 0 ? Date::fromUnixSeconds ((double) modified.toMilliseconds() / 1000.0)
                                                    : Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0);
    return forFile (file, date);
}

SessionInfo SessionInfo::forFile (const juce::File& file, Date modified)
{
    return { newUuidText(), file.getFileNameWithoutExtension().toStdString(), file.getFullPathName().toStdString(), file, modified };
}

} // namespace korimbale
