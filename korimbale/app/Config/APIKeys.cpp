#include "APIKeys.h"

#include "../Utils/Log.h"

namespace korimbale
{
namespace
{
bool hasWhiteSpaceOrControl (std::string_view v)
{
    for (const auto c : v)
        if ((unsigned char) c <= ' ' || c == 0x7f)
            return true;
    return false;
}

bool isBase64URL (std::string_view part)
{
    if (part.empty())
        return false;
    for (const auto c : part)
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

std::size_t indexOf (ProviderKey key)
{
    return (std::size_t) key;
}
} // namespace

const ProviderKeyInfo& infoFor (ProviderKey key) noexcept
{
    return providerKeys[indexOf (key)];
}

bool isPlausibleKey (ProviderKey key, std::string_view v) noexcept
{
    if (v.empty() || hasWhiteSpaceOrControl (v) || v.size() > 4096)
        return false;
    switch (key)
    {
        case ProviderKey::openAI:
            return startsWith (v, "sk-") && v.size() >= 20;
        case ProviderKey::claude:
            return startsWith (v, "sk-ant-") && v.size() >= 20;
        case ProviderKey::gemini:
            return startsWith (v, "AIza") && v.size() >= 30;
        case ProviderKey::stability:
            return startsWith (v, "sk-") && v.size() >= 20;
        case ProviderKey::elevenLabs:
            return v.size() >= 20;
        case ProviderKey::adminJWT:
        {
            const auto first = v.find ('.');
            const auto second = first == std::string_view::npos ? first : v.find ('.', first + 1);
            if (second == std::string_view::npos || v.find ('.', second + 1) != std::string_view::npos)
                return false;
            return isBase64URL (v.substr (0, first)) && isBase64URL (v.substr (first + 1, second - first - 1)) && isBase64URL (v.substr (second + 1));
        }
    }
    return false;
}

APIKeys::APIKeys (const Environment& env, SecretStore& secrets, EnvUserDefaults& defaults)
    : environment (env),
      keychain (secrets),
      settings (defaults)
{
}

std::string APIKeys::keychainService() const
{
    return "com.korimbale.provider-keys." + settings.environmentIdentifier();
}

std::string APIKeys::resolve (ProviderKey key) const
{
    const auto& info = infoFor (key);
    if (auto fromEnvironment = environment.get (info.environmentVariable); fromEnvironment.has_value() && ! fromEnvironment->empty())
        return *fromEnvironment;
    if (auto fromKeychain = keychain.read (keychainService(), info.storedName); fromKeychain.has_value() && ! fromKeychain->empty())
        return *fromKeychain;
    if (auto legacy = settings.string (info.storedName); legacy.has_value() && ! legacy->empty())
        return *legacy;
    return {};
}

std::string APIKeys::value (ProviderKey key) const
{
    const std::scoped_lock guard (lock);
    auto& slot = resolved[indexOf (key)];
    if (! slot.has_value())
        slot = resolve (key);
    return *slot;
}

void APIKeys::setupKeys()
{
    for (const auto& info : providerKeys)
    {
        const auto resolvedValue = value (info.key);
        const auto legacy = settings.string (info.storedName);

        if (! resolvedValue.empty() && isPlausibleKey (info.key, resolvedValue) && storedKey (info.key) != resolvedValue)
        {
            if (! storeKey (info.key, resolvedValue))
            {
                logLine (juce::String ("APIKeys: Could not keep the ") + info.displayName + " key in the keychain");
                continue;
            }
        }

        // A key left in the clear by an earlier version goes once the
        // keychain holds one.
        if (legacy.has_value() && storedKey (info.key).has_value())
        {
            settings.set (info.storedName, std::nullopt);
            logLine (juce::String ("APIKeys: Moved the ") + info.displayName + " key from the settings file to the keychain");
        }
    }
}

std::string APIKeys::debugInfo() const
{
    std::string text = "APIKeys status:\n";
    for (const auto& info : providerKeys)
    {
        const auto v = value (info.key);
        text += std::string ("  ") + info.displayName + ": " + (isPlausibleKey (info.key, v) ? "✅ Configured" : "❌ Missing") + "\n";
    }
    text += "To set a key, export one of OPENAI_API_KEY, CLAUDE_API_KEY, GEMINI_API_KEY, STABILITY_API_KEY, ELEVENLABS_API_KEY or ADMIN_JWT "
            "before starting Korimbale (it is then kept in the keychain), or enter it in Settings.\n";
    return text;
}

std::optional<std::string> APIKeys::storedKey (ProviderKey key) const
{
    auto stored = keychain.read (keychainService(), infoFor (key).storedName);
    if (stored.has_value() && stored->empty())
        return std::nullopt;
    return stored;
}

bool APIKeys::storeKey (ProviderKey key, const std::string& v)
{
    const auto& info = infoFor (key);
    const bool stored = keychain.write (keychainService(), info.storedName, v, std::string ("Korimbale ") + info.displayName + " key");
    if (stored)
        refresh (key);
    return stored;
}

bool APIKeys::removeStoredKey (ProviderKey key)
{
    const bool removed = keychain.remove (keychainService(), infoFor (key).storedName);
    refresh (key);
    return removed;
}

void APIKeys::refresh (ProviderKey key)
{
    // Read outside the lock (the keychain may take a moment), then swapped in.
    auto now = resolve (key);
    const std::scoped_lock guard (lock);
    resolved[indexOf (key)] = std::move (now);
}

APIKeys& APIKeys::shared()
{
    static APIKeys keys (Environment::shared(), SecretStore::shared(), EnvUserDefaults::shared());
    return keys;
}

} // namespace korimbale
