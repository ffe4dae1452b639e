#include "daw/render/FloatWavWriter.h"

#include "daw/rt/LargePageMapping.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace daw
{
namespace
{
static_assert (std::endian::native == std::endian::little, "the file's samples are the processor's own bytes");

struct Bytes
{
    FloatWavWriter::Header& h;
    size_t at = 0;
    void tag (const char (&name)[5]) noexcept
    {
        std::memcpy (h.data() + at, name, 4);
        at += 4;
    }
    template <typename T>
    void le (T value) noexcept
    {
        for (size_t i = 0; i < sizeof (T); ++i)
            h[at++] = (std::uint8_t) ((std::uint64_t) value >> (8 * i));
    }
    void zeros (size_t n) noexcept
    {
        std::memset (h.data() + at, 0, n);
        at += n;
    }
};
void interleave (const float* const* from, int numChannels, int start, int numSamples, float* out) noexcept
{
    if (numSamples <= 0)
        return;
    if (numChannels == 1)
    {
        std::memcpy (out, from[0] + start, (size_t) numSamples * sizeof (float));
        return;
    }
    const float* l = from[0] + start;
    const float* r = from[1] + start;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 a = _mm_loadu_ps (l + i), b = _mm_loadu_ps (r + i);
        _mm_storeu_ps (out + 2 * i, _mm_unpacklo_ps (a, b));
        _mm_storeu_ps (out + 2 * i + 4, _mm_unpackhi_ps (a, b));
    }
#endif
    for (; i < numSamples; ++i)
    {
        out[2 * i] = l[i];
        out[2 * i + 1] = r[i];
    }
}
} // namespace

FloatWavWriter::Header FloatWavWriter::header (int numChannels, double sampleRate, std::uint64_t frames) noexcept
{
    Header h {};
    Bytes b { h };
    const auto bytesPerFrame = (std::uint32_t) numChannels * 4u;
    const std::uint64_t dataBytes = frames * bytesPerFrame;
    // RIFF's sizes are 32 bits; past them the sizes go in a ds64 chunk, in
    // the room the JUNK chunk keeps for it.
    const std::uint64_t riffBytes = dataBytes + (kHeaderBytes - 8);
    const bool rf64 = riffBytes > 0xffffffffull;
    if (rf64)
    {
        b.tag ("RF64");
        b.le<std::uint32_t> (0xffffffffu);
        b.tag ("WAVE");
        b.tag ("ds64");
        b.le<std::uint32_t> (28);
        b.le<std::uint64_t> (riffBytes);
        b.le<std::uint64_t> (dataBytes);
        b.le<std::uint64_t> (frames);
        b.le<std::uint32_t> (0); // no table
        // An RF64 file's format is the extensible one.
        b.tag ("fmt ");
        b.le<std::uint32_t> (40);
        b.le<std::uint16_t> (0xfffe);
    }
    else
    {
        b.tag ("RIFF");
        b.le<std::uint32_t> ((std::uint32_t) riffBytes);
        b.tag ("WAVE");
        b.tag ("JUNK");
        b.le<std::uint32_t> (kJunkBytes);
        b.zeros (kJunkBytes);
        // A format other than PCM has the size of its extension in the
        // chunk, none here; readers that find no such field warn of a
        // damaged header.
        b.tag ("fmt ");
        b.le<std::uint32_t> (18);
        b.le<std::uint16_t> (3); // IEEE float
    }
    b.le<std::uint16_t> ((std::uint16_t) numChannels);
    b.le<std::uint32_t> ((std::uint32_t) (int) sampleRate);
    b.le<std::uint32_t> ((std::uint32_t) (int) ((double) bytesPerFrame * sampleRate));
    b.le<std::uint16_t> ((std::uint16_t) bytesPerFrame);
    b.le<std::uint16_t> (32);
    if (rf64)
    {
        b.le<std::uint16_t> (22);
        b.le<std::uint16_t> (32);
        b.le<std::uint32_t> (0); // no speaker mask: one or two channels
        // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
        b.le<std::uint32_t> (3);
        b.le<std::uint16_t> (0);
        b.le<std::uint16_t> (0x10);
        for (std::uint8_t x : { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 })
            b.le<std::uint8_t> (x);
    }
    else
    {
        b.le<std::uint16_t> (0); // no extension
    }
    // Every file of a format other than PCM says how many frames it holds
    // (an RF64 file in its ds64 chunk, where they do not fit here).
    b.tag ("fact");
    b.le<std::uint32_t> (4);
    b.le<std::uint32_t> (frames > 0xffffffffull ? 0xffffffffu : (std::uint32_t) frames);
    b.tag ("data");
    b.le<std::uint32_t> (rf64 ? 0xffffffffu : (std::uint32_t) dataBytes);
    jassert (b.at == h.size());
    return h;
}

std::unique_ptr<FloatWavWriter> FloatWavWriter::create (const juce::File& file, double sampleRate, int numChannels,
                                                        juce::String& error, std::uint64_t expectedFrames)
{
    if (numChannels < 1 || numChannels > 2 || ! (sampleRate > 0))
    {
        error = "Invalid render format";
        return nullptr;
    }
    std::unique_ptr<FloatWavWriter> w (new FloatWavWriter());
    w->channels = numChannels;
    w->rate = sampleRate;
    w->fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const auto empty = header (numChannels, sampleRate, 0);
    if (w->fd < 0 || ! w->writeAll (reinterpret_cast<const char*> (empty.data()), empty.size()))
    {
        error = "Cannot write to " + file.getFullPathName();
        return nullptr;
    }
    // Only a hint: where it fails (no room, or a file system without it)
    // the writes take the room themselves and fail there if they must.
    if (expectedFrames > 0)
        w->roomTaken = ::fallocate (w->fd, 0, 0, (off_t) (empty.size() + expectedFrames * (std::uint64_t) numChannels * sizeof (float))) == 0;
    // One huge page holds every staging block where the system grants one:
    // fresh small pages would each cost the file thread a fault.
    const size_t blockFloats = (size_t) kStagedFrames * (size_t) numChannels;
    w->stagedBytes = (size_t) kStagedBlocks * blockFloats * sizeof (float);
    auto* mapped = static_cast<float*> (mapLargePages (w->stagedBytes));
    for (size_t i = 0; i < w->staged.size(); ++i)
    {
        if (mapped == nullptr)
            w->staged[i].owned.malloc (blockFloats);
        w->staged[i].frames = mapped != nullptr ? mapped + i * blockFloats : w->staged[i].owned.get();
    }
    w->stagedMapping = mapped;
    w->thread = std::thread ([raw = w.get()] { raw->writeStaged(); });
    return w;
}

FloatWavWriter::~FloatWavWriter()
{
    stopWriting();
    if (fd >= 0)
        ::close (fd);
    unmapLargePages (stagedMapping, stagedBytes);
}

bool FloatWavWriter::writeAll (const char* bytes, size_t count) noexcept
{
    while (count > 0)
    {
        const auto n = ::write (fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= (size_t) n;
    }
    return true;
}

bool FloatWavWriter::write (const float* const* from, int start, int numSamples) noexcept
{
    if (fd < 0 || writeFailed.load())
        return false;
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (kStagedFrames, numSamples - done);
        std::unique_lock<std::mutex> l (lock);
        changed.wait (l, [this] { return pending < kStagedBlocks || writeFailed.load(); });
        if (writeFailed.load())
            return false;
        auto& b = staged[(size_t) ((first + pending) % kStagedBlocks)];
        l.unlock();
        // Only this thread fills a block the file thread does not hold.
        interleave (from, channels, start + done, n, b.frames);
        b.numFrames = n;
        l.lock();
        ++pending;
        changed.notify_all();
        done += n;
    }
    return true;
}

// The file thread: the staged blocks in order, until stopped with none left.
void FloatWavWriter::writeStaged()
{
    std::unique_lock<std::mutex> l (lock);
    for (;;)
    {
        changed.wait (l, [this] { return pending > 0 || stopping; });
        if (pending == 0)
            return;
        auto& b = staged[(size_t) first];
        l.unlock();
        const bool ok = ! writeFailed.load()
                        && writeAll (reinterpret_cast<const char*> (b.frames), (size_t) b.numFrames * (size_t) channels * sizeof (float));
        if (ok)
            frames += (std::uint64_t) b.numFrames;
        l.lock();
        if (! ok)
            writeFailed.store (true);
        first = (first + 1) % kStagedBlocks;
        --pending;
        changed.notify_all();
    }
}

// Once what is staged is written.
void FloatWavWriter::stopWriting()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

bool FloatWavWriter::finish() noexcept
{
    if (fd < 0)
        return false;
    stopWriting(); // frames is the file thread's until then
    const auto h = header (channels, rate, frames);
    bool ok = ! writeFailed.load();
    // Fewer frames than the room taken (a shorter or cut-off render): the
    // file ends with the last one written.
    if (ok && roomTaken)
        ok = ::ftruncate (fd, (off_t) (h.size() + frames * (std::uint64_t) channels * sizeof (float))) == 0;
    for (size_t at = 0; ok && at < h.size();)
    {
        const auto n = ::pwrite (fd, h.data() + at, h.size() - at, (off_t) at);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        at += ok ? (size_t) n : 0;
    }
    ok = ::close (fd) == 0 && ok;
    fd = -1;
    return ok;
}

} // namespace daw
