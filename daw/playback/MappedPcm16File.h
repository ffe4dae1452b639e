#pragma once
// The samples of a 16-bit PCM WAV file read where the page cache holds them
// (mapped, not copied by a read call): for an offline render, whose mix of
// many plain tracks is bound by memory and where a read call's copy was a
// third of the render thread's time.
//
// A mapped file that another program cuts short while it is mapped would
// end the process on its next read past the new end (the system's bus
// error). Every mapping is kept in a table the process's bus-error handler
// reads: a fault inside one puts zero pages over the rest of that mapping
// and the read goes on, so the part that is gone reads as silence (as a
// short read call gives it) and the mapping says it was cut. A fault
// anywhere else is handed to whatever handled it before.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

#include <sys/types.h>

namespace daw
{

class MappedPcm16File
{
public:
    // Message or render thread. The data of `file` when it is a 16-bit PCM
    // WAV file of `numChannels` interleaved channels holding at least
    // `numFrames` frames, mapped; null for anything else (another format or
    // layout, a file that cannot be mapped, no room in the table).
    static std::unique_ptr<MappedPcm16File> open (const juce::File& file, int numChannels, juce::int64 numFrames);
    // Message or render thread. A ".wav" (or ".bwf") file of 16-bit PCM (at most
    // kMostChannels channels) whose header agrees with what the file holds,
    // read from its header alone and mapped whole; null for anything else
    // (then read it through its format reader).
    static std::unique_ptr<MappedPcm16File> openWav (const juce::File& file);
    static constexpr int kMostChannels = 8;

    ~MappedPcm16File();
    MappedPcm16File (const MappedPcm16File&) = delete;
    MappedPcm16File& operator= (const MappedPcm16File&) = delete;

    // numFrames frames of numChannels samples, interleaved.
    const std::int16_t* getFrames() const noexcept { return frames; }
    juce::int64 getNumFrames() const noexcept { return numFrames; }
    // As the header gives them.
    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return (double) sampleRate; }
    // Whether the file was cut short while mapped (what was gone read as 0).
    bool wasCut() const noexcept;
    // The file mapped, and whether `fd` is open on that same file (not one
    // put under its name since): for reading it again other than mapped.
    const juce::File& getFile() const noexcept { return file; }
    // Where the frames start in the file, in bytes.
    std::int64_t getFramesOffset() const noexcept
    {
        return reinterpret_cast<const char*> (frames) - static_cast<const char*> (base);
    }
    bool isSameFile (int fd) const noexcept;
    // The file opened for reading by its name if that is still the file
    // mapped (closed by the caller), or -1. Never waits: whatever now lies
    // under the name (a named pipe, a device) is opened without blocking and
    // let go of at once unless it is that regular file.
    int openAgain() const noexcept;

private:
    MappedPcm16File() = default;
    static std::unique_ptr<MappedPcm16File> map (int fd, int channels, std::uint32_t sampleRate, off_t dataStart,
                                                 juce::int64 frames);

    void* base = nullptr;
    size_t length = 0;
    juce::File file;
    std::uint64_t device = 0, inode = 0;
    int slot = -1;
    const std::int16_t* frames = nullptr;
    juce::int64 numFrames = 0;
    int numChannels = 0;
    std::uint32_t sampleRate = 0;
};

} // namespace daw
