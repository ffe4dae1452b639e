#pragma once

#include "../../Utils/Reactive/Scheduler.h"
#include "../../Utils/Reactive/WeakSelf.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korimbale::AssistantPanelRules
{

/** The tool-call header's finished look: shown at once when the view
    appears with every step complete, otherwise only after every step has
    stayed complete for 0.8 s, so a quick run of calls does not flicker. */
class StepCompletionSettle
{
public:
    static constexpr double settleSeconds = 0.8;

    StepCompletionSettle (Scheduler& scheduler, std::function<void()> displayedChanged);

    /** The view appeared: the look follows at once, without delay. */
    void appear (bool allComplete);
    /** The steps changed; only a change of `allComplete` does anything. */
    void update (bool allComplete);

    bool displayedComplete() const noexcept { return displayed; }
    bool isWaiting() const noexcept { return pending.has_value() && ! pending->isCancelled(); }

private:
    void setDisplayed (bool value);

    Scheduler& scheduler;
    std::function<void()> displayedChanged;
    bool displayed = false;
    bool lastAllComplete = false;
    bool appeared = false;
    std::optional<ScheduledTask> pending;
    WeakSelf<StepCompletionSettle> weakSelf { *this };
};

/** A reply shown line by line, one line each 0.15 s, asking its owner to
    follow the text at most every 0.2 s and once at the end. */
class TypewriterReveal
{
public:
    static constexpr double typingSpeed = 0.15;
    static constexpr double scrollThrottleInterval = 0.2;

    struct Callbacks
    {
        /** The shown text changed. */
        std::function<void (const std::string&)> displayedChanged;
        std::function<void()> onTextUpdate;
        std::function<void()> onMarkAnimated;
        std::function<void()> onAnimationFinished;
    };

    TypewriterReveal (Scheduler& scheduler, Clock& clock, bool hasAnimatedInitially, Callbacks callbacks);

    void appear (const std::string& text, bool isComplete);
    void textChanged (const std::string& text, bool isComplete);
    void disappear();

    const std::string& displayedText() const noexcept { return displayed; }
    bool isRevealing() const noexcept { return timer.has_value(); }
    bool hasAnimated() const noexcept { return animated; }

private:
    void start (const std::string& text);
    void scheduleTick();
    void tick();
    void show (std::string text);

    Scheduler& scheduler;
    Clock& clock;
    Callbacks callbacks;
    bool animated;
    std::string displayed;
    std::vector<std::string> lines;
    std::size_t currentLineIndex = 0;
    std::optional<ScheduledTask> timer;
    double lastScrollUpdate;
    WeakSelf<TypewriterReveal> weakSelf { *this };
};

} // namespace korimbale::AssistantPanelRules
