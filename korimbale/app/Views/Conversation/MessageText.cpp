/*
 * Renders reply text in a read-only text editor, reveals it in portions, sweeps a highlight over a
 * component and paints suggestion chips. Text handed to the typewriter goes to its reveal object,
 * whose callback passes each shown portion to the editor's setMarkdown and then reports the
 * change. The reveal starts and stops with the view's visibility. The shimmer works separately, as
 * an effect on its target that a timer repaints, so it must not outlive that target.
 */
#include "MessageText.h"

#include "../../Utils/Log.h"

namespace korimbale
{
using namespace AssistantPanelRules;

MessageTextView::MessageTextView()
{
    setMultiLine (true, true);
    setReadOnly (true);
    setCaretVisible (false);
    setScrollbarsShown (false);
    setPopupMenuEnabled (true);
    // With no border or indents, the text height that heightForWidth returns needs no margin
    // added.
    setBorder (juce::BorderSize<int> (0));
    setIndents (0, 0);
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightColourId, theme::colours::accent.withAlpha (0.45f));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

// Replaces the whole content on each call. Span ranges index the displayed characters, not the
// markdown source: a run "See " followed by a link "docs" gives the link the range 4 to 8, end
// excluded.
void MessageTextView::setMarkdown (const std::string& text, juce::Colour colour, juce::Font font)
{
    shown = text;
    spans.clear();
    clear();
    int position = 0;
    for (const auto& run : markdownRuns (text))
    {
        // Each run starts from the base font. The order matters: code replaces the bold font,
        // while italic and underline are added to whatever was chosen before.
        auto runFont = font;
        if (run.bold)
            runFont = theme::font (font.getHeightInPoints(), theme::Weight::semibold);
        if (run.code)
            runFont = juce::Font (juce::Font::getDefaultMonospacedFontName(), font.getHeight() * 0.95f, juce::Font::plain);
        if (run.italic)
            runFont = runFont.italicised();
        auto runColour = colour;
        if (! run.link.empty())
        {
            runColour = theme::colours::accent;
            runFont = runFont.withStyle (runFont.getStyleFlags() | juce::Font::underlined);
        }
        // Lengths are taken after conversion because the editor counts characters, not UTF-8
        // bytes.
        const auto piece = utf8 (run.text);
        setFont (runFont);
        setColour (juce::TextEditor::textColourId, runColour);
        insertTextAtCaret (piece);
        const juce::Range<int> range (position, position + piece.length());
        position += piece.length();
        if (! run.link.empty() || run.strikethrough)
            spans.push_back ({ range, run.link, run.strikethrough });
    }
    // Back to the base style; paintOverChildren later reads this text colour for its strike lines.
    setFont (font);
    setColour (juce::TextEditor::textColourId, colour);
    // Inserting left the caret at the end; moving it up shows the text from its start.
    moveCaretToTop (false);
    getProperties().set ("accessibilityValue", utf8 (text));
}

void MessageTextView::setPlainText (const std::string& text, juce::Colour colour, juce::Font font, juce::Justification justification)
{
    shown = text;
    spans.clear();
    setJustification (justification);
    setFont (font);
    setColour (juce::TextEditor::textColourId, colour);
    setText (utf8 (text), false);
    // setText leaves identical text untouched, so font and colour are applied explicitly to
    // restyle it too.
    applyFontToAllText (font, true);
    applyColourToAllText (colour, true);
    getProperties().set ("accessibilityValue", utf8 (text));
}

// Measures by really resizing the editor, since getTextHeight reports the layout at the current
// width. The new width stays in force afterwards. Empty text takes no height.
int MessageTextView::heightForWidth (int width)
{
    if (getWidth() != width)
        setSize (width, juce::jmax (1, getHeight()));
    return shown.empty() ? 0 : getTextHeight();
}

void MessageTextView::mouseUp (const juce::MouseEvent& e)
{
    juce::TextEditor::mouseUp (e);
    // A drag selects text, so releasing the mouse after one must not open a link.
    if (e.mouseWasDraggedSinceMouseDown() || spans.empty())
        return;
    const auto index = getTextIndexAt (e.getPosition());
    for (const auto& span : spans)
        if (! span.link.empty() && span.range.contains (index))
        {
            const auto url = utf8 (span.link);
            // Only links that passed as web addresses carry a link at all.
            if (openLink)
                openLink (url);
            else
                juce::URL (url).launchInDefaultBrowser();
            return;
        }
}

void MessageTextView::paintOverChildren (juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren (g);
    for (const auto& span : spans)
        if (span.strike)
            for (const auto& r : getTextBounds (span.range))
            {
                g.setColour (findColour (juce::TextEditor::textColourId));
                g.fillRect (r.getX(), r.getCentreY(), r.getWidth(), 1);
            }
}

// The reveal is declared after the editor, colour and font, so these exist whenever its callback
// uses them.
TypewriterTextView::TypewriterTextView (std::string t, bool complete, bool hasAnimatedInitially, Callbacks callbacks, Scheduler& scheduler,
                                        Clock& clock)
    : text (std::move (t)),
      isComplete (complete),
      reveal (scheduler, clock, hasAnimatedInitially,
              { [this] (const std::string& shown) {
                   editor.setMarkdown (shown, colour, font);
                   if (onDisplayedChanged)
                       onDisplayedChanged();
               },
                std::move (callbacks.onTextUpdate), std::move (callbacks.onMarkAnimated), std::move (callbacks.onAnimationFinished) })
{
    addAndMakeVisible (editor);
}

TypewriterTextView::~TypewriterTextView() { reveal.disappear(); }

void TypewriterTextView::setText (std::string newText)
{
    if (newText == text)
        return;
    // The editor is not touched here; new text reaches it through the reveal's callback.
    text = std::move (newText);
    reveal.textChanged (text, isComplete);
}

void TypewriterTextView::setStyle (juce::Colour c, juce::Font f)
{
    colour = c;
    font = f;
    // Redraws just the portion revealed so far, so a style change in mid-reveal doesn't expose the
    // rest.
    editor.setMarkdown (reveal.displayedText(), colour, font);
}

void TypewriterTextView::resized() { editor.setBounds (getLocalBounds()); }

// isShowing() depends on the ancestors too, so changes of parent are watched as well as this
// view's own visibility.
void TypewriterTextView::visibilityChanged() { showingChanged (isShowing()); }
void TypewriterTextView::parentHierarchyChanged() { showingChanged (isShowing()); }

void TypewriterTextView::showingChanged (bool showing)
{
    // Both hooks can report the same state; repeats are dropped so that the reveal isn't started
    // or stopped twice.
    if (showing == wasShowing)
        return;
    wasShowing = showing;
    if (showing)
        reveal.appear (text, isComplete);
    else
        reveal.disappear();
}

Shimmer::Shimmer (juce::Component& t) : target (t) {}

Shimmer::~Shimmer()
{
    // The component keeps a bare pointer to its effect, so it is cleared here, unless another
    // effect has taken its place.
    if (target.getComponentEffect() == this)
        target.setComponentEffect (nullptr);
}

void Shimmer::setActive (bool shouldBeActive)
{
    // Repeated activation must not restart a sweep that is under way.
    if (active == shouldBeActive)
        return;
    active = shouldBeActive;
    if (active)
    {
        // The band starts again from beyond the top-left corner.
        startedAt = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        currentPhase = 0;
        target.setComponentEffect (this);
        startTimerHz (30);
    }
    else
    {
        stopTimer();
        target.setComponentEffect (nullptr);
    }
    target.repaint();
}

void Shimmer::setPhaseForTesting (float p)
{
    // Without the timer, nothing overwrites the phase set here.
    stopTimer();
    currentPhase = p;
}

float Shimmer::maskAt (float phase, float x, float y)
{
    // The gradient runs along the diagonal from (s, s) to (s + 0.3, s + 0.3),
    // s going from -0.3 to 1 over a sweep; grey at 40 % at both ends, white
    // in the middle, the end colours beyond.
    const float start = -0.3f + 1.3f * phase;
    // Position across the band, 0 to 1. At phase 0.5 the start is 0.35, so the point (0.5, 0.5)
    // gives 0.3 / 0.6 = 0.5 and full opacity, while (0.4, 0.4) gives about 0.17 and an opacity of
    // 0.6.
    const float u = ((x - start) + (y - start)) / (2.0f * 0.3f);
    if (u <= 0.0f || u >= 1.0f)
        return 0.4f;
    return 0.4f + 0.6f * (u <= 0.5f ? u / 0.5f : (1.0f - u) / 0.5f);
}

void Shimmer::timerCallback()
{
    if (! target.isShowing())
        return;
    // One cycle lasts 1.75 s, pause first: 1.0 s into it the phase is (1.0 - 0.25) / 1.5 = 0.5.
    const auto elapsed = std::fmod (juce::Time::getMillisecondCounterHiRes() / 1000.0 - startedAt, pauseSeconds + sweepSeconds);
    currentPhase = elapsed < pauseSeconds ? 0.0f : static_cast<float> ((elapsed - pauseSeconds) / sweepSeconds);
    target.repaint();
}

void Shimmer::applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha)
{
    {
        // The inner scope ends this pixel access before the image is drawn below.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        // Dividing by the image's own size gives unit coordinates at any display scale, so the
        // scale factor isn't needed.
        const auto w = static_cast<float> (juce::jmax (1, pixels.width));
        const auto h = static_cast<float> (juce::jmax (1, pixels.height));
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                // PixelARGB is premultiplied, so this scales the colour channels along with the
                // alpha.
                p->multiplyAlpha (maskAt (currentPhase, static_cast<float> (x) / w, static_cast<float> (y) / h));
            }
    }
    g.setOpacity (alpha);
    g.drawImageAt (image, 0, 0);
}

SuggestionButton::SuggestionButton (std::string text, std::function<void()> action) : juce::Button (utf8 (text)),
                                                                                      suggestion (std::move (text))
{
    onClick = std::move (action);
    setTitle (utf8 (suggestion));
}

void SuggestionButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Inset by half the 0.5 outline, so that the stroke stays inside the bounds.
    const auto box = getLocalBounds().toFloat().reduced (0.25f);
    g.setColour (theme::srgb (0.12f, 0.12f, 0.12f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (theme::srgb (0.15f, 0.15f, 0.15f));
    g.drawRoundedRectangle (box, 6.0f, 0.5f);
    g.setColour (panelstyle::primary);
    g.setFont (panelstyle::system (12.0f, theme::Weight::medium));
    // These insets and the two-line limit must match heightForWidth. A minimum scale of 1.0 keeps
    // the text from being squeezed.
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (10, 6), juce::Justification::centredLeft, 2, 1.0f);
}

int SuggestionButton::heightForWidth (int width) const
{
    juce::AttributedString s;
    s.append (utf8 (suggestion), panelstyle::system (12.0f, theme::Weight::medium));
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (s, static_cast<float> (juce::jmax (1, width - 20)));
    // Empty text still counts as one line, and longer text stops at two. With a line height of
    // 14.5, two lines give 29 + 12 = 41.
    const auto lines = juce::jlimit (1, 2, layout.getNumLines());
    const auto lineHeight = panelstyle::system (12.0f, theme::Weight::medium).getHeight();
    return static_cast<int> (std::ceil (lineHeight * static_cast<float> (lines))) + 12;
}

} // namespace korimbale
