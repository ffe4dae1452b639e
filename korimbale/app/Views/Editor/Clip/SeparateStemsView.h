#pragma once

#include "../../../ViewModels/StemSeparationModel.h"
#include "ClipSheetParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace korimbale
{

/** The stem-separation sheet of one clip, 400 x 400: the four stems to keep,
    then the progress of the separation. Ctrl+Return separates, Ctrl+Escape
    (or Escape) cancels. */
class SeparateStemsView final : public juce::Component
{
public:
    SeparateStemsView (EditViewModel& editViewModel, const AudioClip& clip, std::shared_ptr<Dialogs> dialogs,
                       StemSeparationModel::Services services = {});
    ~SeparateStemsView() override;

    /** Closes the sheet (the presenter sets it). */
    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    StemSeparationModel& model() noexcept { return separation; }

private:
    class Row;
    class Progress;
    void refresh();

    StemSeparationModel separation;
    clipsheet::SymbolButton closeButton { "Close", "xmark.circle.fill" };
    std::array<std::unique_ptr<Row>, 4> rows;
    std::unique_ptr<Progress> progress;
    juce::TextButton cancelButton { "Cancel" }, separateButton { "Separate" };
    Connection connection;
};

} // namespace korimbale
