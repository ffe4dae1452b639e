/*
 * Lets the user pick the stems to keep and start the separation, then shows a turning indicator
 * with status text while it runs. The model holds the state: rows, buttons and keys only call into
 * it, and its changed signal leads to refresh(), which swaps the rows for the progress area and
 * sets whether Separate can be pressed. Closing goes through the model too, whose onClose the view
 * passes on to its own.
 */
#include "SeparateStemsView.h"

namespace korimbale
{

namespace
{
// Shared by resized() and paint(), so the buttons stay on the bars drawn behind them.
constexpr int headerHeight = 44, footerHeight = 52;
} // namespace

/** One stem to keep: its symbol in its colour, its name, a check mark when
    chosen; a click anywhere on the row toggles it. */
class SeparateStemsView::Row final : public juce::Button
{
public:
    // The row keeps no choice of its own: a click toggles the stem in the model, and painting asks
    // the model again.
    Row (StemSeparationModel& m, StemType t) : juce::Button (infoOf (t).rawValue),
                                               model (m),
                                               type (t)
    {
        setComponentID (juce::String ("separateStems.row.") + infoOf (t).rawValue);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        onClick = [this] { model.toggle (type); };
    }
    void update() { getProperties().set ("accessibilityValue", model.isSelected (type) ? "selected" : ""); }
    void paintButton (juce::Graphics& g, bool over, bool) override
    {
        const auto& info = infoOf (type);
        const bool selected = model.isSelected (type);
        auto area = getLocalBounds().toFloat();
        if (selected || over)
        {
            g.setColour (theme::colours::accent.withAlpha (selected ? 0.3f : 0.1f));
            g.fillRoundedRectangle (area, 6.0f);
        }
        // The symbol and check mark are cut off the line first and the name gets what is left. In
        // a row 368 wide that is 344 - 24 - 8 = 312, or 292 with the check mark.
        auto line = area.reduced (12.0f, 8.0f);
        theme::drawSymbol (g, info.icon, line.removeFromLeft (24.0f), 18.0f, theme::srgb (info.red, info.green, info.blue));
        line.removeFromLeft (8.0f);
        if (selected)
            theme::drawSymbol (g, "checkmark", line.removeFromRight (20.0f), 16.0f, juce::Colours::white);
        g.setColour (juce::Colours::white);
        g.setFont (theme::font (13.0f));
        g.drawText (info.rawValue, line, juce::Justification::centredLeft, false);
    }

private:
    StemSeparationModel& model;
    StemType type;
};

/** The turning indicator and the status text under it. */
class SeparateStemsView::Progress final : public juce::Component, private juce::Timer
{
public:
    Progress()
    {
        setComponentID ("separateStems.progress");
        status.setComponentID ("separateStems.status");
        status.setFont (theme::font (12.0f));
        status.setColour (juce::Label::textColourId, theme::colours::secondaryLabel);
        status.setJustificationType (juce::Justification::centredTop);
        status.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (status);
    }
    // The bytes are read as UTF-8 explicitly, since a juce::String made from a plain char pointer
    // expects ASCII.
    void setStatus (const std::string& text) { status.setText (juce::String::fromUTF8 (text.c_str()), juce::dontSendNotification); }
    // The timer runs only while the indicator is visible, so refresh() starts and stops the
    // turning just by showing or hiding it.
    void visibilityChanged() override
    {
        if (isVisible())
            startTimerHz (30);
        else
            stopTimer();
    }
    void resized() override
    {
        // The indicator and the text as one group, centred between the
        // flexible spaces of the area left inside the 60-point padding.
        const auto area = getLocalBounds().reduced (16, 60);
        constexpr int spinner = 36, gap = 20, text = 34;
        // The group is 36 + 20 + 34 = 90 high. In the sheet's 302-pixel middle the padding leaves
        // 182, so it starts 46 below the padding; in a lower area it shrinks to fit.
        auto group = area.withSizeKeepingCentre (area.getWidth(), std::min (area.getHeight(), spinner + gap + text));
        spinnerArea = group.removeFromTop (spinner).withSizeKeepingCentre (30, 30);
        group.removeFromTop (gap);
        status.setBounds (group);
    }
    void paint (juce::Graphics& g) override
    {
        const auto a = spinnerArea.toFloat();
        juce::Path arc;
        // Three quarters of a circle, turned as a whole by angle.
        arc.addCentredArc (a.getCentreX(), a.getCentreY(), a.getWidth() / 2, a.getHeight() / 2, angle, 0.0f, juce::MathConstants<float>::pi * 1.5f, true);
        g.setColour (theme::colours::secondaryLabel);
        g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

private:
    void timerCallback() override
    {
        // A quarter radian 30 times a second makes about 1.2 turns a second. Only the indicator is
        // repainted, with 4 extra pixels because the 3-pixel stroke reaches 1.5 beyond its circle.
        angle += 0.25f;
        repaint (spinnerArea.expanded (4));
    }
    juce::Label status;
    juce::Rectangle<int> spinnerArea;
    float angle = 0.0f;
};

SeparateStemsView::SeparateStemsView (EditViewModel& vm, const AudioClip& clip, std::shared_ptr<Dialogs> dialogs, StemSeparationModel::Services services)
    : separation (vm, clip, std::move (dialogs), std::move (services))
{
    setComponentID ("separateStems");
    setWantsKeyboardFocus (true);
    closeButton.setComponentID ("separateStems.close");
    closeButton.onClick = [this] { separation.close(); };
    addAndMakeVisible (closeButton);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // Row i stands for allStemTypes[i], so that list must be at least as long as rows.
        rows[i] = std::make_unique<Row> (separation, allStemTypes[i]);
        addAndMakeVisible (*rows[i]);
    }
    progress = std::make_unique<Progress>();
    addChildComponent (*progress);
    cancelButton.setComponentID ("separateStems.cancel");
    cancelButton.onClick = [this] { separation.cancel(); };
    separateButton.setComponentID ("separateStems.separate");
    separateButton.setColour (juce::TextButton::buttonColourId, theme::colours::accent);
    separateButton.onClick = [this] { separation.performStemSeparation(); };
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (separateButton);
    // The view's onClose is looked up when the model closes, not now, because the presenter sets
    // it only after construction.
    separation.onClose = [this] {
        if (onClose)
            onClose();
    };
    connection = separation.changed.connect ([this] { refresh(); });
    // Sizing runs resized() at once, which uses the rows and the progress view, so both must exist
    // by now.
    setSize (400, 400);
    refresh();
}

// The model is a member and is destroyed after this body; with the callback cleared it can no
// longer call into the view while that happens.
SeparateStemsView::~SeparateStemsView() { separation.onClose = nullptr; }

// Rows and progress share the same area, so exactly one of the two is visible at a time.
void SeparateStemsView::refresh()
{
    const bool processing = separation.isProcessing();
    for (auto& r : rows)
    {
        r->setVisible (! processing);
        r->update();
        r->repaint();
    }
    progress->setVisible (processing);
    progress->setStatus (separation.statusText());
    separateButton.setEnabled (separation.canSeparate());
}

// Escape takes the path of the Cancel button, not that of the close button, which calls the
// model's close().
bool SeparateStemsView::keyPressed (const juce::KeyPress& key)
{
    const auto command = key.getModifiers().isCommandDown();
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        separation.cancel();
        return true;
    }
    if (command && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        separation.performStemSeparation();
        return true;
    }
    return false;
}

void SeparateStemsView::resized()
{
    auto area = getLocalBounds();
    auto header = area.removeFromTop (headerHeight);
    closeButton.setBounds (header.removeFromRight (44).reduced (10));
    // One pixel is left free here, and another above the footer, for the dividers paint() draws.
    // At 400 x 400 they lie at y = 44 and y = 347.
    area.removeFromTop (1);
    auto footer = area.removeFromBottom (footerHeight);
    area.removeFromBottom (1);
    footer = footer.reduced (16, 12);
    separateButton.setBounds (footer.removeFromRight (90));
    footer.removeFromRight (8);
    cancelButton.setBounds (footer.removeFromRight (80));
    progress->setBounds (area);
    auto list = area.reduced (16);
    for (auto& r : rows)
    {
        // A row takes 40 pixels and a gap of 12. The list is 302 - 32 = 270 high at 400 x 400,
        // which holds five rows (248) but not six (300).
        r->setBounds (list.removeFromTop (40));
        list.removeFromTop (12);
    }
}

void SeparateStemsView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::windowBackground);
    clipsheet::paintHeader (g, getLocalBounds().removeFromTop (headerHeight), "Separate Stems");
    auto footer = getLocalBounds().removeFromBottom (footerHeight);
    g.setColour (clipsheet::controlBackground);
    g.fillRect (footer);
    g.setColour (theme::colours::separator);
    g.fillRect (0, footer.getY() - 1, getWidth(), 1);
}

} // namespace korimbale
