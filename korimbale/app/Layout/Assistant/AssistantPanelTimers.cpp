/*
 * Paces two pieces of panel display with delayed scheduler tasks and reports each change through
 * callbacks. StepCompletionSettle holds back a change to complete until it has lasted, while a
 * change to incomplete shows at once; it ignores updates until appear has run. TypewriterReveal
 * splits a text into lines, and each tick shows one line and posts the next tick, so a single
 * chain of timers drives a reveal.
 */
#include "AssistantPanelTimers.h"

#include "AssistantPanelRules.h"

namespace korimbale::AssistantPanelRules
{

StepCompletionSettle::StepCompletionSettle (Scheduler& s, std::function<void()> changed) : scheduler (s),
                                                                                           displayedChanged (std::move (changed))
{
}

void StepCompletionSettle::setDisplayed (bool value)
{
    if (displayed == value)
        return;
    displayed = value;
    if (displayedChanged)
        displayedChanged();
}

void StepCompletionSettle::appear (bool allComplete)
{
    appeared = true;
    lastAllComplete = allComplete;
    setDisplayed (allComplete);
}

void StepCompletionSettle::update (bool allComplete)
{
    // Repeats of the same value stop here, so they do not restart the running delay: true at 0.0 s
    // and again at 0.5 s still shows at 0.8 s.
    if (! appeared || allComplete == lastAllComplete)
        return;
    lastAllComplete = allComplete;
    if (pending.has_value())
        pending->cancel();
    if (! allComplete)
    {
        setDisplayed (false);
        return;
    }
    pending = scheduler.postAfter (settleSeconds, weakSelf.bind ([] (StepCompletionSettle& self) {
        self.pending.reset();
        self.setDisplayed (true);
    }));
}

TypewriterReveal::TypewriterReveal (Scheduler& s, Clock& c, bool hasAnimatedInitially, Callbacks cb) : scheduler (s),
                                                                                                       clock (c),
                                                                                                       callbacks (std::move (cb)),
                                                                                                       animated (hasAnimatedInitially),
                                                                                                       lastScrollUpdate (c.monotonicSeconds())
{
}

void TypewriterReveal::show (std::string text)
{
    displayed = std::move (text);
    if (callbacks.displayedChanged)
        callbacks.displayedChanged (displayed);
}

void TypewriterReveal::appear (const std::string& text, bool isComplete)
{
    if (isComplete || animated)
    {
        show (text);
        if (callbacks.onAnimationFinished)
            callbacks.onAnimationFinished();
        return;
    }
    start (text);
    animated = true;
    if (callbacks.onMarkAnimated)
        callbacks.onMarkAnimated();
}

void TypewriterReveal::textChanged (const std::string& text, bool isComplete)
{
    if (isComplete || animated)
        return;
    start (text);
    animated = true;
}

void TypewriterReveal::disappear()
{
    if (timer.has_value())
        timer->cancel();
    timer.reset();
}

void TypewriterReveal::start (const std::string& text)
{
    // Cancels the tick of an earlier reveal; otherwise two chains of ticks would advance the same
    // currentLineIndex.
    disappear();
    lines = typewriterLines (text);
    currentLineIndex = 0;
    show ({});
    scheduleTick();
}

void TypewriterReveal::scheduleTick()
{
    timer = scheduler.postAfter (typingSpeed, weakSelf.bind ([] (TypewriterReveal& self) { self.tick(); }));
}

void TypewriterReveal::tick()
{
    // The end is noticed one tick after the last line: three lines appear at 0.15, 0.30 and 0.45
    // s, and the finish is reported at 0.60 s. An empty list finishes on the first tick.
    if (currentLineIndex >= lines.size())
    {
        timer.reset();
        if (callbacks.onTextUpdate)
            callbacks.onTextUpdate();
        if (callbacks.onAnimationFinished)
            callbacks.onAnimationFinished();
        return;
    }
    show (currentLineIndex > 0 ? displayed + "\n" + lines[currentLineIndex] : lines[0]);
    ++currentLineIndex;
    const auto now = clock.monotonicSeconds();
    // The timer goes on before the owner is told, so an owner that follows
    // the text sees a reveal still running.
    scheduleTick();
    // Ticks come 0.15 s apart, so after a request at 0.15 s the tick at 0.30 s is held back and
    // the one at 0.45 s asks again.
    if (now - lastScrollUpdate >= scrollThrottleInterval - 1.0e-9)
    {
        lastScrollUpdate = now;
        if (callbacks.onTextUpdate)
            callbacks.onTextUpdate();
    }
}

} // namespace korimbale::AssistantPanelRules
