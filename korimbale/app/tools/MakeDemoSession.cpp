// Makes the demo beat that ships among the program's resources: a session
// built by the engine (a drum track and a bass track played by Dravo, and an
// audio track of a chord pad this program synthesises), saved and packed
// with the program's own package export.
//
//   korimbale-make-demo-session OUTPUT.dravopack DRAVO.vst3 PLUGIN_SCANNER
//
// The session is made on the engine's null device in a private folder, so
// the build touches nothing of the user's.
#include "Platform/PlatformPaths.h"
#include "Services/SessionPackageManager.h"
#include "core/EngineInternals.h"
#include "daw/devices/DeviceManager.h"
#include "daw/devices/NullAudioDevice.h"
#include "daw/model/Clip.h"
#include "daw/model/Track.h"
#include "daw/playback/TransportControl.h"
#include "testing/NullDeviceOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double bpm = 100.0;
constexpr double beat = 60.0 / bpm;
constexpr int bars = 4;
constexpr double sampleRate = 44100.0;
// Dravo's drum pads: note 36 + pad.
constexpr int kick = 36, snare = 37, closedHat = 40, openHat = 41;

void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

[[noreturn]] void fail (const juce::String& what)
{
    std::cerr << "korimbale-make-demo-session: " << what << std::endl;
    std::exit (1);
}

nlohmann::json note (int pitch, double startBeats, double lengthBeats, int velocity)
{
    return { { "pitch", pitch }, { "startTime", startBeats * beat }, { "length", lengthBeats * beat }, { "velocity", velocity } };
}

/** Four bars of a steady beat: kick on one and three (and a push before
    three in the second and fourth bar), snare on two and four, eighth-note
    hats with an open hat closing each second bar. */
std::string drumNotes()
{
    auto notes = nlohmann::json::array();
    for (int bar = 0; bar < bars; ++bar)
    {
        const double b = bar * 4.0;
        notes.push_back (note (kick, b, 0.5, 112));
        notes.push_back (note (kick, b + 2.0, 0.5, 104));
        if (bar % 2 == 1)
            notes.push_back (note (kick, b + 1.5, 0.5, 88));
        notes.push_back (note (snare, b + 1.0, 0.5, 108));
        notes.push_back (note (snare, b + 3.0, 0.5, 108));
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            const bool open = bar % 2 == 1 && eighth == 7;
            notes.push_back (note (open ? openHat : closedHat, b + eighth * 0.5, 0.5, eighth % 2 == 0 ? 84 : 64));
        }
    }
    return nlohmann::json ({ { "clipLength", bars * 4.0 * beat }, { "notes", notes } }).dump();
}

/** The roots of the progression, one bar each: A minor, F, C, G. */
const int roots[bars] = { 45, 41, 48, 43 };

std::string bassNotes()
{
    auto notes = nlohmann::json::array();
    for (int bar = 0; bar < bars; ++bar)
    {
        const double b = bar * 4.0;
        const int root = roots[bar];
        notes.push_back (note (root, b, 1.5, 110));
        notes.push_back (note (root, b + 1.5, 0.5, 90));
        notes.push_back (note (root + 12, b + 2.0, 0.5, 96));
        notes.push_back (note (root + 7, b + 2.5, 1.0, 100));
        notes.push_back (note (root, b + 3.5, 0.5, 92));
    }
    return nlohmann::json ({ { "clipLength", bars * 4.0 * beat }, { "notes", notes } }).dump();
}

/** A soft pad of the progression's chords (triads, root an octave above the
    bass), a bar each, slowly swelling in and out, in stereo. */
void writePad (const juce::File& file)
{
    const int thirds[bars] = { 3, 4, 4, 4 };
    const int total = (int) std::round (bars * 4.0 * beat * sampleRate);
    juce::AudioBuffer<float> buffer (2, total);
    buffer.clear();
    const int barSamples = (int) std::round (4.0 * beat * sampleRate);
    for (int bar = 0; bar < bars; ++bar)
    {
        const int chord[3] = { roots[bar] + 24, roots[bar] + 24 + thirds[bar], roots[bar] + 24 + 7 };
        for (int voice = 0; voice < 3; ++voice)
        {
            const double frequency = 440.0 * std::pow (2.0, (chord[voice] - 69) / 12.0);
            for (int i = 0; i < barSamples && bar * barSamples + i < total; ++i)
            {
                const double t = i / sampleRate;
                const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * t;
                // A few harmonics, each voice a little detuned on the right.
                const double left = std::sin (phase) + 0.35 * std::sin (2.0 * phase) + 0.15 * std::sin (3.0 * phase);
                const double right = std::sin (phase * 1.003) + 0.35 * std::sin (2.006 * phase) + 0.15 * std::sin (3.009 * phase);
                const double position = (double) i / barSamples;
                const double envelope = std::sin (juce::MathConstants<double>::pi * position) * 0.9 + 0.1 * (1.0 - position);
                buffer.addSample (0, bar * barSamples + i, (float) (0.06 * envelope * left));
                buffer.addSample (1, bar * barSamples + i, (float) (0.06 * envelope * right));
            }
        }
    }
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, total))
        fail ("could not write " + file.getFullPathName());
}

/** Dravo takes a chosen preset up at the start of an audio block, and a
    state saved before any block keeps the choice without the sound: the
    null device plays a few blocks, so the states saved are the ones the
    tracks really have (the preset's engine and settings, its id). */
void playBlocks (ZorviEngine& engine, int blocks)
{
    daw::getTransport (*engine.getEdit()).ensureContextAllocated (false);
    pumpMessagesFor (100);
    auto* devices = engine.getDeviceManager();
    auto* device = devices != nullptr ? devices->getNullDevice() : nullptr;
    if (device == nullptr)
        fail ("the engine has no null device to play on");
    juce::AudioBuffer<float> out (device->getNumDeviceOutputs(), devices->getBlockSize());
    for (int i = 0; i < blocks; ++i)
    {
        out.clear();
        if (! device->processBlock (nullptr, out))
            fail ("the null device plays no blocks");
    }
    // The presets taken up are announced to the host from the message thread.
    pumpMessagesFor (300);
}

int presetIndex (ZorviEngine& engine, const std::vector<std::string>& names)
{
    const auto presets = nlohmann::json::parse (engine.getPluginPresets ("Dravo"), nullptr, false);
    if (! presets.is_array())
        fail ("Dravo lists no presets");
    for (const auto& wanted : names)
        for (const auto& p : presets)
            if (p.value ("name", std::string()) == wanted)
                return p.value ("index", -1);
    fail ("Dravo has none of the presets " + juce::String (names.front()));
}

std::string lastTrackId (ZorviEngine& engine)
{
    const auto tracks = daw::getAudioTracks (*engine.getEdit());
    if (tracks.isEmpty())
        fail ("the engine made no track");
    return zorvi::idText (*tracks.getLast());
}

void nameClips (ZorviEngine& engine, const std::string& trackId, const juce::String& name)
{
    for (auto* track : daw::getAudioTracks (*engine.getEdit()))
        if (zorvi::idText (*track) == trackId)
            for (auto* clip : track->getClips())
                clip->setName (name);
}

void instrumentTrack (ZorviEngine& engine, const char* name, const std::vector<std::string>& presets, const std::string& notes)
{
    if (! engine.newMidiTrack())
        fail ("no MIDI track");
    const auto id = lastTrackId (engine);
    engine.setTrackName (id.c_str(), name);
    if (! engine.addPluginToTrack (id.c_str(), "Dravo"))
        fail ("Dravo could not be added to the track " + juce::String (name));
    pumpMessagesFor (100);
    if (! engine.setPluginPreset (id.c_str(), "Dravo", presetIndex (engine, presets)))
        fail ("Dravo's preset could not be chosen for " + juce::String (name));
    if (! engine.addMidiClipToTrack (id.c_str(), 0.0, notes.c_str()))
        fail ("no MIDI clip on " + juce::String (name));
    nameClips (engine, id, name);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: korimbale-make-demo-session OUTPUT.dravopack DRAVO.vst3 PLUGIN_SCANNER" << std::endl;
        return 2;
    }
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto dravo = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    const auto scanner = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3]));
    if (! dravo.isDirectory())
        fail ("no Dravo bundle at " + dravo.getFullPathName());

    juce::ScopedJuceInitialiser_GUI juce;
    const auto work = juce::File::createTempFile ("korimbale-demo");
    if (! work.createDirectory())
        fail ("no work folder");
    struct Cleanup
    {
        juce::File folder;
        ~Cleanup() { folder.deleteRecursively(); }
    } cleanup { work };

    // Dravo alone in the folder the engine scans; no LV2 plug-ins.
    const auto vst3 = work.getChildFile ("vst3"), lv2 = work.getChildFile ("lv2");
    vst3.createDirectory();
    lv2.createDirectory();
    if (! dravo.createSymbolicLink (vst3.getChildFile ("Dravo.vst3"), true))
        fail ("could not link Dravo into the scan folder");

    // The engine keeps its own files under the data and cache folders: the work folder's.
    ::setenv ("XDG_DATA_HOME", work.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", work.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
    korimbale::RootedPlatformPaths paths (work.getChildFile ("root"));
    const auto sessionName = output.getFileNameWithoutExtension();
    const auto sessions = paths.musicDirectory().getChildFile ("Korimbale").getChildFile ("Sessions");
    const auto sessionFile = sessions.getChildFile (sessionName + ".dravoedit");
    const auto audio = sessions.getChildFile (sessionName).getChildFile ("Audio");
    if (! audio.createDirectory())
        fail ("no session folder");
    writePad (audio.getChildFile ("Chord Pad.wav"));

    {
        auto options = zorvi::nullDeviceEngineOptions (work);
        options.scanPlugins = true;
        options.pluginScanner = scanner;
        // A busy build machine loads Dravo slowly.
        options.pluginScanTimeoutMs = 180000;
        options.pluginSearchPaths["VST3"] = juce::FileSearchPath (vst3.getFullPathName());
        options.pluginSearchPaths["LV2"] = juce::FileSearchPath (lv2.getFullPathName());
        ZorviEngine engine (options);

        if (! engine.newSession())
            fail ("no new session");
        engine.setBpm ((float) bpm);
        instrumentTrack (engine, "Drums", { "Starter Kit" }, drumNotes());
        instrumentTrack (engine, "Bass", { "Acid Bass" }, bassNotes());

        if (! engine.newAudioTrack())
            fail ("no audio track");
        const auto padId = lastTrackId (engine);
        engine.setTrackName (padId.c_str(), "Chord Pad");
        if (! engine.loadAudioToTrack (padId.c_str(), "Chord Pad.wav", audio.getFullPathName().toRawUTF8(), 0.0))
            fail ("the pad did not go onto its track");
        nameClips (engine, padId, "Chord Pad");

        playBlocks (engine, 8);
        engine.setEditFilePath (sessionFile.getFullPathName().toRawUTF8());
        if (! engine.saveSession())
            fail ("the session was not saved");
    }

    const auto xml = sessionFile.loadFileAsString().toStdString();
    (void) output.getParentDirectory().createDirectory();
    const auto exported = korimbale::SessionPackageManager::exportSession (sessionFile, xml, output, paths);
    if (exported.result.failed())
        fail ("the package was not made: " + exported.result.getErrorMessage());
    if (! exported.missingAudio.empty() || exported.audioFileCount != 1)
        fail ("the package lacks its audio");
    std::cout << "Demo session package: " << output.getFullPathName() << std::endl;
    return 0;
}
