#pragma once

#include "Services/Dialogs.h"

#include <functional>
#include <optional>
#include <string>

namespace korimbale::test
{

/** Dialogs nobody sits at: every alert is confirmed, every choice is the
    first, every request for text is cancelled. */
class AnsweringDialogs final : public Dialogs
{
public:
    void show (const Alert&, std::function<void (bool)> answer) override { answer (true); }
    void choose (const Alert&, std::function<void (int)> answer) override { answer (0); }
    void askForText (const Alert&, const TextField&, std::function<void (std::optional<std::string>)> answer) override { answer (std::nullopt); }
};

} // namespace korimbale::test
