#include "daw/render/RenderFileWriter.h"

namespace daw
{

std::unique_ptr<RenderFileWriter> RenderFileWriter::open (const juce::File& destination, double sampleRate,
                                                          int numChannels, int bitDepth, juce::String& error)
{
    if (bitDepth != 16 && bitDepth != 24 && bitDepth != 32)
    {
        error = "Unsupported bit depth: " + juce::String (bitDepth);
        return nullptr;
    }
    if (numChannels < 1 || sampleRate <= 0)
    {
        error = "Invalid render format";
        return nullptr;
    }
    const auto folder = destination.getParentDirectory();
    if (! folder.isDirectory())
    {
        error = "Output folder does not exist: " + folder.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<RenderFileWriter> w (new RenderFileWriter());
    w->destination = destination;
    w->temporary = folder.getNonexistentChildFile ("." + destination.getFileName() + ".partial", "", false);

    auto stream = w->temporary.createOutputStream();
    if (stream == nullptr || stream->failedToOpen())
    {
        error = "Cannot write to " + w->temporary.getFullPathName();
        w->temporary.deleteFile();
        return nullptr;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (stream.release());
    w->writer.reset (wav.createWriterFor (out.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));
    if (w->writer == nullptr)
    {
        error = "The WAV writer refused the format";
        out.reset();
        w->temporary.deleteFile();
        return nullptr;
    }
    out.release(); // the writer owns the stream now
    return w;
}

RenderFileWriter::~RenderFileWriter()
{
    writer.reset();
    if (! finished)
        temporary.deleteFile();
}

bool RenderFileWriter::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

bool RenderFileWriter::finish (juce::String& error)
{
    if (writer == nullptr)
    {
        error = "Nothing was written";
        return false;
    }
    const bool flushed = writer->flush();
    writer.reset(); // closes the stream and completes the header
    if (! flushed)
    {
        error = "Writing the audio file failed";
        temporary.deleteFile();
        return false;
    }
    if (! temporary.moveFileTo (destination))
    {
        error = "Cannot move the rendered file to " + destination.getFullPathName();
        temporary.deleteFile();
        return false;
    }
    finished = true;
    return true;
}

} // namespace daw
