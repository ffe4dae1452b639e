/*
 * Checks the onboarding sheet's model: which buttons each page offers, how paging moves, and how
 * the sheet is left. The model talks to the outside through a Presenter of callbacks and an
 * analytics sink, and the Sheet helper records both. Leaving sends an event, then dismisses the
 * sheet, then runs the chosen callback, and after that the model refuses further presses. The page
 * texts depend on whether the presenter says Auto-Mix can run.
 */
#include "ViewModels/OnboardingModel.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using korimbale::test::RecordingAnalytics;

namespace
{
/** A presenter that records what the sheet asked of it, in order. */
struct Sheet
{
    // Declared ahead of the model, which reports into it, so that it is built first and destroyed
    // last.
    RecordingAnalytics analytics;
    std::vector<std::string> calls;
    bool presented = true;
    std::unique_ptr<OnboardingModel> model;

    explicit Sheet (int firstPage = 0, int totalPages = 3)
    {
        OnboardingModel::Presenter p;
        // The callbacks capture this, so a Sheet must stay at the address where it was built; a
        // copied or moved one would record into the old object.
        p.setPresented = [this] (bool on) {
            presented = on;
            calls.push_back (on ? "present" : "dismiss");
        };
        p.onGetStarted = [this] { calls.push_back ("getStarted"); };
        p.onOpenDemoBeat = [this] { calls.push_back ("openDemoBeat"); };
        model = std::make_unique<OnboardingModel> (std::move (p), firstPage, totalPages, analytics);
    }

    std::vector<std::string> events() const
    {
        // One string per event, its name followed by its properties as JSON, so a single
        // comparison covers names, values and order. An event without properties ends in {}.
        std::vector<std::string> out;
        for (const auto& e : analytics.events)
            out.push_back (e.name + " " + e.properties.dump());
        return out;
    }
};
} // namespace

TEST (OnboardingModel, ButtonsAndDotsFollowThePage)
{
    struct Case
    {
        int page, total;
        bool back, next, closingButtons;
        int shown;
    };
    // The last three rows are page counts or pages out of range. Page 5 of 3 can still go back,
    // but it is not the last page, so it offers no closing buttons, and page 0 is shown in its
    // place.
    const Case cases[] {
        { 0, 3, false, true, false, 0 },
        { 1, 3, true, true, false, 1 },
        { 2, 3, true, false, true, 2 },
        { 0, 0, false, false, false, 0 },
        { 0, -2, false, false, false, 0 },
        { 5, 3, true, false, false, 0 },
    };
    for (const auto& c : cases)
    {
        Sheet sheet (c.page, c.total);
        const auto& m = *sheet.model;
        SCOPED_TRACE (std::to_string (c.page) + " of " + std::to_string (c.total));
        EXPECT_EQ (m.canGoBack(), c.back);
        EXPECT_EQ (m.canGoNext(), c.next);
        EXPECT_EQ (m.offersClosingButtons(), c.closingButtons);
        EXPECT_EQ (m.pageShown(), c.shown);
        EXPECT_EQ (m.totalPages(), std::max (0, c.total)) << "one dot per page, none for a negative count";
    }
}

TEST (OnboardingModel, NextAndBackMoveOnePageAndReportWhereTheyCameFrom)
{
    Sheet sheet;
    auto& m = *sheet.model;
    std::vector<int> pages;
    auto watching = m.currentPage.onChange ([&] (int p) { pages.push_back (p); });
    m.appeared();
    // A refused move returns false, sends no event and publishes no page, so it leaves no trace in
    // the lists compared below.
    EXPECT_FALSE (m.back()) << "Back is disabled on the first page";
    EXPECT_TRUE (m.next());
    EXPECT_TRUE (m.back());
    EXPECT_TRUE (m.next());
    EXPECT_TRUE (m.next());
    EXPECT_FALSE (m.next()) << "Next is disabled on the last page";
    EXPECT_EQ (pages, (std::vector<int> { 1, 0, 1, 2 }));
    // from_page is the page being left, so it must be read before the page changes: the first Next
    // reports 0 while the page becomes 1.
    EXPECT_EQ (sheet.events(), (std::vector<std::string> { "onboarding_shown {}", R"(onboarding_next_clicked {"from_page":0})",
                                                           R"(onboarding_back_clicked {"from_page":1})", R"(onboarding_next_clicked {"from_page":0})",
                                                           R"(onboarding_next_clicked {"from_page":1})" }));
    EXPECT_TRUE (sheet.calls.empty()) << "moving closes nothing";
}

TEST (OnboardingModel, EachWayOutSendsItsEventThenClosesThenRunsItsCallback)
{
    struct Case
    {
        const char* name;
        int page;
        // A pointer to member function lets one loop press a different button for each row.
        bool (OnboardingModel::*press)();
        const char* event;
        const char* callback;
    };
    // Closing early still runs getStarted, just as "Let's Go" does; the two differ in the event
    // they send.
    const Case cases[] {
        { "close on page 2", 1, &OnboardingModel::close, R"(onboarding_dismissed {"page":1,"method":"close_button"})", "getStarted" },
        { "close on page 1", 0, &OnboardingModel::close, R"(onboarding_dismissed {"page":0,"method":"close_button"})", "getStarted" },
        { "Let's Go", 2, &OnboardingModel::letsGo, R"(onboarding_completed {"action":"lets_go"})", "getStarted" },
        { "Open a Demo Beat", 2, &OnboardingModel::openDemoBeat, R"(onboarding_completed {"action":"open_demo_beat"})", "openDemoBeat" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sheet sheet (c.page);
        std::vector<std::string> order;
        // Only the helper's analytics and events() are wanted here. Its own model goes, and one
        // with a stricter presenter takes its place.
        sheet.model.reset();
        // The presenter removes the sheet (and its model) as it is dismissed:
        // the callback must run all the same.
        OnboardingModel::Presenter p;
        p.setPresented = [&] (bool) {
            // Noting the number of events at this moment proves that the event was sent before the
            // sheet went away.
            order.push_back ("dismiss after " + std::to_string (sheet.analytics.events.size()) + " event");
            // This destroys the model while its own method is still running. Once setPresented
            // returns, that method may not touch a member, so the callback to run next must
            // already be out of the model.
            sheet.model.reset();
        };
        p.onGetStarted = [&] { order.push_back ("getStarted"); };
        p.onOpenDemoBeat = [&] { order.push_back ("openDemoBeat"); };
        sheet.model = std::make_unique<OnboardingModel> (std::move (p), c.page, 3, sheet.analytics);
        // The pointer is good for this one press only, since the model is gone when the call
        // returns.
        auto* model = sheet.model.get();
        EXPECT_TRUE ((model->*c.press)());
        EXPECT_EQ (sheet.events(), (std::vector<std::string> { c.event }));
        EXPECT_EQ (order, (std::vector<std::string> { "dismiss after 1 event", c.callback }));
    }
}

TEST (OnboardingModel, TheClosingButtonsActOnlyOnTheLastPageAndOnlyOnce)
{
    // Page 1 of 3 is the middle page, where both closing buttons refuse and neither an event nor a
    // dismissal follows.
    Sheet early (1);
    EXPECT_FALSE (early.model->letsGo());
    EXPECT_FALSE (early.model->openDemoBeat());
    EXPECT_TRUE (early.analytics.events.empty());
    EXPECT_TRUE (early.calls.empty());

    Sheet last (2);
    EXPECT_TRUE (last.model->openDemoBeat());
    EXPECT_FALSE (last.model->openDemoBeat()) << "a double click opens the demo once";
    // Once finished, the other ways out and the paging are refused too. Otherwise a late close
    // would dismiss the sheet again and add a getStarted after the demo was opened.
    EXPECT_FALSE (last.model->close());
    EXPECT_FALSE (last.model->back());
    EXPECT_TRUE (last.model->isFinished());
    EXPECT_EQ (last.calls, (std::vector<std::string> { "dismiss", "openDemoBeat" }));
    EXPECT_EQ (last.analytics.events.size(), 1u);
}

TEST (OnboardingModel, WhereAutoMixCannotRunThePagesOfferTheAssistantWithTheOwnKey)
{
    // Joins every text of the pages into one string, so a word can be searched for wherever it
    // might appear. A text field added to Words must be added here too, or the search for absent
    // words will miss it.
    const auto everything = [] (const OnboardingModel::Words& w) {
        std::string all = w.page1Title + "|" + w.page1FirstLine + "|" + w.page1SecondLine + "|" + w.page2Title + "|" + w.page3Title + "|"
                          + w.page3Before + "|" + w.page3After + "|" + w.page3SecondLine;
        for (const auto& s : w.steps)
            all += "|" + s.number + "|" + s.title + "|" + s.description;
        return all;
    };
    // withService is left at its defaults, and those allow Auto-Mix. Neither presenter has
    // callbacks, which is enough here because no button is pressed.
    OnboardingModel::Presenter withService, without;
    without.autoMixCanRun = false;
    const OnboardingModel promoted (withService, 0, 3), ownKey (without, 0, 3);
    EXPECT_TRUE (promoted.promotesAutoMix());
    EXPECT_FALSE (ownKey.promotesAutoMix());

    // Where it can run, the one-click mix as it always was.
    const auto& a = promoted.words();
    EXPECT_EQ (a.page1Title, "Mix your beats in one click");
    EXPECT_EQ (a.page2Title, "How Auto-Mix works");
    EXPECT_EQ (a.steps[1].title, "Hit Auto-Mix");
    EXPECT_TRUE (a.page3Symbol) << "the Auto-Mix button's headphones";
    EXPECT_EQ (a.page3Before, "Drop an audio file into Korimbale, then select Auto-Mix ");

    // Where it cannot, not a word of it: the assistant, with a key of the person's own, and where it goes.
    const auto& k = ownKey.words();
    const auto text = everything (k);
    for (const char* absent : { "Auto-Mix", "AI tools", "30 seconds" })
        EXPECT_EQ (text.find (absent), std::string::npos) << absent << " in " << text;
    for (const char* present : { "key of your own", "Provider Keys", "Settings", "boost the kick", "demo beats" })
        EXPECT_NE (text.find (present), std::string::npos) << present << " not in " << text;
    EXPECT_FALSE (k.page3Symbol);
    EXPECT_EQ (k.page3Title, a.page3Title);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (k.steps[i].number, std::to_string (i + 1));
    EXPECT_EQ (k.steps[0].description, a.steps[0].description) << "stems go in the same way";
    // Steps 1 and 3 share their descriptions between the two versions, so a change to either one
    // has to be made in both.
    EXPECT_EQ (k.steps[2].description, a.steps[2].description) << "the chat is the same";
}
