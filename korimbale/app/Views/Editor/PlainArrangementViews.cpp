// The plain lane, header row, ruler, grid and playhead: the arrangement's
// data drawn simply, for whatever a richer view does not replace.
#include "ArrangementViews.h"
#include "CursorViews.h"

#include "../Utils/Theme.h"

#include <cmath>

namespace korimbale
{

namespace
{
// Draws the arrangement with plain JUCE painting and turns mouse gestures on lanes and header rows
// into edits. The views share one ArrangementContext: they subscribe to its state, repaint on
// change and work out positions from seconds and the zoom when they paint. Mouse handlers don't
// move clips or rows themselves; they call the edit view model, the selection manager or the
// reorder callbacks. A clip drag lives in the context's dragPreview until release, when the
// preview is read back, cleared and turned into a move. The classes are local to this file and are
// handed out through the factory at the end.
const juce::Colour laneBackground { 34, 34, 34 };
const juce::Colour headerBackground { 48, 48, 48 };
const juce::Colour defaultClipColour { 0xffe0863a };

/** The lane a y of the lane content falls on, and its track. */
std::optional<std::int64_t> laneAt (ArrangementState& s, double y)
{
    // With no tracks there is no lane to name, so the result is empty. Callers must test it before
    // they index the track list with it.
    const auto& tracks = s.trackList.tracks.get();
    if (tracks.empty())
        return std::nullopt;
    return arrangement::indexForY (laneHeights (s), y);
}

//==============================================================================
class PlainLane final : public juce::Component
{
public:
    // The lane keeps its own copy of the track, so later changes to that track's name, colour or
    // type don't reach it. With a negative index the lane has no place in the track list: a press
    // sets the cursor without a track, and a drag finds no target lane.
    PlainLane (ArrangementContext& c, const Track& t, std::int64_t index) : context (c),
                                                                            track (t),
                                                                            trackIndex (index)
    {
        setComponentID ("track-" + juce::String (track.id));
        setTitle (juce::String (track.name));
        auto& s = context.state;
        // Keeps this track's clips in the order of the full list. paint walks them from the front
        // and clipAt from the back, so where clips overlap the one drawn on top is also the one a
        // press hits.
        connections += s.clipsState.clips.subscribe ([this] (const std::vector<AudioClip>& all) {
            clips.clear();
            for (const auto& clip : all)
                if (clip.trackId == track.id)
                    clips.push_back (clip);
            repaint();
        });
        // Clip positions aren't stored in points, so a zoom change needs a repaint and nothing
        // else.
        connections += s.timelineState.pixelsPerSecond.onChange ([this] (const float&) { repaint(); });
    }

    void paint (juce::Graphics& g) override
    {
        const auto pps = (double) context.state.timelineState.pixelsPerSecond.get();
        // Only the part that needs redrawing is filled, and clips wholly outside it are skipped
        // below.
        const auto visible = g.getClipBounds();
        // See-through, so the grid behind the lanes shows.
        g.setColour (laneBackground.withAlpha (0.55f));
        g.fillRect (visible);
        const auto trackColour = arrangementColours::fromHex (track.color, defaultClipColour);
        const auto height = (float) getHeight();
        for (const auto& clip : clips)
        {
            // Positions are in the lane's own content, with no scroll offset. At 100 points per
            // second a clip that starts at 2 s and lasts 3 s is drawn from x 200 with a width of
            // 300.
            const auto x = (float) (clip.startTime * pps);
            // At least one point wide, so a very short clip stays visible when zoomed far out.
            const auto w = juce::jmax (1.0f, (float) (clip.duration * pps));
            // The loop goes on after a clip beyond the right edge because nothing here sorts the
            // clips by time.
            if (x > (float) visible.getRight() || x + w < (float) visible.getX())
                continue;
            const juce::Rectangle<float> box (x, 1.0f, w, height - 2.0f);
            auto colour = arrangementColours::fromHex (clip.color, trackColour);
            // Changes the shared colour before the box, header and content are drawn, so a
            // disabled clip is dulled in all three.
            if (clip.isDisabled)
                colour = colour.withMultipliedSaturation (0.2f).withAlpha (0.5f);
            g.setColour (colour.withMultipliedBrightness (0.55f));
            g.fillRoundedRectangle (box, 4.0f);
            // The header is never taller than the box. In a very low lane it fills the box, and
            // the content area left over is too low for drawContent to draw in.
            const auto header = box.withHeight (juce::jmin (16.0f, box.getHeight()));
            g.setColour (colour);
            g.fillRoundedRectangle (header, 4.0f);
            drawContent (g, clip, box.withTrimmedTop (header.getHeight()), colour);
            if (w > 24.0f)
            {
                g.setColour (juce::Colours::black.withAlpha (0.85f));
                g.setFont (theme::font (11.0f, theme::Weight::medium));
                g.drawText (juce::String (clip.name), header.reduced (5.0f, 0.0f), juce::Justification::centredLeft, true);
            }
            if (clip.isSelected)
            {
                g.setColour (juce::Colours::white);
                g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.5f);
            }
        }
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        auto& vm = context.editViewModel;
        const auto pps = (double) context.state.timelineState.pixelsPerSecond.get();
        // At zero zoom the time falls back to 0 instead of dividing by zero.
        const auto time = pps > 0.0 ? (float) (e.position.x / pps) : 0.0f;
        // This is a copy, so the drag keeps the clip's start, length and name as they were at the
        // press even if the lane's clip list is rebuilt meanwhile.
        pressed = clipAt (time);
        dragging = false;
        const auto add = e.mods.isShiftDown() || e.mods.isCommandDown();
        if (pressed)
        {
            // A plain press on a clip that is already selected leaves the selection alone, so a
            // group can be dragged by any of its clips.
            if (! pressed->isSelected || add)
                vm.selectClip (pressed->id, add);
        }
        else
        {
            vm.deselectAllClips();
            context.state.selectionManager.selectTracks ({ { trackIndex, track.type } });
        }
        // The cursor follows a press on a clip as well as one on empty lane, at the unsnapped
        // time.
        vm.setCursor (time, std::nullopt, trackIndex >= 0 ? std::optional<std::int64_t> (trackIndex) : std::nullopt);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        // The drag starts 4 points from the press, so a small slip during a click moves nothing.
        // Once started it keeps following the pointer, even back to where it began.
        if (! pressed || (! dragging && e.getDistanceFromDragStart() < 4))
            return;
        dragging = true;
        const auto pps = (double) context.state.timelineState.pixelsPerSecond.get();
        DragPreviewData d;
        d.clipId = pressed->id;
        d.dragStartPosition = pressed->startTime * pps;
        // The preview's left edge stops at 0 while dragOffset keeps the raw distance. At 50 points
        // per second a clip at 1 s dragged 80 points left has a start of 50, a previewX of 0 and a
        // dragOffset of -80.
        d.previewX = juce::jmax (0.0, d.dragStartPosition + e.getDistanceFromDragStartX());
        d.dragOffset = e.getDistanceFromDragStartX();
        d.width = pressed->duration * pps;
        d.headerHeight = 16.0;
        d.trackColorString = track.color;
        d.clipTrackId = track.id;
        d.targetTrackId = targetTrack (e);
        d.clipStartTime = pressed->startTime;
        d.clipDuration = pressed->duration;
        d.clipIsSelected = pressed->isSelected;
        d.clipColor = pressed->color;
        d.waveformData = pressed->waveformData;
        d.clipName = pressed->name;
        // Each drag event replaces the whole preview, built from the pressed clip and the total
        // distance, so errors can't add up from event to event.
        context.dragPreview = d;
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! dragging || ! pressed)
            return;
        dragging = false;
        auto& vm = context.editViewModel;
        // This must be a copy, since the next line empties the value it came from.
        const auto last = context.dragPreview.get();
        // Cleared before the checks below, so the preview also goes away when the drop turns out
        // to change nothing.
        context.dragPreview = std::nullopt;
        if (! last)
            return;
        const auto pps = (double) context.state.timelineState.pixelsPerSecond.get();
        // The preview's left edge is turned back into seconds, snapped, and only then kept from
        // going below 0, in case snapping gives a negative time.
        const auto newStart = juce::jmax (0.0f, vm.snapTimeToGrid ((float) (last->previewX / pps)));
        // The offset is taken after snapping and is used for the whole group: the pressed clip
        // lands on the snapped time and the others keep their distance from it.
        const auto timeOffset = newStart - pressed->startTime;
        const auto ghosts = arrangement::dragGhosts (*last, context.state.clipsState.clips.get(), (float) pps, context.state.trackList.tracks.get(),
                                                     e.mods.isAltDown());
        const auto& tracks = context.state.trackList.tracks.get();
        // Gives a track's place in the list, or -1 for an id that isn't there.
        const auto positionOf = [&tracks] (std::int64_t id) -> std::int64_t {
            for (std::size_t i = 0; i < tracks.size(); ++i)
                if (tracks[i].id == id)
                    return (std::int64_t) i;
            return -1;
        };
        // Without a target track the lane's own track stands in, which makes the offset 0. A drag
        // from the second track to the fourth gives 3 - 1 = 2.
        const auto laneOffset = positionOf (last->targetTrackId.value_or (track.id)) - positionOf (track.id);
        if (timeOffset == 0.0f && laneOffset == 0)
            return;
        if (ghosts.size() > 1)
        {
            // The clips are looked up in the full list and not in this lane's, because a group can
            // span several tracks.
            std::vector<AudioClip> group;
            for (const auto& ghost : ghosts)
                for (const auto& clip : context.state.clipsState.clips.get())
                    if (clip.id == ghost.clipId)
                        group.push_back (clip);
            vm.moveClipsRelative (group, timeOffset, laneOffset);
        }
        else if (laneOffset != 0)
        {
            // If the target track has left the list, its position of -1 comes back here as the
            // target, and the range check drops the move.
            const auto target = positionOf (track.id) + laneOffset;
            // The move call takes the engine's track id as text, not the track id that the list
            // and the preview use.
            if (target >= 0 && target < (std::int64_t) tracks.size())
                vm.moveClipToTrack (pressed->id, std::to_string (tracks[(std::size_t) target].engineTrackId), newStart);
        }
        else
        {
            vm.moveClip (pressed->id, newStart);
        }
    }

private:
    std::optional<AudioClip> clipAt (float time) const
    {
        // Searches from the back so the topmost clip wins. The end is exclusive: with clips at 1
        // to 3 s and 3 to 5 s, a press at exactly 3 s hits the second one.
        for (auto it = clips.rbegin(); it != clips.rend(); ++it)
            if (time >= it->startTime && time < it->startTime + it->duration)
                return *it;
        return std::nullopt;
    }

    std::optional<std::int64_t> targetTrack (const juce::MouseEvent& e) const
    {
        if (trackIndex < 0 || getParentComponent() == nullptr)
            return std::nullopt;
        // The event is relative to this lane, while the lane heights add up from the top of the
        // lane content, so the y is first converted to the parent's coordinates. JUCE keeps
        // sending the drag to the lane where it began, so the pointer may well be over another
        // one.
        const auto y = e.getEventRelativeTo (getParentComponent()).position.y;
        const auto lane = laneAt (context.state, y);
        if (! lane)
            return std::nullopt;
        return context.state.trackList.tracks.get()[(std::size_t) *lane].id;
    }

    static void drawContent (juce::Graphics& g, const AudioClip& clip, juce::Rectangle<float> area, juce::Colour colour)
    {
        // The check on the duration also protects the division by it further down.
        if (area.getHeight() < 4.0f || clip.duration <= 0.0f)
            return;
        g.setColour (colour.withAlpha (0.9f));
        if (clip.midiNotes && ! clip.midiNotes->empty())
        {
            // The limits start the wrong way round so that the first note sets both of them.
            int low = 127, high = 0;
            for (const auto& n : *clip.midiNotes)
            {
                low = juce::jmin (low, (int) n.pitch);
                high = juce::jmax (high, (int) n.pitch);
            }
            // The area shows at least 12 pitches, so a few close notes don't become thick blocks.
            // Notes from 60 to 64 span 5 pitches but are drawn as twelfths of the height, with 60
            // at the bottom.
            const auto range = (float) juce::jmax (12, high - low + 1);
            // Points per second within the clip; the note times are therefore measured from the
            // clip's start.
            const auto scale = area.getWidth() / clip.duration;
            for (const auto& n : *clip.midiNotes)
            {
                const auto y = area.getBottom() - ((float) (n.pitch - low) + 1.0f) / range * area.getHeight();
                g.fillRect (area.getX() + (float) n.startTime * scale, y, juce::jmax (1.0f, (float) n.duration * scale), juce::jmax (1.5f, area.getHeight() / range));
            }
        }
        else if (clip.waveformData && ! clip.waveformData->empty())
        {
            const auto& peaks = *clip.waveformData;
            const auto mid = area.getCentreY();
            const auto columns = juce::jmax (1, (int) area.getWidth());
            for (int x = 0; x < columns; ++x)
            {
                // Spreads the peaks over the columns: with 1000 peaks and 200 columns, column 50
                // reads peak 250. Multiplying before dividing keeps the fraction, and since x is
                // below columns the index stays inside the list. With fewer peaks than columns,
                // neighbouring columns repeat a peak.
                const auto peak = juce::jlimit (0.0f, 1.0f, std::abs (peaks[(std::size_t) x * peaks.size() / (std::size_t) columns]));
                const auto h = peak * area.getHeight() * 0.5f;
                g.fillRect (area.getX() + (float) x, mid - h, 1.0f, juce::jmax (0.5f, 2.0f * h));
            }
        }
    }

    ArrangementContext& context;
    Track track;
    std::int64_t trackIndex;
    std::vector<AudioClip> clips;
    std::optional<AudioClip> pressed;
    bool dragging = false;
    // Declared last, so it is destroyed before the fields that the subscribed handlers use.
    ConnectionBag connections;
};

//==============================================================================
class PlainHeaderRow final : public juce::Component
{
public:
    PlainHeaderRow (ArrangementContext& c, const Track& t, std::int64_t index) : context (c),
                                                                                 track (t),
                                                                                 trackIndex (index)
    {
        setComponentID ("sidebar.track-" + juce::String (track.id));
        setTitle (juce::String (track.name));
        // Whether the row is highlighted is read from the selection in paint, so a change only has
        // to trigger a repaint.
        connections += context.state.selectionState.selectedTrackIndices.onChange ([this] (const auto&) { repaint(); });
    }

    void paint (juce::Graphics& g) override
    {
        const auto selected = context.state.selectionState.selectedTrackIndices->count (trackIndex) > 0;
        g.fillAll (selected ? headerBackground.brighter (0.25f) : headerBackground);
        g.setColour (arrangementColours::fromHex (track.color, defaultClipColour));
        g.fillRect (0, 0, 4, getHeight());
        auto area = getLocalBounds().withTrimmedLeft (14).withTrimmedRight (8).withTrimmedTop (6);
        g.setColour (juce::Colours::white.withAlpha (0.92f));
        g.setFont (theme::font (13.0f, theme::Weight::semibold));
        g.drawText (juce::String (track.name), area.removeFromTop (18), juce::Justification::centredLeft, true);
        g.setColour (theme::colours::secondaryLabel);
        g.setFont (theme::font (11.0f));
        g.drawText (juce::String (std::string (toText (track.type))).toUpperCase(), area.removeFromTop (14), juce::Justification::centredLeft, true);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }

    void mouseMove (const juce::MouseEvent& e) override
    {
        setMouseCursor (inResizeZone (e) ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Decided once at the press and kept for the whole gesture, because the pointer may leave
        // the narrow zone while the height is changing.
        resizing = inResizeZone (e);
        reordering = false;
        // The base for the whole resize. Each drag event adds the total distance to it, so a row
        // of 80 dragged down by 30 asks for 110 however many events came in between, before the
        // clamp.
        resizeStartHeight = (double) getHeight();
        if (! resizing && trackIndex >= 0)
        {
            auto& vm = context.editViewModel;
            // Passes the current cursor time back in, so a press on a header changes the track and
            // leaves the time where it was.
            vm.setCursor (vm.cursorTime, std::nullopt, trackIndex, e.mods.isShiftDown() || e.mods.isCommandDown());
        }
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto key = laneKey();
        if (resizing)
        {
            // While the drag runs the height is only a live override; the lasting height is set on
            // release.
            context.editViewModel.setLiveTrackHeightOverride (key, arrangement::clampTrackHeight (resizeStartHeight + e.getDistanceFromDragStartY()));
            return;
        }
        // A row with a negative index can be resized but not reordered, as it has no place among
        // the tracks.
        if (trackIndex < 0 || (! reordering && e.getDistanceFromDragStart() < 5))
            return;
        reordering = true;
        // The row doesn't move itself. It reports its index and the distance since the press, and
        // whoever set the callback handles the rest.
        if (context.reorder.dragChanged)
            context.reorder.dragChanged (trackIndex, e.getDistanceFromDragStartY());
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (resizing)
        {
            resizing = false;
            const auto key = laneKey();
            // The lasting height is set before the override is cleared, so the row doesn't fall
            // back to its old height in between.
            context.editViewModel.setTrackHeight (key, arrangement::clampTrackHeight (resizeStartHeight + e.getDistanceFromDragStartY()));
            context.editViewModel.clearLiveTrackHeightOverride (key);
            return;
        }
        // Reported only when the drag passed its threshold, so a plain click doesn't end a reorder
        // that never began.
        if (reordering && context.reorder.dragEnded)
            context.reorder.dragEnded (trackIndex, e.getDistanceFromDragStartY());
        reordering = false;
    }

private:
    // Heights are kept under the engine's track id, with -1 for a row outside the track list.
    // Selection and reordering use trackIndex instead, so the two must not be mixed up.
    std::int64_t laneKey() const { return trackIndex < 0 ? -1 : track.engineTrackId; }
    // The bottom 5 points of the row: with a height of 80, from y 75 down.
    bool inResizeZone (const juce::MouseEvent& e) const { return e.y >= getHeight() - 5; }

    ArrangementContext& context;
    Track track;
    std::int64_t trackIndex;
    bool resizing = false, reordering = false;
    double resizeStartHeight = 0.0;
    ConnectionBag connections;
};

//==============================================================================
/** The first of the steps whose spacing is at least `minimum` points. */
double labelStep (std::initializer_list<double> steps, double unitPoints, double minimum)
{
    // The steps must be in ascending order for the first match to be the smallest that fits. With
    // bars 12 points apart and a minimum of 40, steps 1 and 2 give 12 and 24, so 4 is chosen with
    // 48.
    for (const auto s : steps)
        if (s * unitPoints >= minimum)
            return s;
    // When even the largest step is too tight it is used anyway, so the list must not be empty.
    return *(steps.end() - 1);
}

class PlainRulerRows final : public juce::Component
{
public:
    explicit PlainRulerRows (ArrangementContext& c) : context (c)
    {
        setInterceptsMouseClicks (false, false);
        auto& s = context.state;
        const auto refresh = [this] { repaint(); };
        connections += s.timelineState.changed.connect (refresh);
        // The ruler doesn't move with the scrolled content; it subtracts the offset itself, so
        // each scroll needs a repaint.
        connections += s.scrollState.timelineHorizontal->offset.onChange ([this] (const double&) { repaint(); });
        connections += s.sectionMarkerState.changed.connect (refresh);
        connections += s.loopState.changed.connect (refresh);
        connections += context.editViewModel.startMarker.onChange ([this] (const float&) { repaint(); });
    }

    void paint (juce::Graphics& g) override
    {
        using namespace arrangement;
        auto& s = context.state;
        const auto w = (float) getWidth();
        const auto pps = (double) s.timelineState.pixelsPerSecond.get();
        const auto offset = s.scrollState.timelineHorizontal->offset.get();
        // The four bands are painted before the zoom is checked, so the ruler keeps its background
        // when there is no usable scale.
        g.setColour (arrangementColours::barNumbersBand);
        g.fillRect (0.0f, 0.0f, w, (float) barNumbersRowHeight);
        g.setColour (arrangementColours::timeBand);
        g.fillRect (0.0f, (float) barNumbersRowHeight, w, (float) timeMarkersRowHeight);
        g.setColour (arrangementColours::sectionBand);
        g.fillRect (0.0f, (float) sectionMarkersRowY, w, (float) sectionMarkersRowHeight);
        g.setColour (arrangementColours::loopBand);
        g.fillRect (0.0f, (float) loopControlRowY, w, (float) loopControlRowHeight);
        if (pps <= 0.0)
            return;

        const auto xOf = [&] (double seconds) { return (float) (seconds * pps - offset); };
        const auto firstSecond = offset / pps, lastSecond = (offset + w) / pps;
        g.setFont (theme::font (10.0f, theme::Weight::medium));

        // Bars, numbered from 1.
        const auto bpm = (double) juce::jmax (1.0f, s.timelineState.bpm.get());
        // At 120 bpm with 4 beats to the bar this is 2 seconds. The floor of 1 bpm keeps the
        // division valid.
        const auto barSeconds = 60.0 / bpm * (double) context.editViewModel.beatsPerBar();
        const auto barsPerLabel = labelStep ({ 1, 2, 4, 8, 16, 32, 64, 128 }, barSeconds * pps, 40.0);
        // Starts at the multiple of the step at or before the left edge, so labels stay on the
        // same bars while scrolling and one that is partly cut off is still drawn. With 2 s bars,
        // a step of 4 and a left edge at 13 s, the loop begins at bar 4, which lies at 8 s and is
        // labelled 5.
        for (auto bar = std::floor (firstSecond / barSeconds / barsPerLabel) * barsPerLabel; bar * barSeconds <= lastSecond; bar += barsPerLabel)
        {
            const auto x = xOf (bar * barSeconds);
            g.setColour (juce::Colours::white.withAlpha (0.35f));
            g.fillRect (x, 10.0f, 1.0f, 8.0f);
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            g.drawText (juce::String ((int) bar + 1), juce::Rectangle<float> (x + 3.0f, 1.0f, 40.0f, 16.0f), juce::Justification::centredLeft, false);
        }
        // Minutes and seconds.
        const auto secondsPerLabel = labelStep ({ 1, 2, 5, 10, 15, 30, 60, 120, 300, 600 }, pps, 50.0);
        for (auto t = std::floor (firstSecond / secondsPerLabel) * secondsPerLabel; t <= lastSecond; t += secondsPerLabel)
        {
            const auto x = xOf (t);
            // The loop counts in floating point, so the time is rounded to whole seconds before it
            // is split: 125 becomes 2:05.
            const auto whole = (int) std::lround (t);
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            g.drawText (juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2),
                        juce::Rectangle<float> (x + 3.0f, (float) barNumbersRowHeight, 44.0f, (float) timeMarkersRowHeight), juce::Justification::centredLeft, false);
        }
        // Section markers.
        for (const auto& marker : s.sectionMarkerState.markers.get())
        {
            const auto x0 = xOf (marker.position), x1 = xOf (marker.end);
            const juce::Rectangle<float> box (x0, (float) sectionMarkersRowY + 2.0f, juce::jmax (2.0f, x1 - x0), (float) sectionMarkersRowHeight - 4.0f);
            g.setColour (juce::Colour (0xff6a5acd).withAlpha (0.8f));
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (juce::Colours::white);
            g.drawText (juce::String (marker.name), box.reduced (4.0f, 0.0f), juce::Justification::centredLeft, true);
        }
        // The loop range.
        const auto l0 = xOf (s.loopState.loopStartTime.get()), l1 = xOf (s.loopState.loopEndTime.get());
        // The range is drawn even when looping is off, only fainter.
        g.setColour (s.loopState.isLoopEnabled.get() ? juce::Colour (0xffe8a33d) : juce::Colours::white.withAlpha (0.25f));
        g.fillRoundedRectangle (juce::Rectangle<float> (l0, (float) loopControlRowY + 4.0f, juce::jmax (2.0f, l1 - l0), (float) loopControlRowHeight - 8.0f), 3.0f);
        // The start marker.
        const auto xs = (float) arrangement::roundHalfAwayFromZero (context.editViewModel.startMarker.get() * pps - offset);
        g.setColour (juce::Colour (0xff34c759));
        g.fillPath (shapes::startMarkerTriangle ({ xs - 6.0f, 0.0f, 12.0f, 8.0f }));
    }

private:
    ArrangementContext& context;
    ConnectionBag connections;
};

//==============================================================================
class PlainGridLines final : public juce::Component
{
public:
    explicit PlainGridLines (ArrangementContext& c) : context (c)
    {
        setInterceptsMouseClicks (false, false);
        connections += context.state.timelineState.changed.connect ([this] { repaint(); });
    }

    void paint (juce::Graphics& g) override
    {
        auto& s = context.state;
        const auto area = g.getClipBounds();
        g.setColour (arrangementColours::background);
        g.fillRect (area);
        const auto pps = (double) s.timelineState.pixelsPerSecond.get();
        const auto beat = 60.0 / (double) juce::jmax (1.0f, s.timelineState.bpm.get());
        if (pps <= 0.0 || beat * pps < 6.0)
            return;
        // At least 1, because the remainder below is taken by this number.
        const auto beatsPerBar = juce::jmax (1, context.editViewModel.beatsPerBar());
        for (auto n = (std::int64_t) std::floor (area.getX() / (beat * pps)); (double) n * beat * pps <= area.getRight(); ++n)
        {
            g.setColour (juce::Colours::white.withAlpha (n % beatsPerBar == 0 ? 0.12f : 0.05f));
            g.fillRect ((float) ((double) n * beat * pps), (float) area.getY(), 1.0f, (float) area.getHeight());
        }
    }

private:
    ArrangementContext& context;
    ConnectionBag connections;
};

//==============================================================================
/** Redraws only the strips where the line was and now is, so the lanes
    beneath repaint a few points at most, never as a whole. */
class PlainPlayhead final : public juce::Component,
                            private juce::Timer
{
public:
    explicit PlainPlayhead (ArrangementContext& c) : context (c)
    {
        setComponentID ("editor.playhead");
        setInterceptsMouseClicks (false, false);
        auto& s = context.state;
        // The timer runs only during playback, to move the line between updates of currentTime.
        // When stopped, the subscriptions below and resized are what move it.
        connections += s.playbackState.isPlaying.subscribe ([this] (const bool& playing) {
            if (playing)
                startTimerHz (60);
            else
                stopTimer();
            move();
        });
        connections += s.playbackState.currentTime.onChange ([this] (const float&) { move(); });
        connections += s.timelineState.pixelsPerSecond.onChange ([this] (const float&) { move(); });
        connections += s.scrollState.timelineHorizontal->offset.onChange ([this] (const double&) { move(); });
    }

    void paint (juce::Graphics& g) override
    {
        if (! drawnX)
            return;
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.fillRect (*drawnX, 0, 1, getHeight());
    }

    // The width decides whether the line is in view, so a resize has to check again.
    void resized() override { move(); }

private:
    void timerCallback() override { move(); }

    void move()
    {
        auto& s = context.state;
        const auto x = (int) std::floor (s.playbackState.displayTime() * s.timelineState.pixelsPerSecond.get() - s.scrollState.timelineHorizontal->offset.get());
        // Outside the view there is no line at all. One point to the left and the right edge
        // itself still count as inside.
        const std::optional<int> next = x >= -1 && x <= getWidth() ? std::optional<int> (x) : std::nullopt;
        // Many ticks land on the same whole point; they end here without any repaint.
        if (next == drawnX)
            return;
        // The old strip must be marked before drawnX is overwritten, or the previous line would
        // stay on screen. Three points cover the line and one point on each side.
        if (drawnX)
            repaint (*drawnX - 1, 0, 3, getHeight());
        drawnX = next;
        if (drawnX)
            repaint (*drawnX - 1, 0, 3, getHeight());
        // Reached only when the line's whole-point position changes, so the title can lag slightly
        // behind the time.
        setTitle (juce::String (s.playbackState.displayTime(), 3));
    }

    ArrangementContext& context;
    // The x last handed to paint, empty while the line is out of view.
    std::optional<int> drawnX;
    ConnectionBag connections;
};
} // namespace

// Each function makes a new view that the caller owns. The views keep a reference to the context,
// so it must outlive them, while the track is copied by the views that need one.
ArrangementViewFactory ArrangementViewFactory::plain()
{
    ArrangementViewFactory f;
    f.lane = [] (ArrangementContext& c, const Track& t, std::int64_t i) { return std::make_unique<PlainLane> (c, t, i); };
    f.headerRow = [] (ArrangementContext& c, const Track& t, std::int64_t i) { return std::make_unique<PlainHeaderRow> (c, t, i); };
    f.rulerRows = [] (ArrangementContext& c) { return std::make_unique<PlainRulerRows> (c); };
    f.gridLines = [] (ArrangementContext& c) { return std::make_unique<PlainGridLines> (c); };
    f.playhead = [] (ArrangementContext& c) { return std::make_unique<PlainPlayhead> (c); };
    return f;
}

} // namespace korimbale
