// The onboarding sheet built without a display: what each page shows, the
// buttons' visibility as the page moves, and its presenter taking the sheet
// away and running the way out taken. (onboarding.sh clicks the real one.)
#include "Views/Onboarding/OnboardingView.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"
#include "support/ComponentSearch.h"

#include <gtest/gtest.h>

using namespace korimbale;
using korimbale::test::RecordingAnalytics;

namespace
{
// Null when the id is not found, so a caller that dereferences the result at once relies on the
// component being there.
juce::Component* find (juce::Component& c, const juce::String& id) { return test::findComponentById (c, id); }

// Walks from the component up to `root` and wants the visible flag set on each step. JUCE's own
// isShowing() would not do, as it also needs a window on the desktop.
bool shows (juce::Component& root, const juce::String& id)
{
    auto* c = find (root, id);
    if (c == nullptr)
        return false;
    // The walk ends at `root`, so the component must be `root` or lie below it; the root's own
    // flag is tested last.
    for (auto* p = c; p != &root; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return root.isVisible();
}

// Throws instead of returning null, so callers can chain on the result, and a missing id or a
// component that is no button fails the test with the id in the message.
juce::Button& button (juce::Component& root, const juce::String& id)
{
    auto* b = dynamic_cast<juce::Button*> (find (root, id));
    if (b == nullptr)
        throw std::runtime_error (("no button " + id).toStdString());
    return *b;
}
} // namespace

TEST (OnboardingView, PagesButtonsAndDotsFollowThePage)
{
    RecordingAnalytics analytics;
    OnboardingView sheet ({}, 0, 3, juce::File(), analytics);
    // JUCE components start out invisible, and without this shows() would answer false for every
    // page.
    sheet.setVisible (true);
    EXPECT_EQ (sheet.getWidth(), 580);
    EXPECT_EQ (sheet.getHeight(), 480);
    EXPECT_EQ (find (sheet, "onboarding.page1.title")->getTitle(), "Mix your beats in one click");
    EXPECT_EQ (find (sheet, "onboarding.step3.description")->getTitle(),
               juce::String::fromUTF8 ("Ask for adjustments in plain English \xe2\x80\x94 \"boost the kick\" or \"widen the vocals.\""));

    struct Expect
    {
        const char* page;
        bool back, next;
        const char* dots;
    };
    // Exactly the page named in `e` may show: for page 2, pages 1 and 3 must be hidden. The
    // juce::String makes the comparison one of text, not of pointers.
    auto check = [&] (const Expect& e) {
        SCOPED_TRACE (e.page);
        for (const auto* page : { "onboarding.page1", "onboarding.page2", "onboarding.page3" })
            EXPECT_EQ (shows (sheet, page), juce::String (page) == e.page) << page;
        // Back and Next are judged by enabled state and alpha, since shows() looks at visible
        // flags alone and would count a fully transparent button as shown.
        EXPECT_EQ (button (sheet, "onboarding.back").isEnabled(), e.back);
        EXPECT_EQ (button (sheet, "onboarding.back").getAlpha(), e.back ? 1.0f : 0.0f);
        EXPECT_EQ (button (sheet, "onboarding.next").isEnabled(), e.next);
        EXPECT_EQ (button (sheet, "onboarding.next").getAlpha(), e.next ? 1.0f : 0.0f);
        EXPECT_EQ (find (sheet, "onboarding.pageDots")->getProperties()["accessibilityValue"].toString(), e.dots);
    };
    check ({ "onboarding.page1", false, true, "1 of 3" });
    // triggerClick() only posts a message, so the page turns once the message loop has run.
    button (sheet, "onboarding.next").triggerClick();
    test::pumpMessagesFor (20);
    check ({ "onboarding.page2", true, true, "2 of 3" });
    button (sheet, "onboarding.next").triggerClick();
    test::pumpMessagesFor (20);
    check ({ "onboarding.page3", true, false, "3 of 3" });
    EXPECT_TRUE (shows (sheet, "onboarding.letsGo"));
    EXPECT_TRUE (shows (sheet, "onboarding.openDemoBeat"));
    EXPECT_EQ (button (sheet, "onboarding.openDemoBeat").getWidth(), 190);
    EXPECT_EQ (button (sheet, "onboarding.openDemoBeat").getHeight(), 44);
    // At a sheet width of 580, 540 + 24 leaves 16 on the right, the same margin as at the top.
    EXPECT_EQ (button (sheet, "onboarding.close").getBounds(), juce::Rectangle<int> (540, 16, 24, 24));
}

TEST (OnboardingView, WithoutAnAccountServiceThePagesSpeakOfTheOwnKey)
{
    juce::Component content;
    content.setSize (1200, 800);
    // Captured by reference, so changing it later changes what the presenter is told the next time
    // it asks.
    bool service = false;
    OnboardingPresenter presenter (content, { {}, {}, [&] { return service; } }, juce::File());
    presenter.setPresented (true);
    auto text = [&] (const juce::String& id) {
        auto* c = find (content, id);
        // A missing component gives a text that shows up in the failure message instead of a null
        // dereference.
        return c != nullptr ? c->getTitle() : juce::String ("(none)");
    };
    EXPECT_EQ (text ("onboarding.page1.title"), "Mix your beats in plain English");
    EXPECT_EQ (text ("onboarding.page2.title"), "How the assistant works");
    EXPECT_EQ (text ("onboarding.step2.title"), "Add your own key");
    EXPECT_TRUE (text ("onboarding.page3.text").startsWith ("Drop an audio file into Korimbale, then ask the assistant"));
    for (const auto* id : { "onboarding.page1.title", "onboarding.page1.text", "onboarding.page2.title", "onboarding.step1.title",
                            "onboarding.step2.title", "onboarding.step2.description", "onboarding.step3.title", "onboarding.page3.text" })
        EXPECT_FALSE (text (id).contains ("Auto-Mix")) << id << ": " << text (id);

    // Asked again each time the sheet comes: with a service, Auto-Mix.
    button (content, "onboarding.close").triggerClick();
    // The posted click has to be handled, and the first sheet gone, before the answer changes and
    // the sheet is presented again.
    test::pumpMessagesFor (50);
    service = true;
    presenter.setPresented (true);
    EXPECT_EQ (text ("onboarding.page1.title"), "Mix your beats in one click");
    EXPECT_EQ (text ("onboarding.step2.title"), "Hit Auto-Mix");
}

TEST (OnboardingView, ThePresenterShowsTheSheetOverItsContentAndRemovesItForAWayOut)
{
    // Locals are destroyed in reverse order, so the content and `calls` outlive the presenter and
    // the callbacks that write to them.
    juce::Component content;
    content.setSize (1200, 800);
    juce::Component other;
    std::vector<std::string> calls;
    OnboardingPresenter presenter (content, { [&] { calls.push_back ("getStarted"); }, [&] { calls.push_back ("openDemoBeat"); } }, juce::File());
    presenter.setPresented (true);
    ASSERT_TRUE (presenter.isPresented());
    // A newly added child lands in front of its siblings, so `other` covers the overlay until
    // bringToFront() is called.
    content.addAndMakeVisible (other);
    presenter.bringToFront();
    EXPECT_EQ (content.getChildren().getLast()->getComponentID(), "onboarding.overlay") << "above what the content shows";
    auto* sheet = find (content, "onboarding.sheet");
    ASSERT_NE (sheet, nullptr);
    // For content of 1200 by 800 both centres are (600, 400).
    EXPECT_EQ (sheet->getBounds().getCentre(), content.getLocalBounds().getCentre());

    auto& close = button (content, "onboarding.close");
    close.triggerClick();
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! calls.empty(); }));
    EXPECT_FALSE (presenter.isPresented());
    EXPECT_EQ (calls, (std::vector<std::string> { "getStarted" }));
    // The way out has run by now, but the sheet holds the button being clicked and leaves the
    // content later, so the loop gets another turn before the search.
    test::pumpMessagesFor (20);
    EXPECT_EQ (find (content, "onboarding.sheet"), nullptr) << "gone once its click is over";

    // Shown again, it starts afresh on page 1.
    presenter.setPresented (true);
    // The overlay is the root here because `content` was never made visible, and starting from it
    // shows() would be false.
    EXPECT_TRUE (shows (*find (content, "onboarding.overlay"), "onboarding.page1"));
}
