#pragma once

#include "../Platform/Environment.h"
#include "../Platform/SecretStore.h"
#include "../Platform/SettingsStore.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** The provider keys and the administrator token. */
enum class ProviderKey
{
    openAI,
    claude,
    gemini,
    stability,
    elevenLabs,
    adminJWT
};

struct ProviderKeyInfo
{
    ProviderKey key;
    const char* displayName;
    const char* environmentVariable;
    /** The key's name in the keychain, and the user setting under which
        earlier versions kept it in the clear. */
    const char* storedName;
};

inline constexpr std::array<ProviderKeyInfo, 6> providerKeys { {
    { ProviderKey::openAI, "OpenAI", "OPENAI_API_KEY", "openai_api_key" },
    { ProviderKey::claude, "Claude", "CLAUDE_API_KEY", "claude_api_key" },
    { ProviderKey::gemini, "Gemini", "GEMINI_API_KEY", "gemini_api_key" },
    { ProviderKey::stability, "Stability AI", "STABILITY_API_KEY", "stability_api_key" },
    { ProviderKey::elevenLabs, "ElevenLabs", "ELEVENLABS_API_KEY", "elevenlabs_api_key" },
    { ProviderKey::adminJWT, "Admin JWT", "ADMIN_JWT", "admin_jwt_token" },
} };

const ProviderKeyInfo& infoFor (ProviderKey key) noexcept;

/** Whether a text looks like a key of that provider: no white space, a
    plausible length, and the provider's prefix where it has one; a token of
    three dot-separated base64url parts for the administrator token. */
bool isPlausibleKey (ProviderKey key, std::string_view value) noexcept;

/** The provider keys. Each is the environment variable when it is set and
    not empty, else the one kept in the keychain, else the plain user setting
    of earlier versions, else empty; nothing is built in. Each is resolved
    once per instance and again whenever Settings stores or removes it, so a
    key saved there is the one the next request sends. Keys are never written
    to the settings file, logged or shown. Safe to ask from any thread. */
class APIKeys
{
public:
    APIKeys (const Environment& environment, SecretStore& keychain, EnvUserDefaults& settings);

    std::string value (ProviderKey key) const;

    std::string openAIKey() const { return value (ProviderKey::openAI); }
    std::string claudeKey() const { return value (ProviderKey::claude); }
    std::string geminiKey() const { return value (ProviderKey::gemini); }
    std::string stabilityKey() const { return value (ProviderKey::stability); }
    std::string elevenLabsKey() const { return value (ProviderKey::elevenLabs); }
    std::string adminJWTToken() const { return value (ProviderKey::adminJWT); }

    /** Keeps the resolved keys in the keychain, so a key given once through
        the environment is found again in later runs; keys that earlier
        versions left in the plain settings move into the keychain and leave
        the settings. A key that fails its format check is not stored; nothing
        is removed from the keychain. */
    void setupKeys();

    /** A status line per provider ("✅ Configured" or "❌ Missing") and how
        to set the keys; never any part of a key. */
    std::string debugInfo() const;

    /** The key kept in the keychain (for the settings window), and changing
        it there; the change is what `value` answers from then on (unless the
        environment sets that key, which wins). */
    std::optional<std::string> storedKey (ProviderKey key) const;
    bool storeKey (ProviderKey key, const std::string& value);
    bool removeStoredKey (ProviderKey key);

    /** False once keys saved now last only for this run (no keyring answers). */
    bool keychainPersists() const { return keychain.persists(); }

    /** The keychain service of this environment's provider keys. */
    std::string keychainService() const;

    static APIKeys& shared();

private:
    std::string resolve (ProviderKey key) const;
    /** Resolves the key again now, on the thread that changed it. */
    void refresh (ProviderKey key);

    const Environment& environment;
    SecretStore& keychain;
    EnvUserDefaults& settings;
    mutable std::mutex lock;
    mutable std::array<std::optional<std::string>, providerKeys.size()> resolved;
};

} // namespace korimbale
