#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** The sections of the settings window, by the raw values the
    notifications carry. */
enum class SettingsSection
{
    account,
    audio,
    midi,
    keyboard,
    developer
};

inline constexpr std::array<SettingsSection, 5> allSettingsSections { SettingsSection::account, SettingsSection::audio, SettingsSection::midi,
                                                                      SettingsSection::keyboard, SettingsSection::developer };

/** "Account", "Audio", "MIDI", "Key Commands", "Developer". */
std::string_view rawValue (SettingsSection section) noexcept;

/** Exact, case-sensitive; none for any other text. */
std::optional<SettingsSection> settingsSectionFromRawValue (std::string_view text) noexcept;

/** The section a notification's user info names under "section": the
    account section when it names none, names one that does not exist, or
    is not text. */
SettingsSection settingsSectionFor (const juce::var& userInfo);

/** The user info {"section": raw value} of "selectSettingsSection". */
juce::var userInfoFor (SettingsSection section);

/** The sections the settings window lists, in order: Developer only for a
    signed-in user whose address, lower-cased, ends with "@" and the staff
    domain; with no staff domain configured it is listed. */
std::vector<SettingsSection> visibleSettingsSections (const std::optional<std::string>& signedInEmail, const std::optional<std::string>& staffEmailDomain);

} // namespace korimbale
