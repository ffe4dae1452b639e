// Peaks of a stretch of an audio file for the timeline document, read point
// by point and never past the end of what the file really holds.
#include "sessions/PeakReading.h"

#include "daw/model/SndfileAudioFormat.h"

#include <cmath>
#include <sys/stat.h>
#include <tuple>
#include <utility>

namespace
{
constexpr juce::int64 maxReadBlock = 441000;

/** The file at the path, as (device, inode); (0, 0) when there is none. */
std::pair<std::uint64_t, std::uint64_t> identityOf (const std::string& path)
{
    struct stat info
    {};
    if (::stat (path.c_str(), &info) != 0)
        return { 0, 0 };
    return { (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino };
}

juce::int64 roundHalfAway (double v) { return (juce::int64) std::llround (v); }

/** Passes the reader's reads through and notes when one found the file at
    its end (asked for bytes, got none) with no move back into the file
    after it: past that point a reader that believes its header only hands
    out silence, however long the header says the file is. A header that
    claims more frames than the file holds ends the peak reading there
    instead of making it read silence for minutes. (A decoder that looks at
    the end while it seeks moves back before it decodes again.) */
class EndWatchingStream : public juce::InputStream
{
public:
    explicit EndWatchingStream (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 p) override
    {
        if (p < source->getTotalLength())
            reachedEnd = false;
        return source->setPosition (p);
    }
    int read (void* dest, int numBytes) override
    {
        // A reader reads on to the end of the block it was asked for: past
        // the end, nothing more goes to the file until it moves back into it.
        if (reachedEnd)
            return 0;
        const int got = source->read (dest, numBytes);
        if (numBytes > 0 && got <= 0)
            reachedEnd = true;
        return got;
    }

    bool reachedEnd = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

enum class SpanRead
{
    whole,   // every sample of the span came from the file
    lastOne, // the file ended inside the span: what came before counts, nothing after it
    failed   // the reader failed: the span counts for nothing
};

/** The largest absolute sample of every channel over [start, start + n),
    read in blocks of at most maxReadBlock samples into the reused buffer.
    Stops at the first block that failed or that reached the end of the file;
    a reader fills what it could not read with silence, which a peak ignores. */
SpanRead peakOfSpan (juce::AudioFormatReader& reader, EndWatchingStream& watch, juce::int64 start, juce::int64 n,
                     juce::AudioBuffer<float>& buffer, std::vector<float>& out)
{
    const int channels = (int) reader.numChannels;
    out.assign ((size_t) channels, 0.0f);
    juce::int64 done = 0;
    while (done < n)
    {
        const int block = (int) std::min (n - done, (juce::int64) buffer.getNumSamples());
        buffer.clear();
        if (! reader.read (&buffer, 0, block, start + done, true, true))
            return SpanRead::failed;
        for (int c = 0; c < channels; ++c)
            out[(size_t) c] = std::max (out[(size_t) c], buffer.getMagnitude (c, 0, block));
        if (watch.reachedEnd)
            return SpanRead::lastOne;
        done += block;
    }
    return SpanRead::whole;
}

} // namespace

namespace zorvi
{
ReadPeaks readPeaks (juce::AudioFormatManager& formats, std::unique_ptr<juce::InputStream> stream, double offset, double length, bool looping,
                     int points)
{
    ReadPeaks r;
    if (stream == nullptr)
        return r;
    // Points are read one short span after the other: through a buffer, a
    // span is a copy from memory instead of a read from the file.
    auto watched = std::make_unique<EndWatchingStream> (std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 16, true));
    auto& watch = *watched; // owned by the reader from here on
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (watched)));
    if (reader == nullptr)
        return r;
    // Reading the header may look past the end; only the samples count.
    watch.reachedEnd = false;
    r.readerMade = true;
    const double rate = reader->sampleRate;
    const auto fileLength = reader->lengthInSamples;
    const int channels = (int) reader->numChannels;
    r.numChannels = channels;
    if (rate > 0 && fileLength > 0)
        r.fileLengthSeconds = (double) fileLength / rate;
    if (! (rate > 0) || fileLength < 1 || channels < 1)
        return r;

    r.channelPeaks.assign ((size_t) channels, {});
    for (auto& p : r.channelPeaks)
        p.reserve ((size_t) points);
    r.haveChannelPeaks = true;

    auto blockLength = [&] (juce::int64 spanLength) { return (int) std::max<juce::int64> (1, std::min (spanLength, maxReadBlock)); };
    std::vector<float> peak;
    // Once the file has ended or failed, the points still to come are silent:
    // nothing more is read, whatever length the header claims.
    bool ended = false;
    auto addPoint = [&] (juce::int64 spanStart, juce::int64 spanLength, juce::AudioBuffer<float>& buffer) {
        peak.assign ((size_t) channels, 0.0f);
        if (! ended && spanLength > 0)
        {
            const auto read = peakOfSpan (*reader, watch, spanStart, spanLength, buffer, peak);
            if (read == SpanRead::failed)
                peak.assign ((size_t) channels, 0.0f);
            ended = read != SpanRead::whole;
        }
        for (int c = 0; c < channels; ++c)
            r.channelPeaks[(size_t) c].push_back (peak[(size_t) c]);
    };

    if (looping)
    {
        const auto samplesPerPoint = std::max<juce::int64> (1, roundHalfAway (length * rate) / points);
        juce::AudioBuffer<float> buffer (channels, blockLength (samplesPerPoint));
        for (int i = 0; i < points; ++i)
        {
            auto start = roundHalfAway (rate * (offset + (double) samplesPerPoint * i / rate));
            start = std::min (std::max<juce::int64> (start, 0), fileLength - samplesPerPoint);
            start = std::max<juce::int64> (start, 0);
            addPoint (start, std::min (fileLength - start, samplesPerPoint), buffer);
        }
        return r;
    }

    const auto first = std::max<juce::int64> (0, roundHalfAway (offset * rate));
    const auto last = std::min (first + roundHalfAway (length * rate), fileLength);
    const auto n = last - first;
    if (n < 1 || n > 2147483647LL)
    {
        for (auto& p : r.channelPeaks)
            p.assign ((size_t) points, 0.0f);
        return r;
    }
    // Each point's span is read on its own, so a long clip never needs a
    // buffer of its whole length.
    const auto samplesPerPoint = std::max<juce::int64> (1, n / points);
    juce::AudioBuffer<float> buffer (channels, blockLength (samplesPerPoint));
    for (int i = 0; i < points; ++i)
    {
        const auto from = (juce::int64) i * samplesPerPoint;
        if (from >= n)
            break;
        addPoint (first + from, std::min (from + samplesPerPoint, n) - from, buffer);
    }
    return r;
}

std::vector<float> loudestPeaksOfFile (const juce::File& file, int points)
{
    if (points <= 0)
        return {};
    juce::AudioFormatManager formats;
    daw::registerAudioFileFormats (formats);
    double seconds = 0.0;
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || ! (reader->sampleRate > 0.0))
            return {};
        seconds = (double) reader->lengthInSamples / reader->sampleRate;
    }
    const auto read = readPeaks (formats, file.createInputStream(), 0.0, seconds, false, std::min (points, 4096));
    std::vector<float> loudest;
    for (const auto& channel : read.channelPeaks)
    {
        loudest.resize (std::max (loudest.size(), channel.size()), 0.0f);
        for (std::size_t i = 0; i < channel.size(); ++i)
            loudest[i] = std::max (loudest[i], channel[i]);
    }
    return loudest;
}

int peakPointsFor (double lengthSeconds)
{
    const auto n = (juce::int64) (lengthSeconds * 200.0);
    return (int) juce::jlimit<juce::int64> (64, 8192, n);
}

WholeFilePeaks& WholeFilePeaks::shared()
{
    static WholeFilePeaks instance;
    return instance;
}

void WholeFilePeaks::readAhead (juce::AudioFormatManager& formats, const juce::File& file)
{
    double length = 0.0;
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || ! (reader->sampleRate > 0) || reader->lengthInSamples < 1)
            return;
        length = (double) reader->lengthInSamples / reader->sampleRate;
    }
    Entry e;
    e.path = file.getFullPathName().toStdString();
    std::tie (e.device, e.inode) = identityOf (e.path);
    e.modificationTime = file.getLastModificationTime().toMilliseconds();
    e.points = peakPointsFor (length);
    e.peaks = readPeaks (formats, file.createInputStream(), 0.0, length, false, e.points);
    if (! e.peaks.readerMade)
        return;
    std::scoped_lock guard (lock);
    std::erase_if (entries, [&e] (const Entry& old) { return old.path == e.path || (e.inode != 0 && old.device == e.device && old.inode == e.inode); });
    if (entries.size() >= kept)
        entries.erase (entries.begin());
    entries.push_back (std::move (e));
}

std::optional<ReadPeaks> WholeFilePeaks::take (const std::string& path, juce::int64 modificationTime, double offset, double length, bool looping,
                                               int points)
{
    const auto [device, inode] = identityOf (path);
    std::scoped_lock guard (lock);
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->path == path || (inode != 0 && it->device == device && it->inode == inode))
        {
            // Within a millisecond of the whole file: the same spans to the eye.
            const bool fits = it->modificationTime == modificationTime && offset == 0.0 && ! looping && it->points == points
                              && std::abs (length - it->peaks.fileLengthSeconds) < 0.001;
            if (! fits)
                return std::nullopt;
            auto peaks = std::move (it->peaks);
            entries.erase (it);
            return peaks;
        }
    return std::nullopt;
}

} // namespace zorvi
