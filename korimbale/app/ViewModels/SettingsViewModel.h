#pragma once

#include "../Config/APIKeys.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Models/AudioChannelInfo.h"
#include "../Services/SettingsSection.h"
#include "../Utils/Reactive/NotificationCenter.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/Reactive/WeakSelf.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

/** The audio driver: one, and nothing changes it. */
enum class AudioDriverType
{
    coreAudio
};

/** The state behind one settings window: the section shown, the engine's
    audio devices, rates, buffer sizes and channels, its MIDI inputs, and
    whether each provider key is set (never the key). Every change goes to
    the engine through the bridge on the message thread, and what shows is
    what the engine answers after it: a refused change leaves what was shown. */
class SettingsViewModel
{
public:
    struct Services
    {
        Scheduler& scheduler = Scheduler::shared();
        NotificationCenter& notifications = NotificationCenter::shared();
        EnvUserDefaults& settings = EnvUserDefaults::shared();
        Analytics& analytics = Analytics::shared();
        APIKeys& keys = APIKeys::shared();
        const Environment& environment = Environment::shared();
    };

    /** The provider keys the window tells about, in this order. */
    static constexpr std::array<ProviderKey, 5> providerKeyOrder { ProviderKey::openAI, ProviderKey::claude, ProviderKey::gemini, ProviderKey::stability,
                                                                   ProviderKey::elevenLabs };

    explicit SettingsViewModel (ZorviEngineManager* engineManager);
    SettingsViewModel (ZorviEngineManager* engineManager, Services services);
    ~SettingsViewModel();

    SettingsViewModel (const SettingsViewModel&) = delete;
    SettingsViewModel& operator= (const SettingsViewModel&) = delete;

    Signal<> changed;
    Published<SettingsSection> selectedSection { SettingsSection::audio, changed };
    Published<AudioDriverType> audioDriverType { AudioDriverType::coreAudio, changed };
    Published<std::string> audioInputDevice { std::string ("No Device"), changed };
    Published<std::string> audioOutputDevice { std::string ("No Device"), changed };
    Published<std::vector<std::string>> availableAudioInputDevices { {}, changed };
    Published<std::vector<std::string>> availableAudioOutputDevices { {}, changed };
    Published<std::vector<AudioChannelInfo>> availableAudioInputChannels { {}, changed };
    Published<std::vector<AudioChannelInfo>> availableAudioOutputChannels { {}, changed };
    Published<std::int64_t> sampleRate { 44100, changed };
    Published<std::int64_t> bufferSize { 512, changed };
    Published<std::vector<std::int64_t>> availableSampleRates { {}, changed };
    Published<std::vector<std::int64_t>> availableBufferSizes { {}, changed };
    Published<std::vector<std::string>> availableMidiDevices { {}, changed };
    Published<std::set<std::string>> enabledMidiDevices { {}, changed };
    /** Whether each key of providerKeyOrder is set, in that order. */
    Published<std::array<bool, 5>> providerKeysSet { {}, changed };

    //==============================================================================
    void setEngineManager (ZorviEngineManager* engineManager);

    void loadAudioDevices();
    void refreshAudioDevices();
    void setAudioInputDevice (const std::string& name);
    void setAudioOutputDevice (const std::string& name);
    void setSampleRate (std::int64_t rate);
    void setBufferSize (std::int64_t size);

    void startAudioDeviceChangedCallback();
    void stopAudioDeviceChangedCallback();
    bool isAudioDeviceChangedCallbackInstalled() const noexcept { return callbackInstalled; }

    //==============================================================================
    void loadAudioChannels();
    std::vector<AudioChannelInfo> displayAudioInputChannels() const { return groupStereoPairsForDisplay (availableAudioInputChannels.get()); }
    std::vector<AudioChannelInfo> displayAudioOutputChannels() const { return groupStereoPairsForDisplay (availableAudioOutputChannels.get()); }
    void setTreatInputChannelAsStereoPair (const AudioChannelInfo& channel, bool isStereoPair);
    void setTreatOutputChannelAsStereoPair (const AudioChannelInfo& channel, bool isStereoPair);

    /** Neighbouring channels the engine pairs, as one entry ("Input 1 + 2"). */
    static std::vector<AudioChannelInfo> groupStereoPairsForDisplay (std::vector<AudioChannelInfo> channels);
    /** The engine's input or output list as channels: tolerant of its shapes,
        MIDI and virtual devices left out. */
    static std::vector<AudioChannelInfo> parseAudioChannels (const std::string& jsonText, AudioChannelInfo::Direction defaultDirection);

    //==============================================================================
    void loadMidiDevices();
    void refreshMidiDevices();
    void toggleMidiDevice (const std::string& name);

    /** Whether each provider key is set: read through the provider keys
        (environment, keyring, the plain setting of earlier versions, which
        moves into the keyring and leaves the settings file). */
    void loadAPIKeys();
    bool isProviderKeySet (ProviderKey key) const;

    /** The settings key of the remembered buffer size. */
    static constexpr const char* lastBufferSizeSetting = "last_buffer_size";

private:
    std::shared_ptr<ZorviEngineBindings> engine() const;
    void applyRememberedBufferSize (ZorviEngineBindings& bindings);
    /** The device lists, the devices in use (but the one just chosen, input
        or output) and readAudioFormats, as the engine has them now. */
    void readAudioDeviceState (ZorviEngineBindings& bindings, std::optional<bool> chosenIsInput = std::nullopt);
    /** The device's rates and sizes and the rate and size it runs at. */
    void readAudioFormats (ZorviEngineBindings& bindings);
    void handleAudioDeviceChangedFromEngine();
    void setStereoPair (const AudioChannelInfo& channel, bool isStereoPair, AudioChannelInfo::Direction direction);
    void postDeviceChanged();

    ZorviEngineManager* engineManager = nullptr;
    Services services;
    bool callbackInstalled = false;
    Connection sectionRequests;
    WeakSelf<SettingsViewModel> weakSelf { *this };
};

} // namespace korimbale
