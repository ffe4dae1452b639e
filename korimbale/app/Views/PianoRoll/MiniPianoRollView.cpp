/*
 * Paints a clip's notes as black bars, asking AssistantPanelRules::miniRollNoteBar for each note's
 * bar at the view's current size. Painting and counting ask with the same arguments, so
 * drawnNoteCount() agrees with what a paint at that size fills.
 */
#include "MiniPianoRollView.h"

#include "../../Layout/Assistant/AssistantPanelRules.h"

namespace korimbale
{

MiniPianoRollView::MiniPianoRollView (std::vector<MidiNote> n, float duration) : notes (std::move (n)),
                                                                                 clipDuration (duration)
{
    setInterceptsMouseClicks (false, false);
}

void MiniPianoRollView::setNotes (std::vector<MidiNote> n, float duration)
{
    notes = std::move (n);
    clipDuration = duration;
    repaint();
}

std::size_t MiniPianoRollView::drawnNoteCount() const
{
    std::size_t count = 0;
    // A note for which the rule gives back an empty optional has no bar; it is neither counted
    // here nor painted.
    for (const auto& note : notes)
        if (AssistantPanelRules::miniRollNoteBar (note, clipDuration, static_cast<float> (getWidth()), static_cast<float> (getHeight())))
            ++count;
    return count;
}

void MiniPianoRollView::paint (juce::Graphics& g)
{
    for (const auto& note : notes)
        if (const auto bar = AssistantPanelRules::miniRollNoteBar (note, clipDuration, static_cast<float> (getWidth()), static_cast<float> (getHeight())))
        {
            g.setColour (juce::Colours::black.withAlpha (bar->opacity));
            g.fillRect (juce::Rectangle<float> (bar->x, bar->y, bar->width, bar->height));
        }
}

} // namespace korimbale
