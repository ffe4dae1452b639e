#pragma once

#include <functional>
#include <optional>
#include <string>

namespace korimbale
{

/** The modal questions and messages of the application layer. The views
    draw them; tests answer them from a script. Every answer arrives on the
    message thread, after the call has returned. */
class Dialogs
{
public:
    enum class Style
    {
        informational,
        warning,
        critical
    };

    struct Alert
    {
        Style style = Style::informational;
        std::string message;
        std::string informativeText;
        /** The first button is the default one. */
        std::string firstButton = "OK";
        /** None: the alert has one button. */
        std::optional<std::string> secondButton;
        /** None: at most two buttons. */
        std::optional<std::string> thirdButton;
        /** Only for the first button: a destructive action. */
        bool firstIsDestructive = false;
    };

    struct TextField
    {
        std::string text;
        std::string placeholder;
    };

    virtual ~Dialogs() = default;

    /** Answers true when the first button was chosen. */
    virtual void show (const Alert& alert, std::function<void (bool firstButton)> answer) = 0;
    /** Answers the index of the button chosen (0, 1 or 2); by default the
        first two buttons through show(). */
    virtual void choose (const Alert& alert, std::function<void (int button)> answer)
    {
        show (alert, [answer] (bool first) { answer (first ? 0 : 1); });
    }
    /** An alert with a one-line text field; answers the text when the first
        button was chosen, none otherwise. */
    virtual void askForText (const Alert& alert, const TextField& field, std::function<void (std::optional<std::string>)> answer) = 0;
};

} // namespace korimbale
