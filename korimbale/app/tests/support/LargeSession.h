#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace korimbale::test
{
/** A session file of `tracks` audio tracks of `clipsPerTrack` clips each,
    every clip playing the same WAV (2 s of a decaying 220 Hz tone, mono,
    16-bit at 44.1 kHz) in "Large/Audio" beside it. Clips stand 3 s apart,
    each lane shifted by a quarter of a second more than the one above (the
    fourth lane starts again). The file, or none when it could not be written. */
inline juce::File writeLargeSession (const juce::File& folder, int tracks, int clipsPerTrack)
{
    const auto audio = folder.getChildFile ("Large").getChildFile ("Audio");
    audio.createDirectory();
    const auto wavFile = audio.getChildFile ("tone.wav");
    {
        constexpr double rate = 44100.0;
        const int n = (int) (2.0 * rate);
        juce::AudioBuffer<float> b (1, n);
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, (float) (0.6 * std::exp (-2.0 * i / n) * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate)));
        wavFile.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (wavFile), rate, 1, 16, {}, 0));
        if (w == nullptr || ! w->writeFromAudioSampleBuffer (b, 0, n))
            return {};
    }
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EDIT projectID=\"1/1\">\n";
    int id = 1000;
    for (int t = 0; t < tracks; ++t)
    {
        xml << "  <TRACK id=\"" << ++id << "\" name=\"Track " << (t + 1) << "\">\n";
        for (int c = 0; c < clipsPerTrack; ++c)
            xml << "    <AUDIOCLIP id=\"" << ++id << "\" name=\"Tone " << (c + 1) << "\" source=\"" << wavFile.getFullPathName() << "\" start=\""
                << (c * 3.0 + (t % 4) * 0.25) << "\" length=\"2\" offset=\"0\"/>\n";
        xml << "  </TRACK>\n";
    }
    xml << "</EDIT>\n";
    const auto session = folder.getChildFile ("Large.dravoedit");
    return session.replaceWithText (xml) ? session : juce::File();
}

/** A session file of `tracks` audio tracks without clips, each sending to a
    bus of its own ("Bus of track 1" ...), written as the engine writes one
    (the mix stages each track gets as it opens left out): more buses than
    the engine keeps, so the open also tells of the links it dropped. The
    file, or none when it could not be written. */
inline juce::File writeManyTracksSession (const juce::File& folder, int tracks)
{
    folder.createDirectory();
    juce::MemoryOutputStream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EDIT projectID=\"1528717225/1\" appVersion=\"ZorviEngine\" nextID=\"" << (1100 + tracks)
        << "\">\n  <TEMPOSEQUENCE><TEMPO startBeat=\"0\" bpm=\"120\" curve=\"0.0\"/><TIMESIG startBeat=\"0\" numerator=\"4\" denominator=\"4\"/></TEMPOSEQUENCE>\n"
           "  <MASTERVOLUME><PLUGIN type=\"volume\" enabled=\"1\" id=\"1001\"/></MASTERVOLUME>\n"
           "  <TEMPOTRACK name=\"Tempo\" id=\"1002\"/>\n  <MASTERTRACK name=\"Master\" id=\"1003\"/>\n";
    for (int t = 0; t < tracks; ++t)
        xml << "  <TRACK name=\"Track " << (t + 1) << "\" id=\"" << (1100 + t) << "\" busOutput=\"Bus of track " << (t + 1) << "\"/>\n";
    xml << "</EDIT>\n";
    const auto session = folder.getChildFile ("Many Tracks.dravoedit");
    return session.replaceWithText (xml.toString()) ? session : juce::File();
}
} // namespace korimbale::test
