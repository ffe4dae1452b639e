/*
 * Shows the model's plug-in notices one alert at a time. A notice that comes while an alert is
 * open is passed over; the answer then puts the part not yet shown back as the notice.
 */
#include "PluginProblemFeedback.h"

namespace korimbale
{

PluginProblemFeedback::PluginProblemFeedback (EditViewModel& e) : edit (e)
{
    notices = edit.pluginNotice.subscribe ([this] (const auto& notice) { show (notice); });
}

void PluginProblemFeedback::show (const std::optional<std::string>& notice)
{
    if (! notice || showing)
        return;
    showing = true;
    Dialogs::Alert alert;
    alert.style = Dialogs::Style::warning;
    alert.message = "Plug-in Problem";
    alert.informativeText = *notice;
    alerts.show (alert, [this, weak = std::weak_ptr<bool> (alive), shown = *notice] (bool) {
        if (weak.expired())
            return;
        showing = false;
        // What was told while the alert showed is what it did not say.
        const auto now = edit.pluginNotice.get();
        edit.dismissPluginNotice();
        // With "A" shown and "A", a separator and "B" now held, 3 > 1 + 1 and the start matches,
        // so "B" is left. `showing` is already false by then, or show() would pass it over.
        if (now && now->size() > shown.size() + 1 && now->compare (0, shown.size(), shown) == 0)
            edit.pluginNotice = now->substr (shown.size() + 1);
    });
}

} // namespace korimbale
