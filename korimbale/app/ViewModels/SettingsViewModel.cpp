/*
 * Keeps the audio, MIDI and provider key state of the settings page in step with the engine and
 * the stored settings. The engine's lists arrive as JSON text in several shapes, which the parse
 * helpers turn into names or numbers, or into an empty list on failure. Setters ask the engine
 * first and publish a value once it is accepted; a device change then reads formats and channels
 * again and posts a notification. The engine's own change callback takes the same path after a hop
 * to the main queue.
 */
#include "SettingsViewModel.h"

#include "../Utils/Log.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("SettingsViewModel: ");

using Json = json::Json;

juce::String text (const std::string& s)
{
    return utf8 (s);
}

/** The run-time type of a parsed value, as the log lines name it. */
juce::String typeName (const Json& value)
{
    return value.type_name();
}

/** The text parsed, when it is an array or an object; the parser's words otherwise. */
std::variant<Json, std::string> parseListText (const std::string& text)
{
    const auto doc = json::parse (text);
    if (! doc)
        return std::string ("not JSON");
    // Valid JSON can still be a bare value such as 44100. Callers look for lists, so it is refused
    // here with a text they put in their log line.
    if (! doc->is_array() && ! doc->is_object())
        return std::string ("the top level is neither an array nor an object");
    return *doc;
}

/** A plain decimal integer: an optional sign, digits, nothing else. */
std::optional<std::int64_t> decimalInteger (const std::string& text)
{
    std::int64_t value = 0;
    // `from_chars` accepts a minus sign but no plus, so a leading plus is stepped over by hand:
    // "+48" is read as 48. The size test leaves a lone "+" in place, which `from_chars` then
    // refuses.
    const auto* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars (begin, end, value);
    // Comparing `ptr` with `end` refuses trailing text: "512" gives 512, while "512 samples",
    // "48.0", an empty text and a value beyond 64 bits all give nothing.
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

/** A number's integer value (truncated), when it has one a 64-bit integer holds. */
std::optional<std::int64_t> integerOf (const Json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
    {
        const auto d = value.get<double>();
        // The bound lies just under 2^63 (about 9.22e18), because converting a double outside the
        // integer's range is undefined. NaN and the infinities are refused as well; 44100.7
        // becomes 44100.
        if (std::isfinite (d) && std::abs (d) < 9.0e18)
            return (std::int64_t) d;
    }
    return std::nullopt;
}

/** A value that reaches the engine fits its 32-bit integers. */
std::optional<int> engineInt (std::int64_t value)
{
    // Checked so that the cast below cannot change the value: 2147483647 passes, 2147483648 gives
    // nothing, and the setters treat that like a refusal by the engine.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return (int) value;
}

// Accepts an array of texts, an array of objects with a "name" text, or an object whose "devices"
// is an array of texts. Any other structure is logged and yields no names. Order and duplicates
// are kept as the engine gave them; `which` serves the log lines alone.
std::vector<std::string> parseDeviceNames (const ZorviEngineBindings::TextResult& answer, const char* which)
{
    const juce::String w (which);
    if (! answer || answer->empty())
    {
        log ("No " + w + " devices string returned from engine");
        return {};
    }
    log ("Raw " + w + " devices string: " + text (*answer));
    auto parsed = parseListText (*answer);
    if (const auto* why = std::get_if<std::string> (&parsed))
    {
        log ("Failed to decode " + w + " devices: " + text (*why));
        return {};
    }
    const auto& doc = std::get<Json> (parsed);
    log ("Parsed " + w + " devices JSON type: " + typeName (doc));
    std::vector<std::string> names;
    const auto allTexts = [] (const Json& a) { return a.is_array() && std::all_of (a.begin(), a.end(), [] (const Json& e) { return e.is_string(); }); };
    const auto allObjects = [] (const Json& a) { return a.is_array() && std::all_of (a.begin(), a.end(), [] (const Json& e) { return e.is_object(); }); };
    // `all_of` holds for an empty array, so [] is taken by this branch and gives an empty list
    // without the line about an unexpected structure.
    if (allTexts (doc))
    {
        for (const auto& e : doc)
            names.push_back (e.get<std::string>());
        log ("Found " + juce::String ((int) names.size()) + " " + w + " devices as array of strings");
    }
    else if (allObjects (doc))
    {
        // Objects without a "name" text are passed over, while the count logged below is that of
        // the whole array.
        for (const auto& e : doc)
            if (const auto name = e.find ("name"); name != e.end() && name->is_string())
                names.push_back (name->get<std::string>());
        log ("Found " + juce::String ((int) doc.size()) + " " + w + " devices as array of dictionaries");
    }
    else if (doc.is_object() && doc.contains ("devices") && allTexts (doc["devices"]))
    {
        for (const auto& e : doc["devices"])
            names.push_back (e.get<std::string>());
        log ("Found " + juce::String ((int) names.size()) + " " + w + " devices in dict");
    }
    else
        log ("Unexpected " + w + " devices JSON structure: " + text (doc.dump()));
    return names;
}

// Accepts an array of integers, of mixed numbers, of decimal texts, or of objects that hold the
// value under `objectKey`. Elements that have no 64-bit integer value are left out one by one, so
// a single odd entry does not cost the whole list.
std::vector<std::int64_t> parseNumbers (const ZorviEngineBindings::TextResult& answer, const char* which, const char* objectKey)
{
    const juce::String w (which);
    if (! answer || answer->empty())
    {
        log ("No " + w + " string returned from engine");
        return {};
    }
    log ("Raw " + w + " string: " + text (*answer));
    auto parsed = parseListText (*answer);
    if (const auto* why = std::get_if<std::string> (&parsed))
    {
        log ("Failed to decode " + w + ": " + text (*why));
        return {};
    }
    const auto& doc = std::get<Json> (parsed);
    log ("Parsed " + w + " JSON type: " + typeName (doc));
    std::vector<std::int64_t> values;
    // The tests run from the narrowest shape to the wider one: [44100, 48000] passes as integers,
    // while [44100, 48000.5] fails there, is taken as numbers and gives 44100 and 48000. A top
    // level object fails each test and ends in the last branch.
    const auto every = [&doc] (auto test) { return doc.is_array() && std::all_of (doc.begin(), doc.end(), test); };
    const auto count = juce::String ((int) doc.size());
    if (every ([] (const Json& e) { return e.is_number_integer(); }))
    {
        for (const auto& e : doc)
            values.push_back (e.get<std::int64_t>());
        log ("Found " + count + " " + w + " as array of Int");
    }
    else if (every ([] (const Json& e) { return e.is_number(); }))
    {
        for (const auto& e : doc)
            if (const auto v = integerOf (e))
                values.push_back (*v);
        log ("Found " + count + " " + w + " as array of NSNumber");
    }
    else if (every ([] (const Json& e) { return e.is_string(); }))
    {
        for (const auto& e : doc)
            if (const auto v = decimalInteger (e.get<std::string>()))
                values.push_back (*v);
        log ("Found " + count + " " + w + " as array of String");
    }
    else if (every ([] (const Json& e) { return e.is_object(); }))
    {
        for (const auto& e : doc)
        {
            // The value may be a number or a decimal text: with `objectKey` "rate", both {"rate":
            // 48000} and {"rate": "48000"} add 48000. An object without the key adds nothing.
            const auto found = e.find (objectKey);
            if (found == e.end())
                continue;
            if (auto v = integerOf (*found))
                values.push_back (*v);
            else if (found->is_string())
                if (auto parsedText = decimalInteger (found->get<std::string>()))
                    values.push_back (*parsedText);
        }
        if (std::string_view (objectKey) == "samples")
            log ("Found " + count + " " + w + " as array of dictionaries, extracted " + juce::String ((int) values.size()) + " values");
        else
            log ("Found " + count + " " + w + " as array of dictionaries");
    }
    else
        log ("Unexpected " + w + " JSON structure: " + text (doc.dump()));
    // Sorted after whichever branch ran, so callers get ascending values whatever the engine's
    // order: 96000, 44100 comes back as 44100, 96000. Duplicates stay.
    std::sort (values.begin(), values.end());
    return values;
}
} // namespace

//==============================================================================
SettingsViewModel::SettingsViewModel (ZorviEngineManager* manager) : SettingsViewModel (manager, Services {}) {}

// Fills the page's state at once, then listens for requests to show a section. With no manager or
// no engine yet, the device loads just log that and return, while the provider keys are still
// looked up; `setEngineManager` can load the devices later.
SettingsViewModel::SettingsViewModel (ZorviEngineManager* manager, Services s) : engineManager (manager),
                                                                                 services (s)
{
    loadAudioDevices();
    loadMidiDevices();
    loadAPIKeys();
    // A later turn of the main queue, also when posted on it.
    sectionRequests = services.notifications.addObserver (notifications::selectSettingsSection, [this] (const Notification& n) {
        // A request counts when it carries an object with a text under "section" that names a
        // known section; others are ignored without a log line.
        const auto* info = n.userInfo.getDynamicObject();
        if (info == nullptr || ! info->getProperty ("section").isString())
            return;
        const auto section = settingsSectionFromRawValue (info->getProperty ("section").toString().toStdString());
        if (! section)
            return;
        // The section is copied into the posted work, which is tied to this object weakly because
        // the object may be destroyed before the queue gets there.
        services.scheduler.post (weakSelf.bind ([s = *section] (SettingsViewModel& self) { self.selectedSection = s; }));
    });
}

SettingsViewModel::~SettingsViewModel()
{
    // The engine can outlive this object, so its callback is taken out here and not left
    // installed.
    stopAudioDeviceChangedCallback();
}

std::shared_ptr<ZorviEngineBindings> SettingsViewModel::engine() const
{
    // Asked for on each call and not stored, so one null test in a caller covers both a missing
    // manager and a manager without an engine. The shared pointer keeps the engine alive while the
    // caller works with it.
    return engineManager != nullptr ? engineManager->getEngineInstance() : nullptr;
}

void SettingsViewModel::setEngineManager (ZorviEngineManager* manager)
{
    // Replaced first, because the loads below reach the engine through this pointer.
    engineManager = manager;
    loadAudioDevices();
    loadMidiDevices();
    if (callbackInstalled)
    {
        // The flag still speaks for the former engine. Unless it is cleared,
        // `startAudioDeviceChangedCallback` returns early and the new engine gets no callback.
        callbackInstalled = false;
        startAudioDeviceChangedCallback();
    }
}

// Callers post this after their fields are updated, so an observer that reads them finds the new
// state. Changes of the sample rate or buffer size alone do not post it.
void SettingsViewModel::postDeviceChanged()
{
    services.notifications.post (notifications::audioDeviceChanged);
}

//==============================================================================
void SettingsViewModel::loadAudioDevices()
{
    const auto bindings = engine();
    if (bindings == nullptr)
    {
        log ("No engine available for audio device list");
        return;
    }
    log ("Loading audio devices...");
    // This read sets `bufferSize` from the engine. The restore comes after it, so that a
    // remembered size which the engine accepts is the one left showing.
    readAudioDeviceState (*bindings);
    applyRememberedBufferSize (*bindings);
    loadAudioChannels();
    log ("Loaded " + juce::String ((int) availableAudioInputDevices->size()) + " input devices, " + juce::String ((int) availableAudioOutputDevices->size())
         + " output devices, " + juce::String ((int) availableSampleRates->size()) + " sample rates, " + juce::String ((int) availableBufferSizes->size())
         + " buffer sizes");
}

// Reads the device lists, the current devices and the formats. `chosenIsInput` tells which side
// the caller has just set: true leaves the input name alone, false the output name. When empty it
// equals neither, so both names are read.
void SettingsViewModel::readAudioDeviceState (ZorviEngineBindings& bindings, std::optional<bool> chosenIsInput)
{
    availableAudioInputDevices = parseDeviceNames (bindings.getAvailableAudioInputDevices(), "input");
    availableAudioOutputDevices = parseDeviceNames (bindings.getAvailableAudioOutputDevices(), "output");

    // The loop gives input and output the same treatment. Both answers are fetched while the list
    // is built, also for the side that is then skipped.
    for (const auto& [device, answer, which, input] :
         { std::tuple<Published<std::string>*, ZorviEngineBindings::TextResult, const char*, bool> { &audioInputDevice, bindings.getAudioInputDevice(), "input", true },
           { &audioOutputDevice, bindings.getAudioOutputDevice(), "output", false } })
    {
        // The device just chosen shows as chosen.
        if (chosenIsInput == input)
            continue;
        // A missing answer and an empty one are treated alike, so this read does not leave a blank
        // device name on the page.
        if (answer && ! answer->empty())
        {
            *device = *answer;
            log ("Current audio " + juce::String (which) + " device: " + text (*answer));
        }
        else
        {
            *device = std::string ("No Device");
            log ("No audio " + juce::String (which) + " device currently selected");
        }
    }
    readAudioFormats (bindings);
}

void SettingsViewModel::readAudioFormats (ZorviEngineBindings& bindings)
{
    // The last argument is the key to look under when the engine lists objects instead of plain
    // numbers.
    availableSampleRates = parseNumbers (bindings.getAvailableSampleRates(), "sample rates", "rate");
    availableBufferSizes = parseNumbers (bindings.getAvailableBufferSizes(), "buffer sizes", "samples");

    // A rate below 1 means that none is set; `sampleRate` then keeps the value it had.
    if (const auto rate = bindings.getSampleRate(); rate >= 1)
    {
        sampleRate = rate;
        log ("Current sample rate: " + juce::String (rate) + " Hz");
    }
    else
        log ("No sample rate currently set");
    // The same rule holds for the size, though without a log line.
    if (const auto size = bindings.getBufferSize(); size >= 1)
        bufferSize = size;
}

void SettingsViewModel::applyRememberedBufferSize (ZorviEngineBindings& bindings)
{
    // The remembered size is applied only when the device runs at another
    // one: opening the window must not restart a device that already runs
    // as it should. A stored value no device can take never reaches one.
    const auto current = bindings.getBufferSize();
    // A missing setting reads as 0, and a value below 1 counts as nothing remembered, so 0 or -5
    // leads straight to the engine's own size.
    const auto saved = services.settings.integer (lastBufferSizeSetting).value_or (0);
    const auto savedForEngine = saved >= 1 ? engineInt (saved) : std::nullopt;
    const char* found = "Current buffer size from engine: ";
    const char* none = "No buffer size currently set";
    // With 256 remembered and the engine at 512, the engine is asked for 256. With 512 remembered,
    // nothing is set and the 512 is published further down.
    if (savedForEngine && *savedForEngine != current)
    {
        if (bindings.setBufferSize (*savedForEngine))
        {
            bufferSize = *savedForEngine;
            log ("Restored buffer size from UserDefaults: " + juce::String (*savedForEngine) + " samples");
            return;
        }
        // A refused size falls through to the engine's value read at the top; these two texts make
        // the log line say why that value is used.
        found = "Failed to restore saved buffer size, using engine value: ";
        none = "Failed to restore buffer size and engine has no value";
    }
    else if (saved >= 1 && ! savedForEngine)
        log ("The saved buffer size is out of range; the engine's is kept");
    if (current >= 1)
    {
        bufferSize = current;
        log (juce::String (found) + juce::String (current) + " samples");
    }
    else
        log (none);
}

void SettingsViewModel::refreshAudioDevices()
{
    log ("Refreshing audio devices...");
    // Emptied first, since `loadAudioDevices` returns without touching the lists when there is no
    // engine: old entries would otherwise stay on the page. The current device names, rate and
    // size are not cleared.
    availableAudioInputDevices.set ({});
    availableAudioOutputDevices.set ({});
    availableAudioInputChannels.set ({});
    availableAudioOutputChannels.set ({});
    availableSampleRates.set ({});
    availableBufferSizes.set ({});
    loadAudioDevices();
    services.analytics.track ("audio_devices_refreshed", json::OrderedJson::object());
    postDeviceChanged();
}

void SettingsViewModel::setAudioInputDevice (const std::string& name)
{
    const auto bindings = engine();
    if (bindings == nullptr)
        return log ("No engine available for audio input device control");
    // Taken before the field changes, because the analytics event below names both devices.
    const auto previous = audioInputDevice.get();
    // The engine decides first. On a refusal no field has changed yet, so the page keeps the
    // previous device and no event or notification goes out.
    if (! bindings->setAudioInputDevice (name))
        return log ("Failed to set audio input device to: " + text (name));
    audioInputDevice = name;
    log ("Set audio input device to: " + text (name));
    services.analytics.track ("audio_input_device_changed", { { "device_name", name }, { "previous_device", previous } });
    // Another device (of another type, JACK's among them) has its own rates,
    // sizes and partner device: all of it is read again, at once.
    readAudioDeviceState (*bindings, true);
    loadAudioChannels();
    postDeviceChanged();
}

void SettingsViewModel::setAudioOutputDevice (const std::string& name)
{
    const auto bindings = engine();
    if (bindings == nullptr)
        return log ("No engine available for audio output device control");
    const auto previous = audioOutputDevice.get();
    if (! bindings->setAudioOutputDevice (name))
        return log ("Failed to set audio output device to: " + text (name));
    audioOutputDevice = name;
    log ("Set audio output device to: " + text (name));
    services.analytics.track ("audio_output_device_changed", { { "device_name", name }, { "previous_device", previous } });
    // Passing false keeps the output name just chosen and reads the input name again, as the
    // engine may have changed it along with the output.
    readAudioDeviceState (*bindings, false);
    loadAudioChannels();
    postDeviceChanged();
}

void SettingsViewModel::setSampleRate (std::int64_t rate)
{
    const auto bindings = engine();
    if (bindings == nullptr)
        return log ("No engine available for sample rate control");
    const auto old = sampleRate.get();
    const auto forEngine = engineInt (rate);
    // A rate beyond 32 bits is refused before the engine is asked, and ends in the same log line
    // as a refusal by the engine; `sampleRate` keeps its value in both cases.
    if (! forEngine || ! bindings->setSampleRate (*forEngine))
        return log ("Failed to set sample rate to: " + juce::String (rate) + " Hz");
    sampleRate = rate;
    log ("Set sample rate to: " + juce::String (rate) + " Hz");
    services.analytics.track ("audio_sample_rate_changed", { { "old_sample_rate", old }, { "new_sample_rate", rate } });
}

void SettingsViewModel::setBufferSize (std::int64_t size)
{
    const auto bindings = engine();
    if (bindings == nullptr)
        return log ("No engine available for buffer size control");
    const auto old = bufferSize.get();
    const auto forEngine = engineInt (size);
    if (! forEngine || ! bindings->setBufferSize (*forEngine))
        return log ("Failed to set buffer size to: " + juce::String (size) + " samples");
    bufferSize = size;
    // Saved only once the engine has taken the size, so `applyRememberedBufferSize` does not bring
    // back one that was refused here.
    services.settings.set (lastBufferSizeSetting, SettingValue (size));
    log ("Set buffer size to: " + juce::String (size) + " samples and saved to UserDefaults");
    services.analytics.track ("audio_buffer_size_changed", { { "old_buffer_size", old }, { "new_buffer_size", size } });
}

//==============================================================================
void SettingsViewModel::startAudioDeviceChangedCallback()
{
    // A repeated call does nothing. The flag is set at the end, so a call made without an engine
    // leaves it false and a later one can still install the callback.
    if (callbackInstalled)
        return;
    const auto bindings = engine();
    if (bindings == nullptr)
        return log ("No engine available to set audio device changed callback");
    // The engine may call it from any thread: the work goes to the main queue.
    bindings->setAudioDeviceChangedCallback ([weak = weakSelf.weak(), &scheduler = services.scheduler] {
        // The weak reference is locked inside the posted work, on the main queue: this object may
        // go between the engine's call and that turn, and then nothing runs. The scheduler is
        // captured by reference and must outlive the installed callback.
        scheduler.post ([weak] {
            if (auto alive = weak.lock())
                (*alive)->handleAudioDeviceChangedFromEngine();
        });
    });
    callbackInstalled = true;
}

void SettingsViewModel::stopAudioDeviceChangedCallback()
{
    if (! callbackInstalled)
        return;
    // Without an engine there is nothing to remove the callback from, yet the flag is cleared all
    // the same, so that a later start can install it anew.
    if (const auto bindings = engine())
        bindings->removeAudioDeviceChangedCallback();
    callbackInstalled = false;
}

void SettingsViewModel::handleAudioDeviceChangedFromEngine()
{
    // Looked up again, because the engine may have gone between its callback and this turn of the
    // queue.
    const auto bindings = engine();
    if (bindings == nullptr)
        return;
    audioInputDevice = bindings->getAudioInputDevice().value_or ("No Device");
    audioOutputDevice = bindings->getAudioOutputDevice().value_or ("No Device");
    // A device that changed on its own (a server that went, one that came)
    // runs at its own rates and sizes: the page shows them at once.
    availableAudioInputDevices = parseDeviceNames (bindings->getAvailableAudioInputDevices(), "input");
    availableAudioOutputDevices = parseDeviceNames (bindings->getAvailableAudioOutputDevices(), "output");
    // The remembered buffer size is not applied on this path: the page takes over the size the
    // device now runs at.
    readAudioFormats (*bindings);
    loadAudioChannels();
    postDeviceChanged();
}

//==============================================================================
void SettingsViewModel::loadMidiDevices()
{
    const auto bindings = engine();
    if (bindings == nullptr)
        return log ("No engine available for MIDI device list");
    log ("Loading MIDI devices...");
    // Each failure after the engine check leaves through this, so an answer that cannot be read
    // empties both lists and does not leave devices from an earlier load showing. Without an
    // engine the lists stay as they were.
    const auto empty = [this] {
        availableMidiDevices.set ({});
        enabledMidiDevices.set ({});
    };
    const auto answer = bindings->getAvailableMidiInputDevices();
    if (! answer || answer->empty())
    {
        log ("No devices string returned from engine");
        return empty();
    }
    log ("Raw devices string: " + text (*answer));
    // JSON text has to be UTF-8, so other bytes are turned away before the parser sees them.
    if (! juce::CharPointer_UTF8::isValidString (answer->data(), (int) answer->size()))
    {
        log ("Failed to convert devices string to data");
        return empty();
    }
    auto parsed = parseListText (*answer);
    if (const auto* why = std::get_if<std::string> (&parsed))
    {
        log ("Failed to decode MIDI devices: " + text (*why));
        log ("Error details: " + text (*why));
        return empty();
    }
    const auto& doc = std::get<Json> (parsed);
    log ("Parsed JSON object type: " + typeName (doc));
    std::vector<std::string> names;
    std::set<std::string> enabled;
    const auto texts = [] (const Json& a) { return a.is_array() && std::all_of (a.begin(), a.end(), [] (const Json& e) { return e.is_string(); }); };
    const auto objects = doc.is_array() && std::all_of (doc.begin(), doc.end(), [] (const Json& e) { return e.is_object(); });
    // An empty array passes this test as well, so having no devices is an ordinary result and both
    // lists end up empty.
    if (objects)
    {
        log ("Found " + juce::String ((int) doc.size()) + " devices as array of dictionaries");
        for (const auto& e : doc)
        {
            const auto name = e.find ("name");
            if (name == e.end() || ! name->is_string())
                continue;
            const auto n = name->get<std::string>();
            names.push_back (n);
            log ("Found device: " + text (n));
            const auto on = e.find ("enabled");
            // The flag may be a boolean or a number: true, 1 and 1.0 count as enabled, while 2,
            // the text "true" and a missing key do not.
            if (on != e.end() && ((on->is_boolean() && on->get<bool>()) || (on->is_number() && on->get<double>() == 1.0)))
            {
                enabled.insert (n);
                log ("Device '" + text (n) + "' is enabled (from JSON)");
            }
        }
    }
    else if (texts (doc) || (doc.is_object() && doc.contains ("devices") && texts (doc["devices"])))
    {
        // The condition above has established that a value which is not an array is an object with
        // "devices", so this lookup cannot miss.
        const auto& list = doc.is_array() ? doc : doc["devices"];
        log ("Found " + juce::String ((int) list.size()) + (doc.is_array() ? " devices as array of strings" : " devices in dict"));
        for (const auto& e : list)
        {
            names.push_back (e.get<std::string>());
            // A plain list of names carries no flag, so the engine is asked about each one.
            if (bindings->isMidiInputDeviceEnabled (names.back()))
                enabled.insert (names.back());
        }
    }
    else
    {
        log ("Unexpected JSON structure: " + text (doc.dump()));
        return empty();
    }
    availableMidiDevices = names;
    // The engine's own answer wins over what the list says.
    for (const auto& n : names)
    {
        // After this loop the set holds just those listed names that the engine reports as
        // enabled: a device marked on in the list but off in the engine is taken out, and one the
        // other way round is put in.
        const bool listed = enabled.count (n) > 0;
        const bool engineSays = bindings->isMidiInputDeviceEnabled (n);
        if (listed == engineSays)
            continue;
        log ("Warning - Device '" + text (n) + "' enabled state mismatch: JSON=" + (listed ? "true" : "false") + ", Engine=" + (engineSays ? "true" : "false"));
        if (engineSays)
            enabled.insert (n);
        else
            enabled.erase (n);
    }
    // Published after the corrections, so observers do not see the set as the list alone gave it.
    enabledMidiDevices = enabled;
    log ("Loaded " + juce::String ((int) names.size()) + " devices, " + juce::String ((int) enabled.size()) + " enabled");
}

void SettingsViewModel::refreshMidiDevices()
{
    log ("Refreshing MIDI devices...");
    // Cleared here because `loadMidiDevices` leaves the lists untouched when there is no engine.
    availableMidiDevices.set ({});
    enabledMidiDevices.set ({});
    loadMidiDevices();
    services.analytics.track ("midi_devices_refreshed", json::OrderedJson::object());
}

void SettingsViewModel::toggleMidiDevice (const std::string& name)
{
    const auto bindings = engine();
    if (bindings == nullptr)
        return log ("No engine available for MIDI device control");
    // The direction comes from the published set and not from the engine. The set is changed below
    // only after the engine agrees, so after a failure the next toggle tries the same direction
    // again.
    const bool wasEnabled = enabledMidiDevices->count (name) > 0;
    if (! bindings->enableMidiInputDevice (name, ! wasEnabled))
        return log (juce::String ("Failed to ") + (wasEnabled ? "disable" : "enable") + " MIDI device: " + text (name));
    enabledMidiDevices.modify ([&] (std::set<std::string>& set) {
        if (wasEnabled)
            set.erase (name);
        else
            set.insert (name);
    });
    services.analytics.track ("midi_device_toggled", { { "device_name", name }, { "enabled", ! wasEnabled } });
}

//==============================================================================
void SettingsViewModel::loadAPIKeys()
{
    // Keys an earlier version left in the plain settings move into the
    // keyring here; only whether each is set is kept.
    services.keys.setupKeys();
    // One slot for each entry of `providerKeyOrder`, in the same order. The loop writes a slot per
    // entry, so this size has to grow when a provider is added there.
    std::array<bool, 5> set {};
    for (std::size_t i = 0; i < providerKeyOrder.size(); ++i)
    {
        const auto& info = infoFor (providerKeyOrder[i]);
        const auto fromEnvironment = services.environment.get (info.environmentVariable);
        // One of three places is enough: a non-empty environment variable, a stored key, or a
        // non-empty plain setting. The test stops at the first hit, so the key store is not asked
        // when the environment already has the key.
        set[i] = (fromEnvironment && ! fromEnvironment->empty()) || services.keys.storedKey (providerKeyOrder[i]).has_value()
                 || services.settings.string (info.storedName).value_or ("") != "";
    }
    providerKeysSet = set;
}

// Finds the key's place in `providerKeyOrder` and returns the flag that `loadAPIKeys` put at that
// place; a key outside the order counts as not set. The answer is as old as the last load.
bool SettingsViewModel::isProviderKeySet (ProviderKey key) const
{
    for (std::size_t i = 0; i < providerKeyOrder.size(); ++i)
        if (providerKeyOrder[i] == key)
            return providerKeysSet.get()[i];
    return false;
}

} // namespace korimbale
