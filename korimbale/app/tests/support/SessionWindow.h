#pragma once

#include "Views/MainWindow.h"

#include <memory>
#include <optional>

namespace korimbale::test
{
/** The session window over the session the engine holds, made as the
    program makes it when a session file opens, at width x height. The
    window owns its view models; they are not wired to the engine yet. */
struct SessionWindow
{
    SessionViewModels* models = nullptr;
    std::unique_ptr<MainWindow> window;
};

inline SessionWindow makeSessionWindow (ZorviEngineManager& manager, const juce::File& session, int width = 1600, int height = 1000)
{
    auto owned = std::make_unique<SessionViewModels> (manager);
    SessionWindow made;
    made.models = owned.get();
    MainWindow::SelectedSession selected;
    const auto info = SessionInfo::forFile (session);
    selected.get = [info] { return std::optional<SessionInfo> (info); };
    selected.set = [] (const SessionInfo&) {};
    made.window = std::make_unique<MainWindow> (std::move (owned), std::move (selected), false, false);
    made.window->setSize (width, height);
    return made;
}
} // namespace korimbale::test
