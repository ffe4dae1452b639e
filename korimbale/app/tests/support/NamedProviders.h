#pragma once
// Providers that answer to a name and are always available, for the tests
// of which provider a choice lands on (each fails a request it is sent).
#include "Assistant/AIService.h"

#include <string>

namespace korimbale::test
{
class NamedProvider final : public AIProvider
{
public:
    explicit NamedProvider (std::string n) : providerName (std::move (n)) {}
    std::string name() const override { return providerName; }
    bool isAvailable() const override { return true; }
    AIResult processPrompt (const std::string&, const ContextSystemPrompt&, const AIOptions&, std::shared_ptr<const CancellationToken>) override
    {
        return AIError::providerUnavailable (providerName);
    }
    std::string providerName;
};

class NamedAudioProvider final : public AudioProvider
{
public:
    explicit NamedAudioProvider (std::string n) : providerName (std::move (n)) {}
    std::string name() const override { return providerName; }
    bool isAvailable() const override { return true; }
    AudioResult generateAudio (const std::string&, std::optional<int>, std::optional<std::int64_t>, std::optional<std::string>,
                               std::shared_ptr<const CancellationToken>, const std::optional<std::string>&) override
    {
        return AudioGenerationError (AudioGenerationError::Kind::providerUnavailable, providerName);
    }
    std::string providerName;
};
} // namespace korimbale::test
