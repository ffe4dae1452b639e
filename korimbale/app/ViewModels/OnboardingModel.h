#pragma once

#include "../Platform/Analytics.h"
#include "../Utils/Reactive/Published.h"

#include <functional>
#include <string>

namespace korimbale
{

/** The first-run introduction's state: the page it shows, what each of its
    buttons does and the events they send. It decides nothing about when it
    shows and stores no setting: its presenter hands it the flag that shows
    it and the two ways out. */
class OnboardingModel
{
public:
    struct Presenter
    {
        /** Shows (true) or removes (false) the sheet. */
        std::function<void (bool)> setPresented;
        /** After "Let's Go" and after the close button. */
        std::function<void()> onGetStarted;
        /** After "Open a Demo Beat". */
        std::function<void()> onOpenDemoBeat;
        /** Whether Auto-Mix can run in this build: it needs the account
            service, which a build has only where one is configured. */
        bool autoMixCanRun = true;
    };

    /** One numbered step of the second page. */
    struct Step
    {
        std::string number, title, description;
    };
    /** What the pages say (English, the key of each translation): the
        one-click mix where Auto-Mix can run, else what a person does with a
        key of their own. The third page's text is `page3Before`, the
        headphones symbol where `page3Symbol`, `page3After`, a line break and
        `page3SecondLine`. */
    struct Words
    {
        std::string page1Title, page1FirstLine, page1SecondLine;
        std::string page2Title;
        Step steps[3];
        std::string page3Title, page3Before;
        bool page3Symbol = false;
        std::string page3After, page3SecondLine;
    };
    static const Words& wordsFor (bool autoMixCanRun);

    static constexpr int standardPageCount = 3;

    /** A negative page count counts as none. */
    OnboardingModel (Presenter presenter, int currentPage = 0, int totalPages = standardPageCount,
                     Analytics& analytics = Analytics::shared());

    /** The page index, from 0; a move changes it by one. */
    Published<int> currentPage;
    int totalPages() const noexcept { return pageCount; }

    bool promotesAutoMix() const noexcept { return presenter.autoMixCanRun; }
    const Words& words() const { return wordsFor (promotesAutoMix()); }

    /** Which of the three pages shows: 0, 1 or 2; any other index shows the first. */
    int pageShown() const noexcept;

    bool canGoBack() const noexcept { return currentPage.get() > 0; }
    bool canGoNext() const noexcept { return currentPage.get() < pageCount - 1; }
    /** The two closing buttons are on the last of the three pages only. */
    bool offersClosingButtons() const noexcept { return pageShown() == 2; }
    /** Once a way out was taken, nothing more happens. */
    bool isFinished() const noexcept { return finished; }

    /** Each time the sheet comes on screen. */
    void appeared();
    /** False where the button is disabled: nothing is sent or changed. */
    bool next();
    bool back();
    /** The close button, on every page: ends as "Let's Go" does. */
    bool close();
    bool letsGo();
    bool openDemoBeat();

private:
    bool finish (const char* event, json::OrderedJson properties, const std::function<void()>& then);

    Presenter presenter;
    int pageCount;
    Analytics& analytics;
    bool finished = false;
};

} // namespace korimbale
