// A session of 100 tracks x 20 clips opened in the session window through
// the program's own code, on the engine's null device: the session loads,
// the window is made and wired as the shown window does, and once the
// message queue has settled the drawn window shows every lane in view with
// its clips where their times put them, a clip's body in the clip's colour
// and the gap after it in the lane's; scrolled to the session's end, it shows
// the last lanes' clips the same way. Only clips in and near view have views.
#include "EngineBindings.h"
#include "Views/MainWindow.h"
#include "support/ComponentSearch.h"
#include "support/LargeSession.h"
#include "support/MessageLoop.h"
#include "support/SessionWindow.h"
#include "support/LogCapture.h"
#include "testing/NullDeviceOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

using namespace korimbale;

namespace
{
constexpr int numTracks = 100, clipsPerTrack = 20;

/** The program's settings, sessions and caches under a folder of the test's
    while it lives. */
struct PrivateHomes
{
    static constexpr const char* variables[] = { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" };
    std::optional<std::string> previous[3];

    explicit PrivateHomes (const test::TemporaryFolder& folder)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (const char* old = std::getenv (variables[i]))
                previous[i] = old;
            ::setenv (variables[i], folder.child (variables[i]).getFullPathName().toRawUTF8(), 1);
        }
    }
    ~PrivateHomes()
    {
        for (int i = 0; i < 3; ++i)
            if (previous[i])
                ::setenv (variables[i], previous[i]->c_str(), 1);
            else
                ::unsetenv (variables[i]);
    }
};

TEST (LargeSessionWindow, OpensWithEveryClipOnItsLaneAndDrawsTheLanesInView)
{
    test::TemporaryFolder folder;
    const PrivateHomes homes (folder);
    const auto session = test::writeLargeSession (folder.child ("Sessions"), numTracks, clipsPerTrack);
    ASSERT_TRUE (session.existsAsFile());

    const auto options = zorvi::nullDeviceEngineOptions (folder.child ("engine"));
    auto manager = std::make_unique<ZorviEngineManager> (EngineEntryPoints::withBindings ([options] { return zorvi::bridge::makeEngineBindings (options); }));
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return manager->isInitialized.get(); }, 60000));
    ASSERT_TRUE (manager->loadSessionFromURL (session));

    auto made = test::makeSessionWindow (*manager, session);
    auto& models = *made.models;
    auto window = std::move (made.window);
    models.wire (session);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return models.edit.clips->size() == (size_t) (numTracks * clipsPerTrack); }, 60000));
    test::pumpMessagesFor (100);
    EXPECT_EQ (models.edit.tracks->size(), (size_t) numTracks);

    auto* lanes = dynamic_cast<juce::Viewport*> (test::findComponentById (*window, "editor.timelineScrollView"));
    ASSERT_NE (lanes, nullptr);
    const auto pps = models.edit.pixelsPerSecond.get();
    ASSERT_GT (pps, 0.0f);

    // Draws the window and checks each clip in view: its view where its time
    // puts it on its lane, its body drawn in another colour than the lane a
    // short way after its end. A clip without a view must be out of view.
    struct Shown
    {
        int drawn = 0, views = 0;
        std::set<std::int64_t> lanes;
    };
    const auto drawAndCheck = [&] (const char* where) {
        Shown result;
        juce::Image image (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);
        {
            juce::Graphics g (image);
            window->paintEntireComponent (g, true);
        }
        const auto shown = window->getLocalArea (lanes, lanes->getViewArea().withPosition (0, 0));
        EXPECT_GT (shown.getWidth(), 200) << where;
        EXPECT_GT (shown.getHeight(), 200) << where;
        const auto& tracks = models.edit.tracks.get();
        for (const auto& clip : models.edit.clips.get())
        {
            auto* view = test::findComponentById (*window, "clip." + juce::String (clip.id));
            if (view == nullptr)
            {
                const auto& track = tracks.at ((std::size_t) clip.trackId);
                auto* laneView = test::findComponentById (*window, "track-" + juce::String (track.engineTrackId));
                if (laneView == nullptr)
                {
                    ADD_FAILURE() << where << ": no lane for " << clip.id;
                    continue;
                }
                const auto lane = window->getLocalArea (laneView, laneView->getLocalBounds());
                const juce::Rectangle<int> expected (lane.getX() + (int) (clip.startTime * pps), lane.getY(), (int) (clip.duration * pps), lane.getHeight());
                EXPECT_FALSE (shown.intersects (expected)) << where << ": " << clip.id << " shows but has no view";
                continue;
            }
            ++result.views;
            const auto area = window->getLocalArea (view, view->getLocalBounds());
            if (! shown.contains (area))
                continue;
            const auto lane = window->getLocalArea (view->getParentComponent(), view->getParentComponent()->getLocalBounds());
            EXPECT_NEAR (area.getX() - lane.getX(), clip.startTime * pps, 1.5) << where << ": " << clip.id;
            EXPECT_NEAR (area.getWidth(), clip.duration * pps, 1.5) << where << ": " << clip.id;
            const auto y = area.getY() + 6;
            const auto gapX = area.getRight() + (int) (0.5f * pps);
            if (gapX >= shown.getRight())
                continue;
            EXPECT_NE (image.getPixelAt (area.getCentreX(), y), image.getPixelAt (gapX, y)) << where << ": " << clip.id;
            ++result.drawn;
            result.lanes.insert (clip.trackId);
        }
        return result;
    };

    // The window shows a good part of the session at its first zoom, and
    // only the clips in and near it have views.
    const auto first = drawAndCheck ("at the start");
    EXPECT_GE (first.lanes.size(), 5u);
    EXPECT_GE (first.drawn, 20);
    EXPECT_LT (first.views, numTracks * clipsPerTrack / 2);

    // Scrolled to the session's end, the last lanes' last clips are drawn.
    lanes->setViewPosition (lanes->getViewedComponent()->getWidth(), lanes->getViewedComponent()->getHeight());
    test::pumpMessagesFor (50);
    const auto last = drawAndCheck ("at the end");
    EXPECT_GE (last.lanes.size(), 5u);
    EXPECT_GE (last.drawn, 10);
    EXPECT_TRUE (last.lanes.count (numTracks - 1)) << "the last lane's clips are drawn";
    EXPECT_LT (last.views, numTracks * clipsPerTrack / 2);

    window.reset();
    manager.reset();
    test::pumpMessagesFor (20);
}
} // namespace
