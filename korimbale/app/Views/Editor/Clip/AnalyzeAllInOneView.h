#pragma once

#include "../../../ViewModels/SongStructureAnalysisModel.h"
#include "ClipSheetParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace korimbale
{

/** The song-structure sheet of one clip, 420 x 560: the engine's analysis
    of what the clip plays, its sections turned into section markers or saved
    as a named structure. Escape closes it. */
class AnalyzeAllInOneView final : public juce::Component
{
public:
    AnalyzeAllInOneView (EditViewModel& editViewModel, const AudioClip& clip);
    ~AnalyzeAllInOneView() override;

    /** Closes the sheet (the presenter sets it). */
    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    SongStructureAnalysisModel& model() noexcept { return analysis; }

private:
    class Content;
    void refresh();
    void close();

    SongStructureAnalysisModel analysis;
    clipsheet::SymbolButton closeButton { "Close", "xmark.circle.fill" };
    juce::Viewport viewport;
    std::unique_ptr<Content> content;
    Connection connection;
};

} // namespace korimbale
