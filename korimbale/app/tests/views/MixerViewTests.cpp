// The mixer page built without a display and without an engine: a strip per
// track in the timeline's order with the probe's ids, the readout of the
// fader law at the strip's level, the ticks of the fader column, the empty
// state, and the page scrolling sideways once the strips outgrow it. (The
// gui test drags a real fader and clicks the buttons against the engine.)
#include "Layout/Mixer/ChannelStripLayout.h"
#include "Models/TimelineParser.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/EditViewModel.h"
#include "ViewModels/MainWindowViewModel.h"
#include "ViewModels/MixerViewModel.h"
#include "Views/Mixer/MixerView.h"
#include "support/ComponentSearch.h"
#include "support/EditViewModelFixture.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace korimbale;

namespace
{
std::string timelineOf (int count)
{
    std::string text = R"({"tracks":[)";
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text += ",";
        text += R"({"track_name":"T)" + std::to_string (i) + R"(","id":)" + std::to_string (i) + R"(,"track_id":)" + std::to_string (100 + i)
                + R"(,"clips":[]})";
    }
    return text + "]}";
}

MixerViewModel::Services quietServices()
{
    MixerViewModel::Services s;
    s.meterTimer = nullptr;
    return s;
}

struct Page
{
    MixerViewModel::Services services = quietServices();
    MixerViewModel mixer { nullptr, services };
    EditViewModel edit;
    MainWindowViewModel layout;
    std::unique_ptr<MixerView> view;

    Page()
    {
        view = std::make_unique<MixerView> (mixer, edit, layout);
        view->setSize (600, 500);
        view->setVisible (true);
    }

    void load (int count)
    {
        // The timeline names no levels (the engine's are read after it): the second strip is set to 0.5 here.
        auto tracks = TimelineParser::parseTracks (timelineOf (count));
        if (tracks.size() > 1)
            tracks[1].volume = 0.5f;
        mixer.tracks = std::move (tracks);
        test::pumpMessagesUntil ([&] { return view->strips().size() >= (std::size_t) count; });
    }

    juce::Component* find (const juce::String& id) const { return test::findComponentById (*view, id); }
};
} // namespace

TEST (MixerView, AStripPerTrackInTimelineOrderWithTheProbesIds)
{
    Page page;
    page.load (3);
    ASSERT_GE (page.view->strips().size(), 3u);
    EXPECT_NE (page.find ("mixer.page"), nullptr);
    int lastX = -1;
    for (int i = 0; i < 3; ++i)
    {
        const auto id = juce::String (100 + i);
        for (const auto* part : { "mixer.channel.", "mixer.fader.", "mixer.volumeDb.", "mixer.volume.", "mixer.pan.", "mixer.meter.",
                                  "mixer.muteButton.", "mixer.soloButton.", "mixer.armButton.", "mixer.pluginSlots.", "mixer.addPlugin." })
            EXPECT_NE (page.find (part + id), nullptr) << part << id;
        auto* strip = page.find ("mixer.channel." + id);
        ASSERT_NE (strip, nullptr);
        EXPECT_GT (strip->getX(), lastX) << "timeline order, left to right";
        lastX = strip->getX();
    }
}

TEST (MixerView, TheReadoutIsTheFaderLawsLevelOfTheStrip)
{
    Page page;
    page.load (2);
    auto* readout = dynamic_cast<juce::Label*> (page.find ("mixer.volumeDb.101"));
    ASSERT_NE (readout, nullptr);
    EXPECT_EQ (readout->getText().toStdString(), mixerLayout::levelReadout (0.5f));
    EXPECT_EQ (readout->getText(), juce::String (levelDbForFaderPosition (0.5f), 1));
}

TEST (MixerView, TheEmptyPageHidesTheStripsAndManyStripsScrollSideways)
{
    Page page;
    page.load (0);
    EXPECT_FALSE (page.find ("mixer.scrollView")->isVisible()) << "only the two lines of the empty state";
    page.load (20);
    ASSERT_EQ (page.view->strips().size(), 21u) << "twenty tracks and the master";
    EXPECT_NE (page.find ("mixer.channel.master"), nullptr);
    EXPECT_GT (page.find ("mixer.channel.master")->getX(), page.find ("mixer.channel.119")->getX()) << "the master last";
    EXPECT_TRUE (page.find ("mixer.scrollView")->isVisible());
    auto& viewport = page.view->viewport();
    EXPECT_GT (viewport.getViewedComponent()->getWidth(), page.view->getWidth()) << "twenty strips are wider than the page";
    viewport.setViewPosition (400, 0);
    EXPECT_EQ (viewport.getViewPositionX(), 400);
}

TEST (MixerView, HiddenInAWindowItMakesItsStripsOnlyWhenItShows)
{
    // The page and the docked mixer are hidden as panes of the window, while
    // a large session opens; each makes its strips once it shows.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";
    MixerViewModel::Services services = quietServices();
    MixerViewModel mixer { nullptr, services };
    EditViewModel edit;
    MainWindowViewModel layout;
    juce::Component window, pane;
    window.setBounds (0, 0, 800, 600);
    window.addToDesktop (0);
    window.setVisible (true);
    pane.setBounds (window.getLocalBounds());
    window.addChildComponent (pane);
    MixerView view (mixer, edit, layout);
    view.setBounds (pane.getLocalBounds());
    pane.addAndMakeVisible (view);

    const auto load = [&] (int count) {
        mixer.tracks = TimelineParser::parseTracks (timelineOf (count));
        test::pumpMessagesFor (50);
    };
    load (3);
    EXPECT_EQ (view.strips().size(), 1u) << "its pane is hidden: only the master's strip, made with the view";
    EXPECT_EQ (test::findComponentById (view, "mixer.channel.100"), nullptr);
    load (5);
    EXPECT_EQ (view.strips().size(), 1u) << "nor after a second change";

    pane.setVisible (true);
    ASSERT_EQ (view.strips().size(), 6u) << "the last tracks and the master, as the pane shows";
    EXPECT_NE (test::findComponentById (view, "mixer.channel.104"), nullptr);
    load (2);
    EXPECT_EQ (view.strips().size(), 3u) << "shown, it follows each change at once";

    // Hidden again, it keeps the strips it has and catches up when shown.
    pane.setVisible (false);
    load (4);
    EXPECT_EQ (view.strips().size(), 3u);
    pane.setVisible (true);
    EXPECT_EQ (view.strips().size(), 5u);
    window.removeFromDesktop();
}

namespace
{
/** The page over an edit view model bound to the fake engine, whose track moves the strip drag asks for are recorded. */
struct BoundPage : ::testing::Test, test::EditViewModelFixture
{
    MixerViewModel::Services services = quietServices();
    MixerViewModel mixer { nullptr, services };
    MainWindowViewModel layout;
    std::unique_ptr<MixerView> view;
    std::vector<std::string> moves;

    void SetUp() override
    {
        fake->on.reorderTrack = [this] (ZorviEngineBindings::Text id, int to) {
            moves.push_back (std::string (*id) + " to " + std::to_string (to));
            return true;
        };
        bound (timelineOf (4));
        mixer.tracks = TimelineParser::parseTracks (timelineOf (4));
        view = std::make_unique<MixerView> (mixer, *vm, layout);
        view->setSize (900, 600);
    }

    static juce::MouseEvent event (juce::Component& c, juce::Point<float> down, juce::Point<float> now)
    {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down, t, 1,
                                 now != down);
    }

    /** Drags the strip by its name sideways by `dx`, with `whileHeld` run before the release. */
    void dragStrip (std::size_t strip, float dx, const std::function<void()>& whileHeld = {})
    {
        auto& s = *view->strips()[strip];
        const juce::Point<float> at (40.0f, 10.0f);
        s.mouseDown (event (s, at, at));
        for (int i = 1; i <= 6; ++i)
            s.mouseDrag (event (s, at, at + juce::Point<float> (dx * (float) i / 6.0f, 0.0f)));
        if (whileHeld)
            whileHeld();
        s.mouseUp (event (s, at, at + juce::Point<float> (dx, 0.0f)));
    }
};
} // namespace

TEST_F (BoundPage, AStripDraggedSidewaysMovesItsTrackWhereTheLineShowed)
{
    const auto pitch = mixerLayout::stripPitch;
    ASSERT_EQ (view->strips().size(), 5u) << "four tracks and the master";
    // Strip 0 one and a half strips right: over strip 1, the line on strip 1's right side.
    dragStrip (0, 1.5f * pitch, [&] {
        EXPECT_EQ (view->stripDrag().dragged, 0);
        EXPECT_EQ (view->stripDrag().dropIndex, 1);
        ASSERT_TRUE (view->dropLineX());
        EXPECT_NEAR (*view->dropLineX(), (float) view->strips()[1]->getBounds().getCentreX() + pitch / 2.0f, 0.5f);
        EXPECT_LT (view->strips()[0]->getAlpha(), 0.5f) << "the dragged strip dims";
    });
    EXPECT_EQ (moves.size(), 1u);
    EXPECT_FALSE (view->stripDrag().dragged) << "the drag is over";
    EXPECT_FLOAT_EQ (view->strips()[0]->getAlpha(), 1.0f);

    // Strip 3 far left: the line on strip 0's left side; it lands first.
    dragStrip (3, -5.0f * pitch, [&] {
        EXPECT_EQ (view->stripDrag().dropIndex, -2) << "not clamped while dragging";
        EXPECT_FALSE (view->dropLineX()) << "no strip there to mark";
    });
    ASSERT_EQ (moves.size(), 2u);

    // Less than a strip: no move; the master strip does not move at all.
    dragStrip (2, 0.4f * pitch);
    dragStrip (4, -2.0f * pitch);
    EXPECT_EQ (moves.size(), 2u);
    EXPECT_FALSE (view->stripDrag().dragged);
}

TEST_F (BoundPage, TheDropAreaFollowsTheStripsAndTakesSoundAndMidiFiles)
{
    auto& drops = view->dropArea();
    EXPECT_TRUE (drops.isVisible());
    EXPECT_EQ (drops.getWidth(), 500);
    EXPECT_GT (drops.getX(), view->strips().back()->getRight()) << "after the master strip";
    auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (&drops);
    ASSERT_NE (target, nullptr);
    EXPECT_TRUE (target->isInterestedInFileDrag ({ "/tmp/a.wav" }));
    EXPECT_TRUE (target->isInterestedInFileDrag ({ "/tmp/notes.txt", "/tmp/b.mid" }));
    EXPECT_FALSE (target->isInterestedInFileDrag ({ "/tmp/notes.txt" }));
}
