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
