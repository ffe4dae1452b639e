#pragma once

#include "../../ViewModels/OnboardingModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korimbale
{

/** The first-run introduction, 580 x 480: three pages (the one-click mix,
    its three steps, the two ways out; where Auto-Mix cannot run, the
    assistant with the person's own key instead) under a close button, with
    Back, the page dots and Next below. It draws its model (`OnboardingModel`), which
    sends the events and runs the presenter's callbacks. Its two pictures
    are the application's resources "OnboardingScreenshot.png" and
    "OnboardingAutoMix.png". */
class OnboardingView final : public juce::Component
{
public:
    static constexpr int sheetWidth = 580, sheetHeight = 480;

    OnboardingView (OnboardingModel::Presenter presenter, int currentPage, int totalPages, const juce::File& resourceFolder,
                    Analytics& analytics = Analytics::shared());
    ~OnboardingView() override;

    OnboardingModel& model() noexcept { return state; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

private:
    class Page;
    void showPage (bool animated);
    void announceIfShowing();

    OnboardingModel state;
    juce::Image screenshot, autoMix;
    std::unique_ptr<juce::Button> closeButton, backButton, nextButton;
    std::unique_ptr<juce::Component> dots;
    std::unique_ptr<Page> pages[3];
    Connection pageChanges;
    bool announced = false;
};

/** Shows the onboarding sheet over a window's content while its flag is
    on, above whatever the content shows, and takes the sheet away when a
    way out clears the flag. */
class OnboardingPresenter final
{
public:
    struct Callbacks
    {
        std::function<void()> onGetStarted, onOpenDemoBeat;
        /** Asked each time the sheet is shown; none counts as yes. */
        std::function<bool()> autoMixCanRun;
    };

    OnboardingPresenter (juce::Component& content, Callbacks callbacks, juce::File resourceFolder);
    ~OnboardingPresenter();

    /** The presentation flag: true builds a fresh sheet (page 1). */
    void setPresented (bool presented);
    bool isPresented() const noexcept { return overlay != nullptr; }
    /** Keeps the sheet above the content's other children after they change. */
    void bringToFront();

private:
    class Overlay;
    juce::Component& content;
    Callbacks callbacks;
    juce::File resources;
    std::unique_ptr<Overlay> overlay;
    std::shared_ptr<int> alive = std::make_shared<int> (0);
};

} // namespace korimbale
