#include "ViewModels/SettingsViewModel.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;
using Direction = AudioChannelInfo::Direction;
using Text = ZorviEngineBindings::TextResult;

namespace
{
struct Settings : ::testing::Test, test::EngineManagerFixture
{
    MapEnvironment environment;
    InMemorySecretStore keychain;
    APIKeys keys { environment, keychain, settings };
    int deviceChanges = 0;
    Connection deviceChangeCount;

    void SetUp() override
    {
        start();
        queue.runPending();
        fake->clearCalls();
        deviceChangeCount = centre.addObserver (notifications::audioDeviceChanged, [this] (const Notification&) { ++deviceChanges; });
    }

    SettingsViewModel::Services services() { return { queue, centre, settings, analytics, keys, environment }; }

    std::unique_ptr<SettingsViewModel> make (bool withEngine = true)
    {
        return std::make_unique<SettingsViewModel> (withEngine ? manager.get() : nullptr, services());
    }

    std::vector<std::string> eventNames() const
    {
        std::vector<std::string> names;
        for (const auto& e : analytics.events)
            names.push_back (e.name);
        return names;
    }

    static AudioChannelInfo channel (Direction d, std::optional<std::string> deviceId, std::optional<std::int64_t> index, std::optional<bool> stereo,
                                     std::string id = "c")
    {
        return AudioChannelInfo (std::move (id), "Ch", d, true, false, false, std::move (deviceId), index, stereo);
    }
};
} // namespace

TEST_F (Settings, DeviceAndNumberListsAreReadInEveryShapeTheEngineGives)
{
    const struct
    {
        const char* what;
        Text answer;
        std::vector<std::string> names;
        const char* logged;
    } deviceLists[] = {
        { "names", R"(["A","B","A"])", { "A", "B", "A" }, "Found 3 input devices as array of strings" },
        { "objects, one nameless", R"([{"name":"A"},{"id":"x"}])", { "A" }, "Found 2 input devices as array of dictionaries" },
        { "a dict of names", R"({"devices":["C"]})", { "C" }, "Found 1 input devices in dict" },
        { "a dict of objects", R"({"devices":[{"name":"C"}]})", {}, "Unexpected input devices JSON structure" },
        { "not JSON", "devices", {}, "Failed to decode input devices" },
        { "a number", "5", {}, "Failed to decode input devices" },
        { "nothing", std::nullopt, {}, "No input devices string returned from engine" },
        { "empty", "", {}, "No input devices string returned from engine" },
    };
    fake->on.getSampleRate = returns (48000);
    for (const auto& row : deviceLists)
    {
        fake->on.getAvailableAudioInputDevices = returns (row.answer);
        test::LogCapture log;
        const auto vm = make();
        EXPECT_EQ (vm->availableAudioInputDevices.get(), row.names) << row.what;
        EXPECT_TRUE (log.contains (row.logged)) << row.what;
    }

    const struct
    {
        const char* what;
        Text answer;
        std::vector<std::int64_t> values;
        const char* logged;
    } numberLists[] = {
        { "integers with a repeat", "[48000,44100,48000]", { 44100, 48000, 48000 }, "Found 3 sample rates as array of Int" },
        { "numbers", "[44100.0,96000.7]", { 44100, 96000 }, "Found 2 sample rates as array of NSNumber" },
        { "texts, one no integer", R"(["48000","4.8e4","+44100"," 1"])", { 44100, 48000 }, "Found 4 sample rates as array of String" },
        { "objects", R"([{"rate":96000},{"rate":"44100"},{"x":1}])", { 44100, 96000 }, "Found 3 sample rates as array of dictionaries" },
        { "mixed", R"([1,"2"])", {}, "Unexpected sample rates JSON structure" },
    };
    for (const auto& row : numberLists)
    {
        fake->on.getAvailableSampleRates = returns (row.answer);
        test::LogCapture log;
        const auto vm = make();
        EXPECT_EQ (vm->availableSampleRates.get(), row.values) << row.what;
        EXPECT_TRUE (log.contains (row.logged)) << row.what;
        EXPECT_EQ (vm->sampleRate.get(), 48000) << row.what;
    }
    fake->on.getAvailableBufferSizes = returns (Text (R"([{"samples":512},{"samples":"128"},{"latencyMs":3}])"));
    test::LogCapture log;
    const auto vm = make();
    EXPECT_EQ (vm->availableBufferSizes.get(), (std::vector<std::int64_t> { 128, 512 }));
    EXPECT_TRUE (log.contains ("Found 3 buffer sizes as array of dictionaries, extracted 2 values"));

    // Devices the engine names none of: "No Device"; and without an engine nothing changes.
    EXPECT_EQ (vm->audioOutputDevice.get(), "No Device");
    test::LogCapture none;
    const auto alone = make (false);
    EXPECT_TRUE (none.contains ("SettingsViewModel: No engine available for audio device list"));
    EXPECT_TRUE (none.contains ("SettingsViewModel: No engine available for MIDI device list"));
    EXPECT_EQ (alone->bufferSize.get(), 512);
    EXPECT_EQ (alone->audioInputDevice.get(), "No Device");
}

TEST_F (Settings, TheRememberedBufferSizeReachesTheEngineOnlyWhenItDiffersAndFits)
{
    fake->on.getBufferSize = returns (256);
    fake->on.setBufferSize = returns (true);
    const struct
    {
        const char* what;
        std::optional<std::int64_t> saved;
        int calls;
        std::int64_t shown;
    } rows[] = {
        { "none saved", std::nullopt, 0, 256 },
        { "the device's own size", 256, 0, 256 },
        { "another size", 1024, 1, 1024 },
        { "zero", 0, 0, 256 },
        { "negative", -64, 0, 256 },
        { "beyond 32 bits", std::int64_t (1) << 33, 0, 256 },
    };
    for (const auto& row : rows)
    {
        settings.set (SettingsViewModel::lastBufferSizeSetting, row.saved ? std::optional<SettingValue> (*row.saved) : std::nullopt);
        fake->clearCalls();
        const auto vm = make();
        EXPECT_EQ (fake->count ("setBufferSize"), row.calls) << row.what;
        if (row.calls > 0)
            EXPECT_EQ (fake->lastCall ("setBufferSize")->args, (std::vector<std::string> { std::to_string (row.shown) })) << row.what;
        EXPECT_EQ (vm->bufferSize.get(), row.shown) << row.what;
        // Opening the window again applies nothing more once the device runs at it.
        fake->on.getBufferSize = returns ((int) row.shown);
        vm->setEngineManager (manager.get());
        EXPECT_EQ (fake->count ("setBufferSize"), row.calls) << row.what;
        fake->on.getBufferSize = returns (256);
    }

    // A size the engine refuses falls back to the engine's.
    fake->on.setBufferSize = returns (false);
    settings.set (SettingsViewModel::lastBufferSizeSetting, SettingValue (std::int64_t (2048)));
    test::LogCapture log;
    EXPECT_EQ (make()->bufferSize.get(), 256);
    EXPECT_TRUE (log.contains ("Failed to restore saved buffer size, using engine value: 256 samples"));
}

TEST_F (Settings, ChangesShowWhatTheEngineTookAndARefusalChangesNothing)
{
    // The engine's devices: what it switched to is what it answers.
    std::string input = "system", output;
    fake->on.getAudioInputDevice = [&input] { return Text (input); };
    fake->on.getAudioOutputDevice = [&output] { return Text (output); };
    fake->on.getSampleRate = returns (48000);
    fake->on.getBufferSize = returns (256);
    const auto vm = make();
    ASSERT_EQ (vm->audioInputDevice.get(), "system");

    for (const bool accepts : { false, true })
    {
        analytics.events.clear();
        deviceChanges = 0;
        fake->on.setAudioInputDevice = [&input, accepts] (auto name) {
            if (accepts)
                input = std::string (*name);
            return accepts;
        };
        fake->on.setAudioOutputDevice = [&output, accepts] (auto name) {
            if (accepts)
                output = std::string (*name);
            return accepts;
        };
        fake->on.setSampleRate = fake->on.setBufferSize = returns (accepts);
        vm->setAudioInputDevice ("Other");
        vm->setAudioOutputDevice ("Speakers");
        vm->setSampleRate (44100);
        vm->setBufferSize (512);
        EXPECT_EQ (vm->audioInputDevice.get(), accepts ? "Other" : "system");
        EXPECT_EQ (vm->audioOutputDevice.get(), accepts ? "Speakers" : "No Device");
        EXPECT_EQ (vm->sampleRate.get(), accepts ? 44100 : 48000);
        EXPECT_EQ (vm->bufferSize.get(), accepts ? 512 : 256);
        EXPECT_EQ (settings.integer (SettingsViewModel::lastBufferSizeSetting), accepts ? std::optional<std::int64_t> (512) : std::nullopt);
        EXPECT_EQ (deviceChanges, accepts ? 2 : 0) << "devices post at once; a rate or buffer size does not";
        EXPECT_EQ (eventNames(), accepts ? (std::vector<std::string> { "audio_input_device_changed", "audio_output_device_changed",
                                                                       "audio_sample_rate_changed", "audio_buffer_size_changed" })
                                         : std::vector<std::string> {});
    }
    EXPECT_EQ (json::write (analytics.events[0].properties), R"({"device_name":"Other","previous_device":"system"})");
    EXPECT_EQ (json::write (analytics.events[3].properties), R"({"old_buffer_size":256,"new_buffer_size":512})");

    // Values no 32-bit engine call can carry never reach it.
    fake->clearCalls();
    vm->setSampleRate (std::int64_t (1) << 32);
    vm->setBufferSize (-(std::int64_t (1) << 40));
    EXPECT_FALSE (fake->called ("setSampleRate"));
    EXPECT_FALSE (fake->called ("setBufferSize"));

    // A refresh with no engine still reports and notifies.
    const auto alone = make (false);
    analytics.events.clear();
    deviceChanges = 0;
    alone->refreshAudioDevices();
    EXPECT_EQ (eventNames(), (std::vector<std::string> { "audio_devices_refreshed" }));
    EXPECT_EQ (deviceChanges, 1);
}

// Switching to a device of another type (a JACK server's) changes its
// rates, sizes and partner device with it: the page shows them at once, the
// same when the engine's device changed on its own.
TEST_F (Settings, AnotherDeviceShowsItsOwnRatesSizesAndPartnerAtOnce)
{
    struct Device
    {
        std::string input, output;
        std::string rates, sizes;
        int rate, size;
    };
    const Device alsa { "hw:0", "hw:0", "[44100,48000,96000]", R"([{"samples":128},{"samples":512},{"samples":1024}])", 44100, 512 };
    const Device jack { "system", "system", "[48000]", R"([{"samples":256}])", 48000, 256 };
    const Device* current = &alsa;
    fake->on.getAvailableAudioInputDevices = fake->on.getAvailableAudioOutputDevices = returns (Text (R"([{"name":"hw:0"},{"name":"system"}])"));
    fake->on.getAudioInputDevice = [&current] { return Text (current->input); };
    fake->on.getAudioOutputDevice = [&current] { return Text (current->output); };
    fake->on.getAvailableSampleRates = [&current] { return Text (current->rates); };
    fake->on.getAvailableBufferSizes = [&current] { return Text (current->sizes); };
    fake->on.getSampleRate = [&current] { return current->rate; };
    fake->on.getBufferSize = [&current] { return current->size; };
    fake->on.setAudioOutputDevice = fake->on.setAudioInputDevice = [&] (auto name) {
        current = std::string (*name) == "system" ? &jack : &alsa;
        return true;
    };
    const auto vm = make();
    vm->startAudioDeviceChangedCallback();
    ASSERT_EQ (vm->availableSampleRates.get(), (std::vector<std::int64_t> { 44100, 48000, 96000 }));

    const auto showsJack = [&] (const char* how) {
        EXPECT_EQ (vm->audioOutputDevice.get(), "system") << how;
        EXPECT_EQ (vm->audioInputDevice.get(), "system") << how << ": the server's own input";
        EXPECT_EQ (vm->availableSampleRates.get(), (std::vector<std::int64_t> { 48000 })) << how;
        EXPECT_EQ (vm->availableBufferSizes.get(), (std::vector<std::int64_t> { 256 })) << how;
        EXPECT_EQ (vm->sampleRate.get(), 48000) << how;
        EXPECT_EQ (vm->bufferSize.get(), 256) << how;
    };
    vm->setAudioOutputDevice ("system");
    showsJack ("chosen as output");

    vm->setAudioInputDevice ("hw:0");
    EXPECT_EQ (vm->audioOutputDevice.get(), "hw:0");
    EXPECT_EQ (vm->availableSampleRates.get(), (std::vector<std::int64_t> { 44100, 48000, 96000 }));
    EXPECT_EQ (vm->bufferSize.get(), 512);

    // The engine switched on its own.
    current = &jack;
    ASSERT_TRUE (fake->callbacks.audioDeviceChanged);
    fake->callbacks.audioDeviceChanged();
    queue.runPending();
    showsJack ("switched by the engine");
}

TEST_F (Settings, TheEnginesDeviceChangeIsHeardOnTheMainQueueWhileRegistered)
{
    auto vm = make();
    vm->startAudioDeviceChangedCallback();
    vm->startAudioDeviceChangedCallback();
    EXPECT_EQ (fake->count ("setAudioDeviceChangedCallback"), 1);
    ASSERT_TRUE (fake->callbacks.audioDeviceChanged);

    fake->on.getAudioInputDevice = returns (Text (""));
    fake->on.getAudioOutputDevice = returns (Text ("out"));
    fake->callbacks.audioDeviceChanged();
    EXPECT_EQ (deviceChanges, 0) << "not on the engine's call";
    queue.runPending();
    EXPECT_EQ (vm->audioInputDevice.get(), "") << "an empty name is shown as the engine gives it";
    EXPECT_EQ (vm->audioOutputDevice.get(), "out");
    EXPECT_EQ (deviceChanges, 1);

    vm->stopAudioDeviceChangedCallback();
    EXPECT_FALSE (fake->callbacks.audioDeviceChanged);
    vm->startAudioDeviceChangedCallback();
    EXPECT_EQ (fake->count ("setAudioDeviceChangedCallback"), 2);
    // A new engine manager registers again only when one was registered.
    vm->setEngineManager (manager.get());
    EXPECT_EQ (fake->count ("setAudioDeviceChangedCallback"), 3);
    auto fired = fake->callbacks.audioDeviceChanged;
    vm.reset();
    EXPECT_FALSE (fake->callbacks.audioDeviceChanged) << "a view model that goes removes its callback";
    deviceChanges = 0;
    fired();
    queue.runPending();
    EXPECT_EQ (deviceChanges, 0) << "a late call finds nothing";
}

TEST_F (Settings, ChannelsAreParsedFromTheEnginesDeviceObjects)
{
    const auto parse = [] (const std::string& text, Direction d) { return SettingsViewModel::parseAudioChannels (text, d); };
    // The engine's own shape: devices with their channels.
    auto channels = parse (R"([{"name":"system","deviceID":"system","deviceType":"wave","isStereoPair":true,
                                "channels":[{"indexInDevice":0},{"indexInDevice":1,"name":"Left mic"},{"name":"  "}]},
                               {"name":"Midi Through","deviceType":"midi"}])",
                           Direction::input);
    ASSERT_EQ (channels.size(), 3u);
    EXPECT_EQ (channels[0], AudioChannelInfo ("input_system_0", "Input 1", Direction::input, false, false, false, "system", 0, true));
    EXPECT_EQ (channels[1].name, "Left mic");
    EXPECT_EQ (channels[2].name, "system") << "no name and no index: the device's";
    EXPECT_EQ (channels[2].id, "input_system_" + std::to_string (std::hash<std::string> {}("system")));

    const struct
    {
        const char* what;
        std::string text;
        Direction parsedAs;
        std::vector<std::string> names;
        std::optional<Direction> direction = {};
        std::optional<bool> enabled = {};
    } rows[] = {
        { "a virtual device by name", R"([{"name":"VIRTUAL keys"}])", Direction::input, {} },
        { "an audio type wins over the name", R"([{"name":"MPK mini","deviceType":"CoreAudio"}])", Direction::input, { "MPK mini" } },
        { "an unknown type falls to the name", R"([{"name":"mpk","deviceType":"usb"}])", Direction::input, {} },
        { "a type holding out", R"([{"name":"d","type":"AudioOut"}])", Direction::input, { "d" }, Direction::output },
        { "a type holding in only", R"([{"name":"d","type":"Line in"}])", Direction::output, { "d" }, Direction::input },
        { "neither: the direction key", R"([{"name":"d","type":"x","direction":"output"}])", Direction::input, { "d" }, Direction::output },
        { "a channel saying no", R"([{"name":"d","enabled":true,"channels":[{"active":"no","indexInDevice":0}]}])", Direction::input, { "Input 1" }, Direction::input, false },
        { "an unreadable flag", R"([{"name":"d","enabled":true,"channels":[{"enabled":"maybe","indexInDevice":0}]}])", Direction::input, { "Input 1" }, Direction::input, false },
        { "a flag inherited", R"([{"name":"d","enabled":1,"channels":[{"indexInDevice":3}]}])", Direction::input, { "Input 4" }, Direction::input, true },
        { "bare names, MIDI left out", R"(["Mic","all midi"])", Direction::input, { "Mic" } },
        { "an object of outputs", R"({"outputs":["Speakers"]})", Direction::output, { "Speakers" } },
        { "an object of inputs read for outputs", R"({"inputs":["Mic"]})", Direction::output, {} },
        { "not JSON", "[", Direction::input, {} },
    };
    for (const auto& row : rows)
    {
        const auto got = parse (row.text, row.parsedAs);
        std::vector<std::string> names;
        for (const auto& c : got)
            names.push_back (c.name);
        EXPECT_EQ (names, row.names) << row.what;
        if (row.direction && ! got.empty())
            EXPECT_EQ (got[0].direction, *row.direction) << row.what;
        if (row.enabled && ! got.empty())
            EXPECT_EQ (got[0].isEnabled, *row.enabled) << row.what;
    }
}

TEST_F (Settings, StereoPairsGroupAsTheEngineReportsThem)
{
    using C = AudioChannelInfo;
    const auto c = [] (std::string dev, std::optional<std::int64_t> index, std::optional<bool> stereo, std::string id, bool isDefault = false) {
        return C (id, "n", Direction::input, true, isDefault, false, std::move (dev), index, stereo);
    };
    const struct
    {
        const char* what;
        std::vector<C> channels;
        std::vector<std::string> shown;
    } rows[] = {
        { "0 and 1 flagged", { c ("a", 1, true, "a1"), c ("a", 0, true, "a0", true) }, { "Input 1 + 2" } },
        { "1 and 2 flagged", { c ("a", 1, true, "a1"), c ("a", 2, true, "a2") }, { "a1", "a2" } },
        { "only 0 flagged", { c ("a", 0, true, "a0"), c ("a", 1, false, "a1") }, { "a0", "a1" } },
        { "the partner on another device", { c ("a", 0, true, "a0"), c ("b", 1, true, "b1") }, { "a0", "b1" } },
        { "devices in text order, no index first",
          { c ("b", 0, false, "b0"), c ("a", 1, false, "a1"), c ("a", std::nullopt, false, "an"), c ("a", 0, false, "a0") },
          { "an", "a0", "a1", "b0" } },
        { "two pairs", { c ("a", 3, true, "a3"), c ("a", 2, true, "a2"), c ("a", 1, true, "a1"), c ("a", 0, true, "a0") }, { "Input 1 + 2", "Input 3 + 4" } },
    };
    for (const auto& row : rows)
    {
        const auto shown = SettingsViewModel::groupStereoPairsForDisplay (row.channels);
        std::vector<std::string> names;
        for (const auto& s : shown)
            names.push_back (s.isStereoPair == true && s.id.find ("_pair_") != std::string::npos ? s.name : s.id);
        EXPECT_EQ (names, row.shown) << row.what;
    }
    const auto pair = SettingsViewModel::groupStereoPairsForDisplay (rows[0].channels)[0];
    EXPECT_EQ (pair, C ("input_a_pair_0", "Input 1 + 2", Direction::input, true, true, false, "a", 0, true));
}

TEST_F (Settings, PairingCommandsCheckTheChannelBeforeTheEngine)
{
    fake->on.getAvailableOutputs = returns (Text (R"([{"name":"sys","deviceID":"sys","channels":[{"indexInDevice":0}]}])"));
    const auto vm = make();
    const struct
    {
        const char* what;
        AudioChannelInfo channel;
        bool output;
        bool engineAnswer;
        int engineCalls;
        const char* logged;
    } rows[] = {
        { "the wrong direction", channel (Direction::input, "sys", 0, false), true, true, 0, nullptr },
        { "no device id", channel (Direction::output, std::nullopt, 0, false), true, true, 0, "Missing deviceId for output channel 'Ch'" },
        { "an empty device id", channel (Direction::input, "", 0, false), false, true, 0, "Missing deviceId for input channel 'Ch'" },
        { "no index", channel (Direction::output, "sys", std::nullopt, false), true, true, 0, "Missing channelIndex for output channel 'Ch'" },
        { "an index beyond 32 bits", channel (Direction::output, "sys", std::int64_t (1) << 32, false), true, true, 0, "is out of range" },
        { "a refusal", channel (Direction::output, "sys", 0, false), true, false, 1, "Failed to set stereo pair for deviceId=sys channelIndex=0 stereo=true" },
        { "an input refusal", channel (Direction::input, "sys", 2, false), false, false, 1,
          "Failed to set input stereo pair for deviceId=sys channelIndex=2 stereo=true" },
    };
    for (const auto& row : rows)
    {
        fake->clearCalls();
        analytics.events.clear();
        fake->on.setAudioOutputChannelStereoPair = fake->on.setAudioInputChannelStereoPair = returns (row.engineAnswer);
        test::LogCapture log;
        if (row.output)
            vm->setTreatOutputChannelAsStereoPair (row.channel, true);
        else
            vm->setTreatInputChannelAsStereoPair (row.channel, true);
        EXPECT_EQ (fake->count ("setAudioOutputChannelStereoPair") + fake->count ("setAudioInputChannelStereoPair"), row.engineCalls) << row.what;
        EXPECT_FALSE (fake->called ("getAvailableOutputs")) << row.what << ": nothing reloaded";
        if (row.logged)
            EXPECT_TRUE (log.contains (row.logged)) << row.what;
        EXPECT_TRUE (analytics.events.empty()) << row.what;
    }

    // Applied: reported, reloaded, and the notification comes after the lists.
    fake->on.setAudioOutputChannelStereoPair = returns (true);
    deviceChanges = 0;
    std::size_t outputsSeen = 0;
    const auto seen = centre.addObserver (notifications::audioDeviceChanged, [&] (const Notification&) { outputsSeen = vm->availableAudioOutputChannels->size(); });
    vm->setTreatOutputChannelAsStereoPair (channel (Direction::output, "sys", 0, false), true);
    EXPECT_EQ (fake->lastCall ("setAudioOutputChannelStereoPair")->args, (std::vector<std::string> { "sys", "0", "true" }));
    ASSERT_EQ (eventNames(), (std::vector<std::string> { "audio_channel_stereo_pair_toggled" }));
    EXPECT_EQ (json::write (analytics.events[0].properties), R"({"channel_name":"Ch","direction":"output","is_stereo_pair":true})");
    EXPECT_EQ (deviceChanges, 0);
    queue.runPending();
    EXPECT_EQ (deviceChanges, 1);
    EXPECT_EQ (outputsSeen, 1u);
}

TEST_F (Settings, MidiInputsFollowTheEnginesOwnAnswer)
{
    const struct
    {
        const char* what;
        Text answer;
        std::set<std::string> engineEnabled;
        std::vector<std::string> listed;
        std::set<std::string> enabled;
        bool mismatch;
    } rows[] = {
        { "the engine enables the second", R"([{"name":"A","enabled":true},{"name":"B","enabled":false}])", { "A", "B" }, { "A", "B" }, { "A", "B" }, true },
        { "the engine disables the first", R"([{"name":"A","enabled":1},{"name":"B"}])", {}, { "A", "B" }, {}, true },
        { "names: the engine alone", R"(["A","B"])", { "B" }, { "A", "B" }, { "B" }, false },
        { "a dict of names", R"({"devices":["A"]})", { "A" }, { "A" }, { "A" }, false },
        { "a dict without devices", R"({"x":1})", { "A" }, {}, {}, false },
        { "not JSON", "[", { "A" }, {}, {}, false },
        { "invalid UTF-8", std::string ("[\"\xff\"]"), {}, {}, {}, false },
    };
    for (const auto& row : rows)
    {
        fake->on.getAvailableMidiInputDevices = returns (row.answer);
        fake->on.isMidiInputDeviceEnabled = [enabled = row.engineEnabled] (ZorviEngineBindings::Text name) {
            return name && enabled.count (std::string (*name)) > 0;
        };
        test::LogCapture log;
        const auto vm = make();
        EXPECT_EQ (vm->availableMidiDevices.get(), row.listed) << row.what;
        EXPECT_EQ (vm->enabledMidiDevices.get(), row.enabled) << row.what;
        EXPECT_EQ (log.contains ("enabled state mismatch"), row.mismatch) << row.what;
    }

    // A toggle shows what the engine applied.
    fake->on.getAvailableMidiInputDevices = returns (Text (R"(["Keys"])"));
    fake->on.isMidiInputDeviceEnabled = returns (false);
    const auto vm = make();
    analytics.events.clear();
    fake->on.enableMidiInputDevice = returns (false);
    test::LogCapture log;
    vm->toggleMidiDevice ("Keys");
    EXPECT_TRUE (vm->enabledMidiDevices->empty());
    EXPECT_TRUE (log.contains ("Failed to enable MIDI device: Keys"));
    fake->on.enableMidiInputDevice = returns (true);
    vm->toggleMidiDevice ("Keys");
    EXPECT_EQ (vm->enabledMidiDevices.get(), (std::set<std::string> { "Keys" }));
    vm->toggleMidiDevice ("Keys");
    EXPECT_TRUE (vm->enabledMidiDevices->empty());
    EXPECT_EQ (fake->lastCall ("enableMidiInputDevice")->args, (std::vector<std::string> { "Keys", "false" }));
    ASSERT_EQ (eventNames(), (std::vector<std::string> { "midi_device_toggled", "midi_device_toggled" }));
    EXPECT_EQ (json::write (analytics.events[0].properties), R"({"device_name":"Keys","enabled":true})");
    vm->refreshMidiDevices();
    vm->refreshMidiDevices();
    EXPECT_EQ (eventNames().size(), 4u);
}

TEST_F (Settings, SectionsFollowTheNotificationOnALaterTurn)
{
    const auto vm = make();
    const auto other = make();
    const auto post = [this] (juce::var info) { centre.post (notifications::selectSettingsSection, info); };
    post (userInfoFor (SettingsSection::keyboard));
    EXPECT_EQ (vm->selectedSection.get(), SettingsSection::audio) << "not at once";
    queue.runPending();
    EXPECT_EQ (vm->selectedSection.get(), SettingsSection::keyboard);
    EXPECT_EQ (other->selectedSection.get(), SettingsSection::keyboard) << "every window moves";

    for (const auto* title : { "key commands", "keyboard", "", "Nothing" })
    {
        juce::DynamicObject::Ptr info (new juce::DynamicObject());
        info->setProperty ("section", juce::String (title));
        post (juce::var (info.get()));
    }
    juce::DynamicObject::Ptr number (new juce::DynamicObject());
    number->setProperty ("section", 3);
    post (juce::var (number.get()));
    post ({});
    queue.runPending();
    EXPECT_EQ (vm->selectedSection.get(), SettingsSection::keyboard) << "titles that name no section are ignored";
}

TEST_F (Settings, ProviderKeysAreKnownOnlyAsSetAndALegacyKeyMovesIntoTheKeyring)
{
    environment.set ("OPENAI_API_KEY", "");
    ASSERT_TRUE (keychain.write (keys.keychainService(), "openai_api_key", "sk-proj-KEYRING-SECRET-0123456789abcdef", "l"));
    settings.set ("claude_api_key", std::string ("sk-ant-LEGACY-SECRET-0123456789abcdef"));
    environment.set ("GEMINI_API_KEY", "AIzaSyENV-SECRET-0123456789abcdefghijk");
    const auto vm = make();
    EXPECT_EQ (vm->providerKeysSet.get(), (std::array<bool, 5> { true, true, true, false, false }));
    EXPECT_FALSE (settings.string ("claude_api_key").has_value()) << "no longer in the clear";
    EXPECT_EQ (keychain.read (keys.keychainService(), "claude_api_key"), "sk-ant-LEGACY-SECRET-0123456789abcdef");
}
