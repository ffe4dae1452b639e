#pragma once

#include "PanelStyle.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace korimbale
{

/** The output the assistant's generated audio plays through: a device of
    its own on the engine's device type, so it never takes the device the
    engine holds: a second client of the JACK server, or ALSA's "default"
    (mixed by the sound server). Opened when first needed; when nothing
    opens, `unavailableReason` says why. One for the program; the players
    of the conversation mix into it. */
class GeneratedAudioOutput final
{
public:
    static GeneratedAudioOutput& shared();
    /** The engine's device type ("JACK" or "ALSA"); empty: JACK when a
        server runs, else ALSA. */
    static void setPreferredDeviceType (juce::String typeName);

    /** `deviceType`: the type to open (none: the preferred one). */
    explicit GeneratedAudioOutput (juce::String deviceType = {});
    ~GeneratedAudioOutput();

    /** Opens the device when it is not open yet; true when it is open. */
    bool ensureOpen();
    bool isOpen() const;
    const juce::String& unavailableReason() const noexcept { return reason; }
    juce::String deviceDescription() const;

    void add (juce::AudioSource& source);
    void remove (juce::AudioSource& source);
    /** Reads the files' blocks ahead, off the audio thread. */
    juce::TimeSliceThread& readAhead() noexcept { return readAheadThread; }

private:
    juce::AudioDeviceManager devices;
    juce::AudioSourcePlayer player;
    juce::MixerAudioSource mixer;
    juce::TimeSliceThread readAheadThread { "Generated audio read-ahead" };
    juce::String typeOverride;
    juce::String reason;
    bool tried = false;
};

/** The generated file's sound formats: WAV, AIFF, FLAC, Ogg and MP3. */
juce::AudioFormatManager& generatedAudioFormats();

/** The engine's peaks of a whole file in `points` spans (0 silence, 1 full
    scale), as the arrangement draws a clip of all of it. Any thread. */
using WaveformPeakReader = std::function<std::vector<float> (const juce::File&, int points)>;

/** The waveform, drawn as the arrangement draws a clip's: the part before
    `progress` in the progress colour. */
class CompactWaveformView final : public juce::Component
{
public:
    CompactWaveformView();
    void set (std::vector<float> samples, double progress, juce::Colour baseColour, juce::Colour progressColour);
    void paint (juce::Graphics&) override;
    const std::vector<float>& samples() const noexcept { return values; }
    double progress() const noexcept { return shownProgress; }

private:
    std::vector<float> values;
    double shownProgress = 0;
    juce::Colour base, progressColour;
};

/** The card of a message's generated audio: loading row, then play/pause,
    the file's name, "0:12 / 0:30" and the waveform (a placeholder with
    "Rendering waveform…" until it is computed). The file is opened, and its
    peaks read by the engine, on a worker thread; the card drags out as the
    file.
    Ids: `<prefix>` (the card), `.play`, `.name`, `.time`, `.waveform`. */
class AudioPlayerView final : public juce::Component,
                              private juce::Timer
{
public:
    static constexpr int loadingHeight = 40, loadedHeight = 122;

    /** Without a peak reader the waveform stays the placeholder. */
    AudioPlayerView (juce::File audioFile, std::optional<std::string> format, juce::String idPrefix,
                     GeneratedAudioOutput& output = GeneratedAudioOutput::shared(), WaveformPeakReader peaks = {});
    ~AudioPlayerView() override;

    bool isLoaded() const noexcept { return loaded; }
    bool isPlaying() const noexcept { return playing; }
    double duration() const noexcept { return lengthSeconds; }
    double currentTime() const noexcept { return position; }
    /** The peaks shown, scaled by the loudest (empty until read, or for silence). */
    const std::vector<float>& waveformSamples() const noexcept { return waveform; }
    bool canPlay() const;
    int idealHeight() const { return loaded ? loadedHeight : loadingHeight; }
    std::function<void()> onHeightChanged;

    /** Asks for the file and its waveform (done when the card comes on screen). */
    void loadAudio();
    void togglePlayback();

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    class PlayButton;
    struct Loaded;
    void timerCallback() override;
    void finishLoading (std::unique_ptr<juce::AudioFormatReader> reader, double seconds);
    void refresh();

    juce::File file;
    std::optional<std::string> format;
    juce::String prefix;
    GeneratedAudioOutput& output;
    WaveformPeakReader peakReader;
    bool loaded = false, playing = false, generatingWaveform = false, dragging = false, wasShowing = false;
    double lengthSeconds = 0, position = 0;
    std::vector<float> waveform;
    std::unique_ptr<juce::AudioFormatReaderSource> source;
    juce::AudioTransportSource transport;
    bool addedToOutput = false;

    std::unique_ptr<PlayButton> playButton;
    juce::Label name, times, loadingText, renderingText;
    panelstyle::Spinner loadingSpinner, renderingSpinner;
    CompactWaveformView waveformView;
    std::unique_ptr<class InstantHelp> playHelp;
};

} // namespace korimbale
