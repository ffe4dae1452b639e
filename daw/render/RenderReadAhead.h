#pragma once
// A render's mapped files asked into the page cache ahead of the render, in
// large sequential pieces per file, by one thread of its own. From disk, the
// render's threads otherwise fault the files in page by page, many at once,
// and the kernel spends most of the render serving their faults while the
// disk gets small requests from all sides. Only a hint: what the render reads
// never depends on it (a page not yet asked for is faulted in as before).
#include "daw/playback/SampleTime.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace daw
{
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
    // Stops the thread, whatever it is doing.
    ~RenderReadAhead();

    // The most of each file the thread asks for ahead of the render, in
    // pieces of kPieceBytes; less with many files, so that all of them
    // together ask for at most kMostAheadBytes.
    static constexpr juce::int64 kPieceBytes = 4 << 20;
    static constexpr juce::int64 kAheadPieces = 4;
    static constexpr juce::int64 kMostAheadBytes = 512 << 20;
    // ... but never less than this far (the render's threads work up to
    // eight spans past what it has finished).
    static constexpr juce::int64 kLeastAheadSamples = 1 << 19;

    void start();

    // For tests: the window the thread follows.
    const ReadAheadWindow& getWindow() const noexcept { return window; }

private:
    struct Mapped
    {
        const char* frames = nullptr;
        int frameBytes = 0;
    };
    RenderReadAhead (ReadAheadWindow, std::vector<Mapped>, const std::atomic<juce::int64>&);
    void run();
    void ask (const ReadAheadWindow::Piece&) noexcept;

    ReadAheadWindow window;
    std::vector<Mapped> files;
    const std::atomic<juce::int64>& position;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

} // namespace daw
