#pragma once

#include "Date.h"

#include <juce_core/juce_core.h>

#include <string>

namespace korimbale
{

/** One session file as the start screen lists it and hands it on to be
    opened. A plain value; `id` is new every time a record is made, so the
    same file gets another id after every reload. */
struct SessionInfo
{
    std::string id;
    /** The file name without its extension. */
    std::string name;
    /** The full path of the file. */
    std::string path;
    juce::File url;
    Date modifiedDate;

    /** A record for the file with a new id; the modification date is the
        file's own, or now when the file has none. */
    static SessionInfo forFile (const juce::File& file);
    /** A record for the file with a new id and the given date. */
    static SessionInfo forFile (const juce::File& file, Date modified);
};

} // namespace korimbale
