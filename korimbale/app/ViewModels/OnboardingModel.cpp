/*
 * Steps through the onboarding pages and ends the sheet through one of three ways out, reporting
 * each move to analytics. Page moves are refused once the model is finished. The three ways out
 * all go through finish, which lets the first one win, hides the sheet and then runs the
 * presenter's follow-up callback.
 */
#include "OnboardingModel.h"

#include <algorithm>

namespace korimbale
{

OnboardingModel::OnboardingModel (Presenter p, int firstPage, int totalPages, Analytics& a) : currentPage (firstPage),
                                                                                              presenter (std::move (p)),
                                                                                              pageCount (std::max (0, totalPages)),
                                                                                              analytics (a)
{
}

// Both sets are built once and live until the program ends, so the returned reference can be kept.
// Their fields are filled by position: a text added or moved here has to match the order of the
// members of Words.
const OnboardingModel::Words& OnboardingModel::wordsFor (bool autoMixCanRun)
{
    // The dash is an em dash.
    static const Words autoMix {
        "Mix your beats in one click",
        "Auto-Mix uses AI to balance, EQ, compress, and polish your beat.",
        "Drop in any audio and get a release-ready mix in 30 seconds.",
        "How Auto-Mix works",
        { { "1", "Drop in your stems", "Import audio files \xe2\x80\x94 drums, bass, melody, vocals \xe2\x80\x94 into separate tracks." },
          { "2", "Hit Auto-Mix", "AI analyzes your audio and applies EQ, compression, and volume balancing." },
          { "3", "Fine-tune with chat", "Ask for adjustments in plain English \xe2\x80\x94 \"boost the kick\" or \"widen the vocals.\"" } },
        "Try it on your beat",
        "Drop an audio file into Korimbale, then select Auto-Mix ",
        true,
        " from",
        "the AI tools. Or start with one of our demo beats.",
    };
    // Without an account service the assistant works with the person's own
    // key: the pages say so, in the sheet's own words where they still hold.
    static const Words ownKey {
        "Mix your beats in plain English",
        "Ask the assistant to balance, EQ, compress, and polish your beat.",
        "It works with a key of your own, from the provider you choose.",
        "How the assistant works",
        { { "1", "Drop in your stems", "Import audio files \xe2\x80\x94 drums, bass, melody, vocals \xe2\x80\x94 into separate tracks." },
          { "2", "Add your own key", "Choose a provider and paste its key in Settings \xe2\x80\xba Account, under Provider Keys." },
          { "3", "Fine-tune with chat", "Ask for adjustments in plain English \xe2\x80\x94 \"boost the kick\" or \"widen the vocals.\"" } },
        "Try it on your beat",
        "Drop an audio file into Korimbale, then ask the assistant",
        false,
        "",
        "for the mix you want. Or start with one of our demo beats.",
    };
    return autoMixCanRun ? autoMix : ownKey;
}

int OnboardingModel::pageShown() const noexcept
{
    const int page = currentPage.get();
    // Any other number, such as -1 or 7, shows page 0; currentPage itself is left as it is.
    return page == 1 || page == 2 ? page : 0;
}

void OnboardingModel::appeared()
{
    analytics.track ("onboarding_shown", json::OrderedJson::object());
}

bool OnboardingModel::next()
{
    if (finished || ! canGoNext())
        return false;
    // Read before the change, so the event names the page being left: going from 0 to 1 reports 0.
    const int from = currentPage.get();
    analytics.track ("onboarding_next_clicked", { { "from_page", from } });
    currentPage = from + 1;
    return true;
}

bool OnboardingModel::back()
{
    if (finished || ! canGoBack())
        return false;
    const int from = currentPage.get();
    analytics.track ("onboarding_back_clicked", { { "from_page", from } });
    currentPage = from - 1;
    return true;
}

bool OnboardingModel::close()
{
    // Unlike the two closing buttons this works without asking offersClosingButtons. It runs the
    // same follow-up as letsGo, and only the event tells them apart.
    return finish ("onboarding_dismissed", { { "page", currentPage.get() }, { "method", "close_button" } }, presenter.onGetStarted);
}

bool OnboardingModel::letsGo()
{
    if (! offersClosingButtons())
        return false;
    return finish ("onboarding_completed", { { "action", "lets_go" } }, presenter.onGetStarted);
}

bool OnboardingModel::openDemoBeat()
{
    if (! offersClosingButtons())
        return false;
    return finish ("onboarding_completed", { { "action", "open_demo_beat" } }, presenter.onOpenDemoBeat);
}

bool OnboardingModel::finish (const char* event, json::OrderedJson properties, const std::function<void()>& then)
{
    // A second press while the sheet goes away (a double click) must not
    // run a way out twice: the demo would open twice.
    if (finished)
        return false;
    // Set before any callback runs, so a callback that calls back into a way out gets false.
    finished = true;
    analytics.track (event, properties);
    // Copies: the presenter may delete this model when it removes the sheet.
    auto setPresented = presenter.setPresented;
    // The argument refers to a function inside the presenter member, so it would dangle if the
    // model were deleted by the next call.
    auto callback = then;
    // The sheet is told to go before the follow-up starts. From here on only the local copies may
    // be used, no members.
    if (setPresented)
        setPresented (false);
    if (callback)
        callback();
    return true;
}

} // namespace korimbale
