#pragma once

#include "Clip/ClipPropertiesView.h"
#include "EditView.h"

namespace korimbale
{

/** The arrangement as a session window's middle pane: the window's
    arrangement state (slices, scroll states, lane heights, selection
    context) over its edit view model, and the editor showing it. */
class ArrangementPane final : public juce::Component
{
public:
    ArrangementPane (EditViewModel& editViewModel, bool uiTesting) : state (editViewModel),
                                                                     sheets (editViewModel, *this)
    {
        setComponentID ("editor.arrangementPane");
        state.observe();
        editor = std::make_unique<EditView> (editViewModel, state, uiTesting);
        addAndMakeVisible (*editor);
    }

    void resized() override { editor->setBounds (getLocalBounds()); }

    ArrangementState& arrangementState() noexcept { return state; }
    /** The window's layout, which the clip menus read. */
    void setMainWindowModel (MainWindowViewModel& model) { editor->arrangementContext().mainWindow = &model; }
    EditView& editView() noexcept { return *editor; }

private:
    ArrangementState state;
    std::unique_ptr<EditView> editor;
    /** The clip properties sheet, over the window while the edit view model asks. */
    ClipSheetPresenter sheets;
};

} // namespace korimbale
