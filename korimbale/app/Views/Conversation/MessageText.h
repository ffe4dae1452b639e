#pragma once

#include "../../Layout/Assistant/AssistantPanelTimers.h"
#include "PanelStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korimbale
{

/** A reply's text: inline markdown drawn in styles, selectable and copyable,
    its web links opened with a click (http and https only; any other link
    is plain text). */
class MessageTextView : public juce::TextEditor
{
public:
    MessageTextView();

    void setMarkdown (const std::string& text, juce::Colour colour, juce::Font font);
    /** Verbatim text, no markdown (a user's bubble). */
    void setPlainText (const std::string& text, juce::Colour colour, juce::Font font, juce::Justification justification);
    const std::string& shownText() const noexcept { return shown; }
    /** The height of the text laid out at `width`. */
    int heightForWidth (int width);

    /** Opens a link; the default asks the desktop to (xdg-open). */
    std::function<void (const juce::String& url)> openLink;

    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;

private:
    struct Span
    {
        juce::Range<int> range;
        std::string link;
        bool strike = false;
    };
    std::string shown;
    std::vector<Span> spans;
};

/** Shows a reply line by line (one line each 0.15 s) the first time it
    appears, then as a whole. */
class TypewriterTextView final : public juce::Component
{
public:
    struct Callbacks
    {
        std::function<void()> onTextUpdate, onMarkAnimated, onAnimationFinished;
    };

    TypewriterTextView (std::string text, bool isComplete, bool hasAnimatedInitially, Callbacks callbacks, Scheduler& scheduler = Scheduler::shared(),
                        Clock& clock = Clock::shared());
    ~TypewriterTextView() override;

    void setText (std::string text);
    void setStyle (juce::Colour colour, juce::Font font);
    const std::string& displayedText() const noexcept { return reveal.displayedText(); }
    bool isRevealing() const noexcept { return reveal.isRevealing(); }
    MessageTextView& textView() noexcept { return editor; }

    int heightForWidth (int width) { return editor.heightForWidth (width); }
    /** Told when the shown text changed (its height may have). */
    std::function<void()> onDisplayedChanged;

    /** The view came on screen or left it (told by its visibility). */
    void showingChanged (bool showing);

    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    std::string text;
    bool isComplete;
    MessageTextView editor;
    juce::Colour colour = panelstyle::primary;
    juce::Font font = panelstyle::body();
    AssistantPanelRules::TypewriterReveal reveal;
    bool wasShowing = false;
};

/** The diagonal highlight that sweeps over a view while the assistant
    works: outside the band the view shows at 40 %. Attach it to a
    component; it sweeps while active and that component is showing. */
class Shimmer final : private juce::Timer,
                      private juce::ImageEffectFilter
{
public:
    static constexpr double sweepSeconds = 1.5, pauseSeconds = 0.25;

    explicit Shimmer (juce::Component& target);
    ~Shimmer() override;

    void setActive (bool active);
    bool isActive() const noexcept { return active; }
    /** Where the band is, 0 (before the top-left corner) to 1 (past the bottom-right). */
    float phase() const noexcept { return currentPhase; }
    void setPhaseForTesting (float p);

    /** The mask's opacity at a point of the view in unit coordinates. */
    static float maskAt (float phase, float x, float y);

private:
    void timerCallback() override;
    void applyEffect (juce::Image&, juce::Graphics&, float scaleFactor, float alpha) override;

    juce::Component& target;
    bool active = false;
    double startedAt = 0;
    float currentPhase = 0;
};

/** One suggestion chip: its text on a dark rounded box, at most two lines. */
class SuggestionButton final : public juce::Button
{
public:
    SuggestionButton (std::string text, std::function<void()> action);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    int heightForWidth (int width) const;
    const std::string& text() const noexcept { return suggestion; }

private:
    std::string suggestion;
};

} // namespace korimbale
