/*
 * Maps settings sections to the texts a notification carries and back, and picks the sections the
 * window lists. The texts are written out in rawValue alone; the reverse lookup walks
 * allSettingsSections and compares against it, so both directions stay in step. settingsSectionFor
 * undoes userInfoFor and turns whatever it cannot read into the account section.
 */
#include "SettingsSection.h"

namespace korimbale
{

std::string_view rawValue (SettingsSection section) noexcept
{
    switch (section)
    {
        case SettingsSection::account:
            return "Account";
        case SettingsSection::audio:
            return "Audio";
        case SettingsSection::midi:
            return "MIDI";
        case SettingsSection::keyboard:
            return "Key Commands";
        case SettingsSection::developer:
            return "Developer";
    }
    return "Account";
}

std::optional<SettingsSection> settingsSectionFromRawValue (std::string_view text) noexcept
{
    for (const auto section : allSettingsSections)
        if (rawValue (section) == text)
            return section;
    return std::nullopt;
}

SettingsSection settingsSectionFor (const juce::var& userInfo)
{
    const auto* info = userInfo.getDynamicObject();
    if (info == nullptr || ! info->hasProperty ("section"))
        return SettingsSection::account;
    const auto& value = info->getProperty ("section");
    if (! value.isString())
        return SettingsSection::account;
    return settingsSectionFromRawValue (value.toString().toStdString()).value_or (SettingsSection::account);
}

juce::var userInfoFor (SettingsSection section)
{
    // The Ptr owns the new object until the returned var takes its own reference, so the object
    // outlives this function.
    juce::DynamicObject::Ptr info (new juce::DynamicObject());
    const auto raw = rawValue (section);
    info->setProperty ("section", juce::String (raw.data(), raw.size()));
    return juce::var (info.get());
}

std::vector<SettingsSection> visibleSettingsSections (const std::optional<std::string>& email, const std::optional<std::string>& staffDomain)
{
    std::vector<SettingsSection> shown;
    bool staff = ! staffDomain.has_value();
    if (staffDomain && email)
    {
        const auto address = juce::String::fromUTF8 (email->c_str()).toLowerCase();
        staff = address.endsWith ("@" + juce::String::fromUTF8 (staffDomain->c_str()).toLowerCase());
    }
    for (const auto section : allSettingsSections)
        if (section != SettingsSection::developer || staff)
            shown.push_back (section);
    return shown;
}

} // namespace korimbale
