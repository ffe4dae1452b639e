// links: korimbale_app_views korimbale_app_engine korimbale_bridge korimbale_engine bench_juce_main
//
// The piano roll over a clip of 10,000 notes in the real engine on its null
// device (goal for each: within one 60 Hz frame, 16.7 ms):
//  - opening the clip: the engine's notes read into the store and the model built;
//  - one drag step of 1,000 selected notes and the repaint of the visible grid;
//  - one drag step of all 10,000 notes and the repaint;
//  - one rubber-band step over the notes;
//  - the typed edits at the end of a drag of 1,000 notes, turned into the
//    clip's batch (only the notes moved, and only their starts and pitches);
//  - a whole drag of one note, committed: the one change sent to the engine,
//    the clip alone read again, the model rebuilt;
//  - the reload of the clip from the engine;
//  - the repaint of the whole panel.

#include "support/JuceBenchMain.h"
#include "EngineBindings.h"
#include "EngineBenchOptions.h"
#include "Managers/MidiDataManager.h"
#include "Platform/Analytics.h"
#include "Platform/PlatformPaths.h"
#include "Platform/SettingsStore.h"
#include "Views/PianoRoll/MidiDetailView.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using namespace korimbale;

struct NoAnalytics final : Analytics
{
    void track (const std::string&, const json::OrderedJson&) override {}
};

struct LargeClip
{
    juce::File folder = juce::File::createTempFile ("piano-roll-bench");
    NotificationCenter centre;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "bench.pianoroll" };
    std::unique_ptr<ZorviEngineManager> manager;
    std::unique_ptr<MidiDataManager> midi;
    std::unique_ptr<EditViewModel> vm;
    std::unique_ptr<MidiDetailView> view;
    std::string clipId, trackId;
    juce::Image image { juce::Image::ARGB, 1400, 600, true };

    static void pump (int ms)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < until)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    LargeClip()
    {
        folder.createDirectory();
        auto entry = EngineEntryPoints::withBindings ([dir = folder] { return zorvi::bridge::makeEngineBindings (bench::nullDeviceEngineOptions (dir)); });
        static NoAnalytics analytics;
        static RootedPlatformPaths paths { folder.getChildFile ("user") };
        manager = std::make_unique<ZorviEngineManager> (
            entry, ZorviEngineManager::Services { Scheduler::shared(), Clock::shared(), centre, settings, analytics, paths, {} });
        midi = std::make_unique<MidiDataManager> (Scheduler::shared());
        midi->setEngineManager (*manager);
        vm = std::make_unique<EditViewModel> (
            EditViewModel::Services { Scheduler::shared(), Clock::shared(), centre, settings, analytics, *midi, {}, [] { return 7u; } });
        manager->newSession();
        vm->setEngineManager (*manager);
        manager->newMidiTrack();
        pump (300);
        for (const auto& t : vm->tracks.get())
            if (t.type == TrackType::midi)
                trackId = std::to_string (t.engineTrackId);
        // 10,000 notes over 250 s: forty a second, on 48 pitches.
        std::string notes = R"({"notes":[)";
        for (int i = 0; i < 10000; ++i)
            notes += (i > 0 ? "," : "") + std::string (R"({"pitch":)") + std::to_string (36 + (i * 7) % 48) + R"(,"startTime":)"
                     + std::to_string (i * 0.025) + R"(,"velocity":)" + std::to_string (1 + i % 127) + R"(,"length":0.05})";
        notes += "]}";
        manager->addMidiClipToTrack (trackId, 0.0, notes, 250.0);
        pump (500);
        for (const auto& c : vm->clips.get())
            clipId = c.id;
        vm->selectClip (clipId);
        vm->openMidiClipDetail (clipId);
        view = std::make_unique<MidiDetailView> (*vm, *midi, Scheduler::shared());
        view->setSize (1400, 600);
        view->setVisible (true);
        pump (100);
    }

    ~LargeClip()
    {
        view.reset();
        vm.reset();
        midi.reset();
        manager.reset();
        pump (50);
        folder.deleteRecursively();
    }

    void paint()
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, true);
    }

    std::set<std::string> firstThousand() const
    {
        std::set<std::string> ids;
        for (const auto& n : view->model().model->notes)
            if (ids.size() < 1000)
                ids.insert (n.id);
        return ids;
    }
};

LargeClip& clip()
{
    static auto* c = [] {
        auto* made = new LargeClip();
        bench::releaseBeforeJuceShutdown ([made] { delete made; });
        return made;
    }();
    return *c;
}

void OpenTheClip (benchmark::State& state)
{
    auto& c = clip();
    for (auto _ : state)
    {
        c.midi->clearDataForTrack (c.trackId);
        c.view->model().shown();
        benchmark::DoNotOptimize (c.view->model().model->notes.size());
    }
}

/** Drag steps of the selected notes, each with the repaint; the drag ends
    where it began, so it edits nothing. */
void dragSteps (benchmark::State& state, std::set<std::string> selection)
{
    auto& c = clip();
    auto& panel = c.view->model();
    panel.selectedNoteIds = std::move (selection);
    auto& gestures = panel.gestures();
    gestures.geometry = panel.geometry();
    panel.selectionForGestures() = panel.selectedNoteIds.get();
    const auto r = panel.geometry().noteRect (panel.model->notes.front());
    gestures.mouseDown ({ r.x + 1, r.y + 1 }, {});
    double dx = 3.0;
    for (auto _ : state)
    {
        gestures.mouseDrag ({ r.x + 1 + dx, r.y + 1 }, {});
        c.paint();
        dx = dx > 300.0 ? 3.0 : dx + 3.0;
    }
    gestures.mouseDrag ({ r.x + 1, r.y + 1 }, {});
    gestures.mouseUp ({ r.x + 1, r.y + 1 }, {});
    panel.selectionForGestures().clear();
    panel.selectedNoteIds = std::set<std::string> {};
}

void DragStepOfAThousandNotes (benchmark::State& state) { dragSteps (state, clip().firstThousand()); }

void RubberBandStep (benchmark::State& state)
{
    auto& c = clip();
    auto& gestures = c.view->model().gestures();
    gestures.geometry = c.view->model().geometry();
    gestures.mouseDown ({ -5.0, 1.0 }, {});
    double x = 10.0;
    for (auto _ : state)
    {
        gestures.mouseDrag ({ x, 1200.0 }, {});
        x = x > 1400.0 ? 10.0 : x + 7.0;
    }
    gestures.mouseUp ({ x, 1200.0 }, {});
}

void DragStepOfAllTenThousandNotes (benchmark::State& state)
{
    std::set<std::string> all;
    for (const auto& n : clip().view->model().model->notes)
        all.insert (n.id);
    dragSteps (state, std::move (all));
}

void TypedEditsAtTheEndOfADrag (benchmark::State& state)
{
    auto& c = clip();
    auto& panel = c.view->model();
    const auto ids = c.firstThousand();
    RollEditBatch moved;
    for (const auto& n : panel.model->notes)
        if (ids.count (n.id) > 0)
            moved.moves.push_back ({ n.id, n.start + 16.0, n.pitch });
    const auto data = c.midi->getMidiDataForClip (c.clipId);
    const std::vector<PianoRollClip> clips { { c.clipId, 0.0, 250.0, 0, &data->notes.get() } };
    const auto time = panel.time();
    for (auto _ : state)
    {
        auto batch = clipEditsFor (moved, clips, time, std::nullopt, c.clipId);
        benchmark::DoNotOptimize (batch);
    }
}

void CommitADragOfOneNote (benchmark::State& state)
{
    auto& c = clip();
    auto& panel = c.view->model();
    panel.selectedNoteIds = std::set<std::string> {};
    auto& gestures = panel.gestures();
    bool right = true;
    for (auto _ : state)
    {
        gestures.geometry = panel.geometry();
        panel.selectionForGestures().clear();
        const auto r = panel.geometry().noteRect (panel.model->notes[5000]);
        const RollPoint from { r.x + 1, r.y + r.height / 2 };
        const auto dx = (right ? 16.0 : -16.0) * panel.geometry().pointsPerUnit;
        gestures.mouseDown (from, {});
        gestures.mouseDrag ({ from.x + dx, from.y }, {});
        gestures.mouseUp ({ from.x + dx, from.y }, {});
        right = ! right;
    }
    state.counters["notes"] = (double) panel.model->notes.size();
}

void ReloadFromTheEngine (benchmark::State& state)
{
    auto& c = clip();
    for (auto _ : state)
    {
        c.midi->loadMidiDataForClipFromEngine (c.clipId, c.trackId, true, 0.0, 250.0);
        c.view->model().refresh();
    }
}

void RepaintThePanel (benchmark::State& state)
{
    auto& c = clip();
    for (auto _ : state)
        c.paint();
}
} // namespace

BENCHMARK (OpenTheClip)->Unit (benchmark::kMillisecond);
BENCHMARK (DragStepOfAThousandNotes)->Unit (benchmark::kMillisecond);
BENCHMARK (RubberBandStep)->Unit (benchmark::kMillisecond);
BENCHMARK (DragStepOfAllTenThousandNotes)->Unit (benchmark::kMillisecond);
BENCHMARK (TypedEditsAtTheEndOfADrag)->Unit (benchmark::kMillisecond);
BENCHMARK (CommitADragOfOneNote)->Unit (benchmark::kMillisecond);
BENCHMARK (ReloadFromTheEngine)->Unit (benchmark::kMillisecond);
BENCHMARK (RepaintThePanel)->Unit (benchmark::kMillisecond);
