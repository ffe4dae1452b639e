#pragma once
// A render's mapped files read into the page cache ahead of the render, in
// large sequential pieces per file, by a few threads of its own. From disk,
// the render's threads otherwise fault the files in page by page, many at
// once, and the kernel spends most of the render serving their faults while
// the disk gets small requests from all sides. Each piece is read into the
// cache alone, sent to the null device (no copy into the process); where
// that cannot be done, the kernel is asked to read it (madvise), which keeps
// less of the disk busy. Only a hint: what the render reads never depends
// on it (a page not yet read is faulted in as before).
#include "daw/playback/SampleTime.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace daw
{
class MappedPcm16File;
class RenderGraph;

// Which pieces of which file to ask for, with the render at a timeline
// sample: every source's frames for the samples from there to `ahead` past
// it, in pieces of at most `piece` samples of the timeline, the source
// furthest behind first (the render reads every file at about the same
// place), each piece once and never behind the render.
class ReadAheadWindow
{
public:
    struct Source
    {
        SamplePosition start = 0, end = 0; // the timeline samples it plays, [start, end)
        double frameAtStart = 0;           // its file frame at `start`
        double framesPerSample = 1;        // file frames per timeline sample
        juce::int64 numFrames = 0;         // the file's frames
    };
    struct Piece
    {
        int source = 0;
        juce::int64 firstFrame = 0, numFrames = 0; // of the source's file
    };

    ReadAheadWindow (std::vector<Source>, juce::int64 aheadSamples, juce::int64 pieceSamples);

    // The next piece with the render at `position`, or none when everything
    // up to position + ahead is asked for. Allocates nothing.
    std::optional<Piece> next (SamplePosition position) noexcept;
    // Every source asked for to its end.
    bool finished() const noexcept;

    juce::int64 getAheadSamples() const noexcept { return ahead; }
    juce::int64 getPieceSamples() const noexcept { return piece; }
    // Where a source is asked for up to: the samples before it are (or were never to be).
    SamplePosition askedUpTo (int source) const noexcept { return askedTo[(size_t) source]; }
    int getNumSources() const noexcept { return (int) sources.size(); }
    const Source& getSource (int source) const noexcept { return sources[(size_t) source]; }

private:
    std::vector<Source> sources;
    std::vector<SamplePosition> askedTo; // per source: its samples before this are asked for
    juce::int64 ahead, piece;
};

class RenderReadAhead
{
public:
    // Message or render thread: the graph's clips read from mapped files
    // straight on (not looping), ready to be read ahead of `position` (the
    // timeline sample the render has finished up to, set by the render).
    // Null when there is none.
    static std::unique_ptr<RenderReadAhead> make (const RenderGraph&, double sampleRate,
                                                  const std::atomic<juce::int64>& position);
    // Stops the threads, whatever they are doing.
    ~RenderReadAhead();

    // The most of each file the threads read ahead of the render, in
    // pieces of kPieceBytes; less with many files, so that all of them
    // together ask for at most kMostAheadBytes.
    static constexpr juce::int64 kPieceBytes = 1 << 20;
    static constexpr juce::int64 kAheadPieces = 16;
    static constexpr juce::int64 kMostAheadBytes = 512 << 20;
    // ... but never less than this far (the render's threads work up to
    // eight spans past what it has finished).
    static constexpr juce::int64 kLeastAheadSamples = 1 << 19;

    // Render thread: starts the threads, then waits until what every file
    // plays in the render's first `firstSamples` is in the cache (at most
    // kMostFirstWait): the render's threads would otherwise fault those
    // pages in themselves, each fault a large read of its own in the disk's
    // queue, ahead of the pieces that come next.
    void start (juce::int64 firstSamples = 0);
    static constexpr std::chrono::milliseconds kMostFirstWait { 500 };
    // The threads reading: a few keep the disk's queue full (one leaves it
    // waiting between pieces), more only take processors from the render.
    static constexpr int kReaders = 4;

    // For tests: the window the threads follow.
    const ReadAheadWindow& getWindow() const noexcept { return window; }

private:
    RenderReadAhead (ReadAheadWindow, std::vector<const MappedPcm16File*>, const std::atomic<juce::int64>&);
    void run();
    // Under `taking`: the next piece (`first`: one of the first samples'),
    // and the descriptor it is read through (-1: none kept for its file).
    std::optional<ReadAheadWindow::Piece> take (bool& first, int& fd);
    // Under `taking`, once a piece is read: its file's descriptor is closed
    // when nothing more of it is to be read.
    void doneWith (int source);
    void read (const ReadAheadWindow::Piece&, int fd) noexcept;
    // The piece's bytes into the cache through `fd`, or a descriptor opened
    // for it alone (-1); false where that cannot be done.
    bool sendToNull (const MappedPcm16File&, int fd, juce::int64 offset, juce::int64 bytes) noexcept;
    // Each file's descriptor, kept open while it is read (the system then
    // reads on ahead of each, as for any file read in order; one opened for
    // each piece starts again every time and keeps the disk less busy), at
    // most kMostOpenFiles at once (past that, one for each piece).
    static constexpr int kMostOpenFiles = 128;
    struct Reading
    {
        int fd = -1;
        bool opened = false; // tried: fd is this file's, or -1 for good
        int pieces = 0;      // being read
    };
    std::vector<Reading> reading; // per source, under `taking`
    int openFiles = 0;

    ReadAheadWindow window; // the readers', under `taking`
    std::mutex taking;
    std::vector<const MappedPcm16File*> files; // per source
    const std::atomic<juce::int64>& position;
    std::atomic<bool> stopping { false };
    std::atomic<bool> cannotSend { false }; // the null device refused a piece: asked for from then on
    int nullDevice = -1;
    std::vector<std::thread> threads;
    // The pieces of the render's first samples, read before any other; those not read yet.
    std::vector<ReadAheadWindow::Piece> firstPieces;
    size_t firstTaken = 0;
    size_t firstLeft = 0;
    std::condition_variable firstRead;
};

} // namespace daw
