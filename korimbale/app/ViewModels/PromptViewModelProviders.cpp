// Which providers can answer: the picker's choices, the lists read again
// when Settings saves a key or a host, and what a request is told when the
// provider chosen cannot answer it.
#include "PromptViewModel.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"
#include "../Assistant/ProviderSetup.h"
#include "../Assistant/Actions/NameResolver.h"

#include <algorithm>

namespace korimbale
{
namespace
{
// Turns the service handle's providers into the list of choices a person picks from, and into the
// sentence shown when the chosen provider cannot answer. Both walk the table keyedLanguageModels,
// so its row order sets the order of the keyed choices and of the names in the guidance. The
// guidance takes its alternatives from providerChoices, so it offers a provider only when that
// list marks it usable.
std::optional<ProviderKey> keyedProvider (const std::string& registryKey)
{
    for (const auto& [key, provider] : keyedLanguageModels)
        if (registryKey == key)
            return provider;
    // No value means the key is not in the table: the choices then list it among the other
    // providers, and the guidance does not speak of a missing key.
    return std::nullopt;
}

std::string joinedWithOr (const std::vector<std::string>& names)
{
    return actions::alternatives (names);
}

const char* const keysPlace = "Settings \xE2\x80\xBA Account \xE2\x80\xBA Provider Keys";
} // namespace

bool PromptViewModel::hasAccountService() const
{
    // With no hook set the answer is true, so the guidance asks for a sign-in instead of saying
    // the build has no account service.
    return services.hasAccountService ? services.hasAccountService() : true;
}

std::vector<PromptViewModel::ProviderChoice> PromptViewModel::providerChoices() const
{
    std::vector<ProviderChoice> choices;
    // A keyed provider is listed as soon as it is registered, even while unavailable; the third
    // field carries that difference.
    for (const auto& [key, provider] : keyedLanguageModels)
        if (const auto registered = requests().serviceHandle()->getProvider (key))
            choices.push_back ({ key, registered->name(), registered->isAvailable() });
    for (const auto& key : requests().serviceHandle()->getAvailableProviders())
    {
        // Keyed providers were added above, and a second entry is kept out here. The auto-mix
        // service is left out of the choices altogether.
        if (keyedProvider (key) || key == assistant::lowercased (ZorviAutoMixService::providerName))
            continue;
        if (const auto registered = requests().serviceHandle()->getProvider (key))
            choices.push_back ({ key, registered->name(), true });
    }
    return choices;
}

std::string PromptViewModel::providerDisplayName (const std::string& key) const
{
    // Language providers win over audio ones with the same key. Blanks are trimmed for the audio
    // lookup alone, and a key that neither knows gives an empty name.
    if (const auto p = requests().serviceHandle()->getProvider (key))
        return p->name();
    if (const auto a = requests().serviceHandle()->getAudioProvider (assistant::trimBlanksAndLineBreaks (key)))
        return a->name();
    return {};
}

void PromptViewModel::refreshProviders()
{
    composer.refreshProviders (*requests().serviceHandle());
}

std::optional<std::string> PromptViewModel::unansweredRequestGuidance() const
{
    const auto chosen = requests().serviceHandle()->getPrimaryProvider();
    const auto available = requests().serviceHandle()->getAvailableProviders();
    // No guidance means the chosen provider is available; everything below may rely on it not
    // being so.
    if (std::find (available.begin(), available.end(), chosen) != available.end())
        return std::nullopt;

    const auto registered = requests().serviceHandle()->getProvider (chosen);
    // A choice no provider answers to (one of a build with an account service) is still named as a person reads it.
    const auto chosenName = registered != nullptr ? registered->name() : assistant::capitalized (chosen);
    const auto chosenKey = keyedProvider (chosen);
    std::vector<std::string> others;
    for (const auto& choice : providerChoices())
        if (choice.usable && choice.key != chosen)
            others.push_back (choice.name);

    std::string why;
    if (chosenKey)
        why = chosenName + " has no key";
    else if (chosen == ZorviAgentService::registryKey || chosen == "zorvi chat")
        why = hasAccountService() ? chosenName + " needs you to be signed in (Settings \xE2\x80\xBA Account)"
                                  : chosenName + " needs an account service, which this build does not have";
    else
        why = chosenName + " is not available";

    // With a keyed provider A chosen and B the one usable other, this reads "Nothing was sent: A
    // has no key. Choose B in the provider menu under the request field, or add A's key under" and
    // then the settings path.
    if (! others.empty())
        return "Nothing was sent: " + why + ". Choose " + joinedWithOr (others) + " in the provider menu under the request field"
               + (chosenKey ? ", or add " + std::string (infoFor (*chosenKey).displayName) + "'s key under " + keysPlace : std::string()) + ".";

    // Nobody can answer: say which providers there are and where a key goes.
    std::vector<std::string> names, variables;
    for (const auto& [key, provider] : keyedLanguageModels)
    {
        names.push_back (infoFor (provider).displayName);
        variables.push_back (infoFor (provider).environmentVariable);
    }
    // The first name is the table's first row, the same row whose host the closing sentence
    // mentions, so reordering the table moves both.
    if (! names.empty())
        names.front() += " (or a server of your own that speaks its chat-completions protocol)";
    return "Nothing was sent: " + (chosenKey ? std::string ("no provider has a key yet") : why + ", and no provider has a key yet")
           + ". The assistant answers through " + joinedWithOr (names) + " with a key of your own: add one under " + keysPlace + ", or set "
           + joinedWithOr (variables) + " before starting Korimbale. For a server on this machine, set " + infoFor (keyedLanguageModels[0].second).displayName
           + "'s host there to its address (http://127.0.0.1 and its port) beside the key.";
}

} // namespace korimbale
