#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace korimbale
{

/** Files named from outside (the command line, another program, a package,
    a sidecar beside a session) are read only when they are regular files of
    a bounded size: a device never ends, a named pipe blocks its reader until
    someone writes, and a folder is no document. */
namespace RegularFile
{
/** Whether the file is a regular file (links followed) of at most
    `maximumBytes`; never opens it, so it never blocks. The error names the
    file and says what it is instead. */
juce::Result check (const juce::File& file, std::uint64_t maximumBytes);

/** The whole file, when `check` allows it; opened without waiting, and never
    more than `maximumBytes` read even when the file grows meanwhile. */
juce::Result read (const juce::File& file, std::uint64_t maximumBytes, std::string& bytes);

/** "12 MB" or "512 bytes", for the messages. */
juce::String sizeText (std::uint64_t bytes);

/** Moves a file that could not be read out of the way, beside itself, under
    its name with the date ("settings (unreadable 2025-01-31 09.15.00).xml"),
    so the program can start afresh and nothing of it is lost. Answers where
    it went, or the failure. */
juce::Result setAside (const juce::File& file, juce::Time when, juce::File& movedTo);
} // namespace RegularFile

} // namespace korimbale
