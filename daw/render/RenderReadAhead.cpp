#include "daw/render/RenderReadAhead.h"

#include "daw/playback/RenderGraph.h"
#include "daw/playback/WaveClipNode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace daw
{

ReadAheadWindow::ReadAheadWindow (std::vector<Source> s, juce::int64 aheadSamples, juce::int64 pieceSamples)
    : sources (std::move (s)),
      ahead (std::max<juce::int64> (1, aheadSamples)),
      piece (std::max<juce::int64> (1, pieceSamples))
{
    askedTo.reserve (sources.size());
    for (const auto& src : sources)
        askedTo.push_back (src.start);
}

std::optional<ReadAheadWindow::Piece> ReadAheadWindow::next (SamplePosition position) noexcept
{
    const SamplePosition limit = position + ahead;
    for (;;)
    {
        // The source furthest behind that still has samples before the limit.
        int behind = -1;
        for (int i = 0; i < (int) sources.size(); ++i)
        {
            auto& at = askedTo[(size_t) i];
            // Nothing behind the render: it has read that already.
            if (at < position)
                at = std::min (position, sources[(size_t) i].end);
            if (at < sources[(size_t) i].end && at < limit && (behind < 0 || at < askedTo[(size_t) behind]))
                behind = i;
        }
        if (behind < 0)
            return std::nullopt;
        const auto& src = sources[(size_t) behind];
        auto& at = askedTo[(size_t) behind];
        const SamplePosition to = std::min (at + piece, src.end);
        // The file frames those samples read, a frame more either side for
        // a rate that does not divide evenly.
        const auto frameAt = [&] (SamplePosition s) { return src.frameAtStart + (double) (s - src.start) * src.framesPerSample; };
        const auto first = std::clamp<juce::int64> ((juce::int64) std::floor (frameAt (at)) - 1, 0, src.numFrames);
        const auto last = std::clamp<juce::int64> ((juce::int64) std::ceil (frameAt (to)) + 1, 0, src.numFrames);
        at = to;
        if (last > first)
            return Piece { behind, first, last - first };
        // Samples that read no frame of the file (before or past it): on to the next.
    }
}

bool ReadAheadWindow::finished() const noexcept
{
    for (size_t i = 0; i < sources.size(); ++i)
        if (askedTo[i] < sources[i].end)
            return false;
    return true;
}

std::unique_ptr<RenderReadAhead> RenderReadAhead::make (const RenderGraph& graph, double sampleRate,
                                                        const std::atomic<juce::int64>& position)
{
    std::vector<ReadAheadWindow::Source> sources;
    std::vector<Mapped> files;
    juce::int64 bytesPerSample = 0, largestFrame = 1;
    for (int k = 0; k < graph.getNumNodes(); ++k)
        for (const auto& clip : graph.getNode (k).waveClips())
        {
            const auto* mapped = clip->getReader().getMappedFile();
            const auto& s = clip->getSettings();
            if (mapped == nullptr || s.looping || clip->getEndSample() <= clip->getStartSample() || sampleRate <= 0)
                continue;
            const double fileRate = mapped->getSampleRate() > 0 ? mapped->getSampleRate() : sampleRate;
            ReadAheadWindow::Source src;
            src.start = clip->getStartSample();
            src.end = clip->getEndSample();
            src.frameAtStart = s.offset * fileRate;
            src.framesPerSample = std::max (0.0, s.speed) * fileRate / sampleRate;
            src.numFrames = mapped->getNumFrames();
            sources.push_back (src);
            const int frameBytes = 2 * mapped->getNumChannels();
            files.push_back ({ reinterpret_cast<const char*> (mapped->getFrames()), frameBytes });
            bytesPerSample += (juce::int64) std::ceil ((double) frameBytes * src.framesPerSample);
            largestFrame = std::max<juce::int64> (largestFrame, frameBytes);
        }
    if (sources.empty())
        return nullptr;
    // Pieces of about kPieceBytes of the widest file; the window as wide as
    // kAheadPieces of them, narrower for many files, never below the least.
    const juce::int64 piece = std::max<juce::int64> (1, kPieceBytes / largestFrame);
    const juce::int64 ahead = std::max (kLeastAheadSamples,
                                        std::min (piece * kAheadPieces, kMostAheadBytes / std::max<juce::int64> (1, bytesPerSample)));
    return std::unique_ptr<RenderReadAhead> (
        new RenderReadAhead (ReadAheadWindow (std::move (sources), ahead, std::min (piece, ahead)), std::move (files), position));
}

RenderReadAhead::RenderReadAhead (ReadAheadWindow w, std::vector<Mapped> f, const std::atomic<juce::int64>& p)
    : window (std::move (w)),
      files (std::move (f)),
      position (p)
{
}

RenderReadAhead::~RenderReadAhead()
{
    stopping.store (true);
    if (thread.joinable())
        thread.join();
}

void RenderReadAhead::start()
{
    if (! thread.joinable())
        thread = std::thread ([this] { run(); });
}

void RenderReadAhead::run()
{
    while (! stopping.load (std::memory_order_relaxed) && ! window.finished())
    {
        while (auto p = window.next (position.load (std::memory_order_relaxed)))
        {
            ask (*p);
            if (stopping.load (std::memory_order_relaxed))
                return;
        }
        // The render moves on a span at a time, a few milliseconds each
        // from disk: looked at again soon.
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
}

void RenderReadAhead::ask (const ReadAheadWindow::Piece& p) noexcept
{
    const auto& f = files[(size_t) p.source];
    static const auto page = (std::uintptr_t)::sysconf (_SC_PAGESIZE);
    // The mapping starts on a page, the frames within its first: whole pages
    // from the one holding the piece's first frame stay inside it.
    const auto from = reinterpret_cast<std::uintptr_t> (f.frames + p.firstFrame * f.frameBytes) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t> (f.frames + (p.firstFrame + p.numFrames) * f.frameBytes);
    const auto length = (size_t) ((to - from + page - 1) & ~(page - 1));
    // Held already (a render of files in the page cache): a few of its
    // pages looked at rather than every one asked for again.
    bool held = true;
    constexpr int kLooks = 8;
    const auto pages = length / page;
    for (int i = 0; i < kLooks && held; ++i)
    {
        unsigned char in = 0;
        const auto at = from + (std::uintptr_t) (pages * (size_t) i / kLooks) * page;
        held = ::mincore (reinterpret_cast<void*> (at), (size_t) page, &in) == 0 && (in & 1) != 0;
    }
    if (! held)
        ::madvise (reinterpret_cast<void*> (from), length, MADV_WILLNEED);
}

} // namespace daw
