#include "daw/render/RenderReadAhead.h"

#include "daw/playback/MappedPcm16File.h"
#include "daw/playback/RenderGraph.h"
#include "daw/playback/WaveClipNode.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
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

namespace
{
const std::uintptr_t pageBytes = (std::uintptr_t)::sysconf (_SC_PAGESIZE);

int frameBytesOf (const MappedPcm16File& f) noexcept
{
    return 2 * f.getNumChannels();
}

// The whole pages holding frames [first, first + n) of a mapped file: the
// mapping starts on a page, the frames within its first, so they stay inside it.
std::pair<std::uintptr_t, size_t> pagesOf (const MappedPcm16File& f, juce::int64 first, juce::int64 n) noexcept
{
    const auto* frames = reinterpret_cast<const char*> (f.getFrames());
    const int frameBytes = frameBytesOf (f);
    const auto from = reinterpret_cast<std::uintptr_t> (frames + first * frameBytes) & ~(pageBytes - 1);
    const auto to = reinterpret_cast<std::uintptr_t> (frames + (first + n) * frameBytes);
    return { from, (size_t) ((to - from + pageBytes - 1) & ~(pageBytes - 1)) };
}

// Whether `looks` pages spread over the range are all in the page cache.
bool looksHeld (std::pair<std::uintptr_t, size_t> range, int looks) noexcept
{
    const auto pages = range.second / pageBytes;
    for (int i = 0; i < looks; ++i)
    {
        unsigned char in = 0;
        const auto at = range.first + (std::uintptr_t) (pages * (size_t) i / (size_t) looks) * pageBytes;
        if (::mincore (reinterpret_cast<void*> (at), (size_t) pageBytes, &in) != 0 || (in & 1) == 0)
            return false;
    }
    return true;
}
} // namespace

std::unique_ptr<RenderReadAhead> RenderReadAhead::make (const RenderGraph& graph, double sampleRate,
                                                        const std::atomic<juce::int64>& position)
{
    std::vector<ReadAheadWindow::Source> sources;
    std::vector<const MappedPcm16File*> files;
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
            const int frameBytes = frameBytesOf (*mapped);
            files.push_back (mapped);
            bytesPerSample += (juce::int64) std::ceil ((double) frameBytes * src.framesPerSample);
            largestFrame = std::max<juce::int64> (largestFrame, frameBytes);
        }
    // Files the page cache holds, as far as a few pages of each say, have
    // nothing to read: no threads, which beside a render of every core would
    // only take processors from it now and then.
    bool anyToRead = false;
    for (size_t i = 0; i < sources.size() && ! anyToRead; ++i)
    {
        const auto& src = sources[i];
        const auto first = std::clamp<juce::int64> ((juce::int64) src.frameAtStart, 0, src.numFrames);
        const auto last = std::clamp<juce::int64> (
            (juce::int64) std::ceil (src.frameAtStart + (double) (src.end - src.start) * src.framesPerSample), 0, src.numFrames);
        anyToRead = last > first && ! looksHeld (pagesOf (*files[i], first, last - first), 4);
    }
    if (! anyToRead)
        return nullptr;
    // Pieces of about kPieceBytes of the widest file; the window as wide as
    // kAheadPieces of them, narrower for many files, never below the least.
    const juce::int64 piece = std::max<juce::int64> (1, kPieceBytes / largestFrame);
    const juce::int64 ahead = std::max (kLeastAheadSamples,
                                        std::min (piece * kAheadPieces, kMostAheadBytes / std::max<juce::int64> (1, bytesPerSample)));
    return std::unique_ptr<RenderReadAhead> (
        new RenderReadAhead (ReadAheadWindow (std::move (sources), ahead, std::min (piece, ahead)), std::move (files), position));
}

RenderReadAhead::RenderReadAhead (ReadAheadWindow w, std::vector<const MappedPcm16File*> f, const std::atomic<juce::int64>& p)
    : window (std::move (w)),
      files (std::move (f)),
      position (p),
      nullDevice (::open ("/dev/null", O_WRONLY | O_CLOEXEC))
{
}

RenderReadAhead::~RenderReadAhead()
{
    stopping.store (true);
    for (auto& t : threads)
        t.join();
    for (auto& r : reading)
        if (r.fd >= 0)
            ::close (r.fd);
    if (nullDevice >= 0)
        ::close (nullDevice);
}

void RenderReadAhead::start (juce::int64 firstSamples)
{
    if (! threads.empty())
        return;
    std::unique_lock<std::mutex> l (taking);
    reading.assign ((size_t) window.getNumSources(), {});
    // The first pieces, as the window gives them (the sources furthest
    // behind first), until every source playing in the first samples is
    // asked for through them.
    const auto from = position.load (std::memory_order_relaxed);
    const auto until = from + std::max<juce::int64> (0, firstSamples);
    const auto firstLeftOut = [&] {
        for (int i = 0; i < window.getNumSources(); ++i)
            if (window.askedUpTo (i) < std::min (until, window.getSource (i).end))
                return true;
        return false;
    };
    while (firstSamples > 0 && firstLeftOut())
        if (auto p = window.next (from))
            firstPieces.push_back (*p);
        else
            break;
    firstLeft = firstPieces.size();
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back ([this] { run(); });
    firstRead.wait_for (l, kMostFirstWait, [this] { return firstLeft == 0; });
}

std::optional<ReadAheadWindow::Piece> RenderReadAhead::take (bool& first, int& fd)
{
    first = firstTaken < firstPieces.size();
    std::optional<ReadAheadWindow::Piece> p;
    if (first)
        p = firstPieces[firstTaken++];
    else if (! window.finished())
        p = window.next (position.load (std::memory_order_relaxed));
    if (! p)
        return p;
    auto& r = reading[(size_t) p->source];
    if (! r.opened && openFiles < kMostOpenFiles && nullDevice >= 0)
    {
        r.opened = true;
        r.fd = files[(size_t) p->source]->openAgain();
        openFiles += r.fd >= 0 ? 1 : 0;
    }
    ++r.pieces;
    fd = r.fd;
    return p;
}

void RenderReadAhead::doneWith (int source)
{
    auto& r = reading[(size_t) source];
    --r.pieces;
    if (r.pieces == 0 && r.fd >= 0 && window.askedUpTo (source) >= window.getSource (source).end)
    {
        ::close (r.fd);
        r.fd = -1;
        --openFiles;
    }
}

void RenderReadAhead::run()
{
    while (! stopping.load (std::memory_order_relaxed))
    {
        bool first = false;
        int fd = -1;
        std::optional<ReadAheadWindow::Piece> p;
        {
            const std::lock_guard<std::mutex> l (taking);
            p = take (first, fd);
            if (! p && window.finished())
                return;
        }
        if (! p)
        {
            // The render moves on a span at a time, a few milliseconds each
            // from disk: looked at again soon.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
            continue;
        }
        read (*p, fd);
        const std::lock_guard<std::mutex> l (taking);
        doneWith (p->source);
        if (first && --firstLeft == 0)
            firstRead.notify_all();
    }
}

void RenderReadAhead::read (const ReadAheadWindow::Piece& p, int fd) noexcept
{
    const auto& f = *files[(size_t) p.source];
    const auto r = pagesOf (f, p.firstFrame, p.numFrames);
    // Held already (a render of files in the page cache): a few of its
    // pages looked at rather than every one read again.
    if (looksHeld (r, 8))
        return;
    const auto offset = f.getFramesOffset() + p.firstFrame * frameBytesOf (f);
    if (! sendToNull (f, fd, offset, p.numFrames * frameBytesOf (f)))
        ::madvise (reinterpret_cast<void*> (r.first), r.second, MADV_WILLNEED);
}

bool RenderReadAhead::sendToNull (const MappedPcm16File& f, int fd, juce::int64 offset, juce::int64 bytes) noexcept
{
    if (nullDevice < 0 || cannotSend.load (std::memory_order_relaxed))
        return false;
    const bool own = fd < 0;
    if (own && (fd = f.openAgain()) < 0)
        return false;
    auto at = (off_t) offset;
    for (auto left = bytes; left > 0 && ! stopping.load (std::memory_order_relaxed);)
    {
        const auto n = ::sendfile (nullDevice, fd, &at, (size_t) left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EINVAL || errno == ENOSYS))
            cannotSend.store (true, std::memory_order_relaxed);
        if (n <= 0)
            break; // the file's end (cut short since), or an error: what is left is faulted in
        left -= n;
    }
    if (own)
        ::close (fd);
    return ! cannotSend.load (std::memory_order_relaxed);
}

} // namespace daw
