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

int OnboardingModel::pageShown() const noexcept
{
    const int page = currentPage.get();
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
    finished = true;
    analytics.track (event, properties);
    // Copies: the presenter may delete this model when it removes the sheet.
    auto setPresented = presenter.setPresented;
    auto callback = then;
    if (setPresented)
        setPresented (false);
    if (callback)
        callback();
    return true;
}

} // namespace korimbale
