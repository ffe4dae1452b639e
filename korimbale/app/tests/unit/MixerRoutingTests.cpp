// The readers of the engine's routing documents and the routing model the
// mixer's menus and the track headers share: shown values, the choices a
// track type is offered, the two commands and their caches.
#include "ViewModels/MixerViewModel.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using routing::DeviceInfo;

namespace
{
using Names = std::vector<std::string>;
constexpr auto in = IOFetchDirection::input;
constexpr auto out = IOFetchDirection::output;
} // namespace

// A label is trimmed first. The short word of its own direction is written out, and a label that
// begins with a digit gets the word in front. The match regards case, so "in 1" stays, and so does
// "In 1" when it is read as an output.
TEST (RoutingDocuments, ChannelLabelsAreShownWithTheirWord)
{
    struct Case
    {
        const char* label;
        IOFetchDirection direction;
        const char* shown;
    };
    // Blank text becomes empty and does not turn into a bare "Input". "+ 2" begins with no digit
    // and is left alone.
    for (const auto& c : { Case { "In 1", in, "Input 1" }, Case { "Input 3", in, "Input 3" }, Case { "input 3", in, "input 3" },
                           Case { "1 + 2", in, "Input 1 + 2" }, Case { "12", in, "Input 12" }, Case { "+ 2", in, "+ 2" }, Case { "Mic 1", in, "Mic 1" },
                           Case { "   ", in, "" }, Case { "in 1", in, "in 1" }, Case { "  In 2 ", in, "Input 2" }, Case { "Out 3 + 4", out, "Output 3 + 4" },
                           Case { "Output 1", out, "Output 1" }, Case { "3", out, "Output 3" }, Case { "In 1", out, "In 1" } })
        EXPECT_EQ (routing::normalizeIOChannelLabel (c.label, c.direction), c.shown) << c.label;
}

// One device can give several entries, each with a name, a type and the selector that a command
// sends. Channels are sorted by index before they are named or paired, and names count from 1, so
// index 0 is "Input 1".
TEST (RoutingDocuments, InputDevicesAreExpandedIntoChannelsAndPairs)
{
    struct Case
    {
        const char* name;
        const char* document;
        // Compared as a whole, so the order counts. A missing type stays missing and is not
        // guessed from the name. The selector is the channel's own if it has one, else the device
        // id with the index, as "d1#0", else the shown name.
        std::vector<DeviceInfo> entries;
    };
    // A pair needs a first channel with an even index: 0 and 1 become "Input 1 + 2", while 1 and 2
    // stay two mono entries even though the device says it is a stereo pair. A pair's own labels,
    // such as L and R, are not used.
    const std::vector<Case> cases {
        { "a stereo device pairs its channels in index order",
          R"([{"deviceID":"d1","deviceType":"wave","isStereoPair":true,"channels":[{"indexInDevice":1},{"indexInDevice":0}]}])",
          { { "Input 1 + 2", "wave", "d1#0" } } },
        { "the same device as mono channels",
          R"([{"deviceID":"d1","deviceType":"wave","isStereoPair":false,"channels":[{"indexInDevice":1},{"indexInDevice":0}]}])",
          { { "Input 1", "wave", "d1#0" }, { "Input 2", "wave", "d1#1" } } },
        { "labels and selectors of mono channels; a pair takes the first selector",
          R"([{"deviceID":"m","deviceType":"wave","channels":[{"indexInDevice":0,"label":"In 1","selector":"s0"},{"indexInDevice":1,"label":"Mic","selector":"s1"}]},
              {"deviceID":"p","deviceType":"wave","isStereoPair":true,"channels":[{"indexInDevice":0,"label":"L","selector":"p0"},{"indexInDevice":1,"label":"R","selector":"p1"}]}])",
          { { "Input 1", "wave", "s0" }, { "Mic", "wave", "s1" }, { "Input 1 + 2", "wave", "p0" } } },
        { "an odd first index makes no pair",
          R"([{"deviceID":"d","deviceType":"wave","isStereoPair":true,"channels":[{"indexInDevice":1},{"indexInDevice":2}]}])",
          { { "Input 2", "wave", "d#1" }, { "Input 3", "wave", "d#2" } } },
        { "a channel without an index sorts last and is named from its label or the device",
          R"([{"name":"Card","deviceType":"wave","channels":[{"label":"Aux"},{"indexInDevice":0}]}])",
          { { "Input 1", "wave", "Input 1" }, { "Aux", "wave", "Aux" } } },
        { "a MIDI device whole", R"([{"name":"Keys","deviceID":"k1","deviceType":"midi"}])", { { "Keys", "midi", "k1" } } },
        { "a device with no name anywhere stays with an empty name", R"([{"deviceType":"midi","deviceID":"x"}])", { { "", "midi", "x" } } },
        { "an object with a devices list", R"({"devices":[{"name":"A","deviceType":"midi"}]})", { { "A", "midi", "A" } } },
        { "an object with an inputs list", R"({"inputs":[{"name":"A"}]})", { { "A", std::nullopt, "A" } } },
        { "an array of texts", R"(["A","B"])", { { "A", std::nullopt, "A" }, { "B", std::nullopt, "B" } } },
        { "text that is not JSON", "In 1, In 2", {} },
        { "a JSON word is no list", "42", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (routing::parseIOListWithTypesAndChannels (c.document, in), c.entries) << c.name;
}

// Each reader takes one routing document and has to cope with null members, missing members and
// text that is no JSON.
TEST (RoutingDocuments, NamesAliasesAndBusesAreReadTolerantly)
{
    struct NameCase
    {
        const char* document;
        // No value means that the text is not an object or that its input is switched off. Empty
        // text means an object that was read but names no input. An input without an "enabled"
        // member counts as enabled.
        std::optional<std::string> name;
    };
    for (const auto& c : { NameCase { R"({"waveInput":{"name":"In 1","enabled":true},"midiInput":null,"busInput":null})", "In 1" },
                           NameCase { R"({"waveInput":{"name":"In 1","enabled":false},"midiInput":null})", std::nullopt },
                           NameCase { R"({"waveInput":null,"midiInput":{"name":"Keys","enabled":true}})", "Keys" },
                           NameCase { R"({"waveInput":null,"midiInput":null,"maxInputs":2})", "" },
                           NameCase { R"({"inputDevice":{"name":"Dev"}})", "Dev" }, NameCase { R"({"inputName":"Late"})", "" },
                           NameCase { R"({"waveInput":{"name":"W"},"inputName":"Late"})", "W" }, NameCase { "not json", std::nullopt },
                           NameCase { "[1]", std::nullopt } })
        EXPECT_EQ (routing::extractDeviceNameFromJSON (c.document), c.name) << c.document;

    // The alias goes before the name, an empty alias falls back to the name, and the descriptive
    // name of the output level serves when there is no device.
    EXPECT_EQ (routing::extractDeviceAliasFromJSON (R"({"outputDevice":{"alias":"Speakers","name":"hw:0"}})"), std::optional<std::string> ("Speakers"));
    EXPECT_EQ (routing::extractDeviceAliasFromJSON (R"({"outputDevice":{"alias":"","name":"Speakers"}})"), std::optional<std::string> ("Speakers"));
    EXPECT_EQ (routing::extractDeviceAliasFromJSON (R"({"outputLevel":{"descriptiveOutputName":"Main"}})"), std::optional<std::string> ("Main"));
    EXPECT_EQ (routing::extractDeviceAliasFromJSON (R"({"maxInputs":1})"), std::nullopt);

    // The wave input beside the bus is ignored: this reader looks for the bus alone.
    EXPECT_EQ (routing::extractBusInputFromJSON (R"({"busInput":{"busName":"Bus3","isAuxTrack":false},"waveInput":{"name":"In 1"}})"),
               std::optional<std::string> ("Bus3"));
    EXPECT_EQ (routing::extractBusInputFromJSON (R"({"busInput":null})"), std::nullopt);
    EXPECT_EQ (routing::extractBusInputFromJSON ("plain text"), std::nullopt);
    EXPECT_EQ (routing::extractBusOutputFromJSON (R"({"busOutput":{"busName":"Bus1"}})"), std::optional<std::string> ("Bus1"));

    // "None" leads the list even when nothing else can be read. Plain text is split at its commas
    // here, unlike in the input reader, which gives nothing for it.
    EXPECT_EQ (routing::parseOutputList ("Built-in Output, Headphones"), (Names { "None", "Built-in Output", "Headphones" }));
    EXPECT_EQ (routing::parseOutputList ("[]"), (Names { "None" }));
    EXPECT_EQ (routing::parseOutputList (R"({"maxInputs":1})"), (Names { "None" }));
    EXPECT_EQ (routing::parseOutputList (R"({"alias":"Main"})"), (Names { "None", "Main" }));
    // An entry with neither an alias nor a name is left out and does not become an empty choice.
    EXPECT_EQ (routing::parseOutputList (R"([{"alias":"A"},{"x":1},{"name":"B"}])"), (Names { "None", "A", "B" }));

    // A bus with an id but no name is dropped. Neither comma-separated text nor a single object
    // outside an array is taken as a bus list.
    EXPECT_EQ (routing::parseBusList (R"([{"busName":"Bus1","busId":"1"},{"busId":"2"},{"busName":"Bus2"}])"), (Names { "Bus1", "Bus2" }));
    EXPECT_EQ (routing::parseBusList ("Bus1, Bus2"), Names {});
    EXPECT_EQ (routing::parseBusList (R"({"busName":"Bus1"})"), Names {});
    // The engine lists its buses in the order of their names as texts: the
    // list a person reads has the numbers in their order.
    EXPECT_EQ (routing::parseBusList (R"([{"busName":"Bus1"},{"busName":"Bus10"},{"busName":"Bus2"},{"busName":"Bus3"},{"busName":"Bus4"},
                                          {"busName":"Bus5"},{"busName":"Bus6"},{"busName":"Bus7"},{"busName":"Bus8"},{"busName":"Bus9"}])"),
               (Names { "Bus1", "Bus2", "Bus3", "Bus4", "Bus5", "Bus6", "Bus7", "Bus8", "Bus9", "Bus10" }));
    // Texts are accepted as well as objects. Case is ignored and digits compare as numbers, so
    // "drums 2" comes before "Drums 12"; after equal numbers the letters decide, as with 2a and
    // 2b.
    EXPECT_EQ (routing::parseBusList (R"(["Drums 12", "drums 2", "Bass", "Bus 2b", "Bus 2a"])"), (Names { "Bass", "Bus 2a", "Bus 2b", "drums 2", "Drums 12" }));
}

// These words decide for devices whose document gives no type, so a name may fit one kind, two
// kinds or none.
TEST (RoutingDocuments, DevicesAreClassifiedByWordsWithoutRegardToCase)
{
    struct Case
    {
        const char* name;
        bool midi, audioOut, audioIn;
    };
    // A name that is MIDI is not audio, even with "Out" in it. "Built-in" fits both directions, so
    // "Built-in Output" also counts as an input. "Outback" begins with the word and is still no
    // output.
    for (const auto& c : { Case { "MidiOut Port", true, false, false }, Case { "MIDI_OUT", true, false, false }, Case { "MPK mini Out", true, false, false },
                           Case { "Virtual Keys", true, false, false }, Case { "midi through", true, false, false },
                           Case { "Output 1 + 2", false, true, false }, Case { "Built-in Output", false, true, true },
                           Case { "Built-in Microphone", false, true, true }, Case { "Headphones", false, true, false }, Case { "Line In 2", false, false, true },
                           Case { "Loopback 1", false, false, false }, Case { "Master", false, false, false }, Case { "Outback", false, false, false } })
    {
        EXPECT_EQ (routing::isMidiDeviceName (c.name), c.midi) << c.name;
        EXPECT_EQ (routing::isAudioDeviceName (c.name, out), c.audioOut) << c.name;
        EXPECT_EQ (routing::isAudioDeviceName (c.name, in), c.audioIn) << c.name;
    }
}

//==============================================================================
namespace
{
// Tests call the mixer with a strip's index and check the engine's track id in the calls the fake
// recorded.
struct Routing : ::testing::Test, test::EditViewModelFixture
{
    std::unique_ptr<MixerViewModel> mixer;

    // The timeline is refreshed after the mixer is made, so the mixer sees the tracks arrive. The
    // calls are cleared last, so a test counts what it causes itself and not the set-up. Handlers
    // that the set-up may use have to be installed before this is called.
    MixerViewModel& wired (const std::string& timelineText)
    {
        // The text is copied into the handler, which outlives this call.
        fake->on.getTimeline = [timelineText] { return std::optional<std::string> (timelineText); };
        start();
        mixer = makeMixer();
        manager->refreshTimeline();
        queue.runPending();
        fake->clearCalls();
        return *mixer;
    }

    // Gives the calls of one method in the order they were made, each as text such as
    // "setInputForTrack(4, c#0)". Comparing the whole list also proves that nothing further was
    // sent.
    std::vector<std::string> sent (const std::string& method) const
    {
        std::vector<std::string> texts;
        for (const auto& c : fake->calls())
            if (c.method == method)
                texts.push_back (c.text());
        return texts;
    }
};

// Strips 0, 1 and 2 are engine tracks 4, 5 and 6: an audio, a MIDI and an aux track.
const char* threeTracks = R"({"tracks":[{"track_name":"Audio","track_id":4,"tags":[]},{"track_name":"Keys","track_id":5,"tags":["midi"]},{"track_name":"Aux","track_id":6,"tags":["aux"]}]})";
} // namespace

TEST_F (Routing, EachTrackTypeIsOfferedWhatSuitsIt)
{
    // Mixes typed and untyped outputs. A type decides where there is one; "Speakers MidiOut" has
    // none and is judged by its words. "Loopback 1" fits no kind, so it is offered to audio and
    // MIDI tracks alike.
    fake->on.getAvailableOutputsForTrack = zorvi::bridge::testing::returns (std::optional<std::string> (
        R"([{"name":"Out 1 + 2","deviceType":"wave"},{"name":"Loopback 1"},{"name":"MPK mini Out","deviceType":"midi"},
            {"name":"None","deviceType":"bus"},{"name":"Master","deviceType":"bus"},{"name":"Bus1","deviceType":"bus"},{"name":"Speakers MidiOut"}])"));
    // Bus1 stands here and among the outputs above, and none of the three output lists below shows
    // it.
    fake->on.getBusList = zorvi::bridge::testing::returns (std::optional<std::string> (R"([{"busName":"Bus1"}])"));
    // One device for each way of being sorted: channels, a MIDI type, the type "audio", and two
    // without a type that are told apart by name.
    fake->on.getAvailableInputs = zorvi::bridge::testing::returns (std::optional<std::string> (
        R"([{"name":"Card","deviceID":"c","deviceType":"wave","isStereoPair":false,"channels":[{"indexInDevice":0,"selector":"c#0"}]},
            {"name":"Keys","deviceID":"k","deviceType":"midi"},{"name":"Box","deviceID":"b","deviceType":"audio"},
            {"name":"Built-in Microphone"},{"name":"Virtual Keys"}])"));
    auto& m = wired (threeTracks);
    // "None" is in the engine's list too but appears once. The wave output is shown with its full
    // word.
    EXPECT_EQ (m.getAvailableOutputsForTrack (0, false), (Names { "None", "Output 1 + 2", "Loopback 1", "Master" }));
    EXPECT_EQ (m.getAvailableOutputsForTrack (1, false), (Names { "None", "Loopback 1", "MPK mini Out", "Master", "Speakers MidiOut" }));
    EXPECT_EQ (m.getAvailableOutputsForTrack (0, true), (Names { "None", "Output 1 + 2", "Loopback 1", "MPK mini Out", "Master", "Speakers MidiOut" }));

    EXPECT_EQ (m.getAvailableInputsForTrack (1, false), (Names { "None", "Keys", "Virtual Keys" })) << "MIDI devices for a MIDI track";
    EXPECT_EQ (m.getAvailableInputsForTrack (0, false), (Names { "None", "Input 1", "Built-in Microphone" })) << "a device typed audio is no name";
    // Options carry the selector beside the shown name and have no "None" entry. The device typed
    // audio appears here, although the list of names leaves it out.
    EXPECT_EQ (m.getAvailableInputOptionsForTrack (0, false),
               (std::vector<IOOption> { { "Input 1", "c#0" }, { "Box", "b" }, { "Built-in Microphone", "Built-in Microphone" } }));
    // The flag for the master goes before the index, so strip 1 being a MIDI track does not narrow
    // the list.
    EXPECT_EQ (m.getAvailableInputOptionsForTrack (1, true).size(), 5u) << "the master is offered every input";

    // Taken after the first reads, so a further call to the engine would show as a higher count.
    const auto asked = fake->calls().size();
    m.getAvailableOutputsForTrack (0, false);
    m.getAvailableInputsForTrack (1, false);
    m.getBusList();
    EXPECT_EQ (fake->calls().size(), asked) << "the documents are cached";
    // An index without a strip gives an empty list, without even "None".
    EXPECT_TRUE (m.getAvailableInputsForTrack (7, false).empty()) << "no strip at 7";
}

TEST_F (Routing, ShownValuesAreCachedUntilTheTrackIsRoutedOrTheDevicesChange)
{
    // The handler holds this text by reference, so assigning it changes what the engine says while
    // the mixer may still show the cached value.
    std::string input = R"({"waveInput":{"name":"In 1","enabled":true},"midiInput":null,"busInput":null})";
    fake->on.getInputForTrack = [&input] (auto) { return std::optional<std::string> (input); };
    fake->on.getOutputForTrack = zorvi::bridge::testing::returns (std::optional<std::string> (R"({"outputDevice":{"alias":"Out 1 + 2","name":"x"}})"));
    fake->on.getAvailableInputs = zorvi::bridge::testing::returns (std::optional<std::string> (R"([{"name":"In 1","deviceID":"d","deviceType":"wave"}])"));
    auto& m = wired (threeTracks);
    EXPECT_EQ (m.getInputForTrack (0, false), "Input 1");
    EXPECT_EQ (m.getOutputForTrack (0, false), "Output 1 + 2");
    input = R"({"busInput":{"busName":"Bus3"}})";
    EXPECT_EQ (m.getInputForTrack (0, false), "Input 1") << "cached";
    // Values are cached for each strip: strip 1 was not read before, so it gets the new answer
    // while strip 0 keeps the old one.
    EXPECT_EQ (m.getInputForTrack (1, false), "Bus3") << "another strip asks the engine";

    // "None" is a word for the menu; the engine gets an empty name, which clears the input.
    m.setInputForTrack (0, false, "None");
    EXPECT_EQ (sent ("setInputForTrack").back(), "setInputForTrack(4, )");
    EXPECT_EQ (m.getInputForTrack (0, false), "Bus3") << "read again after a command";

    // A device change drops what the labels say, and the lists.
    input = R"({"waveInput":{"name":"In 2","enabled":true}})";
    // Both strips hold "Bus3" by now, so both reads below show that the change dropped more than
    // one strip's value.
    centre.post (notifications::audioDeviceChanged);
    EXPECT_EQ (m.getInputForTrack (0, false), "Input 2");
    EXPECT_EQ (m.getInputForTrack (1, false), "Input 2");

    // Strip 1 is engine track 5, so an input named "5" is the track itself. The empty command
    // before the read is there to drop the cached value.
    input = R"({"waveInput":{"name":"5","enabled":true}})";
    m.setInputForTrack (1, false, "");
    EXPECT_EQ (m.getInputForTrack (1, false), "") << "the track's own id as a device name is no input";
    // (A routing reads every strip's input again: another track may have lost it.)
    const auto asked = sent ("getInputForTrack").size();
    EXPECT_EQ (m.getInputForTrack (-1, false), "");
    EXPECT_EQ (sent ("getInputForTrack").size(), asked) << "no strip at -1: the engine is not asked";
    // There is no strip 3, but with the master flag set the index does not matter.
    m.getInputForTrack (3, true);
    EXPECT_EQ (sent ("getInputForTrack").back(), "getInputForTrack(master)") << "the master by its key, the index unread";
}

// A chosen text is first looked up among the buses and then sent as a device, and the two go
// through different engine commands.
TEST_F (Routing, CommandsTellBusesDevicesAndNoneApart)
{
    fake->on.getBusList = zorvi::bridge::testing::returns (std::optional<std::string> (R"([{"busName":"Bus1"},{"busName":"Bus2"}])"));
    fake->on.getAvailableInputs = zorvi::bridge::testing::returns (std::optional<std::string> (
        R"([{"name":"Card","deviceID":"c","deviceType":"wave","channels":[{"indexInDevice":0}]},{"name":"Keys","deviceID":"k","deviceType":"midi"}])"));
    fake->on.setTrackOutputToBus = [] (auto, auto) { return true; };
    auto& m = wired (threeTracks);
    m.setOutputForTrack (0, false, "Bus2");
    // Bus names are matched with regard to case, so "bus2" is no bus and is sent as a device name.
    // "None" becomes an empty name, while noOutput is passed on as its own text.
    m.setOutputForTrack (0, false, "bus2");
    m.setOutputForTrack (0, false, "None");
    m.setOutputForTrack (0, false, TrackRouting::noOutput);
    EXPECT_EQ (sent ("setTrackOutputToBus"), (Names { "setTrackOutputToBus(4, Bus2)" }));
    EXPECT_EQ (sent ("setOutputForTrack"), (Names { "setOutputForTrack(4, bus2)", "setOutputForTrack(4, )", "setOutputForTrack(4, No Output)" }))
        << "No Output reaches the engine's disconnect";

    // The name is in the bus list, so the input goes to track 6 by the bus command and not by the
    // device command.
    m.setInputForTrack (2, false, "Bus1");
    // An input may be given by selector, as "c#0" and "k", or by its shown name, as "Keys".
    // "gone#3" fits no known entry and is not sent, so the list below has four commands for five
    // choices.
    m.setInputForTrack (0, false, "c#0");
    m.setInputForTrack (1, false, "k");
    m.setInputForTrack (1, false, "Keys");
    m.setInputForTrack (0, false, "gone#3");
    m.setInputForTrack (0, false, "");
    EXPECT_EQ (sent ("setTrackInputFromBus"), (Names { "setTrackInputFromBus(6, Bus1)" }));
    EXPECT_EQ (sent ("setInputForTrack"), (Names { "setInputForTrack(4, c#0)", "setInputForTrack(5, k)", "setInputForTrack(5, Keys)", "setInputForTrack(4, )" }))
        << "an unknown selector leaves the input as it was";

    // A disconnected output is shown with the same constant that setOutputForTrack took above, so
    // the shown value and the chosen one compare equal.
    fake->on.getOutputForTrack = zorvi::bridge::testing::returns (std::optional<std::string> (R"({"outputDevice":null,"busOutput":null,"disconnected":true})"));
    EXPECT_EQ (m.getOutputForTrack (0, false), TrackRouting::noOutput);
}

TEST_F (Routing, TheCacheIsWarmedAndDroppedWithTheEngine)
{
    // Empty lists are used on purpose: an answer with nothing in it has to be kept apart from no
    // answer yet.
    fake->on.getBusList = zorvi::bridge::testing::returns (std::optional<std::string> ("[]"));
    fake->on.getAvailableInputs = zorvi::bridge::testing::returns (std::optional<std::string> ("[]"));
    fake->on.getAvailableOutputsForTrack = zorvi::bridge::testing::returns (std::optional<std::string> (R"([{"name":"Out 1"}])"));
    fake->on.pluginsForMaster = zorvi::bridge::testing::returns (std::optional<std::string> (R"([{"id":"11","name":"Reverb"}])"));
    // Only track 5 has plugins. The id 22 is a number and not a text, and that plugin does not
    // appear in the states below. The other tracks answer an object, which holds no plugin list.
    fake->on.pluginsForTrack = [] (auto id) { return std::optional<std::string> (id == "5" ? R"([{"id":"21","name":"EQ"},{"id":22}])" : "{}"); };
    fake->on.isBypassed = [] (auto, auto plugin) { return plugin == "21"; };
    auto& m = wired (threeTracks);
    // While the engine is up this reads everything again after dropping it, so the states and
    // documents below are there before a getter asks for them.
    m.invalidateIODeviceCache();
    // The key is the track's id and the plugin's id with a colon between them, and "master" stands
    // in place of a track id.
    EXPECT_EQ (m.cachedPluginBypassStates, (std::map<std::string, bool> { { "5:21", true }, { "master:11", false } }));
    // One for the master and one for each of the three strips.
    EXPECT_EQ (m.routing().cachedAvailableOutputsRaw.size(), 4u) << "the master and every strip";
    EXPECT_EQ (m.getAvailableInputsForTrack (0, false), (Names { "None" })) << "an empty device list";
    EXPECT_TRUE (m.getAvailableInputOptionsForTrack (0, false).empty());
    const auto busCalls = fake->count ("getBusList");
    EXPECT_TRUE (m.getBusList().empty());
    EXPECT_EQ (fake->count ("getBusList"), busCalls) << "an empty bus list is kept";

    EXPECT_TRUE (m.getPluginBypassState ("5", "21"));
    const auto asked = fake->count ("isBypassed");
    // Changes the cached state without asking the engine, as the equal count of isBypassed calls
    // shows. The fake would still answer true for this plugin, so the false comes from the cache.
    m.updatePluginBypassState ("5", "21", false);
    EXPECT_FALSE (m.getPluginBypassState ("5", "21"));
    EXPECT_EQ (fake->count ("isBypassed"), asked);

    // Setting the flag is enough: the mixer follows it and drops its caches with no call from the
    // test.
    manager->isInitialized = false;
    EXPECT_FALSE (m.routing().cachedAvailableInputsRaw.has_value());
    EXPECT_TRUE (m.cachedPluginBypassStates.empty());
    // The same call that filled the caches above now leaves them empty.
    m.invalidateIODeviceCache();
    EXPECT_FALSE (m.routing().cachedBusList.has_value()) << "nothing is read while the engine is down";
}
