// Lengths of audio files and trimmed copies of them, for the stem loaders.
// Samples are always counted at the file's own sample rate.
#include "ZorviEngine.h"

#include "core/EngineLog.h"
#include "sessions/AudioFiles.h"

#include "daw/model/Edit.h"
#include "daw/model/SndfileAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace
{
// Reads the length and sample rate of sound files, and copies a range of one into a new WAV. Each
// call opens a reader of its own through openReader and drops it on return, so calls share no
// reader. Failure comes back as 0 or an empty File. A trim goes through its steps in a fixed
// order: check the source, fit the range to it, reserve an output name, then write. Concurrent
// trims share only the lock held while a name is reserved.
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    daw::registerAudioFileFormats (formats);
    // Null when no registered format opens the file; callers test for it before touching the
    // reader.
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
} // namespace

double zorvi::audioFileSampleRate (const juce::File& file)
{
    // A missing file, one no reader opens and one with a rate of zero or less all give 0, so
    // callers need a single test.
    auto reader = file.existsAsFile() ? openReader (file) : nullptr;
    return reader != nullptr && reader->sampleRate > 0.0 ? reader->sampleRate : 0.0;
}

juce::File zorvi::stemTempFolder (daw::Edit& edit)
{
    auto folder = edit.getTempDirectory (true);
    // The folder is checked on the disk after being asked for, because the path alone does not
    // show that it was made.
    if (! folder.isDirectory())
    {
        ZORVI_LOG ("*** ERROR: Could not create temp directory: " << folder.getFullPathName());
        return {};
    }
    return folder;
}

float ZorviEngine::getAudioLengthInSeconds (juce::File file)
{
    ZORVI_TRACE();
    if (! file.existsAsFile())
    {
        ZORVI_LOG ("getAudioLengthInSeconds: File does not exist: " << file.getFullPathName());
        return 0.0f;
    }
    auto reader = openReader (file);
    if (reader == nullptr)
    {
        ZORVI_LOG ("getAudioLengthInSeconds: Failed to create reader: " << file.getFullPathName());
        return 0.0f;
    }
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones, before the division below.
    if (reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0))
    {
        ZORVI_LOG ("getAudioLengthInSeconds: Reader is invalid or empty: " << file.getFullPathName());
        return 0.0f;
    }
    // Divided as doubles and narrowed last: 96000 samples at 48000 Hz give 2.0.
    return (float) ((double) reader->lengthInSamples / reader->sampleRate);
}

int ZorviEngine::getAudioLengthInSamples (juce::File file)
{
    ZORVI_TRACE();
    auto reader = openReader (file);
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return 0;
    // Capped, not wrapped: a file longer than 2147483647 samples reports exactly that number.
    return (int) std::min<juce::int64> (reader->lengthInSamples, std::numeric_limits<int>::max());
}

float ZorviEngine::getTrimLength (juce::File file)
{
    ZORVI_TRACE();
    // At the file's own rate: a fixed rate would cut 48 kHz files short and
    // run 22.05 kHz ones past their end.
    auto reader = file.existsAsFile() ? openReader (file) : nullptr;
    if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0))
        return 0.0f;
    // A count of samples, not seconds, although it is a float: one second at 22050 Hz gives 22050.
    return (float) reader->lengthInSamples;
}

// Returns the new WAV, which the caller then owns, or an empty File on failure. A range that runs
// past the end is shortened, while one that starts before 0 or holds nothing is refused.
juce::File ZorviEngine::trimClip (int startSample, int numSamples, juce::File source, juce::File destinationFolder)
{
    ZORVI_TRACE();
    try
    {
        if (! source.existsAsFile())
        {
            ZORVI_LOG ("Input audio file does not exist: " << source.getFullPathName());
            return {};
        }
        if (! destinationFolder.isDirectory() && destinationFolder.createDirectory().failed())
        {
            ZORVI_LOG ("*** ERROR: Failed to create temp directory: " << destinationFolder.getFullPathName());
            return {};
        }
        // Opened only to test the source, so that an unreadable or zero-byte file gets its own log
        // line; it is closed again before the reader opens the file.
        auto stream = source.createInputStream();
        if (stream == nullptr || stream->failedToOpen() || stream->getTotalLength() == 0)
        {
            ZORVI_LOG ("Failed to create a valid input stream: " << source.getFullPathName());
            return {};
        }
        stream.reset();
        auto reader = openReader (source);
        if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0) || reader->numChannels == 0)
        {
            ZORVI_LOG ("Invalid audio reader, file may be corrupt: " << source.getFullPathName());
            return {};
        }
        ZORVI_LOG ("trimClip debug for " << source.getFileName() << ": startSample=" << startSample << ", numberOfSamplesToRead=" << numSamples
                                         << ", reader length=" << reader->lengthInSamples << ", sampleRate=" << reader->sampleRate
                                         << ", numChannels=" << (int) reader->numChannels);
        // Held in 64 bits so that start plus count cannot overflow an int.
        juce::int64 count = numSamples;
        if (startSample >= 0 && (juce::int64) startSample + count > reader->lengthInSamples)
        {
            // With 48000 samples, a start of 40000 and 10000 wanted, 8000 are left. A start of
            // 50000 gives -2000, which the next check refuses.
            count = reader->lengthInSamples - startSample;
            ZORVI_LOG ("Adjusted trim length to fit file: " << (int) std::max<juce::int64> (count, 0) << " samples");
        }
        if (startSample < 0 || count < 1)
        {
            ZORVI_LOG ("Invalid sample range: startSample=" << startSample << ", numberOfSamplesToRead=" << (int) count
                                                            << ", reader length=" << reader->lengthInSamples);
            return {};
        }
        // Trims of several files run at once; the free name is taken and the
        // file made in one step so two of them never pick the same name.
        juce::File output;
        {
            // Static, so all calls share it; the enclosing block releases it before the slow copy
            // starts.
            static std::mutex nameLock;
            const std::lock_guard<std::mutex> lock (nameLock);
            output = destinationFolder.getNonexistentChildFile ("trimmed_" + source.getFileNameWithoutExtension(), ".wav", false);
            if (output.create().failed())
            {
                ZORVI_LOG ("Cannot write to output file: " << output.getFullPathName());
                return {};
            }
        }
        // The file was just created empty, so a stream that opens an existing file at its end
        // begins at byte 0.
        auto out = std::make_unique<juce::FileOutputStream> (output);
        if (out->failedToOpen())
        {
            out.reset();
            output.deleteFile();
            ZORVI_LOG ("Cannot write to output file: " << output.getFullPathName());
            return {};
        }
        juce::WavAudioFormat wav;
        // Keeps the source's bit depth, or uses 32 when the reader reports none.
        const int bits = (int) reader->bitsPerSample > 0 ? (int) reader->bitsPerSample : 32;
        // The writer takes the stream over only on success, so out keeps owning it until the null
        // check has passed.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), reader->sampleRate, reader->numChannels, bits, {}, 0));
        if (writer == nullptr)
        {
            out.reset();
            output.deleteFile();
            ZORVI_LOG ("Failed to create audio writer for file: " << output.getFullPathName());
            return {};
        }
        out.release(); // the writer owns the stream now
        if (! writer->writeFromAudioReader (*reader, startSample, count))
        {
            // The writer goes first, which closes the file before it is deleted.
            writer.reset();
            output.deleteFile();
            ZORVI_LOG ("Failed to write audio data to file: " << output.getFullPathName());
            return {};
        }
        // Closing the writer completes the WAV header, so this must come before the path is handed
        // out.
        writer.reset();
        return output;
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG ("Exception caught in trimClip: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG ("Unknown exception caught in trimClip");
    }
    return {};
}
