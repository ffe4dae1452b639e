#pragma once

#include "../ArrangementViews.h"
#include "../TrackView.h"
#include "../../../Layout/Editor/ClipRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace korimbale
{

class AudioClipView;

/** One fade handle of a selected clip: a 10-point square on the top edge of
    the clip's body. A drag sets the fade's length (shown provisionally, sent
    once at the end); a secondary click opens the curve-type popover. */
class FadeHandle final : public juce::Component
{
public:
    FadeHandle (AudioClipView& owner, bool fadeOut);
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Where the handle's centre rests, in the clip body's x. */
    double restingX() const;
    bool isDragging() const noexcept { return dragging; }
    double currentX() const { return dragging ? startX + dragOffset : restingX(); }
    void describe();

private:
    double valueFor (double translation) const;

    AudioClipView& owner;
    const bool fadeOut;
    bool hovering = false, dragging = false;
    double initialFade = 0.0, startX = 0.0, dragOffset = 0.0;
};

/** The four curve types of one fade, as small drawings; a click sets the type. */
class FadeTypeMenu final : public juce::Component
{
public:
    /** `window` is the window it opened over: a key the popover does not
        use closes it and goes on to that window (Ctrl+S saves). */
    FadeTypeMenu (EditViewModel& editViewModel, std::string clipId, bool fadeOut, juce::Component* window = nullptr);
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;

    /** The curve of a type in a box, as the preview buttons draw it. */
    static juce::Path previewCurve (std::int64_t curveType, bool fadeOut, juce::Rectangle<float> box);

private:
    juce::Rectangle<float> buttonArea (int type) const;
    std::int64_t storedType() const;

    void close();

    EditViewModel& vm;
    std::string clipId;
    bool fadeOut;
    juce::Component::SafePointer<juce::Component> window;
    int hovered = 0;
    ConnectionBag connections;
};

/** One clip on its lane: the header (name on the clip's colour; drag to
    move, Alt to copy), the body with its waveform, MIDI notes or live
    recording, the fades, the two trim grips at the lower halves of its
    edges, the regenerate control of a generated clip and the context menu.
    Every gesture shows provisional values while it runs and sends one
    command to the edit view model when it ends. The lane keeps the view as
    long as the clip keeps its id, start and duration, and hands it each
    later value of the clip. */
class AudioClipView final : public juce::Component, private juce::Timer
{
public:
    AudioClipView (ArrangementContext& context, const AudioClip& clip);
    ~AudioClipView() override;

    /** A later value of the same clip (selection, fades, name ...). */
    void setClip (const AudioClip& clip);
    const AudioClip& getClip() const noexcept { return clip; }

    /** The key under which a lane keeps a clip's view. */
    static std::string identity (const AudioClip& clip);

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The notes the body shows (a MIDI clip's, kept by the live refresh). */
    const std::vector<MidiNote>& notes() const noexcept { return midiNotes; }
    /** Whether a header drag, a trim or a fade drag is under way. */
    bool isMovingByHeader() const noexcept { return isDraggingClip; }
    bool isTrimming() const noexcept { return trimEdge.has_value(); }

    // What the fade handles share with the clip.
    EditViewModel& editViewModel() noexcept { return vm; }
    float bodyWidth() const;
    float bodyHeight() const;
    std::optional<double> tempFadeIn, tempFadeOut;
    void fadeChanged();

    /** Draws a clip's body contents (notes, waveform) as the ghost shows them. */
    static void paintContents (juce::Graphics& g, const AudioClip& clip, const std::vector<MidiNote>& notes, juce::Rectangle<float> area);
    /** Draws the ghost of a moved clip in its box. */
    static void paintGhost (juce::Graphics& g, const DragPreviewData& ghost, juce::Rectangle<float> box, const std::vector<Track>& tracks);

private:
    class RegenerateButton;

    const Track* track() const;
    bool isMidiTrack() const;
    bool isRecordingPreview() const;
    bool isRecordingIntoThis() const;
    float clipX() const;
    float trackHeight() const;
    void updateDescription();
    void updateChildren();

    // The body's gestures.
    bool blocked() const { return isDraggingClip || trimEdge.has_value(); }
    void bodyDrag (const juce::MouseEvent& e);
    void bodyUp (const juce::MouseEvent& e);
    void handleSingleClick (double laneX, bool additive);
    void handleDoubleClick (bool additive);

    // The header's move.
    void headerDrag (const juce::MouseEvent& e);
    void headerUp (const juce::MouseEvent& e);
    void publishPreview();

    // The edges' trim.
    void trimDrag (float translation);
    void trimEnd();
    // The trim previews this clip left on the lane, gone with the view.
    void dropTrimPreviews();

    // The context menu.
    void showContextMenu();

    // The live MIDI refresh.
    void updateMidiNotes();
    void startUpdateTimer();
    void stopUpdateTimer();
    void timerCallback() override;

    void paintRecording (juce::Graphics& g, juce::Rectangle<float> area) const;
    /** The header with the name and the body's fill, and with `withContents`
        the waveform over the body. */
    void paintFace (juce::Graphics& g, const std::optional<std::string>& trackColour, bool withContents) const;
    void paintFades (juce::Graphics& g, juce::Rectangle<float> body) const;
    /** Splits `faceImage` into `faceTop` and `faceRest`. */
    void splitFaceImage();
    /** What lies under the view on its lane, when the lane knows it and no
        other clip's view lies over or under this one: the view may then keep
        it in its image and cover the lane opaquely. */
    std::optional<TrackView::Underlay> underlayToKeep() const;
    /** The other clip views of the lane this one overlaps. */
    std::vector<AudioClipView*> clipViewsItMeets() const;
    // A view drawn opaque hides what lies under it: where it comes onto
    // another clip's view (a move, a trim, a new view), both show through
    // from the next frame on, not the one after.
    void showThroughWhereClipsMeet();

    ArrangementContext& context;
    EditViewModel& vm;
    AudioClip clip;
    std::vector<MidiNote> midiNotes;
    /** What `paintFace` drew, for the size, display scale and track colour
        it was drawn with; a new value of the clip draws it again. */
    juce::Image faceImage;
    /** At the display's own scale, the rows at the top of `faceImage` that
        are opaque (the header) as a plain copy, which draws far faster than
        one to blend, and the rest of `faceImage` below them. */
    juce::Image faceTop, faceRest;
    float faceImageScale = 0.0f;
    std::optional<std::string> faceTrackColour;
    /** What `faceImage` holds under the clip: with it, the image is opaque
        (no alpha to blend, a plain copy) and so is the view. */
    std::optional<TrackView::Underlay> faceUnder;
    /** The size in pixels last drawn without the image. */
    juce::Point<int> lastDirectSize;
    static constexpr int maxFaceImageWidth = 4096;
    /** The index in the track list where this clip's track was last found. */
    mutable std::size_t trackHint = 0;

    enum class Gesture
    {
        none,
        header,
        trim,
        body
    } gesture = Gesture::none;

    // Range selection on the body.
    bool isDragging = false;
    float dragStartTime = 0.0f, dragEndTime = 0.0f;
    float dragStartY = 0.0f, dragEndY = 0.0f;
    clipview::ClickTimer bodyClicks, headerClicks;

    // Header move.
    bool isDraggingClip = false;
    float dragOffset = 0.0f, dragStartPosition = 0.0f, clipDragStartY = 0.0f;
    std::optional<std::int64_t> targetTrackId;

    // Trim.
    std::optional<clipview::Edge> trimEdge;
    float initialStartTime = 0.0f, initialDuration = 0.0f, tempStartTime = 0.0f, tempDuration = 0.0f;

    bool isRegenerating = false;
    std::unique_ptr<FadeHandle> fadeInHandle, fadeOutHandle;
    std::unique_ptr<RegenerateButton> regenerateButton;
    Connection notesObserver;
    ConnectionBag connections;
    std::optional<std::string> lastRecordingClipId;
    bool lastIsRecording = false;
    WeakSelf<AudioClipView> weakSelf { *this };
};

} // namespace korimbale
