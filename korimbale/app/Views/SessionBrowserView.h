#pragma once

#include "../Services/SessionBrowserViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace korimbale
{

/** A wide rounded button of the start screen: a symbol and a title. */
class StartScreenButton final : public juce::Button
{
public:
    StartScreenButton (const juce::String& title, juce::String symbol, juce::Colour background, juce::Colour foreground);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::String symbol;
    juce::Colour background, foreground;
};

/** A symbol alone, as a borderless button. */
class SymbolButton final : public juce::Button
{
public:
    SymbolButton (const juce::String& name, juce::String symbol, float points, juce::Colour colour);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::String symbol;
    float points;
    juce::Colour colour;
};

/** One session of the list: its tile, name, last save and menu. */
class SessionRowView final : public juce::Component
{
public:
    enum class MenuAction
    {
        rename,
        remove,
        showInFolder
    };

    SessionRowView (SessionInfo session, bool testMode);

    std::function<void()> onSelect;
    std::function<void()> onOpen;
    std::function<void (MenuAction)> onMenuAction;

    void setSelected (bool selected);
    const SessionInfo& getSession() const noexcept { return session; }

    static constexpr int height = 64;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    void showMenu();

    SessionInfo session;
    bool selected = false;
    SymbolButton menuButton;
    std::unique_ptr<juce::TextButton> testOpenButton;
};

/** The start screen: icon, name, version and the buttons on the left; the
    sessions on disk on the right. It opens nothing itself: it hands the
    chosen session, a new-session request or a chosen package to its host. */
class SessionBrowserView final : public juce::Component,
                                 private juce::AsyncUpdater
{
public:
    struct Host
    {
        std::function<void (const SessionInfo&)> onSessionSelected;
        std::function<void()> onNewSession;
        /** None: choosing a package does nothing. */
        std::function<void (const juce::File&)> onImportPackage;
        /** Shows the folder that holds the file. */
        std::function<void (const juce::File&)> showInFolder;
    };

    SessionBrowserView (SessionBrowserViewModel::Services services, Host host, bool testMode);
    ~SessionBrowserView() override;

    /** The screen is on display: the list is read (once per screen). */
    void appear();

    /** The application became active again: the list is read anew. */
    void applicationBecameActive();

    SessionBrowserViewModel& getViewModel() noexcept { return viewModel; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int leftPanelWidth = 380;

private:
    class ListContent;

    void rebuildRows();
    void handleAsyncUpdate() override;
    /** Hands the session to the host on the next turn: opening it replaces
        this screen, and the row that was clicked must outlive its click. */
    void openLater (const SessionInfo& session);
    void chooseExistingFile();
    void openDefaultTestSession (int attempt);
    void handleMenuAction (SessionRowView::MenuAction action, const SessionInfo& session);

    SessionBrowserViewModel viewModel;
    Host host;
    bool testMode;
    std::optional<std::string> selectedId;
    bool isOpeningDefaultTestSession = false;
    bool appeared = false;

    juce::Label title, version;
    StartScreenButton newButton, testSessionButton, openButton;
    juce::Viewport list;
    std::unique_ptr<ListContent> content;
    std::unique_ptr<juce::FileChooser> chooser;
    Connection sessionsChanged;
};

} // namespace korimbale
