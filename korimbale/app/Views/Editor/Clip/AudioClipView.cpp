/*
 * Draws one clip on a lane, with its header, waveform or notes, fades and selection, and keeps its
 * fade handles and regenerate button in step. State arrives through `setClip` and through the
 * handlers connected in the constructor; these lead to `updateChildren`, which ends in a layout,
 * and to a repaint. `paint` either draws directly or copies a cached face image, which can include
 * what lies under the clip so that the view may be opaque. Whenever clip views overlap, the layout
 * and move callbacks take that opacity away again. During a MIDI recording a timer collects live
 * notes and sends them back to the view as a notification.
 */
#include "AudioClipView.h"

#include "../../../Utils/Log.h"
#include "../../../ViewModels/ClipGeneration.h"
#include "../../../Utils/Reactive/NotificationPayload.h"
#include "../../Utils/InstantHelp.h"
#include "../EditorStyle.h"
#include "../../../Layout/Editor/WaveformPeaks.h"
#include "../WaveformView.h"
#include "AudioClipContextMenu.h"

#include <cmath>
#include <tuple>

namespace korimbale
{

namespace
{
const TypeLog log ("AudioClipView: ");

using clipview::headerHeight;

/** The platform's standard dark grey (one third white). */
const juce::Colour darkGrey = juce::Colour::greyLevel (1.0f / 3.0f);
const juce::Colour waveformGrey { clipview::waveformGrey };

/** A path through points with smooth steps between them: each segment a
    cubic whose control points sit at its horizontal middle. */
juce::Path smoothOutline (const std::vector<clipview::Point>& points, juce::Point<float> origin)
{
    juce::Path p;
    if (points.empty())
        return p;
    p.startNewSubPath (origin.x + (float) points[0].x, origin.y + (float) points[0].y);
    for (std::size_t k = 1; k < points.size(); ++k)
    {
        const auto& a = points[k - 1];
        const auto& b = points[k];
        // From (0, 0) to (10, 8) the middle is 5 and the control points are (5, 0) and (5, 8), so
        // the curve leaves and arrives horizontally and neighbouring segments join without a kink.
        const auto mid = (float) (a.x + (b.x - a.x) * 0.5);
        p.cubicTo (origin.x + mid, origin.y + (float) a.y, origin.x + mid, origin.y + (float) b.y, origin.x + (float) b.x, origin.y + (float) b.y);
    }
    // A straight line back to the first point makes the outline an area that can be filled.
    p.closeSubPath();
    return p;
}

// The notes of a MIDI clip inside it: pitch 127 at the top of the body and
// pitch 0 just below it, each bar 8 high and at least 12 wide, its darkness
// following its velocity. Notes outside the clip's time are left out.
void paintMiniRoll (juce::Graphics& g, const std::vector<MidiNote>& notes, float clipDuration, juce::Rectangle<float> area)
{
    // Written as a negated comparison so that a duration that is not a number is turned away along
    // with zero and negative ones; the duration is a divisor below.
    if (notes.empty() || ! (clipDuration > 0.0f) || area.isEmpty())
        return;
    const auto d = (double) clipDuration;
    const auto W = (double) area.getWidth(), H = (double) area.getHeight();
    g.saveState();
    // The minimum width and the low pitches can push bars past the area, so drawing is cut at its
    // edges.
    g.reduceClipRegion (area.toNearestIntEdges());
    for (const auto& n : notes)
    {
        // Note times count from the clip's start. In a 4 s clip a note from -0.5 s lasting 1 s
        // overlaps and stays, while one starting at 4 s is skipped.
        if (! ((float) n.startTime < clipDuration && (float) (n.startTime + n.duration) > 0.0f))
            continue;
        // A 0.1 s note in a 4 s clip 400 wide would be 10 wide and is widened to 12.
        const auto w = std::max (W * n.duration / d, 12.0);
        const auto x = W * n.startTime / d;
        // The centre of the bar, 4 being half its height. With a height of 127, pitch 60 has its
        // centre at 71 and its bar runs from 67 to 75.
        const auto centreY = H * (1.0 - (double) n.pitch / 127.0) + 4.0;
        // Held to 1 to 127 so that the alpha stays between 0.3 and 1; velocity 64 gives 0.3 + 0.7
        // * 63 / 126 = 0.65.
        const auto velocity = (double) std::clamp<std::int64_t> (n.velocity, 1, 127);
        g.setColour (juce::Colours::black.withAlpha ((float) (0.3 + 0.7 * (velocity - 1.0) / 126.0)));
        g.fillRect (juce::Rectangle<double> (area.getX() + x, area.getY() + centreY - 4.0, w, 8.0).toFloat());
    }
    g.restoreState();
}

// Fills with the colour the caller has set. The width is rounded up to whole pixels for the peaks,
// so a box 100.4 wide asks for 101.
void paintEnvelope (juce::Graphics& g, const std::vector<float>& peaks, juce::Rectangle<float> box)
{
    if (peaks.empty() || box.getWidth() < 1.0f)
        return;
    g.fillPath (WaveformView::envelope (WaveformPeaks::forWidth (peaks, std::max (1, (int) std::ceil (box.getWidth()))), box));
}

} // namespace

//==============================================================================
class AudioClipView::RegenerateButton final : public juce::Component
{
public:
    // `owner` has to be initialised before `help`, because `tip()` reads it. Members are
    // initialised in the order of their declaration, so that order must stay.
    explicit RegenerateButton (AudioClipView& o) : owner (o),
                                                   help (*this, tip())
    {
        setComponentID ("clip.regenerate." + juce::String (owner.clip.id));
        setTitle ("Regenerate");
    }
    juce::String tip() const
    {
        // `mouseUp` looks in the same map, so the tip and the action agree on whether the clip is
        // MIDI.
        return owner.vm.generatedMidiClipMetadata->count (owner.clip.id) > 0 ? "Regenerate MIDI" : "Regenerate audio";
    }
    void paint (juce::Graphics& g) override
    {
        const auto box = getLocalBounds().toFloat();
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRoundedRectangle (box, 4.0f);
        if (owner.isRegenerating)
        {
            juce::Path arc;
            // At the button's 20 x 20 the inset is 20 * 0.15 + 2 = 5, which leaves a ring 10
            // across; the arc covers three quarters of it.
            const auto r = box.reduced (box.getWidth() * 0.15f + 2.0f);
            arc.addCentredArc (r.getCentreX(), r.getCentreY(), r.getWidth() * 0.5f, r.getHeight() * 0.5f, 0.0f, 0.0f,
                               juce::MathConstants<float>::pi * 1.5f, true);
            g.setColour (juce::Colours::white);
            g.strokePath (arc, juce::PathStrokeType (1.8f));
        }
        else
            theme::drawSymbol (g, "arrow.clockwise.square", box, 12.0f, juce::Colours::white);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        // Releasing outside the button cancels the click, and a popup-menu click does not start a
        // run.
        if (e.mods.isPopupMenu() || ! getLocalBounds().contains (e.getPosition()))
            return;
        // The spinner follows the edit view model's set of clips being made
        // again: it stops on every ending of the run, a refused one too.
        auto& vm = owner.vm;
        // A copy, because the run may lead to `setClip` replacing the owner's clip or to
        // `updateChildren` deleting this button.
        const auto clip = owner.clip;
        if (vm.generatedMidiClipMetadata->count (clip.id) > 0)
            ClipGeneration::regenerateMidiClip (vm, clip);
        else
            ClipGeneration::regenerateAudioForClip (vm, clip);
    }

private:
    AudioClipView& owner;
    InstantHelp help;
};

//==============================================================================
std::string AudioClipView::identity (const AudioClip& c)
{
    return c.id + "@" + juce::String (c.startTime, 3).toStdString() + ":" + juce::String (c.duration, 3).toStdString();
}

AudioClipView::AudioClipView (ArrangementContext& c, const AudioClip& initial) : context (c),
                                                                                 vm (c.editViewModel),
                                                                                 clip (initial)
{
    setComponentID ("clip." + juce::String (clip.id));
    setRepaintsOnMouseActivity (false);
    updateDescription();

    // The notes a MIDI clip shows, from the store, live while it records.
    auto& midi = MidiDataManager::shared();
    // Null when the track is not in the list; the clip is then treated as not MIDI and shows no
    // notes.
    const auto* t = track();
    if (t == nullptr)
        log ("Could not find track with id " + juce::String (clip.trackId));
    else if (t->type == TrackType::midi)
    {
        // While this clip is being recorded its notes are not loaded from the engine's clip; the
        // timer brings them in live.
        if (isRecordingIntoThis())
            (void) midi.getMidiDataForClip (clip.id, (double) clip.duration);
        else
            midi.loadMidiDataForClipFromEngine (clip.id, std::to_string (t->engineTrackId), false);
    }
    updateMidiNotes();

    auto& rs = context.state.recordingState;
    // The `changed` signal does not say what changed, so the handler compares against these two
    // values. Without them each change of the recording state would restart or stop the timer.
    lastIsRecording = rs.isRecording.get();
    lastRecordingClipId = rs.recordingClipId.get();
    connections += rs.changed.connect ([this] {
        auto& r = context.state.recordingState;
        const auto recording = r.isRecording.get();
        const auto recordingId = r.recordingClipId.get();
        if (recording != lastIsRecording)
        {
            lastIsRecording = recording;
            if (recording && isRecordingIntoThis())
                startUpdateTimer();
            else
                stopUpdateTimer();
        }
        // Both blocks may run in one call, for instance when the recording flag and the clip id
        // change together. `startUpdateTimer` stops the old timer first, so a second start does no
        // harm.
        if (recordingId != lastRecordingClipId)
        {
            lastRecordingClipId = recordingId;
            if (recordingId && *recordingId == clip.id && recording)
                startUpdateTimer();
            else
                stopUpdateTimer();
        }
        // Repainted on each change of the recording state while this clip is the target, whether
        // or not the timer was touched; this also drives the preview of an audio take, which has
        // no timer.
        if (recordingId && *recordingId == clip.id)
            repaint();
    });
    if (isMidiTrack())
        connections += midi.changed.connect ([this] {
            // The connection is made once, on the track type found at construction, but the track
            // can be gone when the signal comes.
            if (! isMidiTrack())
                return;
            const auto& r = context.state.recordingState;
            // While a recording runs into another clip, this one keeps the notes it has.
            if (r.isRecording.get() && ! isRecordingIntoThis())
                return;
            midiNotes = MidiDataManager::shared().getMidiDataForClip (clip.id, (double) clip.duration)->notes.get();
            updateChildren();
            repaint();
        });
    // A record that arrives later (the session's sidecar, a generation) brings the regenerate control.
    const auto recordsChanged = [this] (const auto&) {
        updateChildren();
        repaint();
    };
    connections += vm.generatedClipMetadata.onChange (recordsChanged);
    connections += vm.generatedMidiClipMetadata.onChange (recordsChanged);
    // A run may already be going when the view is built, so the first state is read here.
    isRegenerating = vm.regeneratingClipIds->count (clip.id) > 0;
    connections += vm.regeneratingClipIds.onChange ([this] (const std::set<std::string>& ids) {
        // The set covers all clips being made again; a repaint follows when this clip enters or
        // leaves it.
        if (const bool now = ids.count (clip.id) > 0; now != isRegenerating)
        {
            isRegenerating = now;
            repaint();
            if (regenerateButton != nullptr)
                regenerateButton->repaint();
        }
    });
    // A view built in the middle of a recording has that state as its starting values, so the
    // handler above would see no change and would not start the timer.
    if (isRecordingIntoThis())
        startUpdateTimer();
    updateChildren();
}

// The preview is shared by the whole arrangement, so it is cleared only if this view started the
// drag; otherwise the ghost of another clip's drag would vanish.
AudioClipView::~AudioClipView()
{
    stopUpdateTimer();
    if (isDraggingClip)
        context.dragPreview = std::nullopt;
    dropTrimPreviews();
}

void AudioClipView::setClip (const AudioClip& c)
{
    clip = c;
    // `paint` checks the image against size, scale, track colour and underlay, not against the
    // clip's name, colour, selection or waveform. Without this reset a change to those would go on
    // showing the old face.
    faceImage = faceTop = faceRest = {};
    updateDescription();
    updateChildren();
    repaint();
}

void AudioClipView::updateDescription()
{
    // Named as its header shows it.
    setTitle (juce::String::fromUTF8 (clip.name.c_str()));
    editor::setAccessibilityValue (*this, clipview::accessibilityValue (clip.isSelected, clip.isDisabled));
}

const Track* AudioClipView::track() const
{
    // Asked on every paint: the place it was found last is tried first, so a
    // lane's clips do not search the whole track list each frame.
    const auto& tracks = context.state.trackList.tracks.get();
    // Range and id are both checked, so a stale hint costs a search and nothing else. If the track
    // has moved from index 3 to 1, the check fails, the loop finds it and 1 is kept for the next
    // call. The pointer returned is into the list and must not be kept across a change of it.
    if (trackHint < tracks.size() && tracks[trackHint].id == clip.trackId)
        return &tracks[trackHint];
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == clip.trackId)
        {
            trackHint = i;
            return &tracks[i];
        }
    return nullptr;
}

bool AudioClipView::isMidiTrack() const
{
    const auto* t = track();
    return t != nullptr && t->type == TrackType::midi;
}

bool AudioClipView::isRecordingIntoThis() const
{
    const auto& r = context.state.recordingState;
    // An empty optional is unequal to a filled one, so no match is possible while no clip id is
    // set.
    return r.isRecording.get() && r.recordingClipId.get() == std::optional<std::string> (clip.id);
}

bool AudioClipView::isRecordingPreview() const { return isRecordingIntoThis(); }

float AudioClipView::clipX() const { return clip.startTime * vm.pixelsPerSecond.get(); }
float AudioClipView::trackHeight() const { return (float) getHeight(); }
float AudioClipView::bodyWidth() const { return (float) getWidth(); }
float AudioClipView::bodyHeight() const { return std::max (0.0f, (float) getHeight() - headerHeight); }

void AudioClipView::fadeChanged()
{
    // The fades are painted on top of the cached face, so the image stays valid here. The repaint
    // starts below the header, which no fade touches.
    updateChildren();
    repaint (0, (int) headerHeight, getWidth(), getHeight());
}

void AudioClipView::updateChildren()
{
    // A clip that shows notes has no fade handles, just as `paint` draws no fades for it. Both
    // handles are made and removed as a pair, and they are left in place while either is dragged,
    // since deleting a component in mid-drag would end the drag.
    const bool handles = clip.isSelected && midiNotes.empty();
    if (handles && fadeInHandle == nullptr)
    {
        fadeInHandle = std::make_unique<FadeHandle> (*this, false);
        fadeOutHandle = std::make_unique<FadeHandle> (*this, true);
        addAndMakeVisible (*fadeInHandle);
        addAndMakeVisible (*fadeOutHandle);
    }
    else if (! handles && fadeInHandle != nullptr && ! fadeInHandle->isDragging() && ! fadeOutHandle->isDragging())
    {
        fadeInHandle.reset();
        fadeOutHandle.reset();
    }
    const bool generated = ClipGeneration::isGeneratedClip (vm, clip);
    if (generated && regenerateButton == nullptr)
    {
        regenerateButton = std::make_unique<RegenerateButton> (*this);
        addAndMakeVisible (*regenerateButton);
    }
    else if (! generated)
        regenerateButton.reset();
    // Called directly because the view's own size has not changed, yet a child just made has no
    // bounds.
    resized();
}

void AudioClipView::resized()
{
    showThroughWhereClipsMeet();
    const auto size = (int) clipview::fadeHandleSize;
    if (fadeInHandle != nullptr && fadeOutHandle != nullptr)
    {
        // During a drag of either handle these positions are used as they are; separating the
        // handles then would shift the dragged one away from its fade.
        auto inX = fadeInHandle->currentX(), outX = fadeOutHandle->currentX();
        // Resting handles where the fades meet sit side by side, both in reach.
        if (! fadeInHandle->isDragging() && ! fadeOutHandle->isDragging())
            std::tie (inX, outX) = clipview::separatedFadeHandles (inX, outX, bodyWidth());
        for (auto [handle, x] : { std::pair { fadeInHandle.get(), inX }, std::pair { fadeOutHandle.get(), outX } })
        {
            handle->describe();
            handle->setInterceptsMouseClicks (true, false);
            // Centred on x at the top of the body: a handle 12 wide at x = 30 has its left edge at
            // 24.
            handle->setBounds ((int) std::round (x) - size / 2, (int) headerHeight, size, size);
        }
    }
    // An offset of 24 for a button of 20 leaves a margin of 4 to the right and bottom edges.
    if (regenerateButton != nullptr)
        regenerateButton->setBounds (getWidth() - 24, getHeight() - 24, 20, 20);
}

//==============================================================================
void AudioClipView::paintFace (juce::Graphics& g, const std::optional<std::string>& trackColour, bool withContents) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The header: the name on the clip's colour.
    g.setColour (juce::Colour (clipview::headerColour (trackColour, clip.color)).withMultipliedAlpha (clip.isDisabled ? 0.4f : 1.0f));
    g.fillRect (0.0f, 0.0f, w, headerHeight);
    g.setColour (juce::Colours::black);
    g.setFont (theme::font (11.0f, theme::Weight::medium));
    g.drawText (juce::String (clip.name), juce::Rectangle<float> (6.0f, 0.0f, std::max (0.0f, w - 12.0f), headerHeight - 1.0f),
                juce::Justification::centredLeft, true);
    g.setColour (darkGrey);
    g.fillRect (0.0f, headerHeight - 1.0f, w, 1.0f);

    // The body and its waveform.
    const juce::Rectangle<float> body (0.0f, headerHeight, w, std::max (0.0f, h - headerHeight));
    if (clip.isSelected)
        g.setColour (juce::Colours::white.withAlpha (0.8f));
    else
        g.setColour (juce::Colour (clipview::bodyColour (trackColour, clip.color)).withAlpha (clip.isDisabled ? 0.3f : 0.8f));
    g.fillRect (body);
    // True when the cached image is being filled. In direct drawing `paint` adds the contents
    // itself, as notes, a recording or a disabled clip need other treatment there.
    if (withContents)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (body.toNearestInt());
        paintContents (g, clip, {}, body);
    }
}

// Separates the fully opaque rows at the top of the face from the rest, so that they can be copied
// without blending. `paint` calls it for an image made without an underlay, which is ARGB; the
// pixel casts below rely on that format.
void AudioClipView::splitFaceImage()
{
    faceTop = faceRest = {};
    // Split only where a pixel of the image is a pixel of the display: at
    // another scale a seam between two images would show.
    if (faceImageScale != 1.0f || ! faceImage.isValid())
        return;
    const auto width = faceImage.getWidth(), height = faceImage.getHeight();
    const juce::Image::BitmapData face (faceImage, juce::Image::BitmapData::readOnly);
    int opaqueRows = 0;
    // Counts from the top and ends at the first row with a translucent pixel. Under an opaque
    // header the body's alpha of 0.8 ends the count, so the top part is then the header.
    for (; opaqueRows < height; ++opaqueRows)
    {
        bool opaque = true;
        for (int x = 0; x < width && opaque; ++x)
            opaque = reinterpret_cast<const juce::PixelARGB*> (face.getPixelPointer (x, opaqueRows))->getAlpha() == 0xff;
        if (! opaque)
            break;
    }
    if (opaqueRows == 0)
        return;
    faceTop = juce::Image (juce::Image::RGB, width, opaqueRows, false);
    const juce::Image::BitmapData top (faceTop, juce::Image::BitmapData::writeOnly);
    // Dropping the alpha loses nothing: each of these pixels was found to have alpha 0xff, where
    // premultiplied and plain colour are the same.
    for (int y = 0; y < opaqueRows; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<juce::PixelRGB*> (top.getPixelPointer (x, y))->set (*reinterpret_cast<const juce::PixelARGB*> (face.getPixelPointer (x, y)));
    // The clipped image refers to the pixels of `faceImage` and does not copy them.
    if (opaqueRows < height)
        faceRest = faceImage.getClippedImage ({ 0, opaqueRows, width, height - opaqueRows });
}

// Looks at visible siblings in the same parent and gives an empty list without a parent. Bounds
// that merely touch do not count: clips at 0 to 100 and 100 to 200 do not meet.
std::vector<AudioClipView*> AudioClipView::clipViewsItMeets() const
{
    std::vector<AudioClipView*> met;
    if (auto* lane = getParentComponent())
        for (auto* sibling : lane->getChildren())
            if (auto* other = dynamic_cast<AudioClipView*> (sibling); other != nullptr && other != this && other->isVisible() && other->getBounds().intersects (getBounds()))
                met.push_back (other);
    return met;
}

std::optional<TrackView::Underlay> AudioClipView::underlayToKeep() const
{
    auto* lane = dynamic_cast<TrackView*> (getParentComponent());
    // Another clip's view over or under this one shows through it.
    if (lane == nullptr || ! clipViewsItMeets().empty())
        return std::nullopt;
    // Covers the horizontal span of this view on the lane. An empty result makes `paint` keep a
    // translucent image, or draw directly.
    return lane->underlay (getX(), getRight());
}

// JUCE leaves out what lies behind an opaque component, so where two clips overlap neither may
// stay opaque or the other would be missing there. The repaint lets `paint` choose its image again
// without the underlay.
void AudioClipView::showThroughWhereClipsMeet()
{
    if (! isVisible())
        return;
    for (auto* other : clipViewsItMeets())
        for (auto* view : { static_cast<AudioClipView*> (this), other })
            if (view->isOpaque())
            {
                view->setOpaque (false);
                view->repaint();
            }
}

// A change of position alone does not call `resized`, so the overlap has to be checked here as
// well.
void AudioClipView::moved()
{
    showThroughWhereClipsMeet();
}

// On joining a lane the view gets siblings it may overlap without any move or resize.
void AudioClipView::parentHierarchyChanged()
{
    showThroughWhereClipsMeet();
}

void AudioClipView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto* t = track();
    const auto trackColour = t != nullptr ? t->color : std::optional<std::string>();

    // Header, body and waveform were most of a scroll step's drawing (the
    // waveform's paths above all): an enabled audio clip draws them once into
    // an image of its size and each frame copies it. A clip wider than a few
    // screens at this zoom is drawn directly (its image would be as wide).
    const auto scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Rounded up so the image covers a broken last pixel: 101 wide at scale 1.5 is 151.5, hence
    // 152.
    const auto pixelWidth = (int) std::ceil (w * scale), pixelHeight = (int) std::ceil (h * scale);
    // Notes, a running take and disabled clips are drawn afresh each frame; the image holds the
    // face of an enabled clip with its waveform.
    const bool fromImage = midiNotes.empty() && ! isRecordingPreview() && ! clip.isDisabled && pixelWidth > 0 && pixelHeight > 0
                           && pixelWidth <= maxFaceImageWidth;
    const bool sizeCurrent = ! faceImage.isNull() && faceImage.getWidth() == pixelWidth && faceImage.getHeight() == pixelHeight && faceImageScale == scale
                             && faceTrackColour == trackColour;
    // A size drawn for the first time (a zoom step) is drawn directly: the
    // image pays only from the second frame of a size on.
    const juce::Point<int> pixelSize (pixelWidth, pixelHeight);
    // On the first frame of a new size neither condition holds, so it is drawn directly and its
    // size noted. The second frame matches `lastDirectSize` and builds the image, and later frames
    // find it current. After `setClip` has emptied the image the noted size still matches, so it
    // is rebuilt at once.
    const bool useImage = fromImage && (sizeCurrent || pixelSize == lastDirectSize);
    // Blending the translucent body over the lane was most of what was left:
    // the image also holds what lies under the clip, and is then copied.
    const auto under = useImage || isOpaque() ? underlayToKeep() : std::nullopt;
    // The underlay is compared by value, so a change in what lies under the clip, or a clip now
    // overlapping it, rebuilds an image of the right size.
    const bool imageCurrent = sizeCurrent && faceUnder == under;
    // Opaque for this frame (the lane was left out under it) but with no
    // image that holds what lies under it: that first, as the lane draws it.
    if (isOpaque() && ! (useImage && under))
        if (auto* lane = dynamic_cast<TrackView*> (getParentComponent()); lane != nullptr)
            if (const auto lying = under ? under : lane->underlay (getX(), getRight()))
                TrackView::paintUnderlay (g, *lying, getBounds());
    if (useImage)
    {
        if (! imageCurrent)
        {
            // With an underlay each pixel ends up covered, so no alpha is needed. The image starts
            // cleared because the translucent body blends with whatever is already in it.
            faceImage = juce::Image (under ? juce::Image::RGB : juce::Image::ARGB, pixelWidth, pixelHeight, true);
            faceImageScale = scale;
            faceTrackColour = trackColour;
            faceUnder = under;
            {
                juce::Graphics image (faceImage);
                // The painters work in the view's own units; this maps them to the image's
                // physical pixels.
                image.addTransform (juce::AffineTransform::scale (scale));
                if (under)
                    TrackView::paintUnderlay (image, *under, getBounds());
                paintFace (image, trackColour, true);
            }
            if (! under)
                splitFaceImage();
        }
        // Images are drawn with the opacity of the graphics state, so it is set to full first.
        g.setOpacity (1.0f);
        if (faceTop.isValid())
        {
            g.drawImageAt (faceTop, 0, 0);
            if (faceRest.isValid())
                g.drawImageAt (faceRest, 0, faceTop.getHeight());
        }
        else
            g.drawImageTransformed (faceImage, juce::AffineTransform::scale (1.0f / scale));
    }
    else
    {
        // The image is dropped and the size noted, which lets the next frame at this size build a
        // new one.
        faceImage = faceTop = faceRest = {};
        faceUnder.reset();
        lastDirectSize = pixelSize;
        paintFace (g, trackColour, false);
    }
    // Opaque from the next frame on while the image holds what lies under it.
    setOpaque (useImage && faceUnder.has_value());

    const juce::Rectangle<float> body (0.0f, headerHeight, w, std::max (0.0f, h - headerHeight));
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (body.toNearestInt());
        // The layer fades waveform or notes, selection and fades as one group, so overlapping
        // parts do not add up. It has to be ended before the saved state is restored.
        if (clip.isDisabled)
            g.beginTransparencyLayer (0.3f);
        // Notes take precedence over the recording preview. The waveform comes last and is left
        // out when the image was used, since it already holds it and a second pass would darken
        // it.
        if (! midiNotes.empty())
            paintMiniRoll (g, midiNotes, clip.duration, body.withTrimmedBottom (2.0f));
        else if (isRecordingPreview())
            paintRecording (g, body);
        else if (! useImage)
            paintContents (g, clip, {}, body);
        if (clip.selectionStart && clip.selectionEnd && clip.duration > 0.0f)
        {
            // The selection is read as seconds from the clip's start: 2 to 4 s of an 8 s clip 400
            // wide covers x 100 to 200. `min` and `abs` below allow for ends given in reverse
            // order.
            const auto x0 = w * (*clip.selectionStart / clip.duration), x1 = w * (*clip.selectionEnd / clip.duration);
            g.setColour (theme::colours::accent.withAlpha (0.3f));
            g.fillRect (juce::Rectangle<float> (std::min (x0, x1), body.getY(), std::abs (x1 - x0), body.getHeight()));
        }
        if (midiNotes.empty())
            paintFades (g, body);
        if (clip.isDisabled)
            g.endTransparencyLayer();
    }

    // Drawn last and outside the layer, so the edges keep full strength on a disabled clip and lie
    // over its contents.
    g.setColour (darkGrey);
    g.fillRect (0.0f, 0.0f, 1.0f, h);
    g.fillRect (w - 1.0f, 0.0f, 1.0f, h);
}

// Shared by the live view and the drag ghost. Notes win if there are any, then the stereo
// waveform, then the mono one; with none of them the body stays blank.
void AudioClipView::paintContents (juce::Graphics& g, const AudioClip& c, const std::vector<MidiNote>& notes, juce::Rectangle<float> area)
{
    if (! notes.empty())
    {
        paintMiniRoll (g, notes, c.duration, area.withTrimmedBottom (2.0f));
        return;
    }
    g.setColour (waveformGrey);
    const auto box = area.reduced (4.0f, 2.0f);
    // Both channels have to be present and filled; with one missing the mono data is used. Left
    // takes the upper half and right the lower, with a line between them.
    if (c.waveformLeft && c.waveformRight && ! c.waveformLeft->empty() && ! c.waveformRight->empty())
    {
        paintEnvelope (g, *c.waveformLeft, box.withHeight (box.getHeight() * 0.5f));
        paintEnvelope (g, *c.waveformRight, box.withTrimmedTop (box.getHeight() * 0.5f));
        g.setColour (juce::Colours::grey.withAlpha (0.3f));
        g.fillRect (box.getX(), box.getCentreY() - 0.5f, box.getWidth(), 1.0f);
    }
    else if (c.waveformData && ! c.waveformData->empty())
        paintEnvelope (g, *c.waveformData, box);
}

void AudioClipView::paintRecording (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto box = area.reduced (4.0f, 2.0f);
    const auto spacing = clipview::recordingSpacing (vm.pixelsPerSecond.get(), vm.recordingPreviewInterval.get());
    const auto h = (double) box.getHeight();
    g.setColour (waveformGrey);
    const auto& left = vm.recordingWaveformLeft.get();
    const auto& right = vm.recordingWaveformRight.get();
    if (left && right)
    {
        // For a box 80 high the last two arguments are 40 and 20 for the left channel, 40 and 60
        // for the right, and 80 and 40 for the mono outline below.
        g.fillPath (smoothOutline (clipview::recordingEnvelope (*left, spacing, h * 0.5, h * 0.25), box.getTopLeft()));
        g.fillPath (smoothOutline (clipview::recordingEnvelope (*right, spacing, h * 0.5, h * 0.75), box.getTopLeft()));
        g.setColour (juce::Colours::grey.withAlpha (0.3f));
        g.fillRect (box.getX(), box.getY() + (float) (h * 0.5) - 0.5f, box.getWidth(), 1.0f);
    }
    else if (! vm.recordingWaveformData->empty())
        g.fillPath (smoothOutline (clipview::recordingEnvelope (vm.recordingWaveformData.get(), spacing, h, h * 0.5), box.getTopLeft()));
}

void AudioClipView::paintFades (juce::Graphics& g, juce::Rectangle<float> body) const
{
    const auto w = (double) body.getWidth(), h = (double) body.getHeight();
    g.setColour (juce::Colours::black.withAlpha (clip.isSelected ? 0.4f : 0.2f));
    for (const bool out : { false, true })
    {
        // While a fade is dragged its temporary value stands in for the stored one, so the curve
        // follows the drag before the clip itself changes.
        const auto value = out ? tempFadeOut.value_or (clip.fadeOut) : tempFadeIn.value_or (clip.fadeIn);
        if (! (value > 0.0))
            continue;
        const auto fw = clipview::fadeWidth (w, value, (double) clip.duration);
        const auto points = clipview::fadeCurvePoints (out, fw, h, out ? clip.fadeOutType : clip.fadeInType, w);
        juce::Path region;
        const auto at = [&body] (double x, double y) { return juce::Point<float> (body.getX() + (float) x, body.getY() + (float) y); };
        // The region runs along the top edge and back over the curve in reverse. A fade-in 50 wide
        // goes from (0, 0) to (50, 0), along the curve, to the lower left corner and up the left
        // edge; a fade-out closes straight from the curve to its start.
        region.startNewSubPath (at (out ? w - fw : 0.0, 0.0));
        region.lineTo (at (out ? w : fw, 0.0));
        for (auto p = points.rbegin(); p != points.rend(); ++p)
            region.lineTo (at (p->x, p->y));
        if (! out)
            region.lineTo (at (0.0, h));
        region.closeSubPath();
        g.fillPath (region);
    }
}

void AudioClipView::paintGhost (juce::Graphics& g, const DragPreviewData& d, juce::Rectangle<float> box, const std::vector<Track>& tracks)
{
    // The body takes the colour of the track the clip comes from, looked up here, while the header
    // uses the colour carried in the drag data. If the track is not found, `bodyColour` gets no
    // track colour.
    std::optional<std::string> bodyTrackColour;
    for (const auto& t : tracks)
        if (t.id == d.clipTrackId)
        {
            bodyTrackColour = t.color;
            break;
        }
    auto header = box.withHeight ((float) d.headerHeight);
    g.setColour (juce::Colour (clipview::headerColour (d.trackColorString, d.clipColor)));
    g.fillRect (header);
    g.setColour (juce::Colours::black);
    g.setFont (theme::font (11.0f, theme::Weight::medium));
    g.drawText (juce::String (d.clipName), header.reduced (6.0f, 0.0f), juce::Justification::centredLeft, true);
    g.setColour (darkGrey);
    g.fillRect (header.removeFromBottom (1.0f));

    const auto body = box.withTrimmedTop ((float) d.headerHeight);
    g.setColour (d.clipIsSelected ? juce::Colours::white.withAlpha (0.8f) : juce::Colour (clipview::bodyColour (bodyTrackColour, d.clipColor)).withAlpha (0.8f));
    g.fillRect (body);
    // The drag data carries no clip, but `paintContents` needs one, so one is put together for
    // this frame with its end at start plus duration. Its fades and selection are left empty and
    // are not painted on the ghost.
    AudioClip ghost (d.clipId, d.clipTrackId, d.clipName, d.clipStartTime, d.clipDuration, d.clipStartTime + d.clipDuration, std::nullopt, d.clipColor,
                     d.waveformData, d.waveformLeft, d.waveformRight, std::nullopt, std::nullopt, false, 0.0, 0.0, 1, 1, std::nullopt, std::nullopt,
                     d.clipIsSelected);
    const auto data = MidiDataManager::shared().getMidiDataForClip (d.clipId, (double) d.clipDuration);
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (body.toNearestInt());
        paintContents (g, ghost, data->notes.get(), body);
    }
    g.setColour (darkGrey);
    g.fillRect (box.withWidth (1.0f));
    g.fillRect (box.withTrimmedLeft (box.getWidth() - 1.0f));

    switch (clipview::ghostTint (d.targetTrackId, d.clipTrackId, tracks))
    {
        case clipview::GhostTint::neutral:
            g.setColour (juce::Colours::white.withAlpha (0.15f));
            break;
        case clipview::GhostTint::accepted:
            g.setColour (juce::Colours::green.withAlpha (0.2f));
            break;
        case clipview::GhostTint::refused:
            g.setColour (juce::Colours::red.withAlpha (0.2f));
            break;
    }
    // Laid over header, body and contents alike, so the whole ghost shows whether the target track
    // takes the clip.
    g.fillRect (box);
}

//==============================================================================
void AudioClipView::showContextMenu()
{
    AudioClipContextMenu::show (context, clip, *this);
}

//==============================================================================
void AudioClipView::updateMidiNotes()
{
    // A clip that is not on a MIDI track must have no notes here, because an empty list is what
    // makes `paint` show the waveform and `updateChildren` offer the fade handles.
    if (! isMidiTrack())
    {
        midiNotes.clear();
        return;
    }
    const auto notes = MidiDataManager::shared().getMidiDataForClip (clip.id, (double) clip.duration)->notes.get();
    if (notes.size() != midiNotes.size())
        midiNotes = notes;
}

void AudioClipView::startUpdateTimer()
{
    // Stopping first drops the earlier observer, so repeated starts leave one timer and one
    // subscription.
    stopUpdateTimer();
    if (! isMidiTrack())
        return;
    updateMidiNotes();
    // Ten polls a second; each tick does its own check of whether there is anything to fetch.
    startTimer (100);
    notesObserver = NotificationCenter::shared().addObserver (notifications::updateMidiNotesForClip, [this] (const Notification& n) {
        const auto* info = n.userInfo.getDynamicObject();
        // The notification is shared by all clips, so one without a text id or with another clip's
        // id is ignored.
        if (info == nullptr || ! info->getProperty ("clipId").isString() || info->getProperty ("clipId").toString() != juce::String (clip.id))
            return;
        if (const auto* notes = payloadOf<std::vector<MidiNote>> (info->getProperty ("notes")))
        {
            midiNotes = *notes;
            updateChildren();
            repaint();
        }
    });
}

// May be called when nothing is running, as the destructor and a restart do. Assigning an empty
// observer ends the subscription.
void AudioClipView::stopUpdateTimer()
{
    stopTimer();
    notesObserver = {};
}

void AudioClipView::timerCallback()
{
    // The timer keeps running while playback is stopped or another clip is the target; such ticks
    // just do nothing.
    const auto& r = context.state.recordingState;
    if (! r.isRecording.get() || r.recordingClipId.get() != std::optional<std::string> (clip.id) || ! context.state.playbackState.isPlaying.get())
        return;
    // The work runs later on the message thread and the view may be deleted by then, hence the
    // binding through `weakSelf` and the copies of id and duration.
    juce::MessageManager::callAsync (weakSelf.bind ([id = clip.id, duration = clip.duration] (AudioClipView& self) {
        auto& midi = MidiDataManager::shared();
        if (const auto* t = self.track(); t != nullptr && t->type == TrackType::midi)
        {
            const auto live = midi.loadLiveMidiNotes (std::to_string (t->engineTrackId), (double) self.context.state.recordingState.recordingStartTime.get());
            // A poll that returns no notes leaves the stored ones alone; the stored notes are sent
            // out either way.
            if (! live.empty())
                midi.addLiveMidiNotesToClip (id, live);
        }
        // The `juce::var` made in the post below takes a counted reference to this object, which
        // frees it after its last use.
        auto* info = new juce::DynamicObject();
        info->setProperty ("clipId", juce::String (id));
        info->setProperty ("notes", payload (midi.getMidiDataForClip (id, (double) duration)->notes.get()));
        // This comes back to the view through the observer set in `startUpdateTimer`, which takes
        // over the notes and repaints.
        NotificationCenter::shared().post (notifications::updateMidiNotesForClip, juce::var (info));
    }));
}

} // namespace korimbale
