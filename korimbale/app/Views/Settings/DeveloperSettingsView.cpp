/*
 * Builds the developer page from fixed headings, captions and controls, and passes each click on
 * to the `developer` model. The model's `changed` signal runs `update`, which copies the model's
 * state back into the widgets and lays the page out again, so what the page shows comes from the
 * model and not from the click. `heightForWidth` and `resized` walk down the same distances and
 * count the error and status lines only while these are visible.
 */
#include "DeveloperSettingsView.h"

#include "../../Services/SessionDirectoryManager.h"
#include "../../Services/SessionPackageManager.h"

namespace korimbale
{
using settingsui::secondary;
using settingsui::styleLabel;
using settingsui::text;
using theme::Weight;

// Sets up texts and callbacks first and calls `update` last, so the page starts from the model's
// present state. The model list is not asked for here; `tabShown` does that.
DeveloperSettingsView::DeveloperSettingsView (EnvUserDefaults& settings, DeveloperSettingsModel::ModelLoader loader)
    : developer (settings, std::move (loader))
{
    setComponentID ("settings.developer");
    title.setText ("Developer", juce::dontSendNotification);
    styleLabel (title, 28.0f, Weight::bold);
    subtitle.setText ("Debug and testing options", juce::dontSendNotification);
    styleLabel (subtitle, 14.0f, Weight::regular, secondary);
    for (const auto& [label, heading] : { std::pair<juce::Label*, const char*> { &modelTitle, "Agent Model" }, { &onboardingTitle, "Onboarding" }, { &demoTitle, "Demo Sessions" } })
    {
        label->setText (heading, juce::dontSendNotification);
        styleLabel (*label, 16.0f, Weight::semibold);
    }
    modelError.setComponentID ("settings.developer.modelError");
    styleLabel (modelError, 11.0f, Weight::regular, juce::Colour (0xffff453a));
    modelCaption.setText ("Select which LLM the agent uses for prompt processing and tool calls.", juce::dontSendNotification);
    styleLabel (modelCaption, 11.0f, Weight::regular, secondary);
    onboardingCaption.setText ("Resets the onboarding completed flag so the modal appears each time the app starts.", juce::dontSendNotification);
    styleLabel (onboardingCaption, 11.0f, Weight::regular, secondary);
    status.setComponentID ("settings.developer.demoStatus");
    styleLabel (status, 11.0f, Weight::regular, secondary);
    // This path is read once for the label, while the reinstall button asks for the directory
    // again at each click.
    location.setText ("Demo sessions location: " + SessionDirectoryManager::demoSessionsDirectory().getFullPathName() + "/", juce::dontSendNotification);
    styleLabel (location, 11.0f, Weight::regular, secondary);

    // `update` refills the menu under the menu's own guard, so showing the stored model does not
    // come back here as a new choice.
    modelMenu.onChoose = [this] (const juce::String& id) { developer.selectModel (id.toStdString()); };
    refreshModels.setComponentID ("settings.developer.refreshModels");
    refreshModels.onClick = [this] { developer.loadModels(); };
    alwaysShow.setComponentID ("settings.developer.alwaysShowOnboarding");
    // A JUCE toggle button has already flipped when `onClick` runs, so its state is the value to
    // store.
    alwaysShow.onClick = [this] { developer.setAlwaysShowOnboarding (alwaysShow.getToggleState()); };
    resetOnboarding.setComponentID ("settings.developer.resetOnboarding");
    resetOnboarding.onClick = [this] { developer.resetOnboardingNow(); };
    reinstall.setComponentID ("settings.developer.reinstallDemos");
    reinstall.onClick = [this] {
        developer.reinstallDemoSessions (SessionPackageManager::bundledResourceFolder(), SessionDirectoryManager::demoSessionsDirectory());
    };
    resetFlag.setComponentID ("settings.developer.resetDemoFlag");
    resetFlag.onClick = [this] { developer.resetDemoInstallFlag(); };
    for (auto* c : std::initializer_list<juce::Component*> { &title, &subtitle, &modelTitle, &modelMenu, &refreshModels, &modelCaption, &divider1,
                                                             &onboardingTitle, &alwaysShow, &onboardingCaption, &resetOnboarding, &divider2, &demoTitle,
                                                             &reinstall, &resetFlag, &status, &location, &divider3 })
        addAndMakeVisible (*c);
    // These two start hidden, as they take room in the layout only while visible, and the
    // spinner's timer runs only then.
    addChildComponent (spinner);
    addChildComponent (modelError);
    changes = developer.changed.connect ([this] { update(); });
    update();
}

void DeveloperSettingsView::tabShown()
{
    developer.loadModels();
}

// Copies the whole state, whichever value changed. The visibilities must be settled before the
// layout calls at the end, because `heightForWidth` and `resized` both go by `isVisible`.
void DeveloperSettingsView::update()
{
    std::vector<std::pair<juce::String, juce::String>> items;
    for (const auto& choice : developer.pickerItems())
        items.emplace_back (text (choice.displayName), text (choice.id));
    // Filling the menu drops its selection, so the selection has to be shown again after it on
    // each pass, even when the list is the same.
    modelMenu.setItems (items);
    // A stored id the list does not hold shows as nothing chosen.
    modelMenu.showSelection (text (developer.selectedModelId.get()), {});
    const bool loading = developer.isLoadingModels.get();
    spinner.setVisible (loading);
    // While a load is running, the button cannot start another.
    refreshModels.setEnabled (! loading);
    modelError.setVisible (developer.modelLoadError->has_value());
    modelError.setText (text (developer.modelLoadError->value_or ("")), juce::dontSendNotification);
    // With a notification this would run `onClick` and write the flag back to the model in the
    // middle of an update.
    alwaysShow.setToggleState (developer.alwaysShowOnboarding.get(), juce::dontSendNotification);
    status.setText (text (developer.demoStatus.get()), juce::dontSendNotification);
    status.setVisible (! developer.demoStatus->empty());
    // The error and status lines change the height the page needs, so the parent lays out first.
    // In the constructor there is no parent yet.
    if (auto* parent = getParentComponent())
        parent->resized();
    // JUCE calls `resized` by itself only when the size changes. The spinner shifts the refresh
    // button without changing the height, so the page is laid out here in any case.
    resized();
}

// The width does not matter, as each line has a fixed height. With neither error nor status the
// sum is 121 + 96 + 61 + 120 + 61 + 96 = 555; each of those two lines adds 12 + 16 = 28, so both
// give 611. A distance changed here must change in `resized` too, or the page is cut off or leaves
// a gap.
int DeveloperSettingsView::heightForWidth (int)
{
    const auto section = [] (int body) { return 24 + 16 + body; };
    return 34 + 8 + 18 + 30 + 1 + 30 + section (28 + (modelError.isVisible() ? 12 + 16 : 0) + 12 + 16) + 30 + 1 + 30 + section (40 + 12 + 28) + 30 + 1
           + 30 + section (28 + (status.isVisible() ? 12 + 16 : 0) + 12 + 16);
}

void DeveloperSettingsView::resized()
{
    auto area = getLocalBounds();
    title.setBounds (area.removeFromTop (34));
    area.removeFromTop (8);
    subtitle.setBounds (area.removeFromTop (18));
    area.removeFromTop (30);
    divider1.setBounds (area.removeFromTop (1));
    area.removeFromTop (30);

    modelTitle.setBounds (area.removeFromTop (24));
    area.removeFromTop (16);
    auto row = area.removeFromTop (28);
    modelMenu.setBounds (row.removeFromLeft (280).withSizeKeepingCentre (280, 24));
    row.removeFromLeft (12);
    // The refresh button starts at 280 + 12 = 292, or at 292 + 16 + 12 = 320 while the spinner
    // stands before it.
    if (spinner.isVisible())
    {
        spinner.setBounds (row.removeFromLeft (16).withSizeKeepingCentre (16, 16));
        row.removeFromLeft (12);
    }
    refreshModels.setBounds (row.removeFromLeft (80).withSizeKeepingCentre (80, 24));
    if (modelError.isVisible())
    {
        area.removeFromTop (12);
        modelError.setBounds (area.removeFromTop (16));
    }
    area.removeFromTop (12);
    modelCaption.setBounds (area.removeFromTop (16));
    area.removeFromTop (30);
    divider2.setBounds (area.removeFromTop (1));
    area.removeFromTop (30);

    onboardingTitle.setBounds (area.removeFromTop (24));
    area.removeFromTop (16);
    // The switch takes 22 of these 40, which leaves 18 for its caption, indented by 24.
    auto toggleArea = area.removeFromTop (40);
    alwaysShow.setBounds (toggleArea.removeFromTop (22));
    onboardingCaption.setBounds (toggleArea.withTrimmedLeft (24));
    area.removeFromTop (12);
    resetOnboarding.setBounds (area.removeFromTop (28).withWidth (190));
    area.removeFromTop (30);
    divider3.setBounds (area.removeFromTop (1));
    area.removeFromTop (30);

    demoTitle.setBounds (area.removeFromTop (24));
    area.removeFromTop (16);
    auto buttons = area.removeFromTop (28);
    reinstall.setBounds (buttons.removeFromLeft (200));
    buttons.removeFromLeft (12);
    resetFlag.setBounds (buttons.removeFromLeft (200));
    if (status.isVisible())
    {
        area.removeFromTop (12);
        status.setBounds (area.removeFromTop (16));
    }
    area.removeFromTop (12);
    location.setBounds (area.removeFromTop (16));
}

} // namespace korimbale
