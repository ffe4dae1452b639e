/*
 * Shows a three-page introduction as a sheet over a dimmed content component. The presenter builds
 * an overlay holding the view, and the view owns the model that its buttons call. A page change in
 * the model comes back through currentPage to showPage, which fades the page in and updates Back,
 * Next and the dots. Requests to leave or go on reach the presenter through the callbacks it gave
 * the model. Closing hides the overlay at once and deletes it in a later message, so a button can
 * finish its click.
 */
#include "OnboardingView.h"

#include "../Utils/PaintedButton.h"
#include "../Utils/Theme.h"

namespace korimbale
{
namespace
{
using theme::Weight;

const juce::Colour sheetBackground = theme::srgb (0.1f, 0.1f, 0.12f);
const juce::Colour blue = theme::colours::accent;
// The dark scheme's grey and green.
const juce::Colour grey { 0xff8e8e93 };
const juce::Colour green { 0xff30d158 };
const juce::Colour bodyGrey = juce::Colour::greyLevel (0.55f);
const juce::Colour stepGrey = juce::Colour::greyLevel (0.5f);
constexpr int animationMs = 250;

juce::String tr (const char* english)
{
    return TRANS (english);
}

// Decoded as UTF-8 before the lookup, so text outside ASCII matches its translation key. Text
// without a translation comes back unchanged.
juce::String tr (const std::string& english)
{
    return juce::translate (juce::String::fromUTF8 (english.c_str()));
}

// One font and colour for the whole text; more runs can be appended to the result, as page 3 does.
// Lines wrap by word, so the height depends on the width and has to be measured for each.
juce::AttributedString textOf (const juce::String& text, juce::Font font, juce::Colour colour, juce::Justification justification,
                               float lineSpacing = 0.0f)
{
    juce::AttributedString s;
    s.setJustification (justification);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (lineSpacing);
    s.append (text, font, colour);
    return s;
}

/** A block of text laid out to its width; the probe reads its plain text. */
class TextBlock final : public juce::Component
{
public:
    // The plain text becomes the title because the attributed text may hold a symbol character
    // that is no readable word. Clicks pass through to what lies behind.
    TextBlock (const juce::String& id, juce::AttributedString s, const juce::String& plain) : text (std::move (s))
    {
        setComponentID (id);
        setTitle (plain);
        setInterceptsMouseClicks (false, false);
    }

    // Lays the text out as paint does and rounds up, so 40.3 gives 41 and the last line is not
    // cut. The result holds only for a block then given this same width.
    int heightFor (int width) const
    {
        juce::TextLayout layout;
        layout.createLayout (text, (float) width);
        return (int) std::ceil (layout.getHeight());
    }

    void paint (juce::Graphics& g) override
    {
        juce::TextLayout layout;
        layout.createLayout (text, (float) getWidth());
        layout.draw (g, getLocalBounds().toFloat());
    }

private:
    juce::AttributedString text;
};

/** A picture clipped to a rounded rectangle: filling its frame (cut to it)
    or fitting inside it. */
class Picture final : public juce::Component
{
public:
    Picture (const juce::String& id, const juce::String& name, juce::Image picture, bool fill, bool outlined) : image (std::move (picture)),
                                                                                                                fills (fill),
                                                                                                                outline (outlined)
    {
        setComponentID (id);
        setTitle (name);
        setInterceptsMouseClicks (false, false);
    }

    /** The width the picture takes at a height when it fits, within `maximum`. */
    int fittedWidth (int height, int maximum) const
    {
        // Without a picture the placeholder is four times as wide as it is high, 280 for a height
        // of 70. The test of the height also keeps the division below from dividing by zero.
        if (! image.isValid() || image.getHeight() == 0)
            return juce::jmin (maximum, height * 4);
        // Keeps the picture's proportions: 600 by 200 at a height of 70 gives 210. The
        // multiplication is done in double, so no fraction is lost before the rounding.
        return juce::jmin (maximum, juce::roundToInt ((double) height * image.getWidth() / image.getHeight()));
    }

    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat();
        juce::Path shape;
        shape.addRoundedRectangle (area, 8.0f);
        {
            // The clip applies only inside this block; the outline below must be drawn without it,
            // or its corners would be clipped along the same curve.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (shape);
            // fillDestination scales until the area is covered and lets the clip cut the excess;
            // centred scales until the whole picture fits. An image that could not be loaded
            // leaves a faint panel.
            if (image.isValid())
                g.drawImage (image, area, fills ? juce::RectanglePlacement::fillDestination : juce::RectanglePlacement::centred);
            else
                g.fillAll (juce::Colours::white.withAlpha (0.05f));
        }
        if (outline)
        {
            g.setColour (blue.withAlpha (0.25f));
            // Half a point inwards puts the whole 1-point line within the bounds; on the edge
            // itself, half of it would be cut off.
            g.drawRoundedRectangle (area.reduced (0.5f), 8.0f, 1.0f);
        }
    }

private:
    juce::Image image;
    bool fills, outline;
};

void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Font font, juce::Colour colour, juce::Rectangle<float> area)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centred, false);
}

// Rounded up, so a button sized from this width does not fall a fraction short of its label.
int textWidth (const juce::String& text, const juce::Font& font)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

/** One circle per page, the page shown in blue. */
class PageDots final : public juce::Component
{
public:
    explicit PageDots (const OnboardingModel& m) : model (m)
    {
        setComponentID ("onboarding.pageDots");
        setInterceptsMouseClicks (false, false);
    }
    // Each dot takes 16 points, 8 for the circle and 8 for the gap, and the last needs no gap: 3
    // pages give 40. With no pages the sum is -8, held at 0.
    int widthNeeded() const { return juce::jmax (0, model.totalPages() * 16 - 8); }
    // The dots do not watch the model themselves, so showPage calls this after each page change.
    // The value counts from 1, so page index 0 of 3 reads "1 of 3".
    void update()
    {
        getProperties().set ("accessibilityValue", juce::String (model.currentPage.get() + 1) + " of " + juce::String (model.totalPages()));
        repaint();
    }
    void paint (juce::Graphics& g) override
    {
        const float y = (float) getHeight() * 0.5f - 4.0f;
        for (int i = 0; i < model.totalPages(); ++i)
        {
            g.setColour (i == model.currentPage.get() ? blue : grey.withAlpha (0.4f));
            g.fillEllipse ((float) i * 16.0f, y, 8.0f, 8.0f);
        }
    }

private:
    // Held by reference, so the model has to outlive the dots; both belong to the same view.
    const OnboardingModel& model;
};

/** The badge with its number, the title and the description of one step. */
class StepRow final : public juce::Component
{
public:
    StepRow (int index, const juce::String& number, const juce::String& title, const juce::String& description)
        : badge (number),
          heading ("onboarding.step" + juce::String (index) + ".title", textOf (title, theme::font (15.0f, Weight::semibold), juce::Colours::white, juce::Justification::topLeft), title),
          details ("onboarding.step" + juce::String (index) + ".description",
                   textOf (description, theme::font (13.0f), stepGrey, juce::Justification::topLeft, 2.0f), description)
    {
        setComponentID ("onboarding.step" + juce::String (index));
        setInterceptsMouseClicks (false, false);
        addAndMakeVisible (heading);
        addAndMakeVisible (details);
    }

    // The row is never lower than its 28-point badge. A heading of 18 and a description of 32 give
    // 18 + 3 + 32 = 53, while 10 and 10 give 23 and so 28. The 3-point gap must match the one in
    // resized, or the description would be cut or leave space.
    int heightFor (int width) const
    {
        const int text = textWidth (width);
        return juce::jmax (28, heading.heightFor (text) + 3 + details.heightFor (text));
    }

    void paint (juce::Graphics& g) override
    {
        const juce::Rectangle<float> circle (0.0f, 0.0f, 28.0f, 28.0f);
        g.setColour (blue.withAlpha (0.12f));
        g.fillEllipse (circle);
        drawCentredText (g, badge, theme::font (15.0f, Weight::bold), blue, circle);
    }

    void resized() override
    {
        // The text starts at 42, past the badge and a gap of 14, so a row 400 wide leaves 358 for
        // it.
        const int x = 28 + 14, width = textWidth (getWidth());
        const int h = heading.heightFor (width);
        heading.setBounds (x, 0, width, h);
        details.setBounds (x, h + 3, width, details.heightFor (width));
    }

private:
    // Within this class the name hides the free textWidth above: this one gives the room beside
    // the badge, not the width of a string. At least 10 is kept, so a very narrow row still has a
    // positive width to lay out.
    static int textWidth (int rowWidth) { return juce::jmax (10, rowWidth - 28 - 14); }
    juce::String badge;
    TextBlock heading, details;
};
} // namespace

//==============================================================================
class OnboardingView::Page final : public juce::Component
{
public:
    // Builds the children of one page, chosen by the index. The members another page uses stay
    // empty or null, and resized branches on the same number, so it touches only what was made
    // here. The title has to be added first, because resized takes the first entry of texts as the
    // title. Component ids count from 1: index 0 is "onboarding.page1".
    Page (int index, OnboardingModel& model, const juce::Image& screenshot, const juce::Image& autoMix) : number (index)
    {
        setComponentID ("onboarding.page" + juce::String (index + 1));
        const auto titleFont = theme::font (28.0f, Weight::bold);
        const auto bodyFont = theme::font (14.0f);
        const auto centred = juce::Justification::horizontallyCentred;
        const auto& words = model.words();
        // Builds its id from the page's own, so it must run after setComponentID. It captures by
        // reference and is used only within the constructor.
        auto addTitle = [&] (const std::string& text) {
            add (std::make_unique<TextBlock> (getComponentID() + ".title", textOf (tr (text), titleFont, juce::Colours::white, centred), tr (text)));
        };
        if (index == 0)
        {
            addTitle (words.page1Title);
            const auto body = tr (words.page1FirstLine) + "\n" + tr (words.page1SecondLine);
            add (std::make_unique<TextBlock> ("onboarding.page1.text", textOf (body, bodyFont, bodyGrey, centred, 3.0f), body));
            picture = add (std::make_unique<Picture> ("onboarding.page1.picture", "OnboardingScreenshot", screenshot, true, true));
        }
        else if (index == 1)
        {
            addTitle (words.page2Title);
            // Hides the member of the same name in this branch. It numbers the rows' component ids
            // from 1, while the badge shows the number text that comes with the step.
            int number = 0;
            for (const auto& step : words.steps)
                steps.push_back (add (std::make_unique<StepRow> (++number, juce::String::fromUTF8 (step.number.c_str()), juce::String::fromUTF8 (step.title.c_str()),
                                                                 juce::String::fromUTF8 (step.description.c_str()))));
            picture = add (std::make_unique<Picture> ("onboarding.page2.picture", "OnboardingAutoMix", autoMix, false, false));
        }
        else
        {
            addTitle (words.page3Title);
            const auto before = tr (words.page3Before);
            const auto after = (words.page3After.empty() ? juce::String() : tr (words.page3After)) + "\n" + tr (words.page3SecondLine);
            // Built in up to three runs so that the symbol can have its own font and colour in the
            // middle of the sentence. The plain text handed on below leaves the symbol out.
            juce::AttributedString s = textOf (before, bodyFont, bodyGrey, centred, 3.0f);
            if (words.page3Symbol)
                s.append (theme::symbolCharacter ("headphones"), theme::symbolFont (14.0f), green);
            s.append (after, bodyFont, bodyGrey);
            add (std::make_unique<TextBlock> ("onboarding.page3.text", s, before + after));

            const auto buttonFont = theme::font (15.0f, Weight::semibold);
            // The font is captured by value because the painter runs long after this constructor
            // has returned.
            letsGo = add (std::make_unique<PaintedButton> ("onboarding.letsGo", tr ("Let's Go"), [buttonFont] (juce::Graphics& g, juce::Rectangle<float> r, bool over, bool down) {
                // Hover and press add up: a pressed button under the mouse is first brightened by
                // 0.1 and then darkened by 0.2. An amount of 0 leaves the colour as it is.
                g.setColour (blue.brighter (over ? 0.1f : 0.0f).darker (down ? 0.2f : 0.0f));
                g.fillRoundedRectangle (r, 10.0f);
                drawCentredText (g, tr ("Let's Go"), buttonFont, juce::Colours::white, r);
            }));
            openDemo = add (std::make_unique<PaintedButton> ("onboarding.openDemoBeat", tr ("Open a Demo Beat"),
                                                             [buttonFont] (juce::Graphics& g, juce::Rectangle<float> r, bool over, bool down) {
                                                                 if (over || down)
                                                                 {
                                                                     g.setColour (blue.withAlpha (down ? 0.2f : 0.1f));
                                                                     g.fillRoundedRectangle (r, 10.0f);
                                                                 }
                                                                 g.setColour (blue);
                                                                 g.drawRoundedRectangle (r.reduced (0.75f), 10.0f, 1.5f);
                                                                 drawCentredText (g, tr ("Open a Demo Beat"), buttonFont, juce::Colours::white, r);
                                                             }));
            // The model captured by reference is the view's own state, so it has to outlive this
            // page and its buttons.
            letsGo->onClick = [&model] { model.letsGo(); };
            openDemo->onClick = [&model] { model.openDemoBeat(); };
        }
    }

    void resized() override
    {
        const int width = getWidth();
        auto& blocks = texts;
        if (number == 0)
        {
            // Title, text, a 4-point spacer and the picture, 16 apart, 8 from the top.
            int y = 8;
            for (auto* t : blocks)
            {
                const int h = t->heightFor (width);
                t->setBounds (0, y, width, h);
                y += h + 16;
            }
            // The loop has already added the 16 after the last text, so only the spacer and its
            // own gap are left. With a title 34 high and a text 60 high, the text ends at 118, y
            // is 134 and the picture starts at 154.
            y += 4 + 16;
            picture->setBounds (30, y, juce::jmax (0, width - 60), 220);
        }
        else if (number == 1)
        {
            // Title, spacer, the steps, spacer, the picture, 20 apart, 8 from the top.
            int y = 8;
            const int h = blocks[0]->heightFor (width);
            blocks[0]->setBounds (0, y, width, h);
            y += h + 20 + 4 + 20;
            const int stepWidth = juce::jmax (0, width - 100);
            for (size_t i = 0; i < steps.size(); ++i)
            {
                const int stepHeight = steps[i]->heightFor (stepWidth);
                steps[i]->setBounds (50, y, stepWidth, stepHeight);
                // The 24 goes between steps only; after the last one the spacer below makes the
                // distance.
                y += stepHeight + (i + 1 < steps.size() ? 24 : 0);
            }
            y += 20 + 4 + 20;
            // The picture gives way to the steps where they need the room.
            const int pictureHeight = juce::jlimit (0, 70, getHeight() - y);
            // A page 448 high with y at 400 leaves the picture 48 instead of 70; with y at 460 the
            // height is held at 0, and the width becomes 0 too. The cast is sound because this
            // page's picture was added as a Picture.
            const int pictureWidth = static_cast<Picture*> (picture)->fittedWidth (pictureHeight, width);
            picture->setBounds ((width - pictureWidth) / 2, y, pictureWidth, pictureHeight);
        }
        else
        {
            // Centred between two flexible spacers: title, text, a 12-point
            // spacer and the two buttons, 20 apart.
            const int titleHeight = blocks[0]->heightFor (width), textHeight = blocks[1]->heightFor (width);
            // The 44 is the height of the buttons. A title of 34 and a text of 60 make 210, which
            // in a page 410 high starts at 100. Content taller than the page gives a negative y
            // and runs over equally at top and bottom.
            const int content = titleHeight + 20 + textHeight + 20 + 12 + 20 + 44;
            int y = (getHeight() - content) / 2;
            blocks[0]->setBounds (0, y, width, titleHeight);
            y += titleHeight + 20;
            blocks[1]->setBounds (0, y, width, textHeight);
            y += textHeight + 20 + 12 + 20;
            const int rowWidth = juce::jmax (0, width - 140);
            // The two buttons share the row up to 190 each. A page 520 wide has a row of 380, so
            // each gets 183 and x is 70; at 600 the row is 460, each gets 190, and the pair of 394
            // is centred from x 103.
            const int buttonWidth = juce::jmin (190, (rowWidth - 14) / 2);
            const int x = 70 + (rowWidth - (2 * buttonWidth + 14)) / 2;
            letsGo->setBounds (x, y, buttonWidth, 44);
            openDemo->setBounds (x + buttonWidth + 14, y, buttonWidth, 44);
        }
    }

private:
    // Gives the child to owned and returns a raw pointer of its exact type, taken before the move
    // empties the unique_ptr. The raw pointers kept in texts, steps, picture and the buttons are
    // valid as long as owned holds the components.
    template <typename C>
    C* add (std::unique_ptr<C> child)
    {
        auto* raw = child.get();
        addAndMakeVisible (*raw);
        // Decided at compile time, since another component type would not fit into texts. The text
        // blocks inside a StepRow belong to the row and are not listed here.
        if constexpr (std::is_same_v<C, TextBlock>)
            texts.push_back (raw);
        owned.push_back (std::move (child));
        return raw;
    }

    int number;
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<TextBlock*> texts;
    std::vector<StepRow*> steps;
    juce::Component* picture = nullptr;
    juce::Button *letsGo = nullptr, *openDemo = nullptr;
};

//==============================================================================
OnboardingView::OnboardingView (OnboardingModel::Presenter presenter, int currentPage, int totalPages, const juce::File& resourceFolder,
                                Analytics& analytics)
    : state (std::move (presenter), currentPage, totalPages, analytics),
      screenshot (juce::ImageFileFormat::loadFrom (resourceFolder.getChildFile ("OnboardingScreenshot.png"))),
      autoMix (juce::ImageFileFormat::loadFrom (resourceFolder.getChildFile ("OnboardingAutoMix.png")))
{
    setComponentID ("onboarding.sheet");

    // The pages are built at once and added hidden; showPage decides which one appears. A picture
    // file that could not be read gives an invalid image, for which Picture draws its panel.
    for (int i = 0; i < 3; ++i)
    {
        pages[i] = std::make_unique<Page> (i, state, screenshot, autoMix);
        addChildComponent (*pages[i]);
    }

    closeButton = std::make_unique<PaintedButton> ("onboarding.close", "Close", [] (juce::Graphics& g, juce::Rectangle<float> r, bool over, bool) {
        g.setColour (juce::Colours::white.withAlpha (over ? 0.16f : 0.1f));
        g.fillEllipse (r);
        theme::drawSymbol (g, "xmark", r, 12.0f, grey);
    });
    closeButton->onClick = [this] { state.close(); };

    const auto backFont = theme::font (14.0f, Weight::medium);
    backButton = std::make_unique<PaintedButton> ("onboarding.back", tr ("Back"), [backFont] (juce::Graphics& g, juce::Rectangle<float> r, bool over, bool) {
        drawCentredText (g, tr ("Back"), backFont, over ? blue.brighter (0.2f) : blue, r);
    });
    backButton->onClick = [this] { state.back(); };

    const auto nextFont = theme::font (14.0f, Weight::semibold);
    nextButton = std::make_unique<PaintedButton> ("onboarding.next", tr ("Next"), [nextFont] (juce::Graphics& g, juce::Rectangle<float> r, bool over, bool down) {
        g.setColour (juce::Colours::white.darker (down ? 0.2f : (over ? 0.08f : 0.0f)));
        g.fillRoundedRectangle (r, 8.0f);
        drawCentredText (g, tr ("Next"), nextFont, juce::Colours::black, r);
    });
    nextButton->onClick = [this] { state.next(); };

    dots = std::make_unique<PageDots> (state);
    // Added after the pages, so these controls lie in front of them.
    for (juce::Component* c : std::initializer_list<juce::Component*> { closeButton.get(), backButton.get(), nextButton.get(), dots.get() })
        addAndMakeVisible (*c);

    pageChanges = state.currentPage.onChange ([this] (int) { showPage (true); });
    showPage (false);
    // Must stay last: setting the size calls resized at once, which uses the pages, the buttons
    // and the dots without testing for null.
    setSize (sheetWidth, sheetHeight);
}

OnboardingView::~OnboardingView()
{
    // The animator is shared by the whole desktop, so a fade still running is stopped here while
    // the pages exist. The false leaves a page as it is instead of moving it to its end position.
    for (auto& page : pages)
        juce::Desktop::getInstance().getAnimator().cancelAnimation (page.get(), false);
}

void OnboardingView::showPage (bool animated)
{
    const int shown = state.pageShown();
    for (int i = 0; i < 3; ++i)
    {
        auto& page = *pages[i];
        auto& animator = juce::Desktop::getInstance().getAnimator();
        // Quick clicks can arrive during a fade. Stopping it first keeps an old animation from
        // changing the alpha of a page that is now hidden or about to start a new fade.
        animator.cancelAnimation (&page, false);
        if (i != shown)
        {
            page.setVisible (false);
            continue;
        }
        if (animated)
        {
            // Made transparent before it becomes visible, or the page could flash at full strength
            // before the fade.
            page.setAlpha (0.0f);
            page.setVisible (true);
            // Speeds of 0 at both ends: an ease in and out.
            animator.animateComponent (&page, page.getBounds(), 1.0f, animationMs, false, 0.0, 0.0);
        }
        else
        {
            // A cancelled fade leaves the alpha where it had got to, so it is set back to full
            // here.
            page.setAlpha (1.0f);
            page.setVisible (true);
        }
    }
    // Back and Next keep their places and only turn transparent when they do not apply. They are
    // disabled as well, because a button with an alpha of 0 would still take clicks.
    backButton->setAlpha (state.canGoBack() ? 1.0f : 0.0f);
    backButton->setEnabled (state.canGoBack());
    nextButton->setAlpha (state.canGoNext() ? 1.0f : 0.0f);
    nextButton->setEnabled (state.canGoNext());
    static_cast<PageDots*> (dots.get())->update();
}

void OnboardingView::paint (juce::Graphics& g)
{
    g.fillAll (sheetBackground);
}

void OnboardingView::resized()
{
    const int width = getWidth(), height = getHeight();
    closeButton->setBounds (width - 16 - 24, 16, 24, 24);
    // The page between the close button's row and a 52-point spacer.
    const juce::Rectangle<int> pageArea (0, 16 + 24, width, juce::jmax (0, height - 40 - 52));
    // Hidden pages get the same bounds, so they are laid out before they are shown, and the fade
    // can use a page's present bounds as its target. In a sheet 500 high they run from 40 to 448.
    for (auto& page : pages)
        page->setBounds (pageArea);

    // The bottom bar: Back, the dots and Next in one row, 24 from the sides and 20 from the bottom.
    const auto nextFont = theme::font (14.0f, Weight::semibold), backFont = theme::font (14.0f, Weight::medium);
    // Measured from the translated labels with the same fonts the painters use, so a longer word
    // widens its button. Next gets 28 points on either side and 8 above and below.
    const int nextWidth = textWidth (tr ("Next"), nextFont) + 56, nextHeight = (int) std::ceil (nextFont.getHeight()) + 16;
    const int backWidth = textWidth (tr ("Back"), backFont) + 4, backHeight = (int) std::ceil (backFont.getHeight());
    const int barBottom = height - 20, barTop = barBottom - juce::jmax (nextHeight, backHeight);
    // The three parts share this centre line. In a sheet 500 high, with Next 33 high, the bar runs
    // from 447 to 480 and the centre is 463, so the dots lie at 459 to 467.
    const int centreY = (barTop + barBottom) / 2;
    backButton->setBounds (24, centreY - backHeight / 2, backWidth, backHeight);
    nextButton->setBounds (width - 24 - nextWidth, centreY - nextHeight / 2, nextWidth, nextHeight);
    const int dotsWidth = static_cast<PageDots*> (dots.get())->widthNeeded();
    dots->setBounds ((width - dotsWidth) / 2, centreY - 4, dotsWidth, 8);
}

// The sheet can come on screen by joining a parent that is showing or by being made visible
// itself, so both events lead to the same check.
void OnboardingView::parentHierarchyChanged()
{
    announceIfShowing();
}

void OnboardingView::visibilityChanged()
{
    announceIfShowing();
}

void OnboardingView::announceIfShowing()
{
    // isShowing needs the parents to be visible too, so a sheet built but not yet on screen is not
    // announced. The model hears of it once in the life of this view.
    if (announced || ! isShowing())
        return;
    // Set before the call, so that an event caused by appeared cannot announce the sheet a second
    // time.
    announced = true;
    state.appeared();
}

//==============================================================================
class OnboardingPresenter::Overlay final : public juce::Component
{
public:
    Overlay (OnboardingModel::Presenter p, const juce::File& resources) : sheet (std::move (p), 0, OnboardingModel::standardPageCount, resources)
    {
        setComponentID ("onboarding.overlay");
        addAndMakeVisible (sheet);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha (0.35f)); }
    // A click beside the sheet reaches nothing behind it.
    void mouseDown (const juce::MouseEvent&) override {}
    // Only the position is set: the sheet took its fixed size in its own constructor and keeps it
    // whatever the size of the overlay.
    void resized() override { sheet.setCentrePosition (getLocalBounds().getCentre()); }
    OnboardingView sheet;
};

OnboardingPresenter::OnboardingPresenter (juce::Component& c, Callbacks cb, juce::File r) : content (c),
                                                                                            callbacks (std::move (cb)),
                                                                                            resources (std::move (r))
{
}

// Defined here, where Overlay is a complete type, which deleting the owned overlay requires.
OnboardingPresenter::~OnboardingPresenter() = default;

// Repeated calls are harmless: hiding without an overlay does nothing, and showing while one
// exists keeps it along with its current page.
void OnboardingPresenter::setPresented (bool presented)
{
    if (! presented)
    {
        if (overlay == nullptr)
            return;
        // Gone from the screen now; deleted once the button that asked has
        // finished its click.
        auto* leaving = overlay.release();
        // The release has already made overlay null, so a request to show that comes before the
        // deletion builds a fresh sheet instead of finding the old one.
        leaving->setVisible (false);
        juce::MessageManager::callAsync ([leaving] { delete leaving; });
        return;
    }
    if (overlay != nullptr)
        return;
    OnboardingModel::Presenter p;
    // A hidden overlay waits for its deletion with these callbacks still in its model, and may by
    // then have outlived the presenter. The weak pointer expires with the presenter's alive, so it
    // is tested before anything is reached through this.
    p.setPresented = [this, weak = std::weak_ptr<int> (alive)] (bool on) {
        if (! weak.expired())
            setPresented (on);
    };
    p.onGetStarted = [this, weak = std::weak_ptr<int> (alive)] {
        if (! weak.expired() && callbacks.onGetStarted)
            callbacks.onGetStarted();
    };
    p.onOpenDemoBeat = [this, weak = std::weak_ptr<int> (alive)] {
        if (! weak.expired() && callbacks.onOpenDemoBeat)
            callbacks.onOpenDemoBeat();
    };
    // Without a callback the answer counts as yes. It is asked anew each time a sheet is built,
    // not while one is showing.
    p.autoMixCanRun = ! callbacks.autoMixCanRun || callbacks.autoMixCanRun();
    overlay = std::make_unique<Overlay> (std::move (p), resources);
    // Sized before it is added, so the sheet is already centred when it first appears. Adding it
    // is what can bring the view on screen and so lead to its announcement.
    overlay->setBounds (content.getLocalBounds());
    content.addAndMakeVisible (*overlay);
}

void OnboardingPresenter::bringToFront()
{
    if (overlay != nullptr)
    {
        // The overlay does not follow the content's size by itself, so its bounds are taken again
        // here, which centres the sheet anew. The false brings it forward without taking the
        // keyboard focus.
        overlay->setBounds (content.getLocalBounds());
        overlay->toFront (false);
    }
}

} // namespace korimbale
