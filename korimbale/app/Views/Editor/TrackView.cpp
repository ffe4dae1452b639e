/*
 * Draws one track's lane on the timeline and turns clicks, drags and file drops on it, or below
 * the lanes, into calls on the shared EditViewModel. Changes come back through the view model's
 * published values: a clip change first tries to update the lane's views in place and otherwise
 * rebuilds it, while a zoom mostly just moves them. Clip views, their keys and the clips they show
 * are parallel lists that must keep one order and length, and a view may be null while its clip is
 * away from the visible part. Drags over empty space share one range helper, which also scrolls at
 * the edges.
 */
#include "TrackView.h"
#include "TimelineViews.h"

#include "../../Utils/ColorUtils.h"
#include "../../Utils/Log.h"
#include "../../ViewModels/DroppedFiles.h"
#include "EditorStyle.h"
#include "../../Layout/Editor/AutoscrollMath.h"
#include "../../Layout/Editor/ClipRules.h"
#include "RecordingNotesView.h"
#include "WaveformView.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace korimbale
{

namespace
{
const TypeLog log ("TrackView: ");

// The fallback serves both a missing colour and a string that does not parse as one, so callers
// always get something to draw with.
juce::Colour colourOf (const std::optional<std::string>& hex, juce::Colour fallback)
{
    if (hex)
        if (const auto argb = ColorUtils::argbFromColor (ColorUtils::normalizeHex (*hex)))
            return juce::Colour ((juce::uint32) *argb);
    return fallback;
}

/** Whether two values of a clip show alike. */
bool sameClip (const AudioClip& a, const AudioClip& b)
{
    // std::tie compares the fields by reference, without copying them. A clip that differs only in
    // a field left out of this list counts as unchanged, so its view is not handed the new value:
    // a field that a view comes to draw has to be added here.
    const auto fields = [] (const AudioClip& c) {
        return std::tie (c.id, c.trackId, c.name, c.startTime, c.duration, c.endTime, c.filePath, c.color, c.waveformData, c.waveformLeft,
                         c.waveformRight, c.midiNotes, c.fullSourceDuration, c.isDisabled, c.fadeIn, c.fadeOut, c.fadeInType, c.fadeOutType,
                         c.selectionStart, c.selectionEnd, c.isSelected);
    };
    return fields (a) == fields (b);
}

} // namespace

//==============================================================================
float RangeDragSelection::timeAt (double x) const
{
    // Here x is in content pixels, counted from time zero and not from the visible edge. At 100
    // pixels per second x = 250 gives 2.5 s, which is then snapped to the grid; a zoom of zero
    // gives time 0 and avoids the division.
    const auto pps = vm.pixelsPerSecond.get();
    return vm.snapTimeToGrid (pps > 0.0f ? (float) (x / pps) : 0.0f);
}

// Both points have a content x and a y relative to the component being dragged on; laneStackBase
// is the top of that component in the stack of lanes. Nothing is selected until the pointer is
// more than the threshold away from the start, so a slightly shaky click stays a click.
void RangeDragSelection::update (juce::Point<float> start, juce::Point<float> now, float, double laneStackBase)
{
    if (now.getDistanceFrom (start) <= threshold)
        return;
    // The start is taken once, as a time, so scrolling during the drag cannot shift the end of the
    // range that stays put.
    if (! selecting)
    {
        selecting = true;
        startTime = timeAt (start.x);
        startY = start.y;
    }
    endTime = timeAt (now.x);
    endY = now.y;
    base = laneStackBase;
    // The pointer's place in the visible part is kept for the timer, which has no mouse event to
    // read it from. Content x 1500 with the view scrolled to 1200 gives 300.
    pointerViewportX = (double) now.x - vm.layout().timelineHorizontalOffset();
    const auto dir = AutoscrollMath::direction (pointerViewportX, vm.timelineViewportWidth.get());
    // The timer is touched only when the direction changes. Starting a running juce::Timer again
    // restarts its countdown, so doing it on each drag event could hold the ticks off for as long
    // as the mouse moves.
    if (dir != direction)
    {
        direction = dir;
        if (direction != 0)
            startTimer (16);
        else
            stopTimer();
    }
    select();
}

void RangeDragSelection::select()
{
    // The drag may run backwards or upwards, so both pairs are put in order. With base 200, a
    // start at y 10 and the pointer at y -30, the vertical range is 170 to 210, which reaches
    // above the lane where the drag began.
    vm.setMultiTrackSelection (std::min (startTime, endTime), std::max (startTime, endTime), std::min (base + startY, base + endY),
                               std::max (base + startY, base + endY));
}

// Keeps the selection growing while the pointer rests at an edge and sends no drag events: each
// tick scrolls one step and works out the end time again.
void RangeDragSelection::timerCallback()
{
    if (! selecting || direction == 0)
    {
        stopTimer();
        return;
    }
    const auto offset = vm.layout().timelineHorizontalOffset();
    const auto next = AutoscrollMath::step (direction, offset, pointerViewportX, vm.timelineViewportWidth.get(), vm.timelineContentWidth());
    // With no further step to take, this tick changes nothing. The timer itself runs on until the
    // direction changes or the drag ends.
    if (! next)
        return;
    if (auto state = vm.layout().timelineHorizontalScrollState().lock())
        state->positionHolder->scrollTo (*next);
    // The pointer stands still but the content has moved under it, so its content x is the new
    // offset plus its place in the view: 1210 + 300 = 1510.
    endTime = timeAt (*next + pointerViewportX);
    select();
}

void RangeDragSelection::end()
{
    // The marker goes to the earlier edge whichever way the drag went. Without a selection in
    // progress this call only clears the autoscroll state and leaves the marker alone.
    if (selecting)
        vm.setStartMarker (std::min (startTime, endTime));
    selecting = false;
    direction = 0;
    stopTimer();
}

//==============================================================================
EmptySpaceClipView::EmptySpaceClipView (EditViewModel& e, EmptySpaceClip c) : vm (e),
                                                                              clip (std::move (c))
{
    setComponentID ("editor.emptySpace." + juce::String (clip.trackId));
}

void EmptySpaceClipView::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    const bool allowed = vm.cursorTrackIndex.get() == clip.trackId;
    juce::PopupMenu menu;
    // The menu is shown asynchronously, so the cursor may have moved to another lane by the time
    // the item is chosen. The lane is therefore compared again before pasting, since the enabled
    // state was settled when the menu opened.
    menu.addItem (juce::PopupMenu::Item ("Paste").setEnabled (allowed).setAction ([this] {
        if (vm.cursorTrackIndex.get() == clip.trackId)
            vm.pasteAtCursor();
    }));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

void EmptySpaceClipView::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    // Content x of the lane: this stretch's own x plus where it stands.
    const auto toLane = juce::Point<float> ((float) getX(), 0.0f);
    // Only x is shifted to lane coordinates. The y stays relative to this view, which starts at
    // the lane's top, and the range helper adds the lane's own top to it.
    range.update (e.mouseDownPosition + toLane, e.position + toLane, 0.0f, vm.trackTopY (clip.trackId));
}

void EmptySpaceClipView::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    // A range in progress is tested first, so a drag that comes back to where it began still ends
    // as a selection and not as a click.
    if (range.isSelecting())
    {
        range.end();
        return;
    }
    if (e.getDistanceFromDragStart() < RangeDragSelection::threshold && onTimelineClick)
    {
        const auto pps = vm.pixelsPerSecond.get();
        // The time is handed on without snapping; the lane's handler snaps it. For a stretch at x
        // 400 pressed 50 pixels in, at 100 pixels per second, it is 4.5 s.
        onTimelineClick (pps > 0.0f ? (float) (getX() + e.getMouseDownX()) / pps : 0.0f);
    }
}

//==============================================================================
LaneClipView::LaneClipView (EditViewModel& e, const AudioClip& c, juce::Colour trackColour) : vm (e),
                                                                                              clip (c),
                                                                                              colour (colourOf (c.color, trackColour))
{
    // The name for accessibility, the colour and the waveform are settled here once and have no
    // update path, so a clip that changes needs a new view of this kind.
    setComponentID ("clip." + juce::String (clip.id));
    editor::setAccessibilityValue (*this, clip.isSelected ? "selected" : "unselected");
    const auto waveColour = juce::Colours::white.withAlpha (0.55f);
    // The stereo view needs both channels; with only one of them the clip falls back to
    // waveformData. A clip with neither gets no child, and paint() alone draws its block, name and
    // notes.
    if (clip.waveformLeft && clip.waveformRight)
        waveform = std::make_unique<StereoWaveformView> (clip.waveformLeft, clip.waveformRight, waveColour, waveColour, clip.duration);
    else if (clip.waveformData)
        waveform = std::make_unique<WaveformView> (clip.waveformData, waveColour, clip.duration);
    if (waveform != nullptr)
        addAndMakeVisible (*waveform);
}

void LaneClipView::resized()
{
    // The 14 pixels left free at the top are the strip where paint() writes the name, so the two
    // values have to change together.
    if (waveform != nullptr)
        waveform->setBounds (getLocalBounds().withTrimmedTop (14).reduced (1, 2));
}

void LaneClipView::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (colour.withAlpha (clip.isDisabled ? 0.25f : 0.7f));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (clip.isSelected ? juce::Colours::white : colour.brighter (0.3f));
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, clip.isSelected ? 2.0f : 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (theme::font (10.0f, theme::Weight::medium));
    g.drawText (clip.name, area.withHeight (14.0f).reduced (4.0f, 0.0f), juce::Justification::centredLeft, true);
    // Note positions are divided by the duration below, so a clip of zero length draws no notes.
    if (clip.midiNotes && ! clip.midiNotes->empty() && clip.duration > 0.0f)
    {
        // The limits start at the far ends of the MIDI pitch range, the wrong way round, so that
        // the first note sets both.
        auto low = 127LL, high = 0LL;
        for (const auto& n : *clip.midiNotes)
        {
            low = std::min<long long> (low, n.pitch);
            high = std::max<long long> (high, n.pitch);
        }
        const auto body = area.withTrimmedTop (14.0f).reduced (1.0f, 2.0f);
        // The body's height is shared out over the pitches in use, both ends included. Pitches 60
        // to 64 make 5 rows, so in a body 100 pixels high each row takes 20: pitch 60 starts 20
        // above the bottom and pitch 64 at the very top.
        const auto rows = (float) (high - low + 1);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        for (const auto& n : *clip.midiNotes)
        {
            const auto x = body.getX() + body.getWidth() * (float) (n.startTime / clip.duration);
            // The minimum sizes here and below keep very short notes, or notes in a clip with a
            // wide pitch range, visible.
            const auto w = std::max (1.0f, body.getWidth() * (float) (n.duration / clip.duration));
            const auto y = body.getBottom() - body.getHeight() * (float) (n.pitch - low + 1) / rows;
            g.fillRect (x, y, w, std::max (1.5f, body.getHeight() / rows - 0.5f));
        }
    }
}

void LaneClipView::mouseUp (const juce::MouseEvent& e)
{
    // Selection happens on release and only within 3 pixels of the press, so dragging across a
    // clip or opening a menu does not select it.
    if (e.getDistanceFromDragStart() < 3 && ! e.mods.isPopupMenu())
        vm.selectClip (clip.id, e.mods.isShiftDown());
}

//==============================================================================
TrackView::TrackView (EditViewModel& e, std::int64_t index, bool waitsForShownArea) : vm (e),
                                                                                      trackIndex (index)
{
    // Empty spans hold back the making of clip views until showSpan() names the part in view.
    // While the spans are not set at all, wantsClipView() lets each clip have its view.
    if (waitsForShownArea)
    {
        makeSpan.emplace();
        keepSpan.emplace();
    }
    // The lane is kept as an image and painted again only when a repaint is asked for. That is why
    // what it shows of the selection is remembered and compared below.
    setBufferedToImage (true);
    const auto rebuildOn = [this] (const auto&) { rebuild(); };
    // A clip view draws its own clip: a change of the clips repaints only
    // the views it touched.
    connections += vm.clips.onChange ([this] (const auto&) { rebuild (false); });
    connections += vm.tracks.onChange (rebuildOn);
    connections += vm.pixelsPerSecond.onChange ([this] (const auto&) { zoomed(); });
    connections += vm.isRecording.onChange (rebuildOn);
    const auto automationOn = [this] (const auto&) { updateAutomation(); };
    connections += vm.trackViewModes.onChange (automationOn);
    connections += vm.trackAutomationData.onChange (automationOn);
    connections += vm.trackPluginAutomation.onChange (automationOn);
    // This metadata is published apart from the clips, so comparing clips cannot reveal that it
    // changed. The flag makes the next rebuild or in-place update hand each existing view its clip
    // again, even an unchanged one; setting it does not start an update by itself.
    const auto handAllOn = [this] (const auto&) { handAllClips = true; };
    connections += vm.generatedClipMetadata.onChange (handAllOn);
    connections += vm.generatedMidiClipMetadata.onChange (handAllOn);
    // A selection change draws again only the lanes whose tint or band it
    // changed: the others keep their images.
    const auto repaintOn = [this] (const auto&) {
        if (selectionLook() != paintedLook)
            repaint();
    };
    connections += vm.selectedTrackIndices.onChange (repaintOn);
    connections += vm.hasActiveSelection.onChange (repaintOn);
    connections += vm.selectionEndTime.onChange (repaintOn);
    rebuild();
}

TrackView::~TrackView() = default;

void TrackView::showMaster (Published<std::optional<Track>>& master)
{
    // Only the address is kept, so the published master has to outlive this view. track() reads it
    // only for a lane with index -1.
    masterTrack = &master;
    connections += master.onChange ([this] (const auto&) { rebuild(); });
    rebuild();
}

// Gives null when the index is past the current list or the master has no value yet, so callers
// have to check. The pointer leads into the published value and is therefore looked up anew in
// each method instead of being stored.
const Track* TrackView::track() const
{
    if (trackIndex == -1)
        return masterTrack != nullptr && masterTrack->get().has_value() ? &*masterTrack->get() : nullptr;
    const auto& list = vm.tracks.get();
    return trackIndex >= 0 && trackIndex < (std::int64_t) list.size() ? &list[(std::size_t) trackIndex] : nullptr;
}

void TrackView::setClipViews (std::function<std::unique_ptr<juce::Component> (const AudioClip&)> make,
                              std::function<void (juce::Component&, const AudioClip&)> update, std::function<std::string (const AudioClip&)> key)
{
    makeClipView = std::move (make);
    updateClipView = std::move (update);
    clipViewKey = std::move (key);
    // The present views came from the former functions and their keys may mean something else, so
    // nothing is carried over: with all three lists empty, the rebuild makes each view it needs
    // afresh.
    clipViews.clear();
    clipViewKeys.clear();
    shownClips.clear();
    rebuild();
}

double TrackView::laneEndTime() const
{
    const auto pps = vm.pixelsPerSecond.get();
    // The content width is in pixels: 8000 pixels at 100 per second end the lane at 80 s.
    return pps > 0.0f ? vm.timelineContentWidth() / pps : 0.0;
}

bool TrackView::handOverInPlace()
{
    // Only while every clip of the lane keeps its place, times and view:
    // then nothing of the lane's layout can have changed.
    if (! (updateClipView && clipViewKey) || vm.isRecording.get() || shownClips.size() != clipViews.size() || laneEndTime() != shownLaneEnd)
        return false;
    const auto sameTimes = [] (const AudioClip& a, const AudioClip& b) {
        return a.id == b.id && a.startTime == b.startTime && a.duration == b.duration && a.endTime == b.endTime;
    };
    // The lane's own clips only, as the view model grouped them once for
    // every lane: a selection elsewhere costs a lane its few clips, not all.
    const auto& list = vm.clips.get();
    // These are indexes into the list of all clips, not clips, so they are only good together with
    // the list read just above.
    const auto& positions = vm.clipPositionsOfTrack (trackIndex);
    if (positions.size() != shownClips.size())
        return false;
    // Changes are collected first and applied only after the whole lane has passed. If a later
    // clip forces a full rebuild, no view has been touched and shownClips still tells what each
    // view really shows.
    std::vector<std::pair<std::size_t, const AudioClip*>> changed;
    for (std::size_t count = 0; count < positions.size(); ++count)
    {
        const auto& clip = list[positions[count]];
        if (! sameTimes (clip, shownClips[count]))
            return false;
        if (handAllClips || ! sameClip (clip, shownClips[count]))
        {
            // A new key means that the clip needs another view, which only the full rebuild can
            // provide.
            if (clipViewKey (clip) != clipViewKeys[count])
                return false;
            changed.emplace_back (count, &clip);
        }
    }
    // Cleared only once the update is certain to happen; after each earlier return of false the
    // flag is still set for the rebuild that follows.
    handAllClips = false;
    for (const auto& [at, clip] : changed)
    {
        shownClips[at] = *clip;
        // A clip without a view still gets its new value stored above, and a view made later is
        // built from that.
        if (clipViews[at] != nullptr)
            updateClipView (*clipViews[at], *clip);
    }
    return true;
}

juce::Rectangle<int> TrackView::clipViewBounds (std::size_t index) const
{
    const auto pps = vm.pixelsPerSecond.get();
    const auto& c = shownClips[index];
    // Views from outside fill the lane's height and are at least 20 pixels wide; the lane's own
    // leave a pixel above and below and may shrink to 1. A clip of 0.1 s at 100 pixels per second
    // is thus 20 wide in the first case and 10 in the second.
    if (makeClipView)
        return { (int) std::round (c.startTime * pps), 0, std::max (20, (int) std::round (c.duration * pps)), getHeight() };
    return { (int) std::round (c.startTime * pps), 1, std::max (1, (int) std::round (c.duration * pps)), getHeight() - 2 };
}

juce::Rectangle<int> TrackView::emptyViewBounds (const EmptySpaceClip& stretch) const
{
    const auto pps = vm.pixelsPerSecond.get();
    return { (int) std::round (stretch.startTime * pps), 0, std::max (1, (int) std::round (stretch.duration * pps)), getHeight() };
}

bool TrackView::wantsClipView (std::size_t index) const
{
    if (! makeSpan || ! keepSpan)
        return true;
    const auto* view = index < clipViews.size() ? clipViews[index].get() : nullptr;
    // A view in a gesture or with the keys stays wherever the lane scrolls.
    if (view != nullptr && (view->isMouseButtonDown (true) || view->hasKeyboardFocus (true)))
        return true;
    const auto bounds = clipViewBounds (index);
    const juce::Range<int> extent (bounds.getX(), bounds.getRight());
    // An existing view is judged by the keep span and a missing one by the make span. With make 0
    // to 1000 and keep -500 to 1500, a clip at 1200 keeps its view but would not be given one, so
    // small scrolls back and forth do not destroy and remake views at the border.
    return (view != nullptr ? *keepSpan : *makeSpan).intersects (extent);
}

std::unique_ptr<juce::Component> TrackView::makeViewFor (std::size_t index, juce::Colour trackColour)
{
    // The clip must already be in shownClips at this index, because the bounds are read from there
    // too. Storing the returned view in clipViews is left to the caller.
    const auto& clip = shownClips[index];
    auto view = makeClipView ? makeClipView (clip) : std::make_unique<LaneClipView> (vm, clip, trackColour);
    // Placed before it joins the lane: a component placed inside a showing
    // window asks the X server whether the window is minimised, a round
    // trip for each of a large session's 2000 clips as it opens.
    view->setBounds (clipViewBounds (index));
    addAndMakeVisible (*view);
    return view;
}

bool TrackView::updateViewsInSpan()
{
    const auto* t = track();
    if (t == nullptr || clipViews.size() != shownClips.size())
        return false;
    // Remembered so that showSpan() can tell whether the views were last chosen at the current
    // zoom.
    spanPixelsPerSecond = vm.pixelsPerSecond.get();
    const auto trackColour = colourOf (t->color, editor::colours::accent);
    bool changed = false;
    for (std::size_t i = 0; i < shownClips.size(); ++i)
    {
        const bool wanted = wantsClipView (i);
        if (wanted && clipViews[i] == nullptr)
        {
            clipViews[i] = makeViewFor (i, trackColour);
            changed = true;
        }
        else if (! wanted && clipViews[i] != nullptr)
        {
            // Only the view goes. Its clip and key stay in their lists, which keeps the indexes in
            // step and lets the view be made again later.
            clipViews[i].reset();
            changed = true;
        }
    }
    if (changed)
    {
        // Clips over one another stack in the lane's order, under the notes
        // of a recording and the automation curve, however late their views came.
        for (auto& view : clipViews)
            if (view != nullptr)
                view->toFront (false);
        if (recordingNotes != nullptr)
            recordingNotes->toFront (false);
        if (automation != nullptr)
            automation->toFront (false);
    }
    return changed;
}

void TrackView::showSpan (juce::Range<int> make, juce::Range<int> keep)
{
    // Equal spans are not enough to skip the work: after a zoom the same pixels cover other clips.
    if (makeSpan == make && keepSpan == keep && spanPixelsPerSecond == vm.pixelsPerSecond.get())
        return;
    makeSpan = make;
    keepSpan = keep;
    updateViewsInSpan();
}

void TrackView::rebuild (bool wholeLane)
{
    if (! wholeLane && handOverInPlace())
        return;
    const auto* t = track();
    setComponentID (t != nullptr ? "track-" + juce::String (t->engineTrackId) : juce::String ("track"));
    // Views whose clip kept its key stay, with their state; a view whose clip
    // did not change at all (a selection elsewhere) is not handed it again.
    // The lane's own views have no way to take a new value: they stay only
    // through a change of the clips that left theirs as it was.
    const bool handOver = updateClipView && clipViewKey;
    struct Kept
    {
        std::unique_ptr<juce::Component> view;
        std::optional<AudioClip> shown;
    };
    // Of two clips with the same key, emplace keeps the first one's view; the second clip finds it
    // already taken and gets a new one.
    std::map<std::string, Kept> kept;
    for (std::size_t i = 0; i < clipViews.size() && i < clipViewKeys.size(); ++i)
        if (handOver || ! wholeLane)
            kept.emplace (clipViewKeys[i], Kept { std::move (clipViews[i]), i < shownClips.size() ? std::optional<AudioClip> (shownClips[i]) : std::nullopt });
    clipViews.clear();
    clipViewKeys.clear();
    shownClips.clear();
    bool structureChanged = false;
    // Without a track the lane is left with no clips or stretches, and the views set aside in kept
    // are destroyed on return.
    if (t == nullptr)
    {
        emptyViews.clear();
        overlapSpans.clear();
        return;
    }
    const auto trackColour = colourOf (t->color, editor::colours::accent);
    const auto laneClips = vm.clipsForTrack (trackIndex);
    for (const auto& clip : laneClips)
    {
        // The lane's own views are keyed by the clip's id, as they have no key function.
        auto key = clipViewKey ? clipViewKey (clip) : clip.id;
        std::unique_ptr<juce::Component> view;
        const auto found = kept.find (key);
        const bool unchanged = found != kept.end() && found->second.shown && sameClip (*found->second.shown, clip);
        if (found != kept.end() && found->second.view != nullptr && (handOver || unchanged))
        {
            // Taking the view leaves a null in kept. What is still there after the loop belongs to
            // clips that are gone or had to be replaced, which is how the change of structure is
            // noticed.
            view = std::move (found->second.view);
            if (handOver && (wholeLane || handAllClips || ! unchanged))
                updateClipView (*view, clip);
        }
        clipViews.push_back (std::move (view));
        clipViewKeys.push_back (std::move (key));
        shownClips.push_back (clip);
        // Only the clips in and near the view have views; the others get
        // theirs as the view comes to them.
        const auto at = clipViews.size() - 1;
        const bool wanted = wantsClipView (at);
        if (wanted && clipViews[at] == nullptr)
        {
            clipViews[at] = makeViewFor (at, trackColour);
            structureChanged = true;
        }
        else if (! wanted && clipViews[at] != nullptr)
        {
            clipViews[at].reset();
            structureChanged = true;
        }
    }
    spanPixelsPerSecond = vm.pixelsPerSecond.get();
    handAllClips = false;
    for (auto& entry : kept)
        structureChanged = structureChanged || entry.second.view != nullptr;
    kept.clear();
    // Has to come before the stretches are updated, since the last of them is built up to this
    // value.
    shownLaneEnd = laneEndTime();
    overlapSpans = clipview::overlaps (laneClips);
    // The call stands on the left of the || so that it runs even when the structure is already
    // known to have changed.
    structureChanged = updateStretches (*t, laneClips) || structureChanged;
    recordingNotes.reset();
    // The notes layer is made anew on each rebuild, and only in the lane that holds the clip being
    // recorded, on a MIDI track, while recording runs.
    if (const auto& recordingClip = vm.recording().recordingClipId(); t->type == TrackType::midi && vm.isRecording.get() && recordingClip)
        if (std::any_of (laneClips.begin(), laneClips.end(), [&recordingClip] (const AudioClip& c) { return c.id == *recordingClip; }))
        {
            recordingNotes = std::make_unique<RecordingNotesView> (vm);
            addAndMakeVisible (*recordingNotes);
        }
    updateAutomation();
    resized();
    if (wholeLane || structureChanged)
        repaint();
}

bool TrackView::updateStretches (const Track& t, const std::vector<AudioClip>& laneClips)
{
    // The stretches follow the clips' times only: rebuilt when those move.
    std::vector<EmptySpaceClip> stretches;
    if (t.type != TrackType::master)
        stretches = EmptySpaceBuilder::build (laneClips, trackIndex, shownLaneEnd);
    // The sizes are compared first because std::equal, given only the start of the second list,
    // reads as many views as there are stretches.
    const bool same = stretches.size() == emptyViews.size()
                      && std::equal (stretches.begin(), stretches.end(), emptyViews.begin(),
                                     [] (const EmptySpaceClip& s, const auto& view) { return view->getClip() == s; });
    if (same)
        return false;
    emptyViews.clear();
    for (auto& stretch : stretches)
    {
        auto view = std::make_unique<EmptySpaceClipView> (vm, stretch);
        view->onTimelineClick = [this] (float time) { handleEmptyClick (time); };
        // Placed before it joins the lane, as a clip's view is.
        view->setBounds (emptyViewBounds (stretch));
        addAndMakeVisible (*view);
        emptyViews.push_back (std::move (view));
    }
    return true;
}

void TrackView::zoomed()
{
    // A zoom moves and sizes the views; the clips, and so their views, stay
    // as they are (handing 2000 clip views their clips again took most of a
    // zoom step). Only the stretch up to the lane's end follows the new end.
    const auto* t = track();
    // A recording in progress, a missing track or lists out of step cannot be handled by moving
    // views, so the lane is rebuilt as a whole.
    if (t == nullptr || vm.isRecording.get() || shownClips.size() != clipViews.size())
    {
        rebuild();
        return;
    }
    // The new end must be stored before the stretches are compared, and the stretches settled
    // before resized() places them all at the new zoom.
    shownLaneEnd = laneEndTime();
    updateStretches (*t, shownClips);
    resized();
    // The clips moved in the lane: another set of them is near the view.
    updateViewsInSpan();
    // The overlap hatching and the selection band are drawn from times at the current zoom, so the
    // lane's own image is out of date as well.
    repaint();
}

void TrackView::updateAutomation()
{
    const auto* t = track();
    if (t == nullptr)
        return;
    if (controllerTrackId != t->engineTrackId)
    {
        automationController = std::make_unique<AutomationLaneController> (vm, t->engineTrackId);
        controllerTrackId = t->engineTrackId;
    }
    const auto curve = automationController->curve();
    // No curve to show means no curve view at all, so that it does not lie over the clips and take
    // their clicks.
    if (! curve)
    {
        automation.reset();
        return;
    }
    if (automation == nullptr)
    {
        automation = std::make_unique<AutomationCurveView> (vm);
        automation->setComponentID ("track.automation." + juce::String (t->engineTrackId));
        auto* controller = automationController.get();
        automation->onPointAdded = [controller] (double time, double value) { controller->addPoint (time, value); };
        // A single moved point goes through movePoint; several go through moveGroup in one call
        // instead of one by one.
        automation->onPointsMoved = [controller] (const auto& moved) {
            if (moved.size() == 1)
                controller->movePoint (moved[0].first, moved[0].second.time, moved[0].second.value);
            else
                controller->moveGroup (moved);
        };
        automation->onPointsDeleted = [controller] (const auto& indices) { controller->deletePoints (indices); };
        addAndMakeVisible (*automation);
        // The new curve view has no size yet; resized() gives it the whole lane.
        resized();
    }
    const auto colour = curve->isPluginParameter ? juce::Colours::green
                                                 : (curve->parameterName == "Pan" ? juce::Colours::cyan : juce::Colours::yellow);
    automation->setCurve ({ curve->points, curve->minValue, curve->maxValue, colour, curve->currentValue });
    automation->toFront (false);
}

void TrackView::resized()
{
    const auto pps = vm.pixelsPerSecond.get();
    // The clips the views show (kept in step with the lane's clips).
    const auto& laneClips = shownClips;
    // Clips away from the view have a null entry here and are skipped; they are placed when their
    // view is made.
    for (std::size_t i = 0; i < clipViews.size() && i < laneClips.size(); ++i)
        if (clipViews[i] != nullptr)
            clipViews[i]->setBounds (clipViewBounds (i));
    for (auto& view : emptyViews)
        view->setBounds (emptyViewBounds (view->getClip()));
    if (recordingNotes != nullptr)
        for (const auto& c : laneClips)
            if (const auto& recordingClip = vm.recording().recordingClipId(); recordingClip && c.id == *recordingClip)
                recordingNotes->setBounds ((int) std::round (c.startTime * pps), 1, std::max (1, (int) std::round (c.duration * pps)), getHeight() - 2);
    if (automation != nullptr)
        automation->setBounds (getLocalBounds());
}

TrackView::SelectionLook TrackView::selectionLook() const
{
    SelectionLook look;
    look.selected = vm.selectedTrackIndices->count (trackIndex) > 0;
    look.band = look.selected && vm.hasActiveSelection.get();
    // The times are filled in only for a lane that shows the band. In the others they keep their
    // defaults, so a range being dragged elsewhere compares as equal and those lanes are not
    // painted again.
    if (look.band)
    {
        look.bandStart = vm.selectionStartTime.get();
        look.bandEnd = vm.selectionEndTime.get();
    }
    return look;
}

namespace
{
// Shared by paint() and paintUnderlay(), so a clip that draws the lane behind itself gets the same
// tint as the lane around it.
const juce::Colour laneTint = editor::colours::laneSelection.withAlpha (0.4f);
}

void TrackView::setUnderlay (juce::Colour background, std::function<GridLineLayout::Lines (int fromX, int toX)> gridLines)
{
    underBackground = background;
    gridLinesUnder = std::move (gridLines);
}

// Gives nothing until setUnderlay() has supplied both the background and the grid function. The
// selection is read at each call, so the tint is the current one.
std::optional<TrackView::Underlay> TrackView::underlay (int fromX, int toX) const
{
    if (! underBackground || ! gridLinesUnder)
        return std::nullopt;
    return Underlay { *underBackground, gridLinesUnder (fromX, toX), selectionLook().selected };
}

void TrackView::paintUnderlay (juce::Graphics& g, const Underlay& under, juce::Rectangle<int> area)
{
    // As the editor, the grid and the lane draw it, one over the other.
    const auto local = area.withZeroOrigin().toFloat();
    g.setColour (under.background);
    g.fillRect (local);
    TimelineGridLinesView::paintLines (g, under.grid, area.getX(), local.getHeight());
    if (under.tinted)
    {
        g.setColour (laneTint);
        g.fillRect (local);
    }
}

void TrackView::paint (juce::Graphics& g)
{
    // Records what the image is about to show; the selection callbacks compare against it to
    // decide whether a repaint is due.
    paintedLook = selectionLook();
    if (paintedLook.selected)
        g.fillAll (laneTint);
}

void TrackView::paintOverChildren (juce::Graphics& g)
{
    // Clips that keep the lane's tint in their images may cover all of the
    // lane that shows, and then its paint() is left out.
    paintedLook = selectionLook();
    const auto pps = vm.pixelsPerSecond.get();
    // Clips over one another: the stretch is hatched and edged, so the overlap shows.
    for (const auto& span : overlapSpans)
    {
        const auto area = juce::Rectangle<float> (span.start * pps, 0.0f, std::max ((span.end - span.start) * pps, 1.0f), (float) getHeight());
        // Restores the clip region after each span, so one overlap's limits do not cut off the
        // next one or the band.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area.toNearestInt());
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRect (area);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        // Each line rises to the right by the lane's height, so the first starts that far left of
        // the area. For an area at x 100 in a lane 60 high it runs from 40 at the bottom to 100 at
        // the top; starting at 100 would leave the upper left corner without hatching.
        for (auto x = area.getX() - area.getHeight(); x < area.getRight(); x += 6.0f)
            g.drawLine (x, area.getBottom(), x + area.getHeight(), area.getY(), 1.0f);
        g.setColour (juce::Colours::orange.withAlpha (0.9f));
        g.drawRect (area, 1.0f);
    }
    if (! paintedLook.band)
        return;
    // Rounded as the clip bounds are, so the band's edges fall on the same pixels as clips at
    // those times. A range of no length still shows as one pixel.
    const auto left = std::round (paintedLook.bandStart * pps), right = std::round (paintedLook.bandEnd * pps);
    g.setColour (juce::Colours::blue.withAlpha (0.2f));
    g.fillRect (left, 0.0f, std::max (right - left, 1.0f), (float) getHeight());
}

void TrackView::handleEmptyClick (float time)
{
    const auto t = vm.snapTimeToGrid (time);
    // The callback brings only a time and no mouse event, so the shift key is read from the
    // keyboard's present state.
    const bool shift = juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
    vm.deselectAllClips();
    vm.setStartMarker (t);
    vm.setCursor (t, std::to_string (trackIndex), trackIndex, shift);
}

bool TrackView::acceptsOnLane (DropFileRules::Kind kind, TrackType laneType)
{
    return DroppedFiles::acceptsOnLane (kind, laneType);
}

bool TrackView::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One acceptable file is enough to show interest. filesDropped() then passes on the whole
    // list, including files that this kind of lane does not accept.
    const auto* t = track();
    return t != nullptr && std::any_of (files.begin(), files.end(), [t] (const juce::String& f) {
               return acceptsOnLane (DropFileRules::classify (f.toStdString()), t->type);
           });
}

// The x is already relative to the lane, which starts at time zero, so no offset is added here,
// unlike in the area below the lanes.
float TrackView::dropTime (int x) const
{
    const auto pps = vm.pixelsPerSecond.get();
    return vm.snapTimeToGrid (pps > 0.0f ? (float) x / pps : 0.0f);
}

void TrackView::filesDropped (const juce::StringArray& files, int x, int)
{
    const auto* t = track();
    if (t == nullptr)
        return;
    std::vector<juce::File> dropped;
    for (const auto& path : files)
        dropped.emplace_back (path);
    if (! vm.handleDroppedFiles (dropped, dropTime (x), t->engineTrackId))
        log ("The drop on the lane was not taken");
}

//==============================================================================
TimelineClickArea::TimelineClickArea (EditViewModel& e) : vm (e) { setComponentID ("editor.belowTracksArea"); }

void TimelineClickArea::mouseDown (const juce::MouseEvent&) {}

void TimelineClickArea::mouseDrag (const juce::MouseEvent& e)
{
    const auto toContent = juce::Point<float> ((float) getX(), 0.0f);
    // The y counts from the top of this area. Its base is asked for with the number of lanes, the
    // index just past the last one: 3 for lanes 0 to 2.
    range.update (e.mouseDownPosition + toContent, e.position + toContent, 0.0f, vm.trackTopY ((std::int64_t) vm.tracks->size()));
}

void TimelineClickArea::mouseUp (const juce::MouseEvent& e)
{
    if (range.isSelecting())
    {
        range.end();
        return;
    }
    // A double click has no lane to choose a clip from here: each click places the marker once.
    if (e.getDistanceFromDragStart() >= RangeDragSelection::threshold || e.getNumberOfClicks() > 1)
        return;
    const auto pps = vm.pixelsPerSecond.get();
    // The area's own x is added first, because the mouse position is relative to it and the time
    // counts from the start of the content.
    const auto t = vm.snapTimeToGrid (pps > 0.0f ? (float) (getX() + e.getMouseDownX()) / pps : 0.0f);
    vm.deselectAllClips();
    vm.setStartMarker (t);
    // The cursor gets a time but no lane, since there is none under the pointer.
    vm.setCursor (t, std::nullopt, std::nullopt, e.mods.isShiftDown());
}

bool TimelineClickArea::isInterestedInFileDrag (const juce::StringArray& files)
{
    // No lane means no track type to match, so any supported kind of file will do.
    return std::any_of (files.begin(), files.end(),
                        [] (const juce::String& f) { return DropFileRules::classify (f.toStdString()) != DropFileRules::Kind::unsupported; });
}

void TimelineClickArea::filesDropped (const juce::StringArray& files, int x, int)
{
    std::vector<juce::File> dropped;
    for (const auto& path : files)
        dropped.emplace_back (path);
    const auto pps = vm.pixelsPerSecond.get();
    const auto t = vm.snapTimeToGrid (pps > 0.0f ? (float) (getX() + x) / pps : 0.0f);
    // No track id is passed, unlike for a drop on a lane, so the choice of a track is left to the
    // view model.
    if (! vm.handleDroppedFiles (dropped, t))
        log ("The drop below the lanes was not taken");
}

} // namespace korimbale
