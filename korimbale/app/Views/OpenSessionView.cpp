/*
 * Shows an open session as its name, a list of its tracks and a close button. The timeline arrives
 * as JSON text through the subscription made at the end of the constructor. Each delivery is
 * turned into plain strings by `trackLines`, stored in `tracks`, and the list box is told to read
 * them again. The list's model owns no rows: it looks straight into `tracks`, so the array has to
 * outlive it.
 */
#include "OpenSessionView.h"

#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "Utils/Theme.h"

namespace korimbale
{

class OpenSessionView::Model final : public juce::ListBoxModel
{
public:
    // Keeps a reference, not a copy, so a new value assigned to the view's array is what the next
    // paint reads.
    explicit Model (juce::StringArray& lines) : rows (lines) {}
    int getNumRows() override { return rows.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool) override
    {
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.setFont (theme::font (13.0f));
        g.drawText (rows[row], 12, 0, width - 24, height, juce::Justification::centredLeft, true);
    }

private:
    juce::StringArray& rows;
};

OpenSessionView::OpenSessionView (EditViewModel& edit, SessionInfo info) : session (std::move (info)),
                                                                           model (std::make_unique<Model> (tracks))
{
    setComponentID ("session.window");
    title.setComponentID ("session.window.title");
    title.setText (utf8 (session.name), juce::dontSendNotification);
    title.setFont (theme::font (22.0f, theme::Weight::semibold));
    title.setColour (juce::Label::textColourId, juce::Colours::white);
    tracksHeading.setText ("Tracks", juce::dontSendNotification);
    tracksHeading.setFont (theme::font (13.0f, theme::Weight::semibold));
    tracksHeading.setColour (juce::Label::textColourId, theme::colours::secondaryLabel);
    trackList.setComponentID ("session.window.tracks");
    trackList.setModel (model.get());
    trackList.setRowHeight (28);
    trackList.setColour (juce::ListBox::backgroundColourId, theme::colours::underPageBackground);
    closeButton.setComponentID ("session.window.close");
    closeButton.onClick = [this] {
        if (onCloseSession)
            onCloseSession();
    };
    for (juce::Component* c : { (juce::Component*) &title, (juce::Component*) &tracksHeading, (juce::Component*) &trackList, (juce::Component*) &closeButton })
        addAndMakeVisible (c);

    // Subscribed last, so that a delivery finds the list and its model already set up.
    timelineChanged = edit.timeline.subscribe ([this] (const std::string& timeline) { showTimeline (timeline); });
}

OpenSessionView::~OpenSessionView()
{
    // Members are destroyed in reverse order, so `model` goes before `trackList`; the list must
    // let go of its pointer first.
    trackList.setModel (nullptr);
}

juce::StringArray OpenSessionView::trackLines (const std::string& timeline)
{
    juce::StringArray lines;
    // With exceptions off, malformed text yields a discarded value, which is not an object, so the
    // check below returns an empty list.
    const auto document = json::Json::parse (timeline, nullptr, false);
    if (! document.is_object() || ! document.contains ("tracks") || ! document["tracks"].is_array())
        return lines;
    for (const auto& track : document["tracks"])
    {
        if (! track.is_object())
            continue;
        // A missing or non-string name becomes "Track", and a missing type leaves out the
        // brackets: "Bass" with type "midi" gives "Bass (midi)", an empty object gives "Track".
        const auto name = track.contains ("track_name") && track["track_name"].is_string() ? track["track_name"].get<std::string>() : std::string ("Track");
        const auto type = track.contains ("track_type") && track["track_type"].is_string() ? track["track_type"].get<std::string>() : std::string();
        lines.add (utf8 (name) + (type.empty() ? juce::String() : " (" + utf8 (type) + ")"));
    }
    return lines;
}

void OpenSessionView::showTimeline (const std::string& timeline)
{
    tracks = trackLines (timeline);
    // Rereads the row count; the repaint is for rows whose text changed while the count stayed the
    // same.
    trackList.updateContent();
    trackList.repaint();
}

void OpenSessionView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::windowBackground);
}

void OpenSessionView::resized()
{
    auto area = getLocalBounds().reduced (32);
    auto top = area.removeFromTop (40);
    closeButton.setBounds (top.removeFromRight (140).withSizeKeepingCentre (140, 30));
    title.setBounds (top);
    area.removeFromTop (16);
    tracksHeading.setBounds (area.removeFromTop (20));
    area.removeFromTop (8);
    trackList.setBounds (area);
}

} // namespace korimbale
