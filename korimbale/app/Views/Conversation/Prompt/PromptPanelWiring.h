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

/** The conversation's message as the panel's rows read it. */
AssistantPanelRules::PanelMessage panelMessageOf (const PromptViewModel::ConversationMessage& message);

} // namespace korimbale
