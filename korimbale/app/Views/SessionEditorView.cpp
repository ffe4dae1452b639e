/*
 * Lays out an open session as a title band over an arrangement pane and turns buttons and keys
 * into transport and zoom calls on a single EditViewModel. Clicks and the space key both end in
 * togglePlayback, which leaves the play button alone; its label follows the view model's isPlaying
 * value through a subscription. A timer, restarted whenever the parent hierarchy changes, hands
 * the keyboard to the arrangement, and unhandled keys climb from there to keyPressed.
 */
#include "SessionEditorView.h"

#include "../Utils/Log.h"
#include "Utils/Theme.h"

namespace korimbale
{

namespace
{
constexpr int titleBandHeight = 44;
// Zooming in multiplies by 1.2 and zooming out by 1 / 1.2, about 0.833, so the two factors cancel
// out.
constexpr float zoomStep = 1.2f;
} // namespace

SessionEditorView::SessionEditorView (ZorviEngineManager& e, SessionInfo info, bool uiTesting) : engine (e),
                                                                                                 session (std::move (info))
{
    setComponentID ("session.window");
    // The view takes no focus itself: keys reach keyPressed because JUCE passes what the focused
    // child does not use up to its parents.
    setWantsKeyboardFocus (false);
    // The view model gets its file and engine before the pane is built on a reference to it.
    viewModel = std::make_unique<EditViewModel>();
    viewModel->sessionURL = juce::File (juce::String (session.path));
    viewModel->setEngineManager (engine);
    arrangement = std::make_unique<ArrangementPane> (*viewModel, uiTesting);
    addAndMakeVisible (*arrangement);

    title.setComponentID ("session.window.title");
    title.setText (utf8 (session.name), juce::dontSendNotification);
    title.setFont (theme::font (17.0f, theme::Weight::semibold));
    title.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (title);

    playButton.setComponentID ("transport.playButton");
    playButton.onClick = [this] { togglePlayback(); };
    zoomOutButton.setComponentID ("zoom.out");
    zoomOutButton.onClick = [this] { viewModel->applyTimelineZoom (1.0f / zoomStep); };
    zoomInButton.setComponentID ("zoom.in");
    zoomInButton.onClick = [this] { viewModel->applyTimelineZoom (zoomStep); };
    closeButton.setComponentID ("session.window.close");
    closeButton.onClick = [this] {
        if (onCloseSession)
            onCloseSession();
    };
    for (auto* b : { &playButton, &zoomOutButton, &zoomInButton, &closeButton })
    {
        // A click on a button must not pull the keyboard away from the arrangement.
        b->setWantsKeyboardFocus (false);
        addAndMakeVisible (b);
    }
    connections += viewModel->isPlaying.subscribe ([this] (const bool& playing) { showPlaying (playing); });
}

SessionEditorView::~SessionEditorView()
{
    // The pane was built on a reference to the view model, so it has to go first.
    arrangement.reset();
    viewModel.reset();
}

void SessionEditorView::parentHierarchyChanged()
{
    // A new parent gives a full set of attempts again: 300 ticks of 100 ms make 30 seconds, and
    // ticks while hidden count too.
    focusAttempts = 0;
    startTimer (100);
}

void SessionEditorView::timerCallback()
{
    // The session may open before its window is on screen or active: try for up to 30 s.
    if (++focusAttempts > 300 || arrangement == nullptr)
    {
        stopTimer();
        return;
    }
    if (! isShowing())
        return;
    // The argument true includes children, so focus anywhere inside this view ends the attempts.
    if (hasKeyboardFocus (true))
    {
        stopTimer();
        return;
    }
    // The grab may fail, so the timer keeps running and the next tick checks whether it worked.
    arrangement->editView().grabKeyboardFocus();
}

void SessionEditorView::showPlaying (bool playing)
{
    playButton.setButtonText (playing ? "Stop" : "Play");
    playButton.setToggleState (playing, juce::dontSendNotification);
}

void SessionEditorView::togglePlayback()
{
    // Starting goes through the view model, stopping straight to the engine. Without an engine
    // instance a stop does nothing.
    if (viewModel->isPlaying.get())
    {
        if (auto bridge = engine.getEngineInstance())
            bridge->stop();
    }
    else
    {
        viewModel->play();
    }
}

void SessionEditorView::paint (juce::Graphics& g)
{
    g.fillAll (arrangementColours::background);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRect (0, titleBandHeight - 1, getWidth(), 1);
}

void SessionEditorView::resized()
{
    auto area = getLocalBounds();
    // The band is cut from the right and the title gets the rest. At a width of 800 the inset
    // leaves 776 by 28; buttons and gaps take 292, so the title is 484 wide.
    auto band = area.removeFromTop (titleBandHeight).reduced (12, 8);
    closeButton.setBounds (band.removeFromRight (120));
    band.removeFromRight (16);
    zoomInButton.setBounds (band.removeFromRight (32));
    band.removeFromRight (4);
    zoomOutButton.setBounds (band.removeFromRight (32));
    band.removeFromRight (16);
    playButton.setBounds (band.removeFromRight (72));
    title.setBounds (band);
    arrangement->setBounds (area);
}

bool SessionEditorView::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Returning false leaves command and alt shortcuts to the parents.
    if (mods.isCommandDown() || mods.isAltDown())
        return false;
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey)
    {
        if (! spaceHeld)
            togglePlayback();
        // Auto-repeats are still consumed while the key is down, so they neither toggle again nor
        // travel on to a parent.
        spaceHeld = true;
        return true;
    }
    const auto c = key.getTextCharacter();
    if (c == '=' || c == '+' || code == juce::KeyPress::numberPadAdd)
    {
        viewModel->applyTimelineZoom (zoomStep);
        return true;
    }
    if (c == '-' || code == juce::KeyPress::numberPadSubtract)
    {
        viewModel->applyTimelineZoom (1.0f / zoomStep);
        return true;
    }
    return false;
}

bool SessionEditorView::keyStateChanged (bool)
{
    // Key state changes arrive for any key, so the space key itself is asked; only its release
    // rearms the toggle.
    if (spaceHeld && ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey))
        spaceHeld = false;
    return false;
}

} // namespace korimbale
