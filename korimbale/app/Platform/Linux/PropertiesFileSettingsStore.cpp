#include "LinuxPlatform.h"

#include "../../Utils/Json.h"

namespace korimbale::platform
{
namespace
{
juce::PropertiesFile::Options optionsFor (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.applicationName = PlatformPaths::applicationFolderName;
    options.filenameSuffix = file.getFileExtension();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Saved on every change: a setting must survive a crash right after it.
    options.millisecondsBeforeSaving = 0;
    options.ignoreCaseOfKeyNames = false;
    return options;
}

std::string encode (const SettingValue& v)
{
    return std::visit ([] (const auto& x) { return json::write (json::Json (x)); }, v);
}

std::optional<SettingValue> decode (const juce::String& text)
{
    const auto parsed = json::parse (text.toStdString());
    if (! parsed.has_value())
        return std::nullopt;
    if (parsed->is_boolean())
        return SettingValue (parsed->get<bool>());
    if (parsed->is_number_integer() && ! parsed->is_number_unsigned())
        return SettingValue (parsed->get<std::int64_t>());
    if (parsed->is_number())
        return SettingValue (parsed->get<double>());
    if (parsed->is_string())
        return SettingValue (parsed->get<std::string>());
    return std::nullopt;
}
} // namespace

PropertiesFileSettingsStore::PropertiesFileSettingsStore (const juce::File& f)
{
    (void) f.getParentDirectory().createDirectory();
    file = std::make_unique<juce::PropertiesFile> (f, optionsFor (f));
}

PropertiesFileSettingsStore::~PropertiesFileSettingsStore()
{
    file->saveIfNeeded();
}

juce::File PropertiesFileSettingsStore::getFile() const
{
    return file->getFile();
}

juce::File PropertiesFileSettingsStore::standardFile (const PlatformPaths& paths)
{
    return paths.applicationConfigDirectory().getChildFile ("settings.xml");
}

std::optional<SettingValue> PropertiesFileSettingsStore::value (const std::string& key) const
{
    if (! file->containsKey (key))
        return std::nullopt;
    return decode (file->getValue (key));
}

void PropertiesFileSettingsStore::setValue (const std::string& key, std::optional<SettingValue> v)
{
    if (v.has_value())
        file->setValue (key, juce::String (encode (*v)));
    else
        file->removeValue (key);
}

} // namespace korimbale::platform
