#pragma once

#include "../../Services/Dialogs.h"

namespace korimbale
{

/** The dialogs as JUCE alert windows over the application's window. */
class AlertDialogs final : public Dialogs
{
public:
    void show (const Alert& alert, std::function<void (bool)> answer) override;
    void choose (const Alert& alert, std::function<void (int)> answer) override;
    void askForText (const Alert& alert, const TextField& field, std::function<void (std::optional<std::string>)> answer) override;
};

} // namespace korimbale
