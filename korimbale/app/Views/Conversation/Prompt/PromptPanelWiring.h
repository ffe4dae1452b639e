#pragma once

#include "../../../ViewModels/MainWindowViewModel.h"
#include "../../../ViewModels/PromptViewModel.h"
#include "PromptView.h"

namespace korimbale
{

/** The panel's bindings to a session window's prompt view model, its
    layout view model and the account: what `MainWindow` hands the panel. */
PromptPanelBindings promptPanelBindings (PromptViewModel& prompt, MainWindowViewModel& layout, Published<bool>& isAuthenticated,
                                         FetchChatSessions fetchSessions = {});

} // namespace korimbale
