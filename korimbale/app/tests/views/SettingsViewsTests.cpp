// The sign-in sheet and the settings tabs built without a display, over a
// page that records what it was asked and the view models over the fake
// bridge. (sign_in.sh and settings_window.sh click the real ones.)
#include "Utils/Reactive/ManualScheduler.h"
#include "Views/Auth/OAuthWebView.h"
#include "Views/Settings/AudioSettingsView.h"
#include "Views/Settings/MidiSettingsView.h"
#include "support/ComponentSearch.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
/** A page without a web engine: it records the addresses it was told to load. */
struct RecordingPage final : SignInWebPage
{
    // The list is borrowed, so it has to outlive the page; in return a test can still read the
    // loads after the page is gone.
    explicit RecordingPage (std::vector<std::string>& l) : loads (l) {}
    void load (const std::string& url) override { loads.push_back (url); }
    bool isRunning() const override { return true; }
    std::vector<std::string>& loads;
};

// A test plays the web engine by calling page->onNavigation and reads what the sheet reported from
// the counters and lists here. The sheet's time moves only when the test advances the scheduler.
struct Sheet : ::testing::Test
{
    ManualScheduler scheduler;
    std::vector<std::string> loads, callbacks;
    int cancels = 0, closes = 0;
    // Borrowed: the sheet takes over the page in SetUp, so this must not be used after
    // sheet.reset().
    RecordingPage* page = nullptr;
    // Declared last so that it is destroyed first: its callbacks write to the members above, which
    // must still exist if it reports something while being torn down.
    std::unique_ptr<OAuthWebView> sheet;

    void SetUp() override
    {
        OAuthWebView::Callbacks c;
        c.onCallback = [this] (const std::string& url) { callbacks.push_back (url); };
        c.onCancel = [this] { ++cancels; };
        c.close = [this] { ++closes; };
        auto p = std::make_unique<RecordingPage> (loads);
        // Taken before the move below leaves p null.
        page = p.get();
        sheet = std::make_unique<OAuthWebView> ("https://login.example.org/authorize?state=S", OAuthProvider::auth0, std::move (c), std::move (p), scheduler);
    }
};
} // namespace

TEST_F (Sheet, TheCallbackIsCaughtOnceAndNeverLoadedAndOtherPagesLoad)
{
    EXPECT_EQ (sheet->getWidth(), 500);
    EXPECT_EQ (sheet->getHeight(), 600);
    EXPECT_EQ (loads, (std::vector<std::string> { "https://login.example.org/authorize?state=S" }));
    auto* title = dynamic_cast<juce::Label*> (test::findComponentById (*sheet, "signIn.sheet.title"));
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getText(), "Sign in with Zorvi");

    const struct
    {
        const char* url;
        bool allowed;
    } navigations[] = {
        { "https://login.example.org/u/login", true },
        { "korimbale://settings/callback?code=c", true },
        { "https://oauth/callback?code=c", true },
        { "KORIMBALE://oauth/callback?code=c", true },
        { "korimbale://oauthx/callback", true },
    };
    for (const auto& n : navigations)
        EXPECT_EQ (page->onNavigation (n.url), n.allowed) << n.url;
    EXPECT_TRUE (callbacks.empty());

    const std::string callback = "korimbale://oauth/callback?code=c&state=S#frag";
    test::LogCapture log;
    EXPECT_FALSE (page->onNavigation (callback)) << "the web view never loads it, nor hands it to the system";
    EXPECT_EQ (callbacks, (std::vector<std::string> { callback })) << "whole: path, query and fragment";
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (sheet->hasCompletedAuth());
    EXPECT_TRUE (log.contains ("OAuthWebView: Detected callback URL"));
    // A repeat of the callback is still answered with false but adds no second entry: refusing the
    // navigation and reporting it are separate matters.
    EXPECT_FALSE (page->onNavigation (callback));
    EXPECT_EQ (callbacks.size(), 1u) << "once";
    // Disappearing and destruction are the two moments a cancel could be reported, so both are run
    // before the count is read.
    sheet->disappeared();
    sheet.reset();
    EXPECT_EQ (cancels, 0) << "a sheet that caught the callback reports no cancel";
}

TEST_F (Sheet, ClosingWithoutACallbackCancelsOnceAndTheIndicatorGoesAfterItsTime)
{
    EXPECT_TRUE (sheet->isLoading());
    // The two steps straddle the limit: 1.4 s is short of it, 1.4 + 0.2 = 1.6 s is past it. The
    // page reports nothing meanwhile, so time alone ends the loading state.
    scheduler.advance (1.4);
    EXPECT_TRUE (sheet->isLoading());
    scheduler.advance (0.2);
    EXPECT_FALSE (sheet->isLoading()) << "1.5 s after it showed, loaded or not";

    auto* close = dynamic_cast<juce::Button*> (test::findComponentById (*sheet, "signIn.sheet.close"));
    ASSERT_NE (close, nullptr);
    close->triggerClick();
    // triggerClick only posts the click, so closes stays 0 until messages are pumped.
    test::pumpMessagesFor (20);
    EXPECT_EQ (closes, 1) << "the close button asks the presenter";
    test::LogCapture log;
    // Two disappearances and the destruction give three occasions to cancel, and just one may be
    // reported.
    sheet->disappeared();
    sheet->disappeared();
    sheet.reset();
    EXPECT_EQ (cancels, 1);
    EXPECT_TRUE (log.contains ("OAuthWebView: User cancelled authentication"));
}

TEST (SheetWebView, APageIsLoadedOnlyWhenItDiffersInMoreThanItsFragment)
{
    std::vector<std::string> loads;
    // The navigation handler allows everything, so whatever is missing from the loads was held
    // back by setURL itself.
    WebView web (std::make_unique<RecordingPage> (loads), [] (const std::string&) { return true; });
    web.setURL ("https://a.example.org/x#1");
    web.setURL ("https://a.example.org/x#2");
    web.setURL ("https://a.example.org/x");
    web.setURL ("https://a.example.org/y");
    EXPECT_EQ (loads, (std::vector<std::string> { "https://a.example.org/x#1", "https://a.example.org/y" }));
}

TEST (SheetWebView, WithoutASessionBusTheWebEngineIsNotStarted)
{
    // Its process could never end, and taking its page down would wait for
    // it for good: the sign-in goes to the system's browser instead.
    test::LogCapture log;
    // Here the variable is absent; in the next check it is set but names a socket that does not
    // exist, so a set variable alone is not enough.
    EXPECT_EQ (makeWebEngineSignInPage (MapEnvironment()), nullptr);
    EXPECT_EQ (makeWebEngineSignInPage (MapEnvironment (std::map<std::string, std::string> { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus" } })), nullptr);
    EXPECT_TRUE (log.contains ("WebView: There is no D-Bus session bus; the web engine is not started"));
}

TEST (SettingsTabs, TheAudioTabShowsWhatTheViewModelHoldsAndItsPlaceholders)
{
    test::EngineManagerFixture engine;
    engine.start();
    engine.queue.runPending();
    MapEnvironment environment;
    InMemorySecretStore keychain;
    APIKeys keys (environment, keychain, engine.settings);
    SettingsViewModel vm (engine.manager.get(), { engine.queue, engine.centre, engine.settings, engine.analytics, keys, environment });
    AudioSettingsView audio (vm);
    audio.setSize (800, audio.heightForWidth (800));
    // Gives null for a missing component and for a hidden one alike. It asks for the component's
    // own visible flag, not whether its parents are visible.
    const auto shown = [&audio] (const char* id) {
        auto* c = test::findComponentById (audio, id);
        return c != nullptr && c->isVisible() ? c : nullptr;
    };
    auto* input = dynamic_cast<juce::ComboBox*> (shown ("settings.audio.inputDevice"));
    auto* rate = dynamic_cast<juce::ComboBox*> (shown ("settings.audio.sampleRate"));
    auto* size = dynamic_cast<juce::ComboBox*> (shown ("settings.audio.bufferSize"));
    // dynamic_cast passes null through, so this one check covers a box that is missing, hidden or
    // of another type.
    ASSERT_TRUE (input && rate && size);
    EXPECT_EQ (input->getItemText (0), "No Device");
    EXPECT_EQ (rate->getItemText (0), "44100 Hz");
    EXPECT_EQ (size->getItemText (0), "512 Samples");
    EXPECT_NE (shown ("settings.audio.noChannels"), nullptr);

    // The answers have to be in place before loadAudioDevices asks for them; the boxes found above
    // are then expected to refill rather than be replaced.
    engine.fake->on.getAvailableSampleRates = returns (ZorviEngineBindings::TextResult ("[44100,48000]"));
    engine.fake->on.getSampleRate = returns (48000);
    engine.fake->on.getAvailableOutputs = returns (ZorviEngineBindings::TextResult (
        R"([{"name":"sys","deviceID":"sys","isStereoPair":true,"channels":[{"indexInDevice":0},{"indexInDevice":1}]}])"));
    vm.loadAudioDevices();
    test::pumpMessagesFor (20);
    EXPECT_EQ (rate->getNumItems(), 2);
    EXPECT_EQ (rate->getText(), "48000 Hz");
    EXPECT_EQ (shown ("settings.audio.noChannels"), nullptr);
    EXPECT_NE (shown ("settings.audio.channel.output_sys_pair_0"), nullptr) << "the pair as one row";
    EXPECT_NE (shown ("settings.audio.channel.output_sys_pair_0.menu"), nullptr);

    // A choice is passed on; what shows is what the engine answered.
    engine.fake->on.setSampleRate = returns (false);
    // Item 0 is 44100 while 48000 is selected, so this is a real change. The synchronous
    // notification means the engine call is already recorded on the next line.
    rate->setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (engine.fake->lastCall ("setSampleRate")->args, (std::vector<std::string> { "44100" }));
    test::pumpMessagesFor (20);
    // The engine refused the change and getSampleRate still answers 48000, so the 44100 picked in
    // the box must not stay in the view model.
    EXPECT_EQ (vm.sampleRate.get(), 48000);
}

TEST (SettingsTabs, TheKeyCommandsTabShowsEveryRowOfTheCards)
{
    KeyboardShortcutsView keys;
    keys.setSize (700, keys.heightForWidth (700));
    int rows = 0;
    // Probes 6 x 20 = 120 ids, and gaps add nothing. A seventh card or a twenty-first row would go
    // uncounted, so raise the bounds along with the expected total.
    for (int card = 0; card < 6; ++card)
        for (int row = 0; row < 20; ++row)
            rows += test::findComponentById (keys, "settings.keyCommands." + juce::String (card) + "." + juce::String (row) + ".keys") != nullptr ? 1 : 0;
    EXPECT_EQ (rows, 33);
    auto* last = test::findComponentById (keys, "settings.keyCommands.5.0.action");
    ASSERT_NE (last, nullptr);
    EXPECT_GT (keys.heightForWidth (300), keys.heightForWidth (700)) << "a narrow tab wraps the long actions";
}
