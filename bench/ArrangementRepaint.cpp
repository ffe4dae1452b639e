// links: korimbale_app_views bench_juce_main
//
// The arrangement editor of 100 tracks x 20 clips (each clip with a
// waveform of 400 peaks) and the window's master row and lane, rendered
// off-screen into a 1600 x 1000 image:
//  - a horizontal and a vertical scroll step, each followed by the repaint
//    of everything that shows (goal: within one 60 Hz frame, 16.7 ms);
//  - a playhead step: the repaint of where the line was and is, which the
//    lanes (each drawn into an image of its own) answer from their images;
//  - a click that selects another clip: the lanes of the clip that was
//    selected and of the one now selected hand those clips over (the clip
//    views stay), then what shows is drawn again.

#include "Models/TimelineParser.h"
#include "ViewModels/ArrangementState.h"
#include "Views/Editor/EditView.h"
#include "support/JuceBenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{
std::string arrangementDocument (int trackCount, int clipsPerTrack)
{
    std::string peaks;
    for (int i = 0; i < 400; ++i)
        peaks += (i > 0 ? "," : "") + std::to_string (0.5 + 0.45 * std::sin (i * 0.11));
    std::string doc = R"({"tracks":[)";
    for (int t = 0; t < trackCount; ++t)
    {
        doc += (t > 0 ? "," : "") + std::string (R"({"track_name":"Track )") + std::to_string (t + 1) + R"(","type":"audio","id":)" + std::to_string (t)
               + R"(,"track_id":)" + std::to_string (100 + t) + R"(,"color":"#3A86E0","clips":[)";
        for (int c = 0; c < clipsPerTrack; ++c)
        {
            const auto start = c * 6.0 + (t % 3);
            doc += (c > 0 ? "," : "") + std::string (R"({"clip_id":"c)") + std::to_string (t) + "_" + std::to_string (c) + R"(","name":"Clip )"
                   + std::to_string (c + 1) + R"(","start_time":)" + std::to_string (start) + R"(,"end_time":)" + std::to_string (start + 4.0)
                   + R"(,"waveform":[)" + peaks + "]}";
        }
        doc += "]}";
    }
    return doc + "]}";
}

struct Arrangement
{
    Arrangement()
    {
        const auto doc = arrangementDocument (100, 20);
        vm.tracks = korimbale::TimelineParser::parseTracks (doc);
        vm.clips = korimbale::TimelineParser::parseClips (doc);
        state.observe();
        state.observe (mixer);
        editor.setSize (1600, 1000);
        // Lay everything out once, as the first frame would.
        editor.paintEntireComponent (g, true);
    }

    void render() { editor.paintEntireComponent (g, true); }

    static korimbale::MixerViewModel::Services mixerServices()
    {
        korimbale::MixerViewModel::Services s;
        s.meterTimer = nullptr;
        return s;
    }

    korimbale::EditViewModel vm;
    korimbale::MixerViewModel mixer { nullptr, mixerServices() };
    korimbale::ArrangementState state { vm };
    korimbale::EditView editor { vm, state, false };
    juce::Image image { juce::Image::ARGB, 1600, 1000, true };
    juce::Graphics g { image };
};

juce::Component* find (juce::Component& c, const juce::String& id)
{
    if (c.getComponentID() == id)
        return &c;
    for (auto* child : c.getChildren())
        if (auto* found = find (*child, id))
            return found;
    return nullptr;
}

Arrangement& arrangement()
{
    // Its windows go while JUCE is still up: destroyed after main() returned,
    // they would speak to a display connection that is already closed.
    static Arrangement* made = [] {
        auto* a = new Arrangement();
        bench::releaseBeforeJuceShutdown ([a] { delete a; });
        return a;
    }();
    return *made;
}

void ScrollStepHorizontal (benchmark::State& st)
{
    auto& a = arrangement();
    auto& view = a.editor.lanesScrollView();
    int step = 0;
    for (auto _ : st)
    {
        view.setViewPosition ((step++ % 50) * 40, view.getViewPositionY());
        a.render();
    }
}
BENCHMARK (ScrollStepHorizontal)->Unit (benchmark::kMillisecond);

void ScrollStepVertical (benchmark::State& st)
{
    auto& a = arrangement();
    auto& view = a.editor.lanesScrollView();
    int step = 0;
    for (auto _ : st)
    {
        view.setViewPosition (view.getViewPositionX(), (step++ % 200) * 30);
        a.render();
    }
}
BENCHMARK (ScrollStepVertical)->Unit (benchmark::kMillisecond);

void PlayheadStep (benchmark::State& st)
{
    auto& a = arrangement();
    auto* playhead = find (a.editor, "editor.playhead");
    if (playhead == nullptr)
    {
        st.SkipWithError ("no playhead");
        return;
    }
    float t = 0.0f;
    for (auto _ : st)
    {
        t += 1.0f / 60.0f;
        // What moving the line asks to repaint: where it was and where it is.
        const auto before = a.editor.getLocalArea (playhead, playhead->getLocalBounds());
        a.vm.currentTimeSubject = t;
        const auto after = a.editor.getLocalArea (playhead, playhead->getLocalBounds());
        juce::Graphics::ScopedSaveState save (a.g);
        a.g.reduceClipRegion (before.getUnion (after).expanded (1, 0));
        a.render();
    }
}
BENCHMARK (PlayheadStep)->Unit (benchmark::kMicrosecond);

void SelectClipStep (benchmark::State& st)
{
    auto& a = arrangement();
    int step = 0;
    for (auto _ : st)
    {
        a.vm.selectClip ("c" + std::to_string (step++ % 100) + "_0");
        a.render();
    }
}
BENCHMARK (SelectClipStep)->Unit (benchmark::kMillisecond);
} // namespace
