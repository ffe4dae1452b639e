#pragma once

#include "../Platform/SettingsStore.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/Reactive/Scheduler.h"
#include "../Utils/Reactive/WeakSelf.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korimbale
{

/** One model the backend agent can run, as the picker shows it. */
struct AgentModelChoice
{
    std::string id;
    std::string displayName;
    bool operator== (const AgentModelChoice&) const = default;
};

/** The Developer tab's state: the agent's model, the onboarding flags and
    the demo sessions. Built afresh each time the tab shows, so it reads what
    is stored then. Message thread; the model list is fetched on a worker. */
class DeveloperSettingsModel
{
public:
    /** The backend's model list, or the failure's text; blocks, so it runs
        on a worker. */
    using ModelLoader = std::function<std::variant<std::vector<AgentModelChoice>, std::string>()>;
    using BackgroundRunner = std::function<void (Task)>;

    static constexpr const char* agentModelSetting = "agent_model_id";
    static constexpr const char* defaultAgentModel = "gpt-5.1";

    DeveloperSettingsModel (EnvUserDefaults& settings, ModelLoader loader, Scheduler& mainQueue = Scheduler::shared(), BackgroundRunner runner = {});

    Signal<> changed;
    Published<bool> alwaysShowOnboarding { false, changed };
    Published<std::string> demoStatus { std::string(), changed };
    Published<std::vector<AgentModelChoice>> availableModels { {}, changed };
    Published<std::string> selectedModelId { std::string(), changed };
    Published<bool> isLoadingModels { false, changed };
    Published<std::optional<std::string>> modelLoadError { std::nullopt, changed };

    /** The models, or the chosen id alone while none are loaded. */
    std::vector<AgentModelChoice> pickerItems() const;

    void loadModels();
    /** The person's choice, stored under "agent_model_id". */
    void selectModel (const std::string& id);
    void setAlwaysShowOnboarding (bool on);
    void resetOnboardingNow();
    void reinstallDemoSessions (const juce::File& resourceFolder, const juce::File& demoFolder);
    void resetDemoInstallFlag();

private:
    EnvUserDefaults& settings;
    ModelLoader loader;
    Scheduler& mainQueue;
    BackgroundRunner runInBackground;
    WeakSelf<DeveloperSettingsModel> weakSelf { *this };
};

} // namespace korimbale
