#pragma once

#include "../Platform/Analytics.h"
#include "../Utils/Reactive/Published.h"

namespace korimbale
{

/** The layout of one session window: which side panes show, how wide they
    are, where the split under the arrangement lies, which separator the
    pointer is over and which pane takes key commands. No session data and
    no engine: the widths and the analytics of their changes are its rules. */
class MainWindowViewModel
{
public:
    enum class KeyCommandContext
    {
        editor,
        prompt
    };

    explicit MainWindowViewModel (Analytics& analytics = Analytics::shared());

    MainWindowViewModel (const MainWindowViewModel&) = delete;
    MainWindowViewModel& operator= (const MainWindowViewModel&) = delete;

    Signal<> changed;

    Published<bool> isRightSidebarVisible { false, changed };
    Published<bool> isLeftSidebarVisible { false, changed };
    Published<bool> isMixerVisible { false, changed };
    /** The assistant pane; starts below its minimum until the first update. */
    Published<double> sidebarWidth { 280.0, changed };
    Published<double> leftSidebarWidth { 280.0, changed };
    Published<bool> isHoveringLeftSeparator { false, changed };
    Published<double> windowContentWidth { 0.0, changed };
    Published<bool> isHoveringSeparator { false, changed };
    Published<double> editViewHeight { 400.0, changed };
    Published<bool> isHoveringMixerSeparator { false, changed };
    Published<bool> showMixerOnEdit { false, changed };
    Published<bool> isPromptTextEditorFocused { false, changed };
    Published<KeyCommandContext> keyCommandContext { KeyCommandContext::editor, changed };

    static constexpr double minLeftSidebarWidth = 280.0;
    static constexpr double maxLeftSidebarWidth = 500.0;
    static constexpr double minSidebarWidth = 450.0;
    static constexpr double maxSidebarWidth = 1000.0;
    static constexpr double minMainContentWidth = 420.0;
    static constexpr double maxSidebarFractionOfWindow = 0.6;
    static constexpr double minEditViewHeight = 200.0;
    static constexpr double minMixerViewHeight = 120.0;

    bool isPromptKeyCommandContext() const noexcept { return keyCommandContext.get() == KeyCommandContext::prompt; }

    /** Shows or hides the assistant pane ("ai_pane_opened" / "ai_pane_closed"). */
    void toggleSidebar();
    void toggleLeftSidebar();
    /** The width of the area that holds the panes; re-clamps the assistant pane. */
    void updateWindowContentWidth (double width);
    /** A requested assistant-pane width, clamped to 450 ... the window's maximum. */
    void updateSidebarWidth (double requested);
    /** A requested library-pane width, clamped to 280 ... 500. */
    void updateLeftSidebarWidth (double requested);
    /** The upper part of a split of `totalHeight`; the lower part keeps 120 + 1. */
    void updateEditViewHeight (double requested, double totalHeight);
    void setHoveringLeftSeparator (bool hovering);
    void setHoveringSeparator (bool hovering);
    void setHoveringMixerSeparator (bool hovering);
    /** Assigns only a different context. */
    void setKeyCommandContext (KeyCommandContext context);

    /** The assistant pane's largest width in a window this wide: 60 % of it,
        leaving 420 to the rest, at most 1000, never under 450. */
    static double dynamicMaxSidebarWidth (double windowWidth);

    /** The main column's width between the shown panes, never negative (the
        1-point separator lines are not counted). */
    static double mainContentWidth (double measuredWidth, bool leftShown, double leftWidth, bool rightShown, double rightWidth);

    /** The widths the library pane, the main column and the assistant pane
        get in `measuredWidth`. The panes give way to the main column's
        minimum (the arrangement's header column and some timeline): the
        assistant pane narrows first, then the library pane; a pane that
        would be narrower than `minimumPaneWidth` gets no width at all. When
        even the main column's minimum does not fit, it takes everything. */
    struct PaneLayout
    {
        double left = 0.0, main = 0.0, right = 0.0;
        bool operator== (const PaneLayout&) const = default;
    };
    static constexpr double minimumPaneWidth = 160.0;
    static PaneLayout layOutPanes (double measuredWidth, bool leftShown, double leftWidth, bool rightShown, double rightWidth, double mainMinimum);

private:
    Analytics& analytics;
};

} // namespace korimbale
