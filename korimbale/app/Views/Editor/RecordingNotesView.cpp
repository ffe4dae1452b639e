/*
 * Draws the notes of the clip being recorded as rounded bars, and repaints on the MIDI data
 * manager's change signal. On paint the clip is looked up in the note cache by its id, and
 * noteBars, which holds no state, turns its notes into rectangles.
 */
#include "RecordingNotesView.h"

#include <algorithm>

namespace korimbale
{

RecordingNotesView::RecordingNotesView (EditViewModel& e) : vm (e)
{
    setComponentID ("track.recordingNotes");
    setInterceptsMouseClicks (false, false);
    // A note added to the cache tells the manager's change signal.
    connections += vm.midiDataManager().changed.connect ([this] { repaint(); });
}

std::vector<juce::Rectangle<float>> RecordingNotesView::noteBars (const std::vector<MidiNote>& notes, float pixelsPerSecond, juce::Rectangle<float> area)
{
    std::vector<juce::Rectangle<float>> bars;
    if (notes.empty() || pixelsPerSecond <= 0.0f)
        return bars;
    const auto [lowest, highest] = std::minmax_element (notes.begin(), notes.end(), [] (const MidiNote& a, const MidiNote& b) { return a.pitch < b.pitch; });
    // Both end pitches count, so 60 to 64 gives 5 rows and a single pitch gives 1, which keeps the
    // division below from meeting zero.
    const auto rows = (float) (highest->pitch - lowest->pitch + 1);
    const auto inner = area.reduced (0.0f, 2.0f);
    const auto rowHeight = inner.getHeight() / rows;
    for (const auto& n : notes)
    {
        const auto row = (float) (highest->pitch - n.pitch);
        // The floors of 2 and 1 points keep very short notes and very wide pitch ranges visible;
        // the point taken off the row height separates neighbouring pitches.
        bars.emplace_back (area.getX() + (float) n.startTime * pixelsPerSecond, inner.getY() + row * rowHeight,
                           std::max (2.0f, (float) n.duration * pixelsPerSecond), std::max (1.0f, rowHeight - 1.0f));
    }
    return bars;
}

void RecordingNotesView::paint (juce::Graphics& g)
{
    const auto& recordingClipId = vm.recording().recordingClipId();
    if (! recordingClipId)
        return;
    const auto& table = vm.midiDataManager().clipData.get();
    const auto entry = table.find (*recordingClipId);
    if (entry == table.end() || entry->second == nullptr)
        return;
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    for (const auto& bar : noteBars (entry->second->notes.get(), vm.pixelsPerSecond.get(), getLocalBounds().toFloat()))
        g.fillRoundedRectangle (bar, 1.5f);
}

} // namespace korimbale
