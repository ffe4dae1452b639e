#pragma once
// The engine's own editor of the edit engine's sampler, on the kit of
// core/EditorKit.h: the list of its sounds, the selected sound's waveform
// with two markers that set its excerpt, its gain, pan, root key and key
// range, "Open-Ended", a "+" that adds a sound from a file, a "-" that
// removes the selected one, and audio files dropped on it become sounds. It
// follows changes made elsewhere by polling the sampler 30 times a second and
// reaches nothing once the sampler has gone.
//
// A file dropped or chosen goes through the application's door
// (core/SessionAudio.h), which checks it and copies it into the session's
// folder off the message thread; the sound plays from that copy. Without a
// door the file is used where it lies, and only when it is a regular file.
#include "core/EditorKit.h"
#include "core/SessionAudio.h"

#include "daw/plugins/SamplerPlugin.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <deque>
#include <memory>

namespace zorvi::editors
{
class SamplerEditor final : public BuiltInEditor, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    explicit SamplerEditor (daw::SamplerPlugin&, std::shared_ptr<const SoundDoorSlot> door = {});
    ~SamplerEditor() override;

    /** "C4" for 60, "C-1" for 0, "G9" for 127; other numbers as they are. */
    static juce::String midiNoteToName (int note);
    /** The extensions the editor takes: wav, aiff, aif, mp3, flac, ogg. */
    static bool isValidAudioFile (const juce::String& path);
    /** "C" near the centre, else "50L" or "25R". */
    static juce::String panText (double value);

    void selectSound (int index);
    void syncPluginToControls();
    /** Hands the file to the door (or, without one, takes a regular file
        where it lies); what becomes of it shows when the door answers. */
    void addSoundFromFile (const juce::File&);
    void removeSelectedSound();
    /** One 30 Hz step: the list, the controls and the playback line. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int, int) override;

    int getSelectedSound() const noexcept { return selectedSound; }
    double getExcerptStart() const noexcept { return excerptStart; }
    double getExcerptEnd() const noexcept { return excerptEnd; }
    double getFileLengthSeconds() const noexcept { return fileLengthSeconds; }
    juce::Rectangle<int> getWaveformArea() const noexcept { return waveformArea; }
    /** The marker's x in the waveform box, for a fraction of the file. */
    float markerX (double fraction) const noexcept;

    juce::ListBox soundList;
    SciFiKnob gainKnob { "Gain", " dB", -48.0, 48.0, 0.1 }, panKnob { "Pan", {}, -1.0, 1.0, 0.01 }, rootKnob { "Root", {}, 0.0, 127.0, 1.0 },
        minKeyKnob { "Min Key", {}, 0.0, 127.0, 1.0 }, maxKeyKnob { "Max Key", {}, 0.0, 127.0, 1.0 };
    SciFiToggle openEndedToggle { "Open-Ended" };
    juce::TextButton addButton { "+" }, removeButton { "-" };
    juce::Label infoLabel;

private:
    struct SoundListModel final : juce::ListBoxModel
    {
        explicit SoundListModel (SamplerEditor& e) : owner (&e) {}
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        SamplerEditor* owner;
    };

    void detachAll() override;
    bool validIndex (int i) const;
    void updateExcerptFromSampler();
    void refreshList();
    int markerHit (juce::Point<int>) const;
    void showInfo (double start, double length);
    void launchChooser();
    /** The sound of the file the session keeps, named after the file given;
        answers why not (also shown), empty when it was added. */
    juce::String addKeptSound (const juce::File& kept, const juce::String& name, const juce::String& given);
    void showRefusal (const juce::String& fileName, const juce::String& why);
    /** The next file waiting to the door, once the one there was answered. */
    void sendNextToDoor();

    daw::SamplerPlugin& sampler;
    std::shared_ptr<const SoundDoorSlot> door;
    std::deque<juce::File> waitingForDoor;
    bool atDoor = false;
    int selectedSound = -1, lastSoundCount = 0;
    bool dragOver = false;
    SoundListModel soundListModel { *this };
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 5 };
    juce::AudioThumbnail thumbnail { 512, formatManager, thumbnailCache };
    std::unique_ptr<juce::FileChooser> fileChooser;
    double fileLengthSeconds = 0, excerptStart = 0, excerptEnd = 1;
    bool draggingStartMarker = false, draggingEndMarker = false;
    juce::Rectangle<int> waveformArea;
    std::array<bool, 5> knobDragging {};
};
} // namespace zorvi::editors
