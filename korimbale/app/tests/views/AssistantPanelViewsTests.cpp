// The assistant panel built without a display and painted into images: the
// message rows by kind, the conversation keyed by message id (rows only near
// the visible area), the composer's send and stop, its keys, the header's
// tabs and close control, the history popover against a fake backend on
// 127.0.0.1, and the panel's three states.
#include "Views/Conversation/ConversationContent.h"
#include "Views/Conversation/Prompt/PromptView.h"
#include "support/ComponentSearch.h"
#include "support/FakeHttpServer.h"
#include "support/MessageLoop.h"

#include "Platform/HttpClient.h"
#include "Utils/Reactive/Published.h"
#include "Utils/Reactive/Signal.h"
#include "Utils/Reactive/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace korimbale::AssistantPanelRules;

namespace
{
/** The component drawn over black, as the panel's dark background shows it. */
juce::Image paint (juce::Component& c)
{
    // A component without a size still gets an image of 1 by 1, since an image of no size could
    // not be drawn into.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    // The component is drawn at full strength whatever its own alpha is. Translucent fills blend
    // with the black underneath, so expected colours have to be worked out over black.
    c.paintEntireComponent (g, true);
    return image;
}

int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    // There is no alpha check here, because the black fill makes the whole picture opaque. A
    // search for a very dark colour can therefore also match the bare background.
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}

// Gives null when no component below the root has the id; the tests use that both ways, to require
// a part and to prove that it is absent.
juce::Component* find (juce::Component& root, const juce::String& id) { return test::findComponentById (root, id); }

/** With KORIMBALE_VIEW_SNAPSHOTS set to a folder, the picture is kept there
    as NAME.png, for a person to look at. */
void keep (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("KORIMBALE_VIEW_SNAPSHOTS", {});
    // Without the variable nothing is written, so an ordinary run leaves no pictures behind.
    if (folder.isEmpty())
        return;
    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    // juce::FileOutputStream writes on at the end of a file that exists. The picture of an earlier
    // run would stay in front and hide the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** A click's release at a point of the component. */
void releaseAt (juce::Component& c, juce::Point<float> p)
{
    // The press and the release share one position and the drag flag is false, so this reads as a
    // plain click. mouseUp is called directly, with no hit test and no mouseDown before it; the
    // point is in the component's own coordinates.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p,
                              juce::Time::getCurrentTime(), 1, false);
    c.mouseUp (e);
}

/** The same id for the same name throughout a test run, so a test can name its messages. */
juce::Uuid idNamed (const std::string& name)
{
    // The map lives as long as the process, so two tests that use the name "u1" get the same id.
    // That does no harm because the sets of revealed messages belong to each fixture.
    static std::map<std::string, juce::Uuid> ids;
    return ids[name];
}

ConversationMessage message (const std::string& name, ConversationMessage::Role role, std::string content)
{
    // Sets only the three fields each message needs; tools, MIDI, plug-in options and flags keep
    // their defaults until a test fills them in.
    ConversationMessage m;
    m.id = idNamed (name);
    m.role = role;
    m.content = std::move (content);
    return m;
}

/** A row's surroundings with the typewriter's sets kept here. */
struct RowFixture
{
    ManualScheduler queue;
    std::set<juce::Uuid> animated, finished;
    bool autoMixEnabled = true;
    int toggles = 0;
    std::vector<std::pair<juce::Uuid, juce::Uuid>> choices;
    GeneratedAudioOutput output { "NoSuchDeviceType" };
    MessageRowContext context;

    // Each question a row asks is answered from the sets and flags above. A test can therefore put
    // a message in any state by editing a member, and can read what the row reported in the same
    // place.
    RowFixture()
    {
        context.hasAnimated = [this] (const juce::Uuid& id) { return animated.count (id) > 0; };
        context.markAnimated = [this] (const juce::Uuid& id) { animated.insert (id); };
        context.hasFinished = [this] (const juce::Uuid& id) { return finished.count (id) > 0; };
        context.markFinished = [this] (const juce::Uuid& id) { finished.insert (id); };
        context.isAutoMixEnabled = [this] { return autoMixEnabled; };
        context.toggleAutoMix = [this] {
            ++toggles;
            autoMixEnabled = ! autoMixEnabled;
        };
        // The message id is stored with the option id, so a test can see that the choice was
        // credited to the right message.
        context.onPluginSelected = [this] (const juce::Uuid& messageId, const PluginOption& c) { choices.emplace_back (messageId, c.id); };
        // The same queue is scheduler and clock, so one advance both runs the due callbacks and
        // moves the time they read.
        context.scheduler = &queue;
        context.clock = &queue;
        context.audioOutput = &output;
    }
};
} // namespace

// One row of each kind is built and compared by its text, its geometry and its pixels. Each is
// given its height for a width of 400 before it is painted, since a row without a size has nothing
// to show.
TEST (AssistantPanelViews, RowsByKindErrorBoxBubbleAndLabel)
{
    RowFixture f;
    // The leading spaces and the capitals are deliberate: the error prefix has to be found in
    // spite of both.
    auto error = message ("e1", ConversationMessage::Role::assistant, "  ERROR: timeout");
    ConversationMessageView errorRow (error, 0, false, f.context);
    EXPECT_TRUE (errorRow.isError());
    errorRow.setSize (400, errorRow.heightForWidth (400));
    auto image = paint (errorRow);
    // The box colour is about 56, 15, 15 out of 255. The outer 4 pixels are left out, so the edge
    // plays no part.
    EXPECT_GT (pixelsNear (image, errorRow.getLocalBounds().reduced (4), theme::srgb (0.22f, 0.06f, 0.06f)), 2000) << "the dark red box";

    ConversationMessageView userError (message ("u0", ConversationMessage::Role::user, "error: typed by me"), 1, false, f.context);
    EXPECT_FALSE (userError.isError()) << "a user's text is never an error";

    auto user = message ("u1", ConversationMessage::Role::user, "turn up the drums by 3 dB");
    // The literal is split because a hex escape takes all hex digits that follow; the 8 would
    // otherwise be read as part of the last byte of the dash.
    user.selectionContextLabel = "Audio 1  Bars 5\xe2\x80\x93"
                                 "8";
    ConversationMessageView bubble (user, 2, false, f.context);
    bubble.setSize (400, bubble.heightForWidth (400));
    auto* text = find (bubble, "assistant.message.2.text");
    auto* label = find (bubble, "assistant.message.2.label");
    ASSERT_NE (text, nullptr);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (dynamic_cast<juce::TextEditor*> (text)->getText(), "turn up the drums by 3 dB");
    EXPECT_GT (text->getX(), 100) << "pushed to the trailing side";
    EXPECT_EQ (label->getX(), text->getX()) << "the label 16 points from the bubble's leading edge";
    image = paint (bubble);
    // White at 12 % over black gives about 31 per channel, the colour a translucent bubble has in
    // these pictures.
    const auto bubbleColour = juce::Colours::black.interpolatedWith (juce::Colours::white, 0.12f);
    // The strip lies in the bubble's padding: the text starts 16 points in, and x from 10 to 2
    // before the text holds fill but no letters.
    EXPECT_GT (pixelsNear (image, { text->getX() - 10, 4, 8, 10 }, bubbleColour, 4), 40) << "the bubble's fill";
    EXPECT_EQ (pixelsNear (image, { 0, 4, 60, 20 }, bubbleColour, 4), 0) << "nothing at the leading side";
    // The square top-right corner: filled to the very corner, the top-left rounded.
    EXPECT_GT (image.getPixelAt (bubble.getWidth() - 1, 4).getBrightness(), 0.05f);
    // This point, 16 before the text and at the top, is the corner of the bubble's box. It stays
    // black only if the corner is rounded; the fill itself would have a brightness near 0.12.
    EXPECT_LT (image.getPixelAt (text->getX() - 16, 4).getBrightness(), 0.03f);

    auto noLabel = user;
    // The label is present but empty, which is a different case from no label at all; neither may
    // take up height.
    noLabel.selectionContextLabel = std::string();
    ConversationMessageView plain (noLabel, 3, false, f.context);
    EXPECT_EQ (find (plain, "assistant.message.3.label"), nullptr) << "an empty label adds nothing";
    EXPECT_LT (plain.heightForWidth (400), bubble.heightForWidth (400));

    // A system message keeps its asterisks, unlike an assistant's reply, whose markers become
    // styles.
    ConversationMessageView system (message ("s1", ConversationMessage::Role::system, "**not markdown**"), 4, false, f.context);
    EXPECT_EQ (dynamic_cast<juce::TextEditor*> (find (system, "assistant.message.4.text"))->getText(), "**not markdown**");
}

// Three messages pass through the same fixture: one that listens, one whose mix is complete and
// one that still streams. The sets in the fixture carry the state of the reveal from one row
// object to the next.
TEST (AssistantPanelViews, ShimmerOnTheLastListeningMessageOnlyAndTheMixSwitchAfterTheReveal)
{
    RowFixture f;
    auto listening = message ("l1", ConversationMessage::Role::assistant, "Listening to the mix");
    listening.isListeningMessage = true;
    ConversationMessageView row (listening, 0, true, f.context);
    EXPECT_TRUE (row.isShimmering());
    // Only the last argument differs from the constructor call, so the end of the shimmer can come
    // from nothing but the message no longer being last.
    row.update (listening, 0, false);
    EXPECT_FALSE (row.isShimmering()) << "no longer the last message";

    auto mixed = message ("m1", ConversationMessage::Role::assistant, "Mix complete.\nThe drums sit better.");
    mixed.isMixingComplete = true;
    ConversationMessageView result (mixed, 1, true, f.context);
    result.setSize (400, 100);
    // The id belongs to the inner text editor; the typewriter is the component around it, hence
    // the step to the parent.
    auto* typewriter = dynamic_cast<TypewriterTextView*> (find (result, "assistant.message.1.text")->getParentComponent());
    ASSERT_NE (typewriter, nullptr);
    // The row is in no window, so the test itself tells the typewriter that it is showing, which
    // starts the reveal.
    typewriter->showingChanged (true);
    EXPECT_EQ (f.animated.count (idNamed ("m1")), 1u) << "the reveal marks the message once it starts";
    EXPECT_EQ (find (result, "assistant.message.1.switch"), nullptr) << "no switch before the reveal ends";
    // Enough virtual time for both lines. The end of the reveal first puts the message in the
    // finished set, and the switch appears in the row without an update call.
    f.queue.advance (0.45);
    EXPECT_EQ (f.finished.count (idNamed ("m1")), 1u);
    auto* toggle = find (result, "assistant.message.1.switch");
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getProperties()["accessibilityValue"].toString(), "MIXED");
    // The row now holds a switch it did not have at the fixed height of 100, so it is measured and
    // laid out again before the click.
    result.setSize (400, result.heightForWidth (400));
    // The click goes through the context, which flips autoMixEnabled from true to false; the
    // switch then reads the new value and changes from MIXED to ORIGINAL.
    releaseAt (*toggle, { 30.0f, 10.0f });
    EXPECT_EQ (f.toggles, 1);
    EXPECT_EQ (toggle->getProperties()["accessibilityValue"].toString(), "ORIGINAL");

    // Rebuilt later (scrolled back into view): no second reveal.
    ConversationMessageView again (mixed, 1, true, f.context);
    // The new row finds the id in both sets, so the full text and the switch are there with no
    // advance of the queue.
    auto* second = dynamic_cast<TypewriterTextView*> (find (again, "assistant.message.1.text")->getParentComponent());
    second->showingChanged (true);
    EXPECT_EQ (second->displayedText(), mixed.content);
    EXPECT_NE (find (again, "assistant.message.1.switch"), nullptr);

    auto streaming = mixed;
    streaming.id = idNamed ("m2");
    streaming.isStreaming = true;
    // The message is entered as finished by hand. That leaves the streaming flag as the only
    // reason for the switch to be missing.
    f.finished.insert (idNamed ("m2"));
    ConversationMessageView streamingRow (streaming, 2, true, f.context);
    EXPECT_EQ (find (streamingRow, "assistant.message.2.switch"), nullptr) << "no switch while streaming";
    EXPECT_NE (find (streamingRow, "assistant.streamingCursor"), nullptr);
}

// Plays the model's part for one reply: the message is changed here and handed back through
// update, once for a finished step and once for the chosen plug-in.
TEST (AssistantPanelViews, ScriptedToolStepsAndAPluginChoiceMadeOnce)
{
    RowFixture f;
    auto reply = message ("a1", ConversationMessage::Role::assistant, "");
    reply.toolCallSteps = { { idNamed ("s1"), "Set Track Volume", true, true }, { idNamed ("s2"), "Add Plugin", false, true } };
    reply.pluginOptions = std::vector<PluginOption> { { idNamed ("o1"), "Compressor", "Compressor", "2", "Compressor" }, { idNamed ("o2"), "Comp Pro", "Comp Pro", "2", "Compressor" } };
    ConversationMessageView row (reply, 5, true, f.context);
    row.setSize (420, row.heightForWidth (420));
    // Empty content builds no text component at all, so a caller has to expect null from this
    // search. A streaming message would be treated differently, since it has a cursor to show.
    EXPECT_EQ (find (row, "assistant.message.5.text"), nullptr) << "empty content, not streaming: no text row";
    auto* steps = dynamic_cast<ToolCallStepsView*> (find (row, "assistant.message.5.steps"));
    ASSERT_NE (steps, nullptr);
    EXPECT_EQ (steps->summary(), "Running 1/2 actions...");

    reply.toolCallSteps[1].isComplete = true;
    row.update (reply, 5, true);
    // The same view must stay: a new one built from complete steps would count as finished at once
    // and skip the settling that the next lines wait for.
    EXPECT_EQ (dynamic_cast<ToolCallStepsView*> (find (row, "assistant.message.5.steps")), steps) << "updated in place";
    // Covers the settling delay, after which the running text gives way to the final count.
    f.queue.advance (0.8);
    EXPECT_EQ (steps->summary(), "2 actions completed");

    dynamic_cast<juce::Button*> (find (row, "assistant.message.5.plugins.option.1"))->triggerClick();
    // The click was only posted, so nothing is reported until the loop has run.
    test::pumpMessagesFor (20);
    ASSERT_EQ (f.choices.size(), 1u);
    EXPECT_EQ (f.choices[0], (std::pair<juce::Uuid, juce::Uuid> (idNamed ("a1"), idNamed ("o2"))));
    // The row reports a click but the choice is kept in the message. Writing the id there and
    // calling update is what marks option 1 as chosen and disables option 0.
    reply.selectedPluginOptionId = idNamed ("o2");
    row.update (reply, 5, true);
    EXPECT_FALSE (dynamic_cast<juce::Button*> (find (row, "assistant.message.5.plugins.option.0"))->isEnabled());
    EXPECT_EQ (find (row, "assistant.message.5.plugins.option.1")->getProperties()["accessibilityValue"].toString(), "chosen");
}

// Checks that a long list costs only what is in view, and that a row object stays tied to its
// message id through new data. The steps build on each other: the scroll to the end is what lets
// the first rows go.
TEST (AssistantPanelViews, TheConversationBuildsRowsNearTheViewAndKeepsThemByMessageId)
{
    RowFixture f;
    ConversationContent conversation (f.context);
    // The size comes before the messages, because the rows to build depend on the height that can
    // be seen.
    conversation.setSize (450, 600);
    std::vector<ConversationMessage> messages;
    for (int i = 0; i < 500; ++i)
        messages.push_back (message ("id-" + std::to_string (i), i % 2 == 0 ? ConversationMessage::Role::user : ConversationMessage::Role::assistant,
                                     "Message number " + std::to_string (i)));
    messages.back().toolCallSteps = { { idNamed ("s1"), "Set Volume", false, true } };
    conversation.setMessages (messages);
    // Laid out by hand, so the rows around the visible area exist before they are counted.
    conversation.resized();
    EXPECT_GT (conversation.builtRowCount(), 0);
    // The limit of 60 is loose on purpose: it need not follow the row height, yet is far from the
    // 500 messages given.
    EXPECT_LT (conversation.builtRowCount(), 60) << "rows only near the visible area";
    EXPECT_EQ (conversation.viewport().getViewPositionY(), 0) << "shown first at its top, no scroll";

    // Processing: the status row, and the list follows it.
    conversation.setProcessing (true, processingStatusText (false, "chat", false));
    ASSERT_NE (conversation.statusRow(), nullptr);
    EXPECT_EQ (dynamic_cast<juce::Label*> (conversation.statusRow())->getText(), juce::String::fromUTF8 ("Thinking\xe2\x80\xa6"));
    // Following the status row is a scheduled scroll, so the position changes only after the queue
    // has moved.
    f.queue.advance (0.2);
    const auto bottom = conversation.viewport().getViewPositionY();
    // With 600 points visible, the lowest position is the content height less 600; the limit of
    // 700 leaves 100 points of slack.
    EXPECT_GT (bottom, conversation.contentHeight() - 700);
    // The pointer is kept to compare the object itself after the next setMessages, not just its
    // content.
    auto* last = conversation.rowFor (idNamed ("id-499"));
    ASSERT_NE (last, nullptr) << "the rows at the end are built once they are in view";

    // A step completing on the last message: the same row, updated in place.
    messages.back().toolCallSteps[0].isComplete = true;
    conversation.setMessages (messages);
    // Equal pointers show that the row was found again by id and updated. A rebuild would lose
    // what the row holds, such as expanded steps.
    EXPECT_EQ (conversation.rowFor (idNamed ("id-499")), last);
    EXPECT_EQ (last->message().toolCallSteps[0].isComplete, true);
    // Letting go is the other half of building near the view: without it the number of rows would
    // grow as the reader scrolls.
    EXPECT_EQ (conversation.rowFor (idNamed ("id-0")), nullptr) << "rows far above are let go";

    // A scroll whose row has gone by its time does nothing.
    conversation.setProcessing (false, "");
    messages.pop_back();
    conversation.setMessages ({});
    // A whole second runs whatever was still queued after the messages were taken away; a callback
    // that relied on its row being there would fail here.
    f.queue.advance (1.0);
    EXPECT_EQ (conversation.builtRowCount(), 0);
}

namespace
{
// A small view model for the whole panel. The bindings read these members at each call, so a test
// changes a member and calls panel.refresh() to show it. The bindings hold this object's address,
// so it must stay in place and outlive the panel.
struct PanelFixture
{
    ManualScheduler queue;
    Published<bool> signedIn { true };
    std::string text;
    bool processing = false;
    std::vector<ConversationMessage> messages;
    std::vector<std::string> suggestions { "Make the drums punchier", "Add reverb to the vocals", "Create a bass line" };
    std::vector<ChatTabValue> tabs { { "t1", "New Chat" } };
    std::string active = "t1";
    std::string mode = "chat";
    int sends = 0, stops = 0, closes = 0, lastClosed = 0, accountRequests = 0, newChats = 0;
    std::vector<std::string> switched;
    Signal<> changed;
    GeneratedAudioOutput output { "NoSuchDeviceType" };
    bool accountService = true;
    // The flag tells whether the provider can answer: the first entry has no key, the second has
    // one. Starting with the first puts the warning text in the picker.
    std::vector<AssistantPanelRules::ProviderPickerEntry> providers { { "openai", "OpenAI", false }, { "claude", "Claude", true } };
    std::string provider = "openai";
    int providerRefreshes = 0;

    // Makes a new set of callbacks on each call, all tied to the same fixture. A test may replace
    // some of them before it builds the panel, as the one with every kind of row does.
    PromptPanelBindings bindings()
    {
        PromptPanelBindings b;
        b.messages = [this] { return messages; };
        b.isProcessing = [this] { return processing; };
        b.isAuthenticated = [this] { return signedIn.get(); };
        b.hasAccountService = [this] { return accountService; };
        b.providers = [this] { return providers; };
        b.currentProvider = [this] { return provider; };
        b.setProvider = [this] (std::string key) { provider = std::move (key); };
        b.refreshProviders = [this] { ++providerRefreshes; };
        b.promptText = [this] { return text; };
        b.mode = [this] { return mode; };
        b.suggestions = [this] { return suggestions; };
        b.chatThreads = [this] { return tabs; };
        b.activeChatId = [this] { return active; };
        b.setPromptText = [this] (std::string t) { text = std::move (t); };
        b.setMode = [this] (std::string m) { mode = std::move (m); };
        // One action serves both uses of the button, and the state at the time of the call decides
        // which counter rises. A stop sent at the wrong time would therefore show up as a send.
        b.sendOrStopPrompt = [this] {
            if (processing)
                ++stops;
            else
                ++sends;
        };
        // Shares its counter with the stop above, so a test that expects no stop covers both ways
        // of stopping.
        b.cancelCurrentPrompt = [this] { ++stops; };
        b.closeChat = [this] (const std::string& id) {
            ++closes;
            // The tab really is removed, so the header sees one chat fewer after a close. The
            // active id is left as it was; a test that closes the active tab sets it again itself.
            tabs.erase (std::remove_if (tabs.begin(), tabs.end(), [&] (const auto& t) { return t.id == id; }), tabs.end());
        };
        b.switchToChat = [this] (const std::string& id) { switched.push_back (id); };
        b.startNewChat = [this] { ++newChats; };
        b.onLastChatClosed = [this] { ++lastClosed; };
        b.openAccountSettings = [this] { ++accountRequests; };
        // The connections are returned to the panel, which decides how long it stays subscribed to
        // the signal.
        b.observe = [this] (std::function<void()> refresh) {
            std::vector<Connection> c;
            c.push_back (changed.connect (refresh));
            return c;
        };
        // One queue is both scheduler and clock, as in the row fixture, so scrolls and reveals
        // move only when a test advances it.
        b.scheduler = &queue;
        b.clock = &queue;
        b.audioOutput = &output;
        return b;
    }
};

// Letters need their character as well as their code, as a real key press has both; Return and
// Escape are given by code alone.
juce::KeyPress key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0) { return juce::KeyPress (code, mods, character); }
} // namespace

// Walks one panel from signed out to empty to conversation by changing the fixture and refreshing,
// so it also shows that a change of state moves and hides parts that already exist.
TEST (AssistantPanelViews, ThePanelsThreeStatesAndTheSignInGate)
{
    PanelFixture f;
    f.signedIn = false;
    PromptView panel (f.bindings());
    panel.setSize (450, 800);
    EXPECT_EQ (panel.shownState(), "signedOut");
    EXPECT_TRUE (find (panel, "assistant.signInGate")->isVisible());
    EXPECT_FALSE (find (panel, "assistant.composer")->isVisible()) << "no composer while signed out";
    // The gate has a margin of 18 on each side: a width of 450 less 36 leaves 414, and it starts
    // 18 below the header.
    EXPECT_EQ (find (panel, "assistant.signInGate")->getBounds(), juce::Rectangle<int> (18, PromptHeader::height + 18, 414, 110));
    dynamic_cast<juce::Button*> (find (panel, "assistant.signIn"))->triggerClick();
    test::pumpMessagesFor (20);
    EXPECT_EQ (f.accountRequests, 1);
    auto image = paint (panel);
    keep (image, "assistant-signed-out");
    // The area holds 3000 pixels, and more than 1000 have to be the box colour, which leaves room
    // for text drawn over it.
    EXPECT_GT (pixelsNear (image, { 30, PromptHeader::height + 60, 150, 20 }, theme::srgb (0.1f, 0.1f, 0.1f), 2), 1000) << "the composer's box";

    f.signedIn = true;
    // Setting the member alone is not relied on to redraw; the refresh reads all the bindings
    // again.
    panel.refresh();
    EXPECT_EQ (panel.shownState(), "empty");
    EXPECT_TRUE (find (panel, "assistant.composer")->isVisible());
    EXPECT_TRUE (find (panel, "assistant.suggestions")->isVisible());
    EXPECT_EQ (find (panel, "assistant.composer")->getY(), PromptHeader::height) << "the composer at the top";
    keep (paint (panel), "assistant-empty");
    // The index in the id counts from 0, so this is the second suggestion.
    dynamic_cast<juce::Button*> (find (panel, "assistant.suggestion.1"))->triggerClick();
    test::pumpMessagesFor (20);
    // Both effects belong to one click: the text is stored through setPromptText and then sent
    // through the same action as the send button.
    EXPECT_EQ (f.text, "Add reverb to the vocals") << "the suggestion becomes the request";
    EXPECT_EQ (f.sends, 1) << "and sends itself";

    f.suggestions.clear();
    panel.refresh();
    EXPECT_FALSE (find (panel, "assistant.suggestions")->isVisible());

    f.messages = { message ("u1", ConversationMessage::Role::user, "turn up the drums by 3 dB") };
    // The message and the processing flag are set before one refresh, so the panel has to change
    // its state and add the status row in the same pass.
    f.processing = true;
    panel.refresh();
    EXPECT_EQ (panel.shownState(), "conversation");
    EXPECT_TRUE (find (panel, "assistant.conversation")->isVisible());
    // The composer moves from the top to the bottom once there are messages, ending 16 above the
    // panel's edge: 784 of 800.
    EXPECT_EQ (find (panel, "assistant.composer")->getBottom(), 800 - 16) << "the composer under the conversation";
    // A second layout by hand gives the status row its place before it is looked up and painted.
    panel.resized();
    EXPECT_NE (panel.conversation().statusRow(), nullptr);
    keep (paint (panel), "assistant-thinking");
}

// The gate needs both conditions: an account service exists and nobody is signed in. signedIn
// stays false all through this test, so only accountService decides between the two states.
TEST (AssistantPanelViews, WithoutAnAccountServiceNoGateAndThePickerSaysWhatCanAnswer)
{
    PanelFixture f;
    f.accountService = false;
    f.signedIn = false;
    f.suggestions.clear();
    PromptView panel (f.bindings());
    panel.setSize (450, 800);
    EXPECT_EQ (panel.shownState(), "empty") << "no sign-in could pass a gate here";
    EXPECT_FALSE (find (panel, "assistant.signInGate")->isVisible());
    EXPECT_TRUE (find (panel, "assistant.composer.field")->isVisible());

    auto& picker = panel.composer().providerPicker();
    // The bytes are a middle dot in UTF-8; the space after them ends the escape. The suffix comes
    // from the entry's false flag, so "Claude", whose flag is true, is shown without one further
    // down.
    EXPECT_EQ (picker.faceText(), "OpenAI \xC2\xB7 no key") << "a choice without a key is never passed over in silence";
    EXPECT_EQ (picker.getProperties()["accessibilityValue"].toString(), "openai");
    const auto pickerBounds = picker.getBoundsInParent();
    const auto autoMix = panel.composer().autoMixButton().getBoundsInParent();
    // Both bounds are in their parent's coordinates, so the comparison needs no conversion.
    EXPECT_LT (pickerBounds.getRight(), autoMix.getX()) << "before the auto-mix button";
    EXPECT_GT (pickerBounds.getWidth(), 60);
    EXPECT_EQ (panel.composer().autoMixButton().helpText(), "Auto-mix needs an account service, which this build does not have");
    keep (paint (panel), "assistant-own-provider");

    // The menu reads the providers again as it opens; what it chooses goes to the view model.
    ASSERT_TRUE (picker.currentEntries);
    EXPECT_EQ (picker.currentEntries(), f.providers);
    // Exactly one refresh, and it comes from the call just above: building the panel has not asked
    // for one. A refresh on each layout would show here as a higher count.
    EXPECT_EQ (f.providerRefreshes, 1);
    // Choosing only changes the provider in the fixture. The face is read from the bindings, so it
    // follows at the next refresh.
    picker.onChoose ("claude");
    panel.refresh();
    EXPECT_EQ (picker.faceText(), "Claude");

    // With an account service, nobody signed in: the gate, as before.
    f.accountService = true;
    panel.refresh();
    EXPECT_EQ (panel.shownState(), "signedOut");
    EXPECT_EQ (panel.composer().autoMixButton().helpText(), "Auto-mix");
}

// Puts five messages in one panel so that each kind of row is built side by side, then checks one
// component of each. The typewriter is bypassed through hasAnimated, since the final picture is
// wanted and not the reveal.
TEST (AssistantPanelViews, AConversationOfEveryKindOfRow)
{
    PanelFixture f;
    f.tabs = { { "t1", "Drums louder" }, { "t2", "New Chat" } };
    auto user = message ("u1", ConversationMessage::Role::user, "turn up the drums by 3 dB");
    // Split for the same reason as the other label: the digit after the dash would be read as part
    // of its escape.
    user.selectionContextLabel = "Audio 1  Bars 1\xe2\x80\x93"
                                 "4";
    auto reply = message ("a1", ConversationMessage::Role::assistant, "Raised **Drums** by 3 dB to -3.0 dB.\nAnything else?");
    reply.toolCallSteps = { { idNamed ("s1"), "Set Track Volume", true, true }, { idNamed ("s2"), "Get Music Context", true, true } };
    auto midi = message ("a2", ConversationMessage::Role::assistant, "Here is a bass line.");
    // The notes are optional, so an empty list has to be stored before notes can be added through
    // the arrow.
    midi.midiNotes = std::vector<MidiNote> {};
    // Four pitches, 36, 41, 46 and 51, repeat three times. The last note starts at 3.63 and ends
    // at 3.93, inside the clip of 4.0, and velocity ends at 123, inside the MIDI limit of 127.
    for (int i = 0; i < 12; ++i)
        midi.midiNotes->emplace_back (36 + (i % 4) * 5, i * 0.33, 0.3, 90 + i * 3);
    midi.midiClipLength = 4.0;
    midi.midiDescription = "Bass / Verse 1";
    midi.midiTrackColor = "#4FB3FF";
    auto choice = message ("a3", ConversationMessage::Role::assistant, "Which Compressor?");
    choice.pluginOptions = std::vector<PluginOption> { { idNamed ("o1"), "Compressor", "Compressor", "2", "Compressor" }, { idNamed ("o2"), "Comp Pro", "Comp Pro", "2", "Compressor" } };
    choice.selectedPluginOptionId = idNamed ("o1");
    auto error = message ("a4", ConversationMessage::Role::assistant, "Error: Network error: the server did not answer");
    f.messages = { user, reply, midi, choice, error };
    const std::set<juce::Uuid> revealed { idNamed ("a1"), idNamed ("a2"), idNamed ("a3"), idNamed ("a4") };
    auto bindings = f.bindings();
    // Replaces the callback before the panel is built, because the bindings are moved into it. The
    // set is captured by reference and is declared earlier, so it outlives the panel.
    bindings.hasAnimated = [&] (const juce::Uuid& id) { return revealed.count (id) > 0; };
    const juce::TemporaryFile root;
    MidiDragFiles files (root.getFile().getChildFile ("MIDI"));
    // The MIDI card writes its drag file here, below a folder of this run, so the user's own
    // folder is not touched.
    bindings.midiFiles = &files;
    PromptView panel (std::move (bindings));
    panel.setSize (450, 900);
    // Lays the conversation out by hand so that the rows exist before they are searched for by id.
    panel.conversation().resized();
    for (const auto* id : { "assistant.message.0", "assistant.message.1.steps", "assistant.message.2.midi", "assistant.message.3.plugins", "assistant.message.4" })
        EXPECT_NE (find (panel, id), nullptr) << id;
    // Starts at 1 because row 0 is the user's message. Both conditions let a row without text, or
    // with text outside a typewriter, pass without a failure.
    for (int i = 1; i < 5; ++i)
        if (auto* text = find (panel, "assistant.message." + juce::String (i) + ".text"))
            if (auto* typewriter = dynamic_cast<TypewriterTextView*> (text->getParentComponent()))
                typewriter->showingChanged (true);
    // The texts are complete only now and may need more height than before, so the rows are placed
    // again before the picture is kept.
    panel.conversation().resized();
    EXPECT_EQ (dynamic_cast<juce::TextEditor*> (find (panel, "assistant.message.1.text"))->getText(), "Raised Drums by 3 dB to -3.0 dB.\nAnything else?");
    EXPECT_TRUE (dynamic_cast<ConversationMessageView*> (find (panel, "assistant.message.4"))->isError());
    keep (paint (panel), "assistant-conversation");
    root.getFile().deleteRecursively();
}

// The button and the keys lead to the same action but differ while a request runs: the button
// stops it, Return does not. The counters in the fixture keep the two apart, so they grow through
// the test and the order of the steps matters.
TEST (AssistantPanelViews, TheComposersSendAndStopAndItsKeys)
{
    PanelFixture f;
    PromptView panel (f.bindings());
    panel.setSize (450, 800);
    auto& send = panel.composer().sendButton();
    EXPECT_FALSE (send.isEnabled()) << "empty text";
    EXPECT_TRUE (panel.composer().showsPlaceholder());
    // Blank and empty are two rules: sending looks at the trimmed text, the placeholder at the raw
    // text. Three spaces turn off both.
    f.text = "   ";
    panel.refresh();
    EXPECT_FALSE (send.isEnabled()) << "blank text";
    EXPECT_FALSE (panel.composer().showsPlaceholder()) << "the placeholder shows only for empty text";
    f.text = "louder";
    panel.refresh();
    EXPECT_TRUE (send.isEnabled());
    // The value names the symbol on the button, so the change from send to stop can be read
    // without comparing pictures.
    EXPECT_EQ (send.getProperties()["accessibilityValue"].toString(), "arrow.up");
    send.triggerClick();
    test::pumpMessagesFor (20);
    EXPECT_EQ (f.sends, 1);
    auto image = paint (panel.composer());
    EXPECT_GT (pixelsNear (image, send.getBounds().reduced (4), juce::Colours::white, 10), 100) << "a white circle";

    f.processing = true;
    panel.refresh();
    EXPECT_EQ (send.getProperties()["accessibilityValue"].toString(), "stop.fill");
    EXPECT_FALSE (panel.composer().field().isEnabled()) << "the field is off while a request runs";
    // The same button and the same binding as for sending; processing being true is what makes the
    // fixture count a stop.
    send.triggerClick();
    test::pumpMessagesFor (20);
    EXPECT_EQ (f.stops, 1) << "stop calls the stop action";

    // Keys, while the field has the keyboard.
    f.processing = false;
    panel.refresh();
    // JUCE maps this modifier to Command on macOS and to Ctrl elsewhere, so the shortcuts below
    // hold on each platform.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    // The second argument says whether the field has the keyboard, and the result whether the key
    // was used up. The test passes the focus as a value because no window exists to give it.
    EXPECT_TRUE (panel.handleComposerKey (key (juce::KeyPress::returnKey), true));
    EXPECT_EQ (f.sends, 2);
    EXPECT_TRUE (panel.handleComposerKey (key (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier), true)) << "Shift-Return sends";
    EXPECT_EQ (f.sends, 3);
    EXPECT_EQ (f.text, "louder") << "no line break";
    // The text changes with no refresh before the key, so the handler has to read the current text
    // from the binding and not a copy from the last refresh.
    f.text = " \n ";
    EXPECT_TRUE (panel.handleComposerKey (key (juce::KeyPress::returnKey), true));
    EXPECT_EQ (f.sends, 3) << "blank: consumed, nothing sent";
    f.text = "louder";
    f.processing = true;
    // The key is still consumed, otherwise the field would take it as a line break. Sends stay at
    // 3 and stops at 1.
    EXPECT_TRUE (panel.handleComposerKey (key (juce::KeyPress::returnKey), true));
    EXPECT_EQ (f.stops, 1) << "Return does not stop a running request";
    f.processing = false;
    panel.refresh();

    juce::SystemClipboard::copyTextToClipboard (" by 3 dB");
    const bool pasted = panel.handleComposerKey (key ('v', ctrl, 'v'), true);
    EXPECT_TRUE (pasted);
    // Where there is no display the clipboard may not keep the text. The content is compared only
    // if it can be read back; that the key is consumed is required in either case.
    if (juce::SystemClipboard::getTextFromClipboard() == " by 3 dB")
    {
        // The key must not also reach the field's own paste, which would insert the text a second
        // time.
        EXPECT_EQ (f.text, "louder by 3 dB") << "appended at the end, once";
        EXPECT_EQ (panel.composer().field().getText(), "louder by 3 dB");
    }
    // False hands the key on to the field. Taking plain letters here would make them impossible to
    // type.
    EXPECT_FALSE (panel.handleComposerKey (key ('v', {}, 'v'), true)) << "v alone types the letter";
    EXPECT_FALSE (panel.handleComposerKey (key ('a', {}, 'a'), true));
    EXPECT_TRUE (panel.handleComposerKey (key ('a', ctrl, 'a'), true));
    EXPECT_EQ (panel.composer().field().getHighlightedText(), panel.composer().field().getText());
    EXPECT_TRUE (panel.handleComposerKey (key (juce::KeyPress::escapeKey), true));
    // The focus is checked before the key, so even Return is left for other components when the
    // field does not have the keyboard.
    EXPECT_FALSE (panel.handleComposerKey (key (juce::KeyPress::returnKey), false)) << "keys pass while the field is not focused";
    // Cut is not among the handled shortcuts, so it is passed on to the field.
    EXPECT_FALSE (panel.handleComposerKey (key ('x', ctrl, 'x'), true));
}

// The tabs are addressed by their position in the ids but by chat id in the calls, so after a
// close the same position can mean another chat.
TEST (AssistantPanelViews, TabsSwitchCloseOnHoverAndTheLastCloseHidesThePanel)
{
    PanelFixture f;
    f.tabs = { { "t1", "Drums" }, { "t2", "Bass" }, { "t3", "New Chat" } };
    f.active = "t2";
    PromptView panel (f.bindings());
    panel.setSize (450, 800);
    auto& header = panel.header();
    EXPECT_EQ (find (panel, "assistant.header.tab.1")->getProperties()["accessibilityValue"].toString(), "active");
    EXPECT_FALSE (find (panel, "assistant.header.tab.0.close")->isVisible()) << "the close control shows on hover only";
    // The pointer enters t1 and then t2, and the leave of t1 arrives last. A leave may clear the
    // hover only for the tab that is still hovered, or the close control of t2 would vanish under
    // the pointer.
    header.setHoveredChat (std::string ("t1"));
    header.setHoveredChat (std::string ("t2"));
    header.tabExited ("t1");
    EXPECT_FALSE (find (panel, "assistant.header.tab.0.close")->isVisible());
    EXPECT_TRUE (find (panel, "assistant.header.tab.1.close")->isVisible()) << "a late leave of the neighbour hides nothing";
    auto image = paint (header);
    auto* tab = find (panel, "assistant.header.tab.1");
    // The picture is of the header, so the tab's bounds have to be brought into the header's
    // coordinates, however deep the tab is nested.
    const auto activeTab = header.getLocalArea (tab, tab->getLocalBounds());
    // A strip of 6 pixels at the leading edge, shortened by 6 at the top and the bottom, keeps
    // clear of the title and the corners.
    EXPECT_GT (pixelsNear (image, activeTab.withWidth (6).reduced (0, 6), theme::srgb (0.16f, 0.16f, 0.16f), 3), 10) << "the active tab's fill";

    // Closes t2, the hovered and active tab. The fixture drops it from its list, so t1 and t3
    // remain and the panel has no reason to hide.
    dynamic_cast<juce::Button*> (find (panel, "assistant.header.tab.1.close"))->triggerClick();
    test::pumpMessagesFor (20);
    EXPECT_EQ (f.closes, 1);
    EXPECT_EQ (f.lastClosed, 0) << "one of several: the panel stays";

    f.processing = true;
    panel.refresh();
    for (const auto* id : { "assistant.header.newChat", "assistant.header.history", "assistant.header.actions" })
        EXPECT_FALSE (dynamic_cast<juce::Button*> (find (panel, id))->isEnabled()) << id;
    // After the earlier close position 0 is still t1. Hover is set and the click is sent as
    // before, so the running request alone has to block the close.
    header.setHoveredChat (std::string ("t1"));
    dynamic_cast<juce::Button*> (find (panel, "assistant.header.tab.0.close"))->triggerClick();
    test::pumpMessagesFor (20);
    EXPECT_EQ (f.closes, 1) << "no close while a request runs";

    f.processing = false;
    f.tabs = { { "t3", "New Chat" } };
    f.active = "t3";
    panel.refresh();
    header.setHoveredChat (std::string ("t3"));
    dynamic_cast<juce::Button*> (find (panel, "assistant.header.tab.0.close"))->triggerClick();
    test::pumpMessagesFor (20);
    // The last close reports twice: once as a normal close of the chat and once as the signal to
    // hide the panel, hence 2 and 1.
    EXPECT_EQ (f.closes, 2);
    EXPECT_EQ (f.lastClosed, 1) << "the only chat closed: the panel hides";

    dynamic_cast<juce::Button*> (find (panel, "assistant.header.newChat"))->triggerClick();
    test::pumpMessagesFor (20);
    EXPECT_EQ (f.newChats, 1);
    // Opened and closed again through the same call, with no click outside it, so the header
    // itself has to know that the popover is open.
    header.toggleAvailableActionsPopover();
    EXPECT_TRUE (header.isShowingAvailableActionsPopover());
    header.toggleAvailableActionsPopover();
    EXPECT_FALSE (header.isShowingAvailableActionsPopover()) << "the button toggles";
}

// One fake server feeds several popovers in turn, each with another combination of open chats,
// saved ids and reply. Each fetch runs on a worker, so every result is awaited by pumping the
// message loop until isLoading turns false.
TEST (AssistantPanelViews, TheHistoryPopoverAgainstTheBackend)
{
    test::FakeHttpServer server;
    const User user ("u1", "a@example.org", std::nullopt, std::nullopt, OAuthProvider::auth0, "TOKEN", std::nullopt, std::nullopt);
    // The timeout of 2 seconds is far above the 150 milliseconds the reply is held back, so the
    // delay cannot turn into an error.
    const ChatHistoryService history (server.baseURL(), user, CurlHttpClient::shared(), std::chrono::seconds (2));
    // A call gives back the job, and the job makes the request when it is run. The two are
    // separate so that the request itself can be run on the worker; it refers to the history,
    // which is declared earlier and outlives the popovers.
    const FetchChatSessions fetch = [&] { return [&] { return history.fetchSessions (20, 0); }; };
    // The delay keeps the first popover in its loading state long enough to be checked. The second
    // entry has no title on purpose.
    server.reply ("GET", "/korimbale/sessions",
                  { 200, R"([{"session_id":"s1","title":"Drums"},{"session_id":"s2"},{"session_id":"s3","title":"Open one"},{"session_id":"s4","title":"Other song"}])",
                    "application/json", std::chrono::milliseconds (150) });

    std::vector<std::string> restored;
    ChatHistoryPopover limited (
        { "s3" }, std::set<std::string> { "s1", "s2", "s3" }, [&] (const ChatSession& s) { restored.push_back (s.id); }, fetch);
    EXPECT_TRUE (limited.isLoading());
    EXPECT_EQ (limited.shownText(), "loading");
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! limited.isLoading(); }));
    // Of four sessions, s3 is left out as it is already open and s4 because it is not among the
    // saved ids. s1 and s2 remain, and s2 gets the stand-by title.
    EXPECT_EQ (limited.shownText(), "Drums\nUntitled Session") << "not open, and saved for this session only";
    ASSERT_NE (find (limited, "assistant.history.row.1"), nullptr);
    auto image = paint (limited);
    EXPECT_GT (image.getWidth(), 0);

    ChatHistoryPopover none (
        {}, std::set<std::string> {}, [] (const ChatSession&) {}, fetch);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! none.isLoading(); }));
    // An empty set of saved ids is a real filter that lets nothing through, unlike no set at all,
    // which is the next case.
    EXPECT_EQ (none.shownText(), "No previous sessions");

    ChatHistoryPopover all (
        { "s3" }, std::nullopt, [] (const ChatSession&) {}, fetch);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! all.isLoading(); }));
    // With no saved set only the open chats are removed: four sessions less s3.
    EXPECT_EQ (all.sessions().size(), 3u) << "no saved list: everything not open";

    // Replaces the earlier answer for the same path, so the popovers made from here on get the
    // failure.
    server.reply ("GET", "/korimbale/sessions", { 500, "{}" });
    ChatHistoryPopover failing (
        {}, std::nullopt, [] (const ChatSession&) {}, fetch);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! failing.isLoading(); }));
    EXPECT_TRUE (failing.errorMessage().has_value());
    EXPECT_TRUE (failing.shownText().startsWith ("Server returned ")) << failing.shownText();
    // Covers the failed request too: the limit and the offset come from the two numbers passed to
    // fetchSessions.
    for (const auto& r : server.requests())
        EXPECT_EQ (r.target, "/korimbale/sessions?limit=20&offset=0");

    // A fetch that fails on its worker is shown as an error, not as a spinner for ever.
    ChatHistoryPopover thrown (
        {}, std::nullopt, [] (const ChatSession&) {}, [] { return std::function<ChatHistoryService::Result<std::vector<ChatSession>>()> (
                                                               []() -> ChatHistoryService::Result<std::vector<ChatSession>> { throw std::runtime_error ("stod"); }); });
    // The exception has to be caught on the worker and turned into a result, or loading would
    // never end and this wait would run out.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! thrown.isLoading(); }));
    EXPECT_EQ (thrown.shownText(), "The sessions could not be read: stod");

    // Picked in the header: the popover closes before the session is
    // restored, which gets the session as picked (a title too long to live
    // inside the text itself, so a read of the freed row would show).
    const std::string longTitle (200, 'T');
    // The id is lengthened along with the title, so neither string fits inside the string object
    // and both would have to be read from the row's own memory.
    server.reply ("GET", "/korimbale/sessions", { 200, R"([{"session_id":"s1-)" + std::string (100, 'i') + R"(","title":")" + longTitle + R"("}])" });
    std::vector<ChatSession> picked;
    // Starts as true, so the check at the end also fails if the callback never runs.
    bool popoverOpenWhenRestored = true;
    // The callback is written before the header it asks about exists. It goes through this
    // pointer, which is set right after construction and before anything can be picked.
    PromptHeader* headerPointer = nullptr;
    PromptHeader header ({ {}, {}, {}, [&] (const ChatSession& s) {
                              restored.push_back (s.id);
                              picked.push_back (s);
                              popoverOpenWhenRestored = headerPointer->isShowingHistoryPopover(); }, [] { return std::set<std::string>(); }, [] { return std::optional<std::set<std::string>>(); }, fetch });
    headerPointer = &header;
    header.toggleHistoryPopover();
    ASSERT_NE (header.historyPopover(), nullptr);
    // The row to click exists only once the fetch has ended, so the search for it comes after this
    // wait.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! header.historyPopover()->isLoading(); }));
    auto* row = find (*header.historyPopover(), "assistant.history.row.0");
    ASSERT_NE (row, nullptr);
    releaseAt (*row, { 5.0f, 5.0f });
    // Nothing is pumped after the release, so closing the popover and restoring the session both
    // happen inside that one mouse call. The first popover shares this list, but none of its rows
    // was clicked, so the count is 1.
    ASSERT_EQ (restored.size(), 1u);
    EXPECT_EQ (restored[0], "s1-" + std::string (100, 'i'));
    ASSERT_EQ (picked.size(), 1u);
    EXPECT_EQ (picked[0].title, longTitle);
    EXPECT_FALSE (popoverOpenWhenRestored);
    EXPECT_FALSE (header.isShowingHistoryPopover());
}
