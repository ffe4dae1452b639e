// links: korimbale_app_views korimbale_app_engine korimbale_bridge korimbale_engine bench_juce_main
//
// The mixer page of 100 strips and the master, rendered off-screen into a
// 1600 x 900 image (goal for each step: within one 60 Hz frame, 16.7 ms):
//  - the repaint of everything that shows, after a sideways scroll step;
//  - one meter tick: every strip's meters get new levels, and what that
//    asks to be drawn again (only the meters: each strip's meter area) is
//    drawn;
// one meter poll of 100 tracks of the real engine on its null device, the
// work of the meter timer's thread per tick (one call for all levels); and
// one step of a fader drag on that engine's mixer page of 100 strips (goal:
// under 4 ms): the strip model's one command to the engine and its read-back,
// the dragged strip alone told, and what it draws again (the strip) drawn.

#include "EngineBenchOptions.h"
#include "EngineBindings.h"
#include "Engine/ZorviEngineManager.h"
#include "Models/TimelineParser.h"
#include "ViewModels/MainWindowViewModel.h"
#include "ViewModels/MixerViewModel.h"
#include "Views/Mixer/MixerView.h"
#include "support/JuceBenchMain.h"

#include <benchmark/benchmark.h>

#include <string>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using namespace korimbale;

std::string timelineOf (int count)
{
    std::string doc = R"({"tracks":[)";
    for (int i = 0; i < count; ++i)
        doc += (i > 0 ? "," : "") + std::string (R"({"track_name":"Track )") + std::to_string (i + 1) + R"(","type":"audio","id":)" + std::to_string (i)
               + R"(,"track_id":)" + std::to_string (100 + i) + R"(,"color":"#3A86E0","clips":[]})";
    return doc + "]}";
}

juce::Component* find (juce::Component& c, const juce::String& id)
{
    if (c.getComponentID() == id)
        return &c;
    for (auto* child : c.getChildren())
        if (auto* found = find (*child, id))
            return found;
    return nullptr;
}

MixerViewModel::Services quietServices()
{
    MixerViewModel::Services s;
    s.meterTimer = nullptr;
    return s;
}

struct Page
{
    Page()
    {
        mixer.tracks = TimelineParser::parseTracks (timelineOf (100));
        layout.isMixerVisible = true;
        view.setSize (1600, 900);
        view.paintEntireComponent (g, true);
    }

    void render() { view.paintEntireComponent (g, true); }

    /** The meter areas of the strips in view, in the page's coordinates. */
    juce::RectangleList<int> meterAreas()
    {
        juce::RectangleList<int> areas;
        const auto shown = view.viewport().getViewArea();
        for (const auto& strip : view.strips())
            if (strip->getBounds().intersects (shown))
                if (auto* meter = find (*strip, "mixer.meter." + juce::String (strip->shownTrack().engineTrackId)))
                    areas.add (view.getLocalArea (meter, meter->getLocalBounds()));
        return areas;
    }

    MixerViewModel mixer { nullptr, quietServices() };
    EditViewModel edit;
    MainWindowViewModel layout;
    MixerView view { mixer, edit, layout };
    juce::Image image { juce::Image::ARGB, 1600, 900, true };
    juce::Graphics g { image };
};

Page& page()
{
    static Page* made = [] {
        auto* p = new Page();
        bench::releaseBeforeJuceShutdown ([p] { delete p; });
        return p;
    }();
    return *made;
}

void PageRepaintAfterScroll (benchmark::State& st)
{
    auto& p = page();
    int step = 0;
    for (auto _ : st)
    {
        p.view.viewport().setViewPosition ((step++ % 40) * 97, 0);
        p.render();
    }
}
BENCHMARK (PageRepaintAfterScroll)->Unit (benchmark::kMillisecond);

void MeterTick (benchmark::State& st)
{
    auto& p = page();
    p.view.viewport().setViewPosition (0, 0);
    p.render();
    // The meter areas are the strips' own children: a tick draws nothing else.
    const auto areas = p.meterAreas();
    if (areas.isEmpty())
    {
        st.SkipWithError ("no meters in view");
        return;
    }
    float level = 0.1f;
    for (auto _ : st)
    {
        level = level > 0.9f ? 0.1f : level + 0.01f;
        MeterSnapshot snapshot;
        for (int i = 0; i < 100; ++i)
        {
            const auto key = std::to_string (100 + i);
            snapshot.left[key] = level;
            snapshot.right[key] = level * 0.9f;
            snapshot.leftPeakHold[key] = snapshot.rightPeakHold[key] = level + 0.05f;
        }
        p.mixer.meterStore.updateSnapshot (std::move (snapshot));
        p.mixer.meterUpdateTriggerSubject.emit (++p.mixer.meterUpdateTrigger);
        juce::Graphics::ScopedSaveState save (p.g);
        p.g.reduceClipRegion (areas);
        p.render();
    }
    st.counters["meters_drawn"] = (double) areas.getNumRectangles();
}
BENCHMARK (MeterTick)->Unit (benchmark::kMicrosecond);

struct EngineMixer
{
    EngineMixer()
    {
        folder.createDirectory();
        auto entry = EngineEntryPoints::withBindings ([o = bench::nullDeviceEngineOptions (folder)] { return zorvi::bridge::makeEngineBindings (o); });
        manager = std::make_unique<ZorviEngineManager> (entry, ZorviEngineManager::Services {});
        manager->newSession();
        for (int i = 0; i < 100; ++i)
            manager->newAudioTrack();
        mixer.setEngineManager (*manager);
        // The timeline reaches the mixer through the message loop.
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (mixer.tracks->size() < 100 && juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
    ~EngineMixer()
    {
        manager.reset();
        folder.deleteRecursively();
    }

    juce::File folder = juce::File::createTempFile ("mixer-meter-bench");
    std::unique_ptr<ZorviEngineManager> manager;
    MixerViewModel mixer { nullptr, quietServices() };
};

EngineMixer& engineMixer()
{
    static EngineMixer* made = [] {
        auto* m = new EngineMixer();
        bench::releaseBeforeJuceShutdown ([m] { delete m; });
        return m;
    }();
    return *made;
}

void MeterPollOf100Tracks (benchmark::State& st)
{
    auto* made = &engineMixer();
    if (made->mixer.tracks->size() < 100)
    {
        st.SkipWithError ("the engine's tracks did not reach the mixer");
        return;
    }
    for (auto _ : st)
        made->mixer.pollMeters();
    st.counters["tracks"] = (double) made->mixer.tracks->size();
}
BENCHMARK (MeterPollOf100Tracks)->Unit (benchmark::kMicrosecond);

void FaderDragStepOver100Strips (benchmark::State& st)
{
    auto& engine = engineMixer();
    if (engine.mixer.tracks->size() < 100)
    {
        st.SkipWithError ("the engine's tracks did not reach the mixer");
        return;
    }
    static struct EnginePage
    {
        explicit EnginePage (MixerViewModel& m) : mixer (m)
        {
            layout.isMixerVisible = true;
            view.setSize (1600, 900);
            view.paintEntireComponent (g, true);
        }
        MixerViewModel& mixer;
        EditViewModel edit;
        MainWindowViewModel layout;
        MixerView view { mixer, edit, layout };
        juce::Image image { juce::Image::ARGB, 1600, 900, true };
        juce::Graphics g { image };
    }* page = [&engine] {
        auto* p = new EnginePage (engine.mixer);
        bench::releaseBeforeJuceShutdown ([p] { delete p; });
        return p;
    }();
    auto& strip = *page->view.strips()[3];
    const auto area = page->view.getLocalArea (&strip, strip.getLocalBounds());
    auto& fader = strip.fader();
    const auto listBefore = engine.mixer.tracks.version();
    const auto model = engine.mixer.strip (strip.shownTrack().engineTrackId);
    const auto stripBefore = model->state.version();
    fader.onGestureStart();
    float position = 0.2f;
    for (auto _ : st)
    {
        position = position > 0.9f ? 0.2f : position + 0.005f;
        fader.onPositionChanged (position);
        juce::Graphics::ScopedSaveState save (page->g);
        page->g.reduceClipRegion (area);
        page->view.paintEntireComponent (page->g, true);
    }
    fader.onGestureEnd();
    st.counters["list_publications"] = (double) (engine.mixer.tracks.version() - listBefore);
    st.counters["strip_publications_per_step"] = (double) (model->state.version() - stripBefore) / (double) std::max<benchmark::IterationCount> (st.iterations(), 1);
}
BENCHMARK (FaderDragStepOver100Strips)->Unit (benchmark::kMicrosecond);
} // namespace
