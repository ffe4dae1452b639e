#pragma once

#include "../../ViewModels/EditViewModel.h"
#include "AlertDialogs.h"

#include <memory>

namespace korimbale
{

/** What the session window says of a plug-in that plays without what
    failed (a latency past what is compensated): an alert "Plug-in Problem"
    with the engine's words, one problem a line. Problems told while it
    shows come in the next one. */
class PluginProblemFeedback
{
public:
    explicit PluginProblemFeedback (EditViewModel& edit);

private:
    void show (const std::optional<std::string>& notice);

    EditViewModel& edit;
    AlertDialogs alerts;
    bool showing = false;
    /** Gone with this object: an alert's answer after that does nothing. */
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    Connection notices;
};

} // namespace korimbale
