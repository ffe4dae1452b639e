#pragma once
// The files the program makes in the temporary folder for audio from outside
// (a provider's take, the agent's download, their trims): each made under a
// name the program chose, never over a file that is there, and removed once
// its copy is in the session, or at the latest when the program ends. A file
// of the same name that someone else put there meanwhile is never touched.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace korimbale::generatedAudio
{

class TemporaryTakes
{
public:
    TemporaryTakes() = default;
    /** What is still held goes with the program. */
    ~TemporaryTakes();
    TemporaryTakes (const TemporaryTakes&) = delete;
    TemporaryTakes& operator= (const TemporaryTakes&) = delete;

    /** The program's own. */
    static TemporaryTakes& shared();

    /** `file` was just made by the program: remembered with the identity it
        has on the disk now. */
    void made (const juce::File& file);
    /** Whether `file` is one the program made and still holds (the same file
        on the disk, not one put under its name since). */
    bool holds (const juce::File& file) const;
    /** Removes `file` when it is one the program made and still is that very
        file; forgets it either way. True when it was removed. */
    bool remove (const juce::File& file);
    /** Every file the program made and still holds, removed. */
    void removeAll();
    /** How many files are held. */
    std::size_t size() const;

private:
    struct Identity
    {
        std::uint64_t device = 0, inode = 0;
        bool operator== (const Identity&) const = default;
    };
    static bool identityOf (const std::string& path, Identity& out);

    mutable std::mutex lock;
    std::map<std::string, Identity> files;
};

/** A new file `target` (its folder must be there: none is made), created
    only when no file of that name is there, and written whole; 0, or the
    error number (EEXIST for a name that is taken). A file that could not be
    written whole is removed again. */
int createExclusively (const juce::File& target, const char* data, std::size_t size);

} // namespace korimbale::generatedAudio
