// Sound files the engine's readers do not read, decoded once into a WAV the
// session then plays like any other. Uses no engine state: any thread.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "sessions/PeakReading.h"

#include "daw/model/SndfileAudioFormat.h"
#include "mir/Audio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
/** Longer than this is no sound file a person imports: a hostile stream of
    tiny frames must not fill the disk. */
constexpr double longestConversionSeconds = 12.0 * 3600.0;

struct ConversionFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void readWholeFilePeaksAhead (const juce::File& file)
{
    juce::AudioFormatManager formats;
    daw::registerAudioFileFormats (formats);
    zorvi::WholeFilePeaks::shared().readAhead (formats, file);
}

bool syncFile (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    return ok;
}

/** A name of its own beside the destination, where a WAV is written before
    it is linked into place. */
juce::File partFileFor (const juce::File& out)
{
    return out.getSiblingFile ("." + out.getFileName() + ".part-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
}

/** The written part flushed to the disk and linked in as the destination:
    never over a file that is there, never half written. */
void putInPlace (const juce::File& part, const juce::File& out)
{
    if (! syncFile (part))
        throw ConversionFailed ("Could not write " + part.getFullPathName().toStdString() + " to the disk");
    if (::link (part.getFullPathName().toRawUTF8(), out.getFullPathName().toRawUTF8()) != 0)
        throw ConversionFailed ("Could not put the WAV in place at " + out.getFullPathName().toStdString() + ": " + std::strerror (errno));
    part.deleteFile();
}

/** A 32-bit float WAV writer into the part file. */
std::unique_ptr<juce::AudioFormatWriter> wavWriterFor (const juce::File& part, const juce::File& out, double rate, int channels)
{
    auto stream = part.createOutputStream();
    if (stream == nullptr)
        throw ConversionFailed ("The folder cannot be written: " + out.getParentDirectory().getFullPathName().toStdString());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
    if (writer == nullptr)
        throw ConversionFailed ("No WAV writer for " + std::to_string (channels) + " channels at " + std::to_string ((int) rate) + " Hz");
    stream.release(); // the writer owns it now
    return writer;
}

/** The writer closed (its header written) and the part put in place. */
void finishInPlace (std::unique_ptr<juce::AudioFormatWriter>& writer, const juce::File& part, const juce::File& out)
{
    if (! writer->flush())
        throw ConversionFailed ("Could not write " + part.getFullPathName().toStdString() + " (is the disk full?)");
    writer.reset(); // the header is written as it closes
    putInPlace (part, out);
}

bool playableFormat (int channels, double rate)
{
    return channels >= 1 && channels <= daw::maximumAudioFileChannels && rate >= 1000.0 && rate <= 768000.0;
}

std::string unplayableFormat (int channels, double rate)
{
    return "The file has " + std::to_string (channels) + " channels at " + std::to_string ((int) rate) + " Hz, which no track plays";
}

/** Why a source cannot be turned into a WAV at the destination, if it cannot. */
std::optional<juce::String> refusalOfPaths (const char* source, const char* destination)
{
    if (zorvi::isEmptyText (source) || zorvi::isEmptyText (destination))
        return juce::String ("No source or destination given");
    const juce::File in (zorvi::textOf (source)), out (zorvi::textOf (destination));
    if (! in.existsAsFile())
        return "The file does not exist: " + in.getFullPathName();
    if (out.exists())
        return "A file is already there: " + out.getFullPathName();
    if (! out.getParentDirectory().isDirectory())
        return "The folder does not exist: " + out.getParentDirectory().getFullPathName();
    return std::nullopt;
}
} // namespace

std::string ZorviEngine::convertAudioFileToWav (const char* source, const char* destination)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("convertAudioFileToWav");
    const auto refuse = [&prefix] (const juce::String& why) {
        ZORVI_LOG (prefix << why);
        return zorvi::writeJson (zorvi::ordered_json { { "error", why.toStdString() } }, 15);
    };
    if (const auto refused = refusalOfPaths (source, destination))
        return refuse (*refused);
    const juce::File in (zorvi::textOf (source)), out (zorvi::textOf (destination));

    // Written beside its place under a name of its own, then linked in: the
    // destination is never half written and never replaces a file.
    const auto part = partFileFor (out);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::AudioBuffer<float> planar;
    double rate = 0.0;
    int channels = 0;
    juce::int64 frames = 0;
    try
    {
        mir::decodeAudioFileInBlocks (
            in.getFullPathName().toStdString(), false,
            [&] (const mir::AudioStreamFormat& f) {
                rate = f.sampleRate;
                channels = f.channels;
                if (! playableFormat (channels, rate))
                    throw ConversionFailed (unplayableFormat (channels, rate));
                writer = wavWriterFor (part, out, rate, channels);
            },
            [&] (const float* samples, size_t count) {
                if ((double) (frames + (juce::int64) count) > longestConversionSeconds * rate)
                    throw ConversionFailed ("The file decodes to more than 12 hours of sound");
                planar.setSize (channels, (int) count, false, false, true);
                for (int c = 0; c < channels; ++c)
                {
                    auto* dst = planar.getWritePointer (c);
                    for (size_t i = 0; i < count; ++i)
                        dst[i] = samples[i * (size_t) channels + (size_t) c];
                }
                if (! writer->writeFromAudioSampleBuffer (planar, 0, (int) count))
                    throw ConversionFailed ("Could not write " + part.getFullPathName().toStdString() + " (is the disk full?)");
                frames += (juce::int64) count;
            });
        if (frames == 0)
            throw ConversionFailed ("The file holds no sound that can be decoded");
        finishInPlace (writer, part, out);
    }
    catch (const std::exception& e)
    {
        writer.reset();
        part.deleteFile();
        return refuse ("Could not convert " + in.getFileName() + ": " + juce::String::fromUTF8 (e.what()));
    }
    // The import places the file on the message thread next: its peaks are
    // read here, so the timeline need not read ten minutes of sound there.
    readWholeFilePeaksAhead (out);
    ZORVI_LOG (prefix << "Converted " << in.getFullPathName() << " into " << out.getFullPathName() << " (" << (int) frames << " frames at " << rate << " Hz)");
    return zorvi::writeJson (zorvi::ordered_json { { "file", out.getFullPathName().toStdString() }, { "sample_rate", rate }, { "channels", channels }, { "frames", frames } }, 15);
}

std::string ZorviEngine::trimAudioFileToWav (const char* source, const char* destination, double seconds)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("trimAudioFileToWav");
    const auto refuse = [&prefix] (const juce::String& why) {
        ZORVI_LOG (prefix << why);
        return zorvi::writeJson (zorvi::ordered_json { { "error", why.toStdString() } }, 15);
    };
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return refuse ("No length to trim to");
    if (const auto refused = refusalOfPaths (source, destination))
        return refuse (*refused);
    const juce::File in (zorvi::textOf (source)), out (zorvi::textOf (destination));

    // The readers the tracks play it with, so the trim holds the very samples a clip of it plays.
    juce::AudioFormatManager formats;
    daw::registerAudioFileFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (in));
    if (reader == nullptr)
        return refuse ("The engine cannot read " + in.getFileName() + " as audio");
    const auto rate = reader->sampleRate;
    const auto channels = (int) reader->numChannels;
    if (! playableFormat (channels, rate))
        return refuse (unplayableFormat (channels, rate));
    // A length no frame count holds (or less than one frame) is no length
    // to cut to: rounded, it would come out as nothing.
    const double frames = seconds * rate;
    if (! (frames >= 0.5) || ! (frames < 0x1p62))
        return refuse ("Cannot trim " + in.getFileName() + " to " + juce::String (seconds) + " s: that length is " + (frames < 0.5 ? "less than one sample" : "more than a file can hold"));
    const auto wanted = (juce::int64) std::llround (frames);
    const auto available = reader->lengthInSamples;
    if (available <= wanted)
        return zorvi::writeJson (zorvi::ordered_json { { "trimmed", false }, { "sample_rate", rate }, { "channels", channels }, { "frames", available } }, 15);

    const auto part = partFileFor (out);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    try
    {
        writer = wavWriterFor (part, out, rate, channels);
        constexpr int blockFrames = 1 << 16;
        juce::AudioBuffer<float> block (channels, blockFrames);
        for (juce::int64 done = 0; done < wanted;)
        {
            const auto count = (int) std::min<juce::int64> (blockFrames, wanted - done);
            if (! reader->read (block.getArrayOfWritePointers(), channels, done, count))
                throw ConversionFailed ("Could not read " + in.getFileName().toStdString());
            if (! writer->writeFromAudioSampleBuffer (block, 0, count))
                throw ConversionFailed ("Could not write " + part.getFullPathName().toStdString() + " (is the disk full?)");
            done += count;
        }
        finishInPlace (writer, part, out);
    }
    catch (const std::exception& e)
    {
        writer.reset();
        part.deleteFile();
        return refuse ("Could not trim " + in.getFileName() + ": " + juce::String::fromUTF8 (e.what()));
    }
    readWholeFilePeaksAhead (out);
    ZORVI_LOG (prefix << "Trimmed " << in.getFullPathName() << " to " << (int) wanted << " frames at " << rate << " Hz in " << out.getFullPathName());
    return zorvi::writeJson (zorvi::ordered_json { { "file", out.getFullPathName().toStdString() }, { "trimmed", true }, { "sample_rate", rate }, { "channels", channels }, { "frames", wanted } }, 15);
}

bool ZorviEngine::readWaveformAhead (const char* file)
{
    ZORVI_TRACE();
    if (zorvi::isEmptyText (file))
        return false;
    const juce::File f (zorvi::textOf (file));
    if (! f.existsAsFile())
        return false;
    readWholeFilePeaksAhead (f);
    return true;
}

std::string ZorviEngine::getAudioFileInfo (const char* file)
{
    ZORVI_TRACE();
    const auto refuse = [] (const juce::String& why) { return zorvi::writeJson (zorvi::ordered_json { { "error", why.toStdString() } }, 15); };
    if (zorvi::isEmptyText (file))
        return refuse ("No file given");
    const juce::File f (zorvi::textOf (file));
    if (! f.existsAsFile())
        return refuse ("The file does not exist: " + f.getFullPathName());
    // The readers the session plays with: a file that opens here is one a
    // clip can sound.
    juce::AudioFormatManager formats;
    daw::registerAudioFileFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
    // A download waits under a temporary name: its bytes say what it is.
    if (reader == nullptr)
        if (auto stream = f.createInputStream(); stream != nullptr && stream->openedOk())
            reader.reset (formats.createReaderFor (std::unique_ptr<juce::InputStream> (std::move (stream))));
    if (reader == nullptr)
        return refuse ("No reader of the engine opens " + f.getFileName());
    return zorvi::writeJson (zorvi::ordered_json { { "sample_rate", reader->sampleRate }, { "channels", (int) reader->numChannels }, { "frames", (juce::int64) reader->lengthInSamples } }, 15);
}
