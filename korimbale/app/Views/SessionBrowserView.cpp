/*
 * Shows the start screen: a left panel with icon, title and buttons, and a scrolling list of
 * sessions beside it. Rows and buttons report through callbacks to the browser, which passes the
 * request to the host or the view model. A change of viewModel.sessions schedules an asynchronous
 * update that replaces all the rows, so no row may be relied on after control returns to the
 * message loop. Work that finishes later therefore copies the session it needs and holds a
 * SafePointer to its component.
 */
#include "SessionBrowserView.h"

#include "../Services/StartScreenText.h"
#include "../Utils/Log.h"
#include "Utils/Theme.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("SessionBrowserView: ");

const auto selectedRowColour = theme::srgb (0.13f, 0.47f, 0.95f);
const auto white = juce::Colours::white;

juce::String text (const std::string& s)
{
    return utf8 (s);
}
} // namespace

//==============================================================================
StartScreenButton::StartScreenButton (const juce::String& titleText, juce::String symbolName, juce::Colour backgroundColour, juce::Colour foregroundColour)
    : juce::Button (titleText),
      symbol (std::move (symbolName)),
      background (backgroundColour),
      foreground (foregroundColour)
{
    setButtonText (titleText);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void StartScreenButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto area = getLocalBounds().toFloat();
    auto fill = background;
    // A pressed button is normally highlighted too, so the press is tested first to get the
    // stronger brightening.
    if (down)
        fill = fill.brighter (0.25f);
    else if (highlighted)
        fill = fill.brighter (0.1f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 8.0f);

    // The pieces are cut from the left in drawing order: 16 of margin, 20 for the symbol, 12 of
    // gap, so the text starts at x 48 and is shortened with an ellipsis if it does not fit.
    auto content = area.reduced (16.0f, 0.0f);
    theme::drawSymbol (g, symbol, content.removeFromLeft (20.0f), 16.0f, foreground);
    content.removeFromLeft (12.0f);
    g.setColour (foreground);
    g.setFont (theme::font (15.0f, theme::Weight::medium));
    g.drawText (getButtonText(), content, juce::Justification::centredLeft, true);
}

//==============================================================================
SymbolButton::SymbolButton (const juce::String& name, juce::String symbolName, float symbolPoints, juce::Colour symbolColour)
    : juce::Button (name),
      symbol (std::move (symbolName)),
      points (symbolPoints),
      colour (symbolColour)
{
}

void SymbolButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Hovering raises the alpha by 1.4, so the rows' menu symbol goes from 0.6 to about 0.84. A
    // press takes precedence over the hover.
    theme::drawSymbol (g, symbol, getLocalBounds().toFloat(), points, down ? colour.brighter() : highlighted ? colour.withMultipliedAlpha (1.4f)
                                                                                                             : colour);
}

//==============================================================================
SessionRowView::SessionRowView (SessionInfo info, bool testMode)
    : session (std::move (info)),
      menuButton ("More", "ellipsis", 14.0f, white.withAlpha (0.6f))
{
    setComponentID ("session.row." + text (session.name));
    setTitle (text (session.name));
    addAndMakeVisible (menuButton);
    menuButton.onClick = [this] { showMenu(); };

    if (testMode)
    {
        testOpenButton = std::make_unique<juce::TextButton> ("Open");
        testOpenButton->setComponentID ("session.open." + text (session.name));
        // Almost invisible, but still a visible component, so it goes on taking clicks. It lies
        // over the row's right end, in front of the menu button, because it is added after it.
        testOpenButton->setAlpha (0.01f);
        testOpenButton->onClick = [this] {
            if (onOpen)
                onOpen();
        };
        addAndMakeVisible (*testOpenButton);
    }
}

void SessionRowView::setSelected (bool isSelected)
{
    // A selection calls this on all the rows, and the test keeps the repaint to the rows whose
    // state changes.
    if (selected != isSelected)
    {
        selected = isSelected;
        repaint();
    }
}

void SessionRowView::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat();
    if (selected)
    {
        g.setColour (selectedRowColour);
        g.fillRoundedRectangle (area, 8.0f);
    }

    auto content = area.reduced (16.0f, 10.0f);
    const auto tile = content.removeFromLeft (44.0f).withSizeKeepingCentre (44.0f, 44.0f);
    g.setColour (white.withAlpha (0.1f));
    g.fillRoundedRectangle (tile, 8.0f);
    theme::drawSymbol (g, "music.note", tile, 18.0f, white.withAlpha (0.7f));
    content.removeFromLeft (14.0f);
    // This keeps the menu button's 32 points and a gap of 14 free, so a long name is cut short
    // before the button. The insets of 16 and 10 have to match those in resized(), which places
    // the button.
    content.removeFromRight (32.0f + 14.0f);

    const auto nameFont = theme::font (15.0f, theme::Weight::semibold);
    const auto dateFont = theme::font (12.0f);
    const float textHeight = nameFont.getHeight() + 4.0f + dateFont.getHeight();
    // Name, gap and date are centred as one block; after the name and the gap are cut off, what is
    // left of the block is the date's line.
    auto lines = content.withSizeKeepingCentre (content.getWidth(), textHeight);
    g.setColour (white);
    g.setFont (nameFont);
    g.drawText (text (session.name), lines.removeFromTop (nameFont.getHeight()), juce::Justification::centredLeft, true);
    lines.removeFromTop (4.0f);
    g.setColour (white.withAlpha (0.5f));
    g.setFont (dateFont);
    g.drawText ("Last Save: " + text (sessionDateText (session.modifiedDate)), lines, juce::Justification::centredLeft, true);
}

void SessionRowView::resized()
{
    auto area = getLocalBounds().reduced (16, 10);
    menuButton.setBounds (area.removeFromRight (32).withSizeKeepingCentre (32, 32));
    if (testOpenButton != nullptr)
        testOpenButton->setBounds (getWidth() - 80, 0, 80, 24);
}

void SessionRowView::mouseDown (const juce::MouseEvent& e)
{
    // The second press of a double click arrives here with a click count of 2, so it does not
    // select again; mouseDoubleClick() deals with it.
    if (e.getNumberOfClicks() == 1 && onSelect)
        onSelect();
}

void SessionRowView::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onOpen)
        onOpen();
}

void SessionRowView::showMenu()
{
    juce::PopupMenu menu;
    // The menu stays open after this method returns, and a rebuild of the list may delete the row
    // meanwhile. The pointer then turns null and the chosen item does nothing.
    juce::Component::SafePointer<SessionRowView> self (this);
    menu.addItem ("Open", [self] {
        if (self != nullptr && self->onOpen)
            self->onOpen();
    });
    menu.addItem ("Show in Folder", [self] {
        if (self != nullptr && self->onMenuAction)
            self->onMenuAction (MenuAction::showInFolder);
    });
    menu.addSeparator();
    menu.addItem ("Rename...", [self] {
        if (self != nullptr && self->onMenuAction)
            self->onMenuAction (MenuAction::rename);
    });
    juce::PopupMenu::Item remove ("Delete");
    remove.setColour (juce::Colour (0xffff453a));
    remove.setAction ([self] {
        if (self != nullptr && self->onMenuAction)
            self->onMenuAction (MenuAction::remove);
    });
    menu.addItem (std::move (remove));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton));
}

//==============================================================================
class SessionBrowserView::ListContent final : public juce::Component
{
public:
    ListContent()
    {
        // Both labels are added hidden; setRows() shows them when it is given an empty list.
        for (auto* label : { &emptyTitle, &emptyDetail })
        {
            label->setJustificationType (juce::Justification::centred);
            label->setColour (juce::Label::textColourId, theme::colours::secondaryLabel);
            addChildComponent (*label);
        }
        emptyTitle.setFont (theme::font (13.0f, theme::Weight::semibold));
        emptyDetail.setFont (theme::font (11.0f));
    }

    void setRows (std::vector<std::unique_ptr<SessionRowView>> newRows)
    {
        // Assigning the vector deletes the old rows, and a JUCE component takes itself out of its
        // parent when it is destroyed. The new rows have no bounds until layOut() runs at the end.
        rows = std::move (newRows);
        for (auto& row : rows)
            addAndMakeVisible (*row);
        emptyTitle.setVisible (rows.empty());
        emptyDetail.setVisible (rows.empty());
        layOut();
    }

    std::vector<std::unique_ptr<SessionRowView>>& getRows() noexcept { return rows; }

    void layOut()
    {
        // Inside the viewport the parent is the visible area, so its width already leaves out a
        // vertical scroll bar that takes up room. Without a parent the present width is kept.
        const int width = getParentComponent() != nullptr ? getParentComponent()->getWidth() : getWidth();
        // There are 20 points on either side: a width of 640 gives rows of 600, and a width under
        // 40 gives 0, not a negative number.
        const int inner = juce::jmax (0, width - 40);
        int y = 20;
        for (auto& row : rows)
        {
            row->setBounds (20, y, inner, SessionRowView::height);
            y += SessionRowView::height + 2;
        }
        if (rows.empty())
        {
            // The empty state is stacked from fixed heights: symbol at 120, title at 194, detail
            // at 228, ending at 244. With the margin of 20 below, that asks for a height of 264.
            y = 20 + 100;
            symbolArea = juce::Rectangle<int> (20, y, inner, 58);
            y += 58 + 16;
            emptyTitle.setBounds (20, y, inner, 18);
            y += 18 + 16;
            emptyDetail.setBounds (20, y, inner, 16);
            y += 16;
        }
        // A short list is stretched to the visible height, so the content fills the viewport; a
        // longer one exceeds it, which is what makes the viewport scroll.
        setSize (width, juce::jmax (y + 20, getParentComponent() != nullptr ? getParentComponent()->getHeight() : 0));
    }

    void paint (juce::Graphics& g) override
    {
        if (rows.empty())
            theme::drawSymbol (g, "music.note", symbolArea.toFloat(), 48.0f, theme::colours::secondaryLabel);
    }

    juce::Label emptyTitle { "empty", "No Recent Sessions" };
    juce::Label emptyDetail { "emptyDetail", "Create a new session or open an existing one to get started" };

private:
    std::vector<std::unique_ptr<SessionRowView>> rows;
    juce::Rectangle<int> symbolArea;
};

//==============================================================================
SessionBrowserView::SessionBrowserView (SessionBrowserViewModel::Services services, Host hostCallbacks, bool isTestMode)
    : viewModel (std::move (services)),
      host (std::move (hostCallbacks)),
      testMode (isTestMode),
      newButton ("Create New Session...", "plus", theme::srgb (0.1f, 0.2f, 0.35f), theme::srgb (0.25f, 0.55f, 1.0f)),
      testSessionButton ("Open Default Test Session", "play.fill", white.withAlpha (0.08f), white.withAlpha (0.9f)),
      openButton ("Open Existing Session...", "folder", white.withAlpha (0.08f), white.withAlpha (0.9f)),
      content (std::make_unique<ListContent>())
{
    setComponentID ("session.browser");
    // Opaque promises that paint() covers every pixel, which its fillAll does; without that fill,
    // stale pixels could show.
    setOpaque (true);

    title.setText ("Korimbale", juce::dontSendNotification);
    title.setFont (theme::font (32.0f, theme::Weight::bold));
    title.setColour (juce::Label::textColourId, white);
    version.setText (text (appVersionString()), juce::dontSendNotification);
    version.setFont (theme::font (14.0f));
    version.setColour (juce::Label::textColourId, white.withAlpha (0.5f));
    for (auto* label : { &title, &version })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setBorderSize ({});
        addAndMakeVisible (*label);
    }

    newButton.onClick = [this] {
        if (host.onNewSession)
            host.onNewSession();
    };
    openButton.onClick = [this] { chooseExistingFile(); };
    addAndMakeVisible (newButton);
    // The button is a member in either mode, but outside test mode it gets no handler or shortcut
    // and is not added, and resized() passes over it.
    if (testMode)
    {
        testSessionButton.setComponentID ("uitest.openDefaultSession");
        testSessionButton.setTitle ("Open Default Test Session");
        testSessionButton.addShortcut (juce::KeyPress ('o', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 0));
        testSessionButton.onClick = [this] { openDefaultTestSession (0); };
        addAndMakeVisible (testSessionButton);
    }
    addAndMakeVisible (openButton);

    list.setComponentID ("session.list");
    list.setScrollBarsShown (true, false);
    // The false leaves ownership with the content pointer, so the viewport does not delete the
    // list as well.
    list.setViewedComponent (content.get(), false);
    addAndMakeVisible (list);

    // The list changes while events are being delivered (the window becoming
    // active on the very click that reaches a row): the rows are rebuilt on
    // the next turn, never under a row that is handling a mouse event.
    sessionsChanged = viewModel.sessions.onChange ([this] (const std::vector<SessionInfo>&) { triggerAsyncUpdate(); });
    // Sessions the view model already holds get their rows now, without waiting for a change.
    rebuildRows();
}

SessionBrowserView::~SessionBrowserView()
{
    cancelPendingUpdate();
    // The viewport lets go of the content while both still exist, so the order in which the
    // members are destroyed does not matter.
    list.setViewedComponent (nullptr, false);
}

void SessionBrowserView::handleAsyncUpdate()
{
    rebuildRows();
}

void SessionBrowserView::openLater (const SessionInfo& session)
{
    juce::Component::SafePointer<SessionBrowserView> self (this);
    // The host is called from the message loop, after the row's mouse or menu handler has
    // returned, so the host may then take this view down. The session is copied because its row
    // may be gone by that time.
    juce::MessageManager::callAsync ([self, session] {
        if (self != nullptr && self->host.onSessionSelected)
            self->host.onSessionSelected (session);
    });
}

void SessionBrowserView::appear()
{
    // Only the first appearance loads the sessions and is tracked; later reloads come through
    // applicationBecameActive(), which has no such guard.
    if (! appeared)
    {
        appeared = true;
        log ("onAppear called");
        viewModel.loadSessions();
        Analytics::shared().track ("session_browser_viewed", json::OrderedJson::object());
    }
}

void SessionBrowserView::applicationBecameActive()
{
    log ("App became active, reloading sessions");
    viewModel.loadSessions();
}

void SessionBrowserView::rebuildRows()
{
    std::vector<std::unique_ptr<SessionRowView>> rows;
    for (const auto& session : viewModel.sessions.get())
    {
        auto row = std::make_unique<SessionRowView> (session, testMode);
        // The selection is kept as a session id, not as a row, so it survives the rebuild as long
        // as that session is still listed.
        row->setSelected (selectedId == session.id);
        auto* raw = row.get();
        // The captured raw pointer stays good because the callback is stored in the very row it
        // points to and goes with it. The loop over all the rows keeps the selection to a single
        // row.
        row->onSelect = [this, raw] {
            selectedId = raw->getSession().id;
            for (auto& r : content->getRows())
                r->setSelected (r.get() == raw);
        };
        row->onOpen = [this, raw] { openLater (raw->getSession()); };
        row->onMenuAction = [this, raw] (SessionRowView::MenuAction action) { handleMenuAction (action, raw->getSession()); };
        rows.push_back (std::move (row));
    }
    content->setRows (std::move (rows));
}

void SessionBrowserView::handleMenuAction (SessionRowView::MenuAction action, const SessionInfo& session)
{
    switch (action)
    {
        case SessionRowView::MenuAction::rename:
            viewModel.renameSession (session);
            break;
        case SessionRowView::MenuAction::remove:
            viewModel.deleteSession (session);
            break;
        case SessionRowView::MenuAction::showInFolder:
            if (host.showInFolder)
                host.showInFolder (session.url);
            break;
    }
}

void SessionBrowserView::chooseExistingFile()
{
    // launchAsync() returns at once, so the chooser is a member: a local one would be destroyed
    // while its dialog is still open.
    chooser = std::make_unique<juce::FileChooser> ("Open Existing Session", juce::File(), "*.dravoedit;*.tracktionedit;*.dravopack");
    juce::Component::SafePointer<SessionBrowserView> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, [self] (const juce::FileChooser& fc) {
        if (self == nullptr)
            return;
        const auto file = fc.getResult();
        // Cancelling the dialog gives an empty File.
        if (file == juce::File())
            return;
        // Packages go to their own callback ahead of the existence test, which applies to the
        // other files. That test also turns away a directory, since existsAsFile() is false for
        // one.
        if (file.getFileExtension() == ".dravopack")
        {
            if (self->host.onImportPackage)
                self->host.onImportPackage (file);
            return;
        }
        if (! file.existsAsFile())
        {
            logLine ("Error getting attributes for " + file.getFullPathName() + ": the file does not exist");
            return;
        }
        if (self->host.onSessionSelected)
            self->host.onSessionSelected (SessionInfo::forFile (file));
    });
}

void SessionBrowserView::openDefaultTestSession (int attempt)
{
    // The flag drops further presses while an opening or a retry is pending. Each way out has to
    // clear it, and the retry does so before calling this method again, or the call would return
    // right here.
    if (isOpeningDefaultTestSession)
        return;
    isOpeningDefaultTestSession = true;
    if (viewModel.sessions->empty())
        viewModel.loadSessions();

    const auto& sessions = viewModel.sessions.get();
    std::optional<SessionInfo> target;
    // The first session with this name wins; failing that, the first in the list is taken, and
    // with an empty list there is no target.
    for (const auto& s : sessions)
        if (s.name == "Untitled Session")
        {
            target = s;
            break;
        }
    if (! target && ! sessions.empty())
        target = sessions.front();

    juce::Component::SafePointer<SessionBrowserView> self (this);
    if (target)
    {
        juce::MessageManager::callAsync ([self, chosen = *target] {
            if (self == nullptr)
                return;
            self->isOpeningDefaultTestSession = false;
            if (self->host.onSessionSelected)
                self->host.onSessionSelected (chosen);
        });
        return;
    }
    // Attempts 0 to 14 each wait 200 ms and try again, and attempt 15 gives up: 16 looks over
    // about 3 seconds.
    if (attempt > 14)
    {
        isOpeningDefaultTestSession = false;
        return;
    }
    juce::Timer::callAfterDelay (200, [self, attempt] {
        if (self == nullptr)
            return;
        self->isOpeningDefaultTestSession = false;
        self->openDefaultTestSession (attempt + 1);
    });
}

void SessionBrowserView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::windowBackground);
    const auto left = getLocalBounds().removeFromLeft (leftPanelWidth);
    g.setColour (theme::colours::underPageBackground);
    g.fillRect (left);

    const auto icon = theme::applicationIcon();
    // The icon is painted, not a child component, and takes its place from the title: its top is
    // 156 above the title's, the 140 and 16 that resized() left free there.
    const auto iconArea = juce::Rectangle<float> ((float) (leftPanelWidth - 140) / 2.0f, (float) title.getY() - 16.0f - 140.0f, 140.0f, 140.0f);
    juce::Path clip;
    clip.addRoundedRectangle (iconArea, 28.0f);
    // The clip rounds the icon's corners, and the saved state limits it to this scope.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip);
    if (icon.isValid())
        g.drawImage (icon, iconArea, juce::RectanglePlacement::centred);
}

void SessionBrowserView::resized()
{
    auto area = getLocalBounds();
    auto left = area.removeFromLeft (leftPanelWidth);
    list.setBounds (area);
    // This comes after list.setBounds() because the content reads its size from the viewport.
    content->layOut();

    // The left panel: space, header, space, buttons, space; 24 apart, 40 in.
    auto panel = left.reduced (40);
    const int titleHeight = (int) std::ceil (title.getFont().getHeight());
    const int versionHeight = (int) std::ceil (version.getFont().getHeight());
    // The 140 and the first 16 are the room for the painted icon, which has no bounds of its own.
    const int headerHeight = 140 + 16 + titleHeight + 16 + versionHeight;
    const int buttonCount = testMode ? 3 : 2;
    const int buttonsHeight = buttonCount * 48 + (buttonCount - 1) * 12;
    // Spare height is shared by three equal spacers, above, between and below: 90 left over gives
    // 30 each. In a window that is too low the spare height is held at 0, so the buttons run off
    // the bottom instead of moving up over the header.
    const int freeSpace = juce::jmax (0, panel.getHeight() - headerHeight - buttonsHeight - 4 * 24);
    const int spacer = freeSpace / 3;

    int y = panel.getY() + spacer + 24;
    const int centreX = left.getCentreX();
    title.setBounds (panel.getX(), y + 140 + 16, panel.getWidth(), titleHeight);
    version.setBounds (panel.getX(), title.getBottom() + 16, panel.getWidth(), versionHeight);
    y += headerHeight + 24 + spacer + 24;

    for (auto* button : { &newButton, &testSessionButton, &openButton })
    {
        // Skipping leaves y as it is, so outside test mode the open button moves up and leaves no
        // gap.
        if (button == &testSessionButton && ! testMode)
            continue;
        button->setBounds (centreX - 140, y, 280, 48);
        y += 48 + 12;
    }
}

} // namespace korimbale
