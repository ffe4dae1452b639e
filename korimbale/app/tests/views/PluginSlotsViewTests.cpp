// The plug-in slot list of the mixer strips and the track headers, against
// the fake bridge, without a display: a click opens the editor of that
// instance by its id (two plug-ins of one name are two editors), the slot
// shows its editor open from the window notifications, a drag moves the
// plug-in along the chain, a removal closes the editor first, and the
// header's box is the same list with its smaller slots. (The gui test
// opens and closes the engine's real windows.)
#include "Utils/Reactive/NotificationCenter.h"
#include "ViewModels/TrackHeaderViewModel.h"
#include "Views/Editor/TrackHeaderViews.h"
#include "Views/Mixer/Plugins/PluginSlotsView.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
using Text = ZorviEngineBindings::Text;
using TextResult = ZorviEngineBindings::TextResult;

struct Slots : ::testing::Test, test::EditViewModelFixture
{
    std::vector<std::string> engineCalls;
    std::string chainDocument = R"([{"id":11,"name":"Echo"},{"id":"12","name":"Echo"},{"id":13,"name":"Gate"}])";
    std::unique_ptr<TrackHeaderViewModel> chains;

    void SetUp() override
    {
        fake->on.pluginsForTrack = [this] (Text) -> TextResult { return chainDocument; };
        fake->on.isBypassed = [] (Text, Text id) { return id == "13"; };
        fake->on.showPluginUIForTrackById = [this] (Text t, Text p) { engineCalls.push_back ("show " + std::string (*t) + " " + std::string (*p)); };
        fake->on.hidePluginUIForTrackById = [this] (Text t, Text p) { engineCalls.push_back ("hide " + std::string (*t) + " " + std::string (*p)); };
        fake->on.removePluginFromTrack = [this] (Text, Text p) {
            engineCalls.push_back ("remove " + std::string (*p));
            return true;
        };
        fake->on.movePlugin = [this] (Text t, Text p, int to) {
            engineCalls.push_back ("move " + std::string (*t) + " " + std::string (*p) + " " + std::to_string (to));
            return true;
        };
        bound (R"({"tracks":[{"track_name":"Drums","id":0,"track_id":5,"clips":[]}]})");
        chains = std::make_unique<TrackHeaderViewModel> (*vm, queue);
    }

    static juce::MouseEvent event (juce::Component& c, juce::Point<float> down, juce::Point<float> now, juce::ModifierKeys mods = {})
    {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down, t, 1,
                                 now != down);
    }

    /** The component the slots are drawn in (the scroll view's content). */
    static juce::Component& slotList (PluginSlotsView& view) { return *view.scrollView().getChildComponent (0); }

    static void click (PluginSlotsView& view, std::size_t slot, juce::ModifierKeys mods = {})
    {
        auto& list = slotList (view);
        const auto at = view.slotArea (slot).getCentre().toFloat();
        list.mouseDown (event (list, at, at, mods));
        list.mouseUp (event (list, at, at, mods));
    }

    static void drag (PluginSlotsView& view, std::size_t slot, float dy, const std::function<void()>& whileHeld = {})
    {
        auto& list = slotList (view);
        const auto at = view.slotArea (slot).getCentre().toFloat();
        list.mouseDown (event (list, at, at));
        for (int i = 1; i <= 6; ++i)
            list.mouseDrag (event (list, at, at + juce::Point<float> (0.0f, dy * (float) i / 6.0f)));
        if (whileHeld)
            whileHeld();
        list.mouseUp (event (list, at, at + juce::Point<float> (0.0f, dy)));
    }

    static void window (const char* name, const char* pluginId)
    {
        auto* info = new juce::DynamicObject();
        info->setProperty ("pluginId", pluginId);
        NotificationCenter::shared().post (name, juce::var (info));
    }
};
} // namespace

TEST_F (Slots, AClickOpensThatInstancesEditorByItsIdAndTheSlotShowsItOpen)
{
    PluginSlotsView view (*chains, 5);
    view.setSize (94, 200);
    ASSERT_EQ (view.chain().size(), 3u);
    EXPECT_EQ (view.getComponentID(), "mixer.pluginSlots.5");
    EXPECT_TRUE (view.chain()[2].bypassed);

    // Two plug-ins of one name: each slot asks for its own instance.
    click (view, 1);
    click (view, 0);
    EXPECT_EQ (engineCalls, (std::vector<std::string> { "show 5 12", "show 5 11" }));
    EXPECT_EQ (fake->count ("showPluginUIForTrack"), 0) << "never by the name, which the first Echo would answer";
    EXPECT_TRUE (view.visiblePluginIds().empty()) << "no window showed here, so none is shown open";

    // The windows tell: opened, closed (also another strip's plug-in, which is not shown here).
    window (notifications::pluginWindowDidOpen, "12");
    window (notifications::pluginWindowDidOpen, "99");
    EXPECT_EQ (view.visiblePluginIds().count ("12"), 1u);
    EXPECT_EQ (view.getProperties()["accessibilityValue"].toString(), "Echo, Echo (open), Gate (bypassed)");
    window (notifications::pluginWindowDidClose, "12");
    EXPECT_EQ (view.visiblePluginIds().count ("12"), 0u);
    NotificationCenter::shared().post (notifications::pluginWindowDidOpen, juce::var ("12"));
    EXPECT_EQ (view.visiblePluginIds().count ("12"), 0u) << "a notification without a \"pluginId\" text is ignored";

    // Ctrl-click bypasses instead of opening.
    engineCalls.clear();
    fake->on.bypassPlugin = [this] (Text, Text p) {
        engineCalls.push_back ("bypass " + std::string (*p));
        return true;
    };
    click (view, 0, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (engineCalls, (std::vector<std::string> { "bypass 11" }));

    // No editor opens while an auto-mix runs.
    engineCalls.clear();
    manager->isAutoMixActive = true;
    click (view, 1);
    EXPECT_TRUE (engineCalls.empty());
}

TEST_F (Slots, RemovingAPluginClosesItsEditorFirst)
{
    ASSERT_TRUE (chains->removePlugin (5, { "12", "Echo", false }));
    EXPECT_EQ (engineCalls, (std::vector<std::string> { "hide 5 12", "remove 12" }));

    engineCalls.clear();
    fake->on.removePluginFromTrack = [] (Text, Text) { return false; };
    EXPECT_FALSE (chains->removePlugin (-1, { "7", "Gate", false }));
    EXPECT_EQ (engineCalls.front(), "hide master 7") << "the master's plug-ins by the text \"master\"";
}

TEST_F (Slots, ADragMovesThePluginToTheSlotItReaches)
{
    PluginSlotsView view (*chains, 5);
    view.setSize (94, 200);
    // Half way: the drop line on the slot below, nothing moved yet.
    drag (view, 0, 35.0f, [&] {
        EXPECT_EQ (view.draggedSlot(), 0);
        EXPECT_EQ (view.dropSlot(), 1);
        EXPECT_TRUE (engineCalls.empty());
    });
    EXPECT_EQ (engineCalls, (std::vector<std::string> { "move 5 11 1" }));
    EXPECT_FALSE (view.draggedSlot()) << "the drag is over";
    EXPECT_TRUE (std::find (engineCalls.begin(), engineCalls.end(), "show 5 11") == engineCalls.end()) << "a drag opens no editor";

    // Less than a slot down: no move; any way up: the slot above.
    engineCalls.clear();
    drag (view, 1, 20.0f);
    drag (view, 2, -8.0f);
    EXPECT_EQ (engineCalls, (std::vector<std::string> { "move 5 13 1" }));

    // The chain is read again after the move announced it.
    const auto reads = fake->count ("pluginsForTrack");
    chainDocument = R"([{"id":"12","name":"Echo"},{"id":11,"name":"Echo"}])";
    queue.runPending();
    EXPECT_GT (fake->count ("pluginsForTrack"), reads);
    ASSERT_EQ (view.chain().size(), 2u);
    EXPECT_EQ (view.chain()[0].id, "12");
}

TEST_F (Slots, TheHeadersBoxIsTheSameListWithSmallerSlots)
{
    TrackPluginSlotsView box (*vm, *chains, 0);
    box.setSize (100, 120);
    auto& list = box.slotList();
    EXPECT_EQ (list.getComponentID(), "track.pluginSlots.5");
    EXPECT_EQ (list.addButton().getComponentID(), "track.addPlugin.5");
    ASSERT_EQ (box.chain().size(), 3u);
    EXPECT_EQ (list.slotArea (0).getHeight(), 20);
    EXPECT_EQ (list.slotArea (1).getY() - list.slotArea (0).getY(), 22);

    PluginSlotsView strip (*chains, 5);
    strip.setSize (94, 200);
    EXPECT_EQ (strip.slotArea (0).getHeight(), 24);
    EXPECT_EQ (strip.slotArea (1).getY() - strip.slotArea (0).getY(), 30);

    click (list, 1);
    EXPECT_EQ (engineCalls, (std::vector<std::string> { "show 5 12" }));
    box.setCollapsed (true);
    EXPECT_FALSE (list.isVisible());
}

TEST_F (Slots, TheHeadersBoxOfATrackOfStandardHeightBringsAFifthPluginIntoViewUnderTheWheel)
{
    chainDocument = R"([{"id":1,"name":"Chorus"},{"id":2,"name":"Phaser"},{"id":3,"name":"Delay"},{"id":4,"name":"Compressor"},{"id":5,"name":"Gate"}])";
    TrackPluginSlotsView box (*vm, *chains, 0);
    box.setSize (100, 100); // a track's height when nothing has resized it
    auto& list = box.slotList();
    ASSERT_EQ (box.chain().size(), 5u);
    EXPECT_GT (list.slotArea (4).getBottom(), box.getHeight()) << "the fifth starts out of view";

    // The display sends the wheel to the slot under the pointer.
    auto& content = slotList (list);
    const auto at = list.slotArea (1).getCentre().toFloat();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    content.mouseWheelMove (event (content, at, at), wheel);
    EXPECT_LE (list.slotArea (4).getBottom(), box.getHeight()) << "the fifth plug-in in view";
    EXPECT_LE (list.addButton().getBounds().getBottom() - list.scrollView().scrollOffset(), box.getHeight()) << "and the add button under it";
    EXPECT_TRUE (list.scrollView().scroller().isVisible());
}

TEST_F (Slots, ALongChainScrollsWithAScrollerThatShowsOnlyUnderThePointer)
{
    std::string doc = "[";
    for (int i = 0; i < 20; ++i)
        doc += (i > 0 ? "," : "") + std::string (R"({"id":)") + std::to_string (100 + i) + R"(,"name":"P)" + std::to_string (i) + "\"}";
    chainDocument = doc + "]";
    PluginSlotsView view (*chains, 5);
    view.setSize (94, 120);
    auto& scroller = view.scrollView();
    EXPECT_EQ (scroller.scroller().getAlpha(), 0.0f) << "invisible until the pointer comes";
    EXPECT_GT (slotList (view).getHeight(), view.getHeight());
    EXPECT_EQ (slotList (view).getWidth(), view.getWidth()) << "laid out at the view's width, never sideways";
    scroller.scrollTo (10000);
    EXPECT_EQ (scroller.scrollOffset(), slotList (view).getHeight() - view.getHeight());
    EXPECT_EQ (view.slotArea (19).getBottom() + 6 + 20 + 6, view.getHeight()) << "the last slot and the add button in view";
    scroller.scrollTo (-5);
    EXPECT_EQ (scroller.scrollOffset(), 0);
    EXPECT_TRUE (scroller.scroller().isVisible());

    // A chain that fits has nothing to scroll: no scroller at all, whatever the pointer does.
    chainDocument = R"([{"id":1,"name":"Echo"}])";
    view.reload();
    EXPECT_FALSE (scroller.scroller().isVisible());
    EXPECT_EQ (scroller.scrollOffset(), 0);
}
