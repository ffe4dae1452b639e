#pragma once

#include "../../../ViewModels/ClipPropertiesModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korimbale
{

/** The sheet of one clip's properties, 600 x 500: how an AI-generated clip
    was made, its prompt to edit, save and regenerate from; for any other
    clip, only that it was not generated. Escape closes it. */
class ClipPropertiesView final : public juce::Component, private juce::TextEditor::Listener
{
public:
    ClipPropertiesView (EditViewModel& editViewModel, const AudioClip& clip);
    ~ClipPropertiesView() override;

    /** Closes the sheet (the presenter sets it). */
    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    ClipPropertiesModel& model() noexcept { return properties; }

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void refresh();
    void close();
    void save();
    void regenerate();

    ClipPropertiesModel properties;
    // A run that starts or ends, or the clip replaced, while the sheet shows.
    ConnectionBag connections;
    juce::TextEditor promptEditor, contextText;
    juce::TextButton regenerateButton { "Regenerate" }, cancelButton { "Cancel" }, saveButton { "Save" };
    std::unique_ptr<juce::Button> closeButton;
    juce::Rectangle<int> promptSection, contextSection;
    WeakSelf<ClipPropertiesView> weakSelf { *this };
};

/** Presents the clip sheets over the window while the edit view model's
    flags ask: the clip properties, the song-structure analysis and the stem
    separation, each with the clip the flag was raised for; each clears its
    flag when the sheet closes. */
class ClipSheetPresenter final
{
public:
    ClipSheetPresenter (EditViewModel& editViewModel, juce::Component& anchor);
    ~ClipSheetPresenter();

private:
    class Overlay;
    struct Sheet
    {
        Published<bool>& showing;
        Published<std::optional<AudioClip>>& clip;
        std::function<std::unique_ptr<juce::Component> (const AudioClip&, std::function<void()> close)> make;
        std::unique_ptr<Overlay> overlay;
    };
    void update (Sheet& sheet);

    EditViewModel& vm;
    juce::Component& anchor;
    std::vector<std::unique_ptr<Sheet>> sheets;
    std::shared_ptr<int> token = std::make_shared<int> (0);
    ConnectionBag connections;
};

} // namespace korimbale
