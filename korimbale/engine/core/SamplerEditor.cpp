/*
 * Edits the sounds held by a sampler plugin: a list on the left, and for the selected sound its
 * waveform with two draggable excerpt markers, five knobs and a switch. The sampler holds the real
 * values; control changes are written to it, and a timer on the message thread reads them back so
 * that changes made elsewhere show up. New files come from a drop or the chooser and are either
 * added in place or queued for the door, which takes one at a time and answers through callbacks.
 * Much of the code hangs on selectedSound, which is -1 when nothing is selected, and on
 * pluginAlive, which must be checked before the sampler is touched.
 */
#include "core/SamplerEditor.h"

#include "core/EngineLog.h"
#include "core/SessionAudio.h"

namespace zorvi::editors
{
namespace
{
// Opaque ARGB value; the softer shades are made from it with withAlpha.
constexpr juce::uint32 samplerAccent = 0xffff00e5;
} // namespace

// Splits a note into its place in the octave and an octave number that starts at -1. 60 gives
// names[0] and 60 / 12 - 1 = 4, so "C4"; 0 gives "C-1" and 127 gives "G9". A number outside 0 to
// 127 is shown as it is, which also keeps the array index in range.
juce::String SamplerEditor::midiNoteToName (int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (note < 0 || note > 127)
        return juce::String (note);
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

// Judges by the extension alone, in any letter case, without opening the file. The chooser's
// pattern in launchChooser lists the same types, so change both together.
bool SamplerEditor::isValidAudioFile (const juce::String& path)
{
    // A plain juce::File constructor asserts in debug builds when a path is not absolute; this
    // form takes the text as given.
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    return ext == ".wav" || ext == ".aiff" || ext == ".aif" || ext == ".mp3" || ext == ".flac" || ext == ".ogg";
}

// Shows the pan as a whole percentage and a side: -0.25 reads "25L" and 0.5 reads "50R". The
// fraction of a percent is cut off, not rounded.
juce::String SamplerEditor::panText (double v)
{
    // Without this, a tiny offset such as 0.005 would read "0R" instead of centre.
    if (std::abs (v) < 0.01)
        return "C";
    return juce::String ((int) (std::abs (v) * 100.0)) + (v < 0.0 ? "L" : "R");
}

SamplerEditor::SamplerEditor (daw::SamplerPlugin& p, std::shared_ptr<const SoundDoorSlot> d)
    : BuiltInEditor (p, juce::Colour (samplerAccent)),
      sampler (p),
      door (std::move (d))
{
    setSize (660, 480);
    formatManager.registerBasicFormats();

    for (auto* k : { &rootKnob, &minKeyKnob, &maxKeyKnob })
        k->slider.textFromValueFunction = [] (double v) { return midiNoteToName ((int) v); };
    panKnob.slider.textFromValueFunction = panText;

    // The order matters in two places: the first two knobs go to setSoundGains and the other three
    // to setSoundParams, and syncPluginToControls fills its values in this same order.
    SciFiKnob* knobs[] = { &gainKnob, &panKnob, &rootKnob, &minKeyKnob, &maxKeyKnob };
    for (size_t i = 0; i < 5; ++i)
    {
        auto& s = knobs[i]->slider;
        // The text was made before the new text functions were set, so it has to be built again.
        s.updateText();
        // While the flag is set, syncPluginToControls leaves this knob alone; otherwise the timer
        // could move it under the mouse.
        s.onDragStart = [this, i] { knobDragging[i] = true; };
        s.onDragEnd = [this, i] { knobDragging[i] = false; };
        // Runs for changes made by the user. The timer sets values with dontSendNotification, so
        // reading the sampler does not write back to it.
        s.onValueChange = [this, i] {
            if (! pluginAlive || ! validIndex (selectedSound))
                return;
            // The setters take whole groups, so the knobs that did not move are sent along with
            // their present values.
            if (i < 2)
                sampler.setSoundGains (selectedSound, (float) gainKnob.slider.getValue(), (float) panKnob.slider.getValue());
            else
                sampler.setSoundParams (selectedSound, (int) rootKnob.slider.getValue(), (int) minKeyKnob.slider.getValue(),
                                        (int) maxKeyKnob.slider.getValue());
        };
    }
    openEndedToggle.button.onClick = [this] {
        if (pluginAlive && validIndex (selectedSound))
            sampler.setSoundOpenEnded (selectedSound, openEndedToggle.button.getToggleState());
    };
    addButton.onClick = [this] { launchChooser(); };
    removeButton.onClick = [this] { removeSelectedSound(); };

    soundList.setName ("Sounds");
    soundList.setModel (&soundListModel);
    soundList.setRowHeight (22);
    soundList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    soundList.setColour (juce::ListBox::outlineColourId, juce::Colour (samplerAccent).withAlpha (0.3f));
    soundList.setOutlineThickness (1);
    for (auto* b : { &addButton, &removeButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (palette::surface));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (samplerAccent));
    }
    infoLabel.setFont (juce::Font (10.0f));
    infoLabel.setColour (juce::Label::textColourId, juce::Colour (palette::muted));
    infoLabel.setJustificationType (juce::Justification::centredLeft);

    addAndMakeVisible (soundList);
    for (auto* k : knobs)
        addAndMakeVisible (*k);
    addAndMakeVisible (openEndedToggle);
    addAndMakeVisible (addButton);
    addAndMakeVisible (removeButton);
    addAndMakeVisible (infoLabel);

    // Recorded before the timer starts, so the first tick does not take the sounds already there
    // for a change.
    lastSoundCount = sampler.getNumSounds();
    if (lastSoundCount > 0)
        selectSound (0);
    watchPlugin();
    startTimerHz (30);
}

// Stops the things that could call back in while members are being destroyed: the timer, an open
// chooser, and the list, which must let go of its model.
SamplerEditor::~SamplerEditor()
{
    stopTimer();
    fileChooser.reset();
    soundList.setModel (nullptr);
}

// The order of the tests matters: pluginAlive comes first so that getNumSounds is not called on a
// sampler that is gone. It also turns away -1, the value for no selection.
bool SamplerEditor::validIndex (int i) const { return pluginAlive && i >= 0 && i < sampler.getNumSounds(); }

// Ends pending work and redraws. The list asks getNumRows again, which answers 0 once pluginAlive
// is false, so the rows disappear without the sampler being read.
void SamplerEditor::detachAll()
{
    stopTimer();
    // Whatever the chooser answers later must find nothing to add to.
    fileChooser.reset();
    waitingForDoor.clear();
    soundList.updateContent();
    repaint();
}

void SamplerEditor::refreshList()
{
    // This picks up a changed row count; the repaint below covers rows whose text changed while
    // the count stayed the same.
    soundList.updateContent();
    soundList.repaint();
}

// With a file of 8 s that fits within maxSoundSeconds, a start of 2 and a length of 0 are shown as
// "Len: 6.00s". If the file's length is unknown, the 0 is shown unchanged. The caller must have a
// valid selection, as the name is read from the sampler.
void SamplerEditor::showInfo (double start, double length)
{
    // A length of 0 plays to the end of what the sampler holds of the file
    // (its first maxSoundSeconds): that is the length the person hears.
    if (length <= 0.0 && fileLengthSeconds > 0.0)
        length = juce::jmax (0.0, juce::jmin (fileLengthSeconds, daw::SamplerPlugin::maxSoundSeconds) - start);
    infoLabel.setText ("File: " + sampler.getSoundName (selectedSound) + "   Start: " + juce::String (start, 2) + "s" + "   Len: "
                           + juce::String (length, 2) + "s",
                       juce::dontSendNotification);
}

// Turns the sampler's seconds into fractions of the file, the form used by the markers and by
// paint. In a 10 s file, start 2 and length 3 give 0.2 and 0.5. A length of 0 means up to the end,
// so the end marker goes to 1.0. If the file's length is unknown, the excerpt covers everything.
void SamplerEditor::updateExcerptFromSampler()
{
    if (fileLengthSeconds > 0.0)
    {
        const double start = sampler.getSoundStartTime (selectedSound), length = sampler.getSoundLength (selectedSound);
        excerptStart = juce::jlimit (0.0, 1.0, start / fileLengthSeconds);
        // Using excerptStart as the lower limit keeps the end marker from landing before the start
        // marker.
        excerptEnd = length > 0.0 ? juce::jlimit (excerptStart, 1.0, (start + length) / fileLengthSeconds) : 1.0;
    }
    else
    {
        excerptStart = 0.0;
        excerptEnd = 1.0;
    }
}

// Loads everything that depends on the selection. An index that is not valid, such as the -1
// passed when the last sound is removed, clears the waveform, the excerpt and the text instead.
void SamplerEditor::selectSound (int index)
{
    if (! validIndex (index))
    {
        selectedSound = -1;
        thumbnail.clear();
        fileLengthSeconds = 0.0;
        excerptStart = 0.0;
        excerptEnd = 1.0;
        infoLabel.setText ({}, juce::dontSendNotification);
        soundList.deselectAllRows();
        repaint();
        return;
    }
    selectedSound = index;
    // selectRow does not trigger listBoxItemClicked, so this does not lead back into selectSound.
    soundList.selectRow (index);
    const auto file = sampler.getSoundFile (index);
    thumbnail.clear();
    // Reset first, so that a missing or unreadable file leaves 0 here and not the previous sound's
    // length. A 0 turns the markers off in markerHit and paint.
    fileLengthSeconds = 0.0;
    if (file.existsAsFile())
        if (auto* reader = formatManager.createReaderFor (file))
        {
            // 441000 samples at 44100 Hz give 10 s. This is read before setReader, because the
            // thumbnail owns the reader from then on and may delete it.
            if (reader->sampleRate > 0.0)
                fileLengthSeconds = (double) reader->lengthInSamples / reader->sampleRate;
            // The hash is the key under which the thumbnail cache keeps this file's waveform.
            thumbnail.setReader (reader, file.hashCode64());
        }
    // Must come after fileLengthSeconds is set, since the fractions are worked out from it.
    updateExcerptFromSampler();
    syncPluginToControls();
    showInfo (sampler.getSoundStartTime (index), sampler.getSoundLength (index));
    repaint();
}

// Copies the sampler's values to the controls without notifying. It runs on each timer tick as
// well as on selection, so it must leave alone whatever the user is holding.
void SamplerEditor::syncPluginToControls()
{
    if (! validIndex (selectedSound))
        return;
    // Same order as the knobs array below; the two are matched by index.
    const double values[] = { sampler.getSoundGainDb (selectedSound), sampler.getSoundPan (selectedSound),
                              (double) sampler.getKeyNote (selectedSound), (double) sampler.getMinKey (selectedSound),
                              (double) sampler.getMaxKey (selectedSound) };
    SciFiKnob* knobs[] = { &gainKnob, &panKnob, &rootKnob, &minKeyKnob, &maxKeyKnob };
    for (size_t i = 0; i < 5; ++i)
        if (! knobDragging[i])
            knobs[i]->slider.setValue (values[i], juce::dontSendNotification);
    openEndedToggle.button.setToggleState (sampler.isSoundOpenEnded (selectedSound), juce::dontSendNotification);
    // A marker being dragged reaches the sampler only in mouseUp, so reading the excerpt back
    // before then would make the marker jump to its old place.
    if (! draggingStartMarker && ! draggingEndMarker && fileLengthSeconds > 0.0)
        updateExcerptFromSampler();
}

// The entry point for both dropped and chosen files. With a door, the file is queued and added
// later; without one, it is added on the spot.
void SamplerEditor::addSoundFromFile (const juce::File& file)
{
    if (! pluginAlive || ! file.exists())
        return;
    // The door is a slot that may hold no function, so both the pointer and its content are
    // checked.
    if (door == nullptr || ! door->get())
    {
        // A file used where it lies has to pass this check first. The result of addKeptSound can
        // be dropped here, because it has already shown any refusal.
        if (const auto why = refusalInPlace (file); why.isNotEmpty())
            showRefusal (file.getFileName(), why);
        else
            (void) addKeptSound (file, file.getFileNameWithoutExtension(), file.getFileName());
        return;
    }
    // One file at the door at a time, in the order given, so the last file
    // of a drop is the one selected whichever copy ends first.
    waitingForDoor.push_back (file);
    sendNextToDoor();
}

// Starts the next waiting file, if none is at the door. It may be called at any time: while atDoor
// is set it returns at once, and the answer calls it again.
void SamplerEditor::sendNextToDoor()
{
    if (atDoor || waitingForDoor.empty() || ! pluginAlive)
        return;
    const auto file = waitingForDoor.front();
    // Taken off the queue before it is handled, so a refused file is not tried again.
    waitingForDoor.pop_front();
    if (door == nullptr || ! door->get())
    {
        // The door was taken back meanwhile: the file goes as without one.
        addSoundFromFile (file);
        // Carries on with the rest of the queue. Each round removes one file, so the recursion
        // ends.
        return sendNextToDoor();
    }
    // Set before the door is called. If the door answered straight away, setting it afterwards
    // would undo the reset in answered and hold up the queue for good.
    atDoor = true;
    // Kept from the original file, because the copy handed back may be called something else.
    const auto name = file.getFileNameWithoutExtension(), given = file.getFileName();
    // The door answers later, on the message thread: by then this editor or
    // its sampler may be gone, and the door then removes its copy. The next
    // file goes on the turn after an answer, not inside it.
    juce::Component::SafePointer<SamplerEditor> self (this);
    // Shared by both outcomes, so that a refusal frees the door just as a success does.
    const auto answered = [self] {
        if (self == nullptr)
            return;
        self->atDoor = false;
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->sendNextToDoor();
        });
    };
    // The first callback receives the kept file and returns an empty string if the sampler took
    // it, or else the reason it did not. The second receives the reason when the door itself
    // refuses.
    door->get() (
        file,
        [self, name, given, answered] (const juce::File& kept) -> juce::String {
            if (self == nullptr || ! self->pluginAlive)
                return "the sampler is gone";
            const auto why = self->addKeptSound (kept, name, given);
            answered();
            return why;
        },
        [self, given, answered] (const juce::String& why) {
            if (self != nullptr && self->pluginAlive)
                self->showRefusal (given, why);
            answered();
        });
}

// Adds a file to the sampler and selects it, whether it is a copy from the door or the original.
// Returns an empty string on success. The name labels the sound, while given is the file name used
// in a refusal message.
juce::String SamplerEditor::addKeptSound (const juce::File& kept, const juce::String& name, const juce::String& given)
{
    // Start 0 and length 0 stand for the whole file, as in mouseUp.
    const auto error = sampler.addSound (kept.getFullPathName(), name, 0.0, 0.0, 0.0f);
    // Updated at once, so the next timer tick does not see this addition as a change made
    // elsewhere.
    lastSoundCount = sampler.getNumSounds();
    refreshList();
    if (error.isNotEmpty())
    {
        showRefusal (given, error);
        return error;
    }
    // Relies on the sampler putting a new sound at the end of its list.
    selectSound (lastSoundCount - 1);
    return {};
}

// The message shares infoLabel with the excerpt details, so it stays until a selection or a marker
// drag writes new text there.
void SamplerEditor::showRefusal (const juce::String& fileName, const juce::String& why)
{
    ZORVI_LOG ("ZorviEngine: Sampler - could not add " << fileName << ": " << why);
    // Said where the person looks, rather than a drop that seems to do nothing.
    infoLabel.setText ("Could not add " + fileName + ": " + why, juce::dontSendNotification);
    repaint();
}

// Removes the sound and selects its neighbour. With four sounds, removing index 3 leaves three and
// selects min(3, 2) = 2; removing index 1 keeps index 1, now the sound that followed. Removing the
// last one left passes -1, which clears the view.
void SamplerEditor::removeSelectedSound()
{
    if (! validIndex (selectedSound))
        return;
    // Saved because selectSound overwrites selectedSound, and the choice of neighbour needs the
    // old index.
    const int old = selectedSound;
    sampler.removeSound (old);
    lastSoundCount = sampler.getNumSounds();
    refreshList();
    selectSound (lastSoundCount == 0 ? -1 : juce::jmin (old, lastSoundCount - 1));
}

void SamplerEditor::launchChooser()
{
    if (! pluginAlive)
        return;
    // Held in a member because launchAsync returns at once and the chooser has to live until it
    // answers.
    fileChooser = std::make_unique<juce::FileChooser> ("Load Sample", juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                       "*.wav;*.aiff;*.aif;*.mp3;*.flac;*.ogg", true, false, nullptr);
    juce::Component::SafePointer<SamplerEditor> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [self] (const juce::FileChooser& chooser) {
                                  // Cancelling gives an empty file, which does not exist, so
                                  // nothing is added.
                                  if (self != nullptr && chooser.getResult().existsAsFile())
                                      self->addSoundFromFile (chooser.getResult());
                              });
}

// Keeps the editor in step with the sampler. Additions and removals made here update
// lastSoundCount themselves, so a difference means the count changed elsewhere.
void SamplerEditor::timerCallback()
{
    if (! pluginAlive)
        return;
    const int n = sampler.getNumSounds();
    if (n != lastSoundCount)
    {
        lastSoundCount = n;
        refreshList();
        // The selection moves only if its index no longer exists; it then goes to the last sound,
        // or to none.
        if (selectedSound >= n)
            selectSound (n > 0 ? n - 1 : -1);
    }
    syncPluginToControls();
    // A negative progress means there is no play position to draw, so an idle sampler costs no
    // repaint here.
    if (validIndex (selectedSound) && sampler.getPlaybackProgress (selectedSound) >= 0.0f)
        repaint();
}

// Cuts the area up piece by piece, so the order of the cuts is the layout. The jmin calls keep
// each cut within what is left when the window is small.
void SamplerEditor::resized()
{
    auto inner = innerArea (*this);
    auto column = inner.removeFromLeft (juce::jmin (inner.getWidth(), 150));
    auto buttons = column.removeFromBottom (juce::jmin (28, column.getHeight()));
    addButton.setBounds (buttons.removeFromLeft (column.getWidth() / 2).reduced (2));
    removeButton.setBounds (buttons.reduced (2));
    soundList.setBounds (column.reduced (0, 2));
    inner.removeFromLeft (juce::jmin (8, inner.getWidth()));
    // Taken before the rows are cut, so that the knobs and the switch share the full width right
    // of the list.
    const int rightWidth = inner.getWidth();
    waveformArea = inner.removeFromTop (juce::jmin (inner.getHeight(), innerArea (*this).getHeight() * 55 / 100));
    inner.removeFromTop (juce::jmin (4, inner.getHeight()));
    auto row = inner.removeFromTop (juce::jmin (90, inner.getHeight()));
    // The switch takes what its label needs; the five knobs share the rest.
    const int toggleWidth = juce::jmin (openEndedToggle.widthForLabel(), rightWidth / 3);
    // With a right side of 480 and a switch of 100, each knob gets (480 - 100 - 6) / 5 = 74
    // pixels. The jmax keeps the width from going negative.
    const int knobWidth = juce::jmax (0, rightWidth - toggleWidth - 6) / 5;
    for (auto* k : { &gainKnob, &panKnob, &rootKnob, &minKeyKnob, &maxKeyKnob })
        k->setBounds (row.removeFromLeft (knobWidth).withHeight (90));
    row.removeFromLeft (juce::jmin (2, row.getWidth()));
    openEndedToggle.setBounds (row.withWidth (juce::jmin (toggleWidth, row.getWidth())).withSizeKeepingCentre (juce::jmin (toggleWidth, row.getWidth()), 28));
    inner.removeFromTop (juce::jmin (4, inner.getHeight()));
    infoLabel.setBounds (inner);
}

// Turns a fraction of the file into an x position, leaving 4 pixels free on each side. In an area
// 408 wide, 0.25 lands 4 + 100 pixels from its left edge. mouseDrag does the reverse and paint
// uses the same margin, so the three must agree.
float SamplerEditor::markerX (double fraction) const noexcept
{
    const int w8 = juce::jmax (waveformArea.getWidth() - 8, 0);
    return (float) (waveformArea.getX() + 4 + (int) (fraction * w8));
}

// Returns 1 for the start marker, 2 for the end marker and 0 for neither. A marker can be caught
// within 6 pixels on either side; where both are in reach, the start marker wins because it is
// tested first.
int SamplerEditor::markerHit (juce::Point<int> p) const
{
    if (! validIndex (selectedSound) || fileLengthSeconds <= 0.0 || waveformArea.getWidth() < 1 || waveformArea.getHeight() < 1
        || ! waveformArea.contains (p))
        return 0;
    if (std::abs ((float) p.x - markerX (excerptStart)) <= 6.0f)
        return 1;
    if (std::abs ((float) p.x - markerX (excerptEnd)) <= 6.0f)
        return 2;
    return 0;
}

void SamplerEditor::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (markerHit (e.getPosition()) != 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void SamplerEditor::mouseDown (const juce::MouseEvent& e)
{
    // A press away from the markers clears both flags, and mouseDrag and mouseUp then do nothing.
    const int hit = markerHit (e.getPosition());
    draggingStartMarker = hit == 1;
    draggingEndMarker = hit == 2;
    if (hit != 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

// Moves the held marker on screen only; the sampler hears of it in mouseUp.
void SamplerEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingStartMarker && ! draggingEndMarker)
        return;
    const int w8 = juce::jmax (waveformArea.getWidth() - 8, 0);
    // The reverse of markerX: 104 pixels from the left edge with w8 at 400 gives 0.25. Positions
    // outside the area are held to 0 or 1, and a width of 0 is not divided by.
    const double t = w8 > 0 ? juce::jlimit (0.0, 1.0, (double) (e.x - waveformArea.getX() - 4) / w8) : 0.0;
    // The markers stay at least 0.005 of the file apart, which is 0.05 s in a 10 s file, so they
    // cannot cross.
    if (draggingStartMarker)
        excerptStart = juce::jmax (0.0, juce::jmin (t, excerptEnd - 0.005));
    else
        excerptEnd = juce::jmin (1.0, juce::jmax (t, excerptStart + 0.005));
    repaint();
}

void SamplerEditor::mouseUp (const juce::MouseEvent&)
{
    if (! draggingStartMarker && ! draggingEndMarker)
        return;
    if (validIndex (selectedSound) && fileLengthSeconds > 0.0)
    {
        double start = 0.0, length = 0.0;
        // With both markers at the ends, start and length stay 0, which stands for the whole file.
        // The small margins allow for rounding in the fractions.
        if (excerptStart > 0.0001 || excerptEnd < 0.9999)
        {
            start = fileLengthSeconds * excerptStart;
            length = fileLengthSeconds * (excerptEnd - excerptStart);
        }
        sampler.setSoundExcerpt (selectedSound, start, length);
        showInfo (start, length);
    }
    // From here on syncPluginToControls reads the excerpt from the sampler again, which by now has
    // the new values.
    draggingStartMarker = draggingEndMarker = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

// One usable file is enough to accept the drag; filesDropped skips the others.
bool SamplerEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (auto& f : files)
        if (isValidAudioFile (f))
            return true;
    return false;
}

void SamplerEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void SamplerEditor::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

// Adds the files in the order given. No fileDragExit is relied on after a drop, so the highlight
// is switched off here.
void SamplerEditor::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    for (auto& f : files)
        if (isValidAudioFile (f))
            addSoundFromFile (juce::File (f));
    repaint();
}

// Draws from back to front: box, waveform, shading outside the excerpt, markers, play position,
// and last the drop highlight over all of it.
void SamplerEditor::paint (juce::Graphics& g)
{
    SciFiEditorBase::paint (g);
    const juce::Colour accent (samplerAccent);
    const auto box = waveformArea.toFloat();
    g.setColour (juce::Colour (palette::surface));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (accent.withAlpha (0.3f));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    if (thumbnail.getTotalLength() > 0.0)
    {
        // The same 4 pixel margin as in markerX, so a marker is drawn where the mouse can catch
        // it.
        const juce::Rectangle<float> inner (box.getX() + 4, box.getY() + 4, juce::jmax (0.0f, box.getWidth() - 8),
                                            juce::jmax (0.0f, box.getHeight() - 8));
        const auto area = inner.toNearestInt();
        g.setColour (accent.withAlpha (0.15f));
        thumbnail.drawChannels (g, area, 0.0, thumbnail.getTotalLength(), 1.0f);
        g.setColour (accent.withAlpha (0.8f));
        thumbnail.drawChannels (g, area, 0.0, thumbnail.getTotalLength(), 1.0f);
        if (validIndex (selectedSound) && fileLengthSeconds > 0.0)
        {
            const float sx = inner.getX() + (float) excerptStart * inner.getWidth(), ex = inner.getX() + (float) excerptEnd * inner.getWidth();
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            // The parts outside the excerpt are darkened; a marker at the very end of the file
            // leaves nothing to cover.
            if (excerptStart > 0.0)
                g.fillRect (juce::Rectangle<float> (inner.getX(), inner.getY(), sx - inner.getX(), inner.getHeight()));
            if (excerptEnd < 1.0)
                g.fillRect (juce::Rectangle<float> (ex, inner.getY(), inner.getRight() - ex, inner.getHeight()));
            g.setColour (accent);
            g.fillRect (sx - 1.0f, inner.getY(), 2.0f, inner.getHeight());
            g.fillRect (ex - 1.0f, inner.getY(), 2.0f, inner.getHeight());
            juce::Path markers;
            // The start flag points right and the end flag left, so both lie inside the excerpt
            // and not over the edge of the box.
            markers.addTriangle (sx, inner.getY(), sx + 8, inner.getY(), sx, inner.getY() + 8);
            markers.addTriangle (ex, inner.getY(), ex - 8, inner.getY(), ex, inner.getY() + 8);
            g.fillPath (markers);
        }
        if (validIndex (selectedSound))
        {
            const float progress = sampler.getPlaybackProgress (selectedSound);
            if (progress >= 0.0f)
            {
                // The progress is laid over the full width of the waveform, not over the excerpt:
                // 0.5 is the middle of the file's drawing.
                const float x = inner.getX() + progress * inner.getWidth();
                g.setColour (juce::Colours::white.withAlpha (0.25f));
                g.drawLine (x, inner.getY(), x, inner.getBottom(), 3.0f);
                g.setColour (juce::Colours::white.withAlpha (0.9f));
                g.drawLine (x, inner.getY(), x, inner.getBottom(), 1.5f);
            }
        }
    }
    else
    {
        g.setColour (juce::Colour (palette::muted).withAlpha (0.5f));
        g.setFont (13.0f);
        g.drawText ("Drop audio files here or click [+]", box, juce::Justification::centred, true);
    }
    if (dragOver)
    {
        g.setColour (accent.withAlpha (0.1f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
        g.setColour (accent);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 6.0f, 2.0f);
        g.setFont (16.0f);
        g.drawText ("DROP TO ADD SAMPLE", getLocalBounds(), juce::Justification::centred, true);
    }
}

//==============================================================================
int SamplerEditor::SoundListModel::getNumRows() { return owner->pluginAlive ? owner->sampler.getNumSounds() : 0; }

void SamplerEditor::SoundListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list can ask for a row that the sampler no longer has, for instance after a removal made
    // elsewhere and before the next timer tick.
    if (! owner->validIndex (row))
        return;
    const juce::Colour accent (samplerAccent);
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    if (selected)
    {
        g.setColour (accent.withAlpha (0.2f));
        g.fillRect (bounds);
        g.setColour (accent.withAlpha (0.5f));
        g.drawRect (bounds, 1.0f);
    }
    else if (row % 2 == 0)
    {
        g.setColour (juce::Colour (palette::surface).withAlpha (0.3f));
        g.fillRect (bounds);
    }
    // The name and the key range share this rectangle, one aligned left and the other right.
    const juce::Rectangle<int> text (4, 0, juce::jmax (0, width - 8), height);
    g.setColour (selected ? juce::Colour (palette::bright) : juce::Colour (palette::muted));
    g.setFont (11.0f);
    g.drawText (owner->sampler.getSoundName (row), text, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (palette::muted).withAlpha (0.6f));
    g.setFont (9.0f);
    // A sound that covers keys 0 to 127 shows "C-1-G9".
    g.drawText (midiNoteToName (owner->sampler.getMinKey (row)) + "-" + midiNoteToName (owner->sampler.getMaxKey (row)), text,
                juce::Justification::centredRight, true);
}

// Goes through selectSound, so a click also reloads the waveform, the excerpt and the knobs.
void SamplerEditor::SoundListModel::listBoxItemClicked (int row, const juce::MouseEvent&) { owner->selectSound (row); }
} // namespace zorvi::editors
