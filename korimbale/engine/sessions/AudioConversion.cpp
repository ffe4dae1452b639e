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
} // namespace

std::string ZorviEngine::convertAudioFileToWav (const char* source, const char* destination)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("convertAudioFileToWav");
    const auto refuse = [&prefix] (const juce::String& why) {
        ZORVI_LOG (prefix << why);
        return zorvi::writeJson (zorvi::ordered_json { { "error", why.toStdString() } }, 15);
    };
    if (zorvi::isEmptyText (source) || zorvi::isEmptyText (destination))
        return refuse ("No source or destination given");
    const juce::File in (zorvi::textOf (source)), out (zorvi::textOf (destination));
    if (! in.existsAsFile())
        return refuse ("The file does not exist: " + in.getFullPathName());
    if (out.exists())
        return refuse ("A file is already there: " + out.getFullPathName());
    if (! out.getParentDirectory().isDirectory())
        return refuse ("The folder does not exist: " + out.getParentDirectory().getFullPathName());

    // Written beside its place under a name of its own, then linked in: the
    // destination is never half written and never replaces a file.
    const auto part = out.getSiblingFile ("." + out.getFileName() + ".part-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::WavAudioFormat wav;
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
                if (channels < 1 || channels > daw::maximumAudioFileChannels || ! (rate >= 1000.0 && rate <= 768000.0))
                    throw ConversionFailed ("The file has " + std::to_string (channels) + " channels at " + std::to_string ((int) rate) + " Hz, which no track plays");
                auto stream = part.createOutputStream();
                if (stream == nullptr)
                    throw ConversionFailed ("The folder cannot be written: " + out.getParentDirectory().getFullPathName().toStdString());
                writer.reset (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
                if (writer == nullptr)
                    throw ConversionFailed ("No WAV writer for " + std::to_string (channels) + " channels at " + std::to_string ((int) rate) + " Hz");
                stream.release(); // the writer owns it now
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
        if (! writer->flush())
            throw ConversionFailed ("Could not write " + part.getFullPathName().toStdString() + " (is the disk full?)");
        writer.reset(); // the header is written as it closes
        if (! syncFile (part))
            throw ConversionFailed ("Could not write " + part.getFullPathName().toStdString() + " to the disk");
        if (::link (part.getFullPathName().toRawUTF8(), out.getFullPathName().toRawUTF8()) != 0)
            throw ConversionFailed ("Could not put the WAV in place at " + out.getFullPathName().toStdString() + ": " + std::strerror (errno));
        part.deleteFile();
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
