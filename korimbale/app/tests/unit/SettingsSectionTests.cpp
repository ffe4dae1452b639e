#include "Config/StaffEmailDomain.h"
#include "Services/SettingsSection.h"

#include <gtest/gtest.h>

using namespace korimbale;

TEST (SettingsSections, TheSectionANotificationNamesElseAccount)
{
    const auto info = [] (juce::var value) {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("section", value);
        return juce::var (o.get());
    };
    const struct
    {
        const char* what;
        juce::var userInfo;
        SettingsSection section;
    } cases[] = {
        { "MIDI", info ("MIDI"), SettingsSection::midi },
        { "Key Commands", info ("Key Commands"), SettingsSection::keyboard },
        { "Developer", info ("Developer"), SettingsSection::developer },
        { "Audio", info ("Audio"), SettingsSection::audio },
        { "another letter case", info ("midi"), SettingsSection::account },
        { "no such section", info ("Plugins"), SettingsSection::account },
        { "not text", info (3), SettingsSection::account },
        { "no section entry", juce::var (new juce::DynamicObject()), SettingsSection::account },
        { "no user info", juce::var(), SettingsSection::account },
    };
    for (const auto& c : cases)
        EXPECT_EQ (settingsSectionFor (c.userInfo), c.section) << c.what;
    for (const auto section : allSettingsSections)
        EXPECT_EQ (settingsSectionFor (userInfoFor (section)), section) << rawValue (section);
}

TEST (SettingsSections, DeveloperIsListedOnlyForStaffWhereAStaffDomainIsConfigured)
{
    using S = SettingsSection;
    const std::vector<S> all { S::account, S::audio, S::midi, S::keyboard, S::developer };
    const std::vector<S> withoutDeveloper { S::account, S::audio, S::midi, S::keyboard };
    const struct
    {
        std::optional<std::string> email, domain;
        const std::vector<S>& sections;
    } cases[] = {
        { "dev@korimbale.test", "korimbale.test", all },
        { "Dev@KORIMBALE.Test", "korimbale.test", all },
        { "dev@eu.korimbale.test", "korimbale.test", withoutDeveloper },
        { "dev@korimbale.test.example.org", "korimbale.test", withoutDeveloper },
        { "korimbale.test", "korimbale.test", withoutDeveloper },
        { "dev@notkorimbale.test", "korimbale.test", withoutDeveloper },
        { std::nullopt, "korimbale.test", withoutDeveloper },
        { std::nullopt, std::nullopt, all },
        { "ada@example.org", std::nullopt, all },
    };
    for (const auto& c : cases)
        EXPECT_EQ (visibleSettingsSections (c.email, c.domain), c.sections) << c.email.value_or ("(none)") << " / " << c.domain.value_or ("(none)");

    for (const auto& [configured, domain] : { std::pair<json::Json, std::optional<std::string>> { json::Json::object(), std::nullopt },
                                              { json::Json { { "StaffEmailDomain", "" } }, std::nullopt },
                                              { json::Json { { "StaffEmailDomain", "@Korimbale.Test " } }, "korimbale.test" },
                                              { json::Json { { "StaffEmailDomain", 3 } }, std::nullopt } })
        EXPECT_EQ (staffEmailDomain (AppProperties (configured)), domain) << configured.dump();
}
