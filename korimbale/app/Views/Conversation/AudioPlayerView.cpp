// The MP3 reader is compiled into JUCE's formats module (cmake/JuceShared.cmake);
// this switch declares it here.
#ifndef JUCE_USE_MP3AUDIOFORMAT
#define JUCE_USE_MP3AUDIOFORMAT 1
#endif

#include "AudioPlayerView.h"

#include "../../Layout/Assistant/AssistantPanelRules.h"
#include "../../Layout/Editor/WaveformPeaks.h"
#include "../../Utils/Log.h"
#include "../Editor/WaveformView.h"
#include "../Utils/InstantHelp.h"

namespace korimbale
{
using namespace AssistantPanelRules;

namespace
{
// An empty string means no preference; ensureOpen then goes through its own list of device types.
juce::String& preferredType()
{
    static juce::String type;
    return type;
}

// Two threads serve all the players, so when a conversation with many files appears, at most two
// of them load at a time and the rest wait in the queue.
juce::ThreadPool& workers()
{
    static juce::ThreadPool pool (2);
    return pool;
}

/** As many peaks as the strip has room for. */
constexpr int waveformPoints = 180;

// Converted once and kept, because refresh() passes these bars on each time it runs without a real
// waveform.
const std::vector<float>& placeholderBars()
{
    static const std::vector<float> bars (placeholderWaveform().begin(), placeholderWaveform().end());
    return bars;
}
} // namespace

juce::AudioFormatManager& generatedAudioFormats()
{
    static juce::AudioFormatManager formats;
    // The initialiser of a function static runs exactly once, even when two workers arrive
    // together. loadAudio calls this from the pool threads, so registering in plain code here
    // could happen twice.
    static const bool registered = [] {
        formats.registerBasicFormats();
        // The manager takes ownership of the format object. The false argument means that it does
        // not become the default format.
        formats.registerFormat (new juce::MP3AudioFormat(), false);
        return true;
    }();
    juce::ignoreUnused (registered);
    return formats;
}

GeneratedAudioOutput& GeneratedAudioOutput::shared()
{
    static GeneratedAudioOutput output;
    return output;
}

void GeneratedAudioOutput::setPreferredDeviceType (juce::String typeName) { preferredType() = std::move (typeName); }

// Sets up the chain without opening a device: each view's transport feeds the mixer, the mixer
// feeds the player, and the player becomes the device callback once ensureOpen succeeds. The
// read-ahead thread runs from the start, so a transport can be given to it at any time.
GeneratedAudioOutput::GeneratedAudioOutput (juce::String deviceType) : typeOverride (std::move (deviceType))
{
    player.setSource (&mixer);
    readAheadThread.startThread (juce::Thread::Priority::normal);
}

// Takes the chain apart from the device end. The callback goes first so that the audio thread no
// longer pulls from the player, then the player lets go of the mixer, and the thread that fills
// the read-ahead buffers is stopped last, with up to 2 seconds to finish.
GeneratedAudioOutput::~GeneratedAudioOutput()
{
    devices.removeAudioCallback (&player);
    devices.closeAudioDevice();
    player.setSource (nullptr);
    mixer.removeAllInputs();
    readAheadThread.stopThread (2000);
}

bool GeneratedAudioOutput::isOpen() const { return devices.getCurrentAudioDevice() != nullptr; }

juce::String GeneratedAudioOutput::deviceDescription() const
{
    if (auto* device = devices.getCurrentAudioDevice())
        return device->getTypeName() + ": " + device->getName();
    return {};
}

// Makes one attempt in the lifetime of the object. A failure is remembered in tried, so later
// players get false at once instead of scanning the devices again, and the reason stays available
// for their help text.
bool GeneratedAudioOutput::ensureOpen()
{
    if (isOpen())
        return true;
    if (tried)
        return false;
    tried = true;
    // Asks for no inputs and two outputs. Initialising may open a default device, so it is closed
    // again before a type and an output are picked below.
    devices.initialise (0, 2, nullptr, false);
    devices.closeAudioDevice();

    // Returns true only when a device of this type is really open. A type the platform does not
    // offer, an empty device list and a failed opening all give false, which lets the loop below
    // go on to the next type.
    auto tryType = [this] (const juce::String& typeName) -> bool {
        juce::AudioIODeviceType* type = nullptr;
        for (auto* t : devices.getAvailableDeviceTypes())
            if (t->getTypeName() == typeName)
                type = t;
        if (type == nullptr)
            return false;
        // JUCE needs a scan before the names of a type can be read.
        type->scanForDevices();
        const auto outputs = type->getDeviceNames (false);
        juce::String chosen;
        if (typeName == "JACK")
        {
            // A client of its own on the server the engine plays through.
            if (outputs.isEmpty())
                return false;
            chosen = outputs[type->getDefaultDeviceIndex (false)];
        }
        else
        {
            // Only a device the sound server mixes: never the card the
            // engine may hold.
            for (const auto& n : outputs)
                if (n == "default" || n.startsWith ("default ") || n.containsIgnoreCase ("pipewire") || n.containsIgnoreCase ("pulse"))
                {
                    // The first match in the order of the device list wins. A name containing
                    // "PulseAudio" is taken whatever its case, while "USB Audio" matches none of
                    // the tests and is passed over.
                    chosen = n;
                    break;
                }
            if (chosen.isEmpty())
                return false;
        }
        devices.setCurrentAudioDeviceType (typeName, false);
        // Read after the type has been switched, so that the changes below start from the setup of
        // the new type.
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = chosen;
        setup.inputDeviceName = {};
        // With the default inputs switched off and the channel set cleared, the device is opened
        // for output alone.
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.useDefaultOutputChannels = true;
        const auto error = devices.setAudioDeviceSetup (setup, false);
        // An empty error text is not enough, as the manager can still be without a device, so both
        // are checked.
        if (error.isNotEmpty() || devices.getCurrentAudioDevice() == nullptr)
        {
            logLine ("GeneratedAudioOutput: " + typeName + " output \"" + chosen + "\" did not open: " + error);
            return false;
        }
        return true;
    };

    // The type given to the constructor goes before the preferred one. If either is set, it is the
    // only one tried and there is no fallback; with neither, JACK comes before ALSA.
    const auto wanted = typeOverride.isNotEmpty() ? typeOverride : preferredType();
    juce::StringArray order;
    if (wanted.isNotEmpty())
        order.add (wanted);
    else
        order.addArray ({ "JACK", "ALSA" });
    for (const auto& typeName : order)
        if (tryType (typeName))
        {
            // The player is attached after the device has opened, so the attempts that fail never
            // involve it.
            devices.addAudioCallback (&player);
            reason.clear();
            logLine ("GeneratedAudioOutput: playing through " + deviceDescription());
            return true;
        }
    reason = wanted.isNotEmpty() ? "No output of its own opens on " + wanted + " for the generated audio"
                                 : "No JACK server and no shared ALSA output (\"default\") for the generated audio";
    logLine ("GeneratedAudioOutput: " + reason);
    return false;
}

// The false argument leaves the source with its caller. The mixer keeps a bare pointer, so a
// source has to be removed before it is destroyed, as the AudioPlayerView destructor does.
void GeneratedAudioOutput::add (juce::AudioSource& source) { mixer.addInputSource (&source, false); }
void GeneratedAudioOutput::remove (juce::AudioSource& source) { mixer.removeInputSource (&source); }

// Clicks pass through to the parent, so a drag that begins on the waveform reaches
// AudioPlayerView::mouseDrag.
CompactWaveformView::CompactWaveformView() { setInterceptsMouseClicks (false, false); }

void CompactWaveformView::set (std::vector<float> samples, double progress, juce::Colour baseColour, juce::Colour progress_)
{
    values = std::move (samples);
    // Limited to 0 to 1, because paint() turns it straight into a pixel width.
    shownProgress = juce::jlimit (0.0, 1.0, progress);
    base = baseColour;
    progressColour = progress_;
    getProperties().set ("accessibilityValue", juce::String (shownProgress, 3));
    repaint();
}

void CompactWaveformView::paint (juce::Graphics& g)
{
    if (values.empty() || getWidth() <= 0)
        return;
    // The outline is built once and filled twice: whole in the base colour, then again in the
    // progress colour inside a clip that covers the played part. At a progress of 0.25 and a width
    // of 200 the clip is 50 px wide.
    const auto outline = WaveformView::envelope (WaveformPeaks::forWidth (values, getWidth()), getLocalBounds().toFloat());
    g.setColour (base);
    g.fillPath (outline);
    const auto playedWidth = static_cast<float> (shownProgress) * static_cast<float> (getWidth());
    if (playedWidth <= 0.0f)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (juce::Rectangle<float> (0, 0, playedWidth, static_cast<float> (getHeight())).getSmallestIntegerContainer());
    // The gradient spans the full width and not the played part, so the colour at a given place
    // stays the same while progress moves on.
    g.setGradientFill (juce::ColourGradient::horizontal (progressColour, 0.0f, progressColour.withMultipliedAlpha (0.65f), static_cast<float> (getWidth())));
    g.fillPath (outline);
}

// Keeps no state of its own. The symbol follows the owner's playing flag, which the timer updates,
// so the owner has to repaint the button when that flag changes; refresh() does so.
class AudioPlayerView::PlayButton final : public juce::Button
{
public:
    explicit PlayButton (AudioPlayerView& o) : juce::Button ("play"),
                                               owner (o)
    {
    }
    void paintButton (juce::Graphics& g, bool, bool) override
    {
        const auto colour = ! isEnabled() ? panelstyle::secondary.withMultipliedAlpha (0.5f) : (owner.playing ? juce::Colours::white : panelstyle::secondary);
        theme::drawSymbol (g, owner.playing ? "pause.fill" : "play.fill", getLocalBounds().toFloat(), 17.0f, colour);
    }

private:
    AudioPlayerView& owner;
};

// Builds the children but opens no file; loading waits until the view is showing. Children that
// belong to the loaded state are added hidden, and refresh() at the end decides what is visible.
AudioPlayerView::AudioPlayerView (juce::File audioFile, std::optional<std::string> fmt, juce::String idPrefix, GeneratedAudioOutput& out,
                                  WaveformPeakReader peaks)
    : file (std::move (audioFile)),
      format (std::move (fmt)),
      prefix (std::move (idPrefix)),
      output (out),
      peakReader (std::move (peaks))
{
    setComponentID (prefix);
    playButton = std::make_unique<PlayButton> (*this);
    playButton->setComponentID (prefix + ".play");
    playButton->onClick = [this] { togglePlayback(); };
    addChildComponent (*playButton);
    playHelp = std::make_unique<InstantHelp> (*playButton, juce::String());

    name.setComponentID (prefix + ".name");
    name.setText (file.getFileName(), juce::dontSendNotification);
    name.setFont (panelstyle::caption (theme::Weight::semibold));
    name.setColour (juce::Label::textColourId, panelstyle::primary);
    // At a scale of 1 a long file name is cut off rather than squeezed together.
    name.setMinimumHorizontalScale (1.0f);
    name.setBorderSize ({});
    addChildComponent (name);

    times.setComponentID (prefix + ".time");
    times.setFont (panelstyle::caption());
    times.setColour (juce::Label::textColourId, theme::srgb (91 / 255.0f, 91 / 255.0f, 94 / 255.0f));
    times.setBorderSize ({});
    addChildComponent (times);

    loadingText.setComponentID (prefix + ".loading");
    loadingText.setText ("Loading audio...", juce::dontSendNotification);
    loadingText.setFont (panelstyle::caption());
    loadingText.setColour (juce::Label::textColourId, panelstyle::secondary);
    loadingText.setBorderSize ({});
    addAndMakeVisible (loadingText);
    addAndMakeVisible (loadingSpinner);

    renderingText.setComponentID (prefix + ".rendering");
    renderingText.setText (juce::String::fromUTF8 ("Rendering waveform\xe2\x80\xa6"), juce::dontSendNotification);
    renderingText.setFont (panelstyle::caption2());
    renderingText.setColour (juce::Label::textColourId, panelstyle::secondary);
    renderingText.setBorderSize ({});
    renderingText.setJustificationType (juce::Justification::centredLeft);
    addChildComponent (renderingText);
    addChildComponent (renderingSpinner);

    waveformView.setComponentID (prefix + ".waveform");
    addChildComponent (waveformView);
    refresh();
}

// The mixer holds a bare pointer to the transport, and the transport one to the source. Each link
// is therefore cut before the object behind it goes: first out of the mixer, then the source out
// of the transport.
AudioPlayerView::~AudioPlayerView()
{
    stopTimer();
    transport.stop();
    if (addedToOutput)
        output.remove (transport);
    transport.setSource (nullptr);
}

// Needs a finished load and an open output. The button's enabled state, its help text and
// togglePlayback all rest on this one test.
bool AudioPlayerView::canPlay() const { return loaded && source != nullptr && output.isOpen(); }

void AudioPlayerView::loadAudio()
{
    if (loaded)
        return;
    // Opening and the peaks run on a worker: a long file (an MP3 is read
    // through to learn its length) would otherwise freeze the window.
    const auto path = file;
    juce::Component::SafePointer<AudioPlayerView> self (this);
    // Peaks are requested when no request is under way and a reader function was given, since
    // calling an empty function would throw. The flag is read here, before the next line sets it.
    const bool wantWaveform = ! generatingWaveform && peakReader != nullptr;
    generatingWaveform = true;
    // The job works on its own copies of the path and the peak function and does not touch the
    // view. Results go back through callAsync, and the SafePointer is tested on the message
    // thread, where components are deleted.
    workers().addJob ([path, self, wantWaveform, peaks = peakReader] {
        std::unique_ptr<juce::AudioFormatReader> reader (generatedAudioFormats().createReaderFor (path));
        if (reader == nullptr || reader->sampleRate <= 0)
        {
            logLine ("Failed to load audio: " + path.getFileName() + " is no sound file this program reads");
            // Clearing the flag lets a later showing ask for the waveform again. As loaded is
            // still false, loadAudio then starts afresh.
            juce::MessageManager::callAsync ([self] {
                if (self != nullptr)
                    self->generatingWaveform = false;
            });
            return;
        }
        // For example, 441000 samples at 44100 Hz give 10 seconds. The check above has already
        // ruled out a rate of zero.
        const auto seconds = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
        // callAsync takes a std::function, which must be copyable, and a unique_ptr is not. The
        // shared_ptr around it makes the lambda copyable, and it frees the reader if the view is
        // gone by then.
        auto handedOver = std::make_shared<std::unique_ptr<juce::AudioFormatReader>> (std::move (reader));
        // Posted before the peaks are computed, so the file can be played while its waveform is
        // still on the way.
        juce::MessageManager::callAsync ([self, handedOver, seconds] {
            if (self != nullptr)
                self->finishLoading (std::move (*handedOver), seconds);
        });
        if (! wantWaveform)
            return;
        // The engine's peaks, as the arrangement has them; scaled by the
        // loudest, so a quiet take still shows its shape.
        auto values = peaks (path, waveformPoints);
        // The empty case is handled first because max_element would return the end iterator, which
        // must not be read. With peaks of 0.1 and 0.25 the loudest is 0.25, and the values become
        // 0.4 and 1.0. All zeros take the else branch, which avoids dividing by zero.
        const auto loudest = values.empty() ? 0.0f : *std::max_element (values.begin(), values.end());
        if (loudest > 0.0f)
            for (auto& v : values)
                v /= loudest;
        else
        {
            logLine ("Failed to generate waveform: the engine read no peaks of " + path.getFileName());
            values.clear();
        }
        // The lambda is mutable so that the values can be moved out of it into the view.
        juce::MessageManager::callAsync ([self, values = std::move (values)]() mutable {
            if (self == nullptr)
                return;
            self->generatingWaveform = false;
            self->waveform = std::move (values);
            self->refresh();
        });
    });
}

// Runs on the message thread. Connects the reader to the transport and the transport to the
// output, then shows the loaded layout.
void AudioPlayerView::finishLoading (std::unique_ptr<juce::AudioFormatReader> reader, double seconds)
{
    const auto sampleRate = reader->sampleRate;
    // The true argument makes the source own the reader, hence the release().
    source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    // The transport buffers 32768 samples ahead on the output's thread, about 0.74 seconds at 44.1
    // kHz, which keeps file reading and decoding out of the audio callback. The file's sample rate
    // lets it resample to the rate of the device.
    transport.setSource (source.get(), 32768, &output.readAhead(), sampleRate);
    lengthSeconds = seconds;
    loaded = true;
    // The view counts as loaded even when no output opens; the button is then disabled and its
    // help gives the reason. addedToOutput keeps the transport from being added twice and tells
    // the destructor whether to remove it.
    if (output.ensureOpen() && ! addedToOutput)
    {
        output.add (transport);
        addedToOutput = true;
    }
    refresh();
    // By the sums in resized() the loaded layout needs 122 px where the loading line needs 40, so
    // the parent is told after the state has changed.
    if (onHeightChanged)
        onHeightChanged();
}

void AudioPlayerView::togglePlayback()
{
    if (! canPlay())
        return;
    if (transport.isPlaying())
        transport.stop();
    else
    {
        // Within 0.1 seconds of the end, play starts over: in a 4 second file a position of 3.95
        // goes back to 0. A file shorter than 0.1 seconds always starts from the beginning.
        if (transport.getCurrentPosition() >= lengthSeconds - 0.1)
            transport.setPosition (0.0);
        transport.start();
    }
    // The button follows the player at the next poll, within 100 ms.
    startTimer (100);
}

void AudioPlayerView::timerCallback()
{
    if (source == nullptr)
    {
        stopTimer();
        return;
    }
    // The transport is the source of truth; position and playing are copies taken here for
    // refresh() and the button to draw from.
    position = transport.getCurrentPosition();
    playing = transport.isPlaying();
    // A stopped transport near its length means that the file has played out, so polling ends. The
    // refresh() below still runs once more to show the final position.
    if (! playing && position >= lengthSeconds - 0.1)
    {
        playing = false;
        stopTimer();
    }
    refresh();
}

// Derives the visible state of all children from loaded, waveform, position and playing, so code
// that changes one of these calls this rather than setting children itself.
void AudioPlayerView::refresh()
{
    playButton->setVisible (loaded);
    name.setVisible (loaded);
    times.setVisible (loaded);
    waveformView.setVisible (loaded);
    loadingText.setVisible (! loaded);
    loadingSpinner.setVisible (! loaded);
    // The file can be played but its peaks are not there yet; placeholder bars and the rendering
    // badge are shown meanwhile.
    const bool pending = loaded && waveform.empty();
    renderingText.setVisible (pending);
    renderingSpinner.setVisible (pending);
    playButton->setEnabled (canPlay());
    // No help while the button works or the file is still loading. Otherwise it gives the output's
    // own reason, or a general sentence if there is none.
    playHelp->setText (canPlay() || ! loaded ? juce::String() : (output.unavailableReason().isNotEmpty() ? output.unavailableReason() : "No output for the generated audio"));
    playButton->getProperties().set ("accessibilityValue", playing ? "playing" : "paused");
    times.setText (utf8 (playerTimeText (position)) + " / " + utf8 (playerTimeText (lengthSeconds)), juce::dontSendNotification);
    const auto progressWhite = juce::Colours::white.withAlpha (playing ? 0.8f : 0.35f);
    if (waveform.empty())
        waveformView.set (placeholderBars(), playbackProgress (position, lengthSeconds), juce::Colours::white.withAlpha (0.08f),
                          progressWhite.withMultipliedAlpha (0.7f));
    else
        waveformView.set (waveform, playbackProgress (position, lengthSeconds), juce::Colours::white.withAlpha (0.12f), progressWhite);
    getProperties().set ("accessibilityValue", loaded ? (waveform.empty() ? "loaded, waveform pending" : "loaded") : "loading");
    playButton->repaint();
    // The layout depends on loaded and not just on the size, so it has to be run again even when
    // the bounds stay the same.
    resized();
    repaint();
}

void AudioPlayerView::paint (juce::Graphics& g)
{
    g.setColour (theme::srgb (0.12f, 0.12f, 0.12f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    if (renderingText.isVisible())
    {
        // The badge surrounds spinner and text with 8 px on each side. Its 14 px of content become
        // 30, and a corner radius of half that rounds the ends fully.
        const auto badge = renderingSpinner.getBounds().getUnion (renderingText.getBounds()).expanded (8).toFloat();
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRoundedRectangle (badge, badge.getHeight() / 2);
    }
}

void AudioPlayerView::resized()
{
    auto area = getLocalBounds().reduced (12);
    if (! loaded)
    {
        auto row = area.removeFromTop (16);
        loadingSpinner.setBounds (row.removeFromLeft (14).withSizeKeepingCentre (13, 13));
        row.removeFromLeft (6);
        loadingText.setBounds (row);
        return;
    }
    auto controls = area.removeFromTop (36);
    playButton->setBounds (controls.removeFromLeft (36));
    controls.removeFromLeft (14);
    // The 32 px block holds two 14 px lines with 4 px between them, centred against the 36 px
    // button.
    auto texts = controls.withSizeKeepingCentre (controls.getWidth(), 32);
    name.setBounds (texts.removeFromTop (14));
    texts.removeFromTop (4);
    times.setBounds (texts.removeFromTop (14));
    area.removeFromTop (12);
    const auto wave = area.removeFromTop (50);
    waveformView.setBounds (wave);
    // The 2 px extra keep rounding from cutting off the end of the text. A text 100 px wide gives
    // a badge of 12 + 6 + 102 = 120, centred on the waveform.
    const auto textWidth = renderingText.getFont().getStringWidth (renderingText.getText()) + 2;
    auto badge = wave.withSizeKeepingCentre (12 + 6 + textWidth, 14);
    renderingSpinner.setBounds (badge.removeFromLeft (12).withSizeKeepingCentre (11, 11));
    badge.removeFromLeft (6);
    renderingText.setBounds (badge);
}

void AudioPlayerView::visibilityChanged() { parentHierarchyChanged(); }

void AudioPlayerView::parentHierarchyChanged()
{
    const auto showing = isShowing();
    // Visibility and hierarchy notifications can arrive several times for one change, so only a
    // real switch between shown and hidden gets past this.
    if (showing == wasShowing)
        return;
    wasShowing = showing;
    if (showing)
        loadAudio();
    else
    {
        // Hiding the view stops the sound but keeps the position and the loaded file, so showing
        // it again needs no second load.
        transport.stop();
        playing = false;
    }
}

void AudioPlayerView::mouseDrag (const juce::MouseEvent& e)
{
    // The file itself is dragged, so it must exist on disk, but it need not be loaded yet. The 6
    // px threshold keeps a plain click from starting a drag.
    if (dragging || e.getDistanceFromDragStart() < 6 || ! file.existsAsFile())
        return;
    dragging = true;
    juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this, [self = juce::Component::SafePointer<AudioPlayerView> (this)] {
        if (self != nullptr)
            self->dragging = false;
    });
}

} // namespace korimbale
