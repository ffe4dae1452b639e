// korimbale-plugin-scanner: looks into one plug-in file for the engine, in a
// process of its own, so that a plug-in that crashes or hangs while it is
// loaded takes only this process down.
//
//   korimbale-plugin-scanner <format> <file or identifier> <result file>
//
// Writes the descriptions found (a PLUGINS element of PLUGIN elements, as
// juce::PluginDescription writes them) to the result file and exits with 0;
// any other exit, or no result file, means the scan failed.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

int main (int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    const juce::ScopedJuceInitialiser_GUI initialiser;
    const auto formatName = juce::String::fromUTF8 (argv[1]);
    const auto fileOrIdentifier = juce::String::fromUTF8 (argv[2]);
    const juce::File result (juce::String::fromUTF8 (argv[3]));

    // Only the format asked for: the others make worlds of their own (the
    // LV2 one writes a folder of its files into the temporary folder, which
    // a scan the engine stops for taking too long would leave behind).
    std::unique_ptr<juce::AudioPluginFormat> format;
#if JUCE_PLUGINHOST_VST3
    if (formatName == juce::VST3PluginFormat::getFormatName())
        format = std::make_unique<juce::VST3PluginFormat>();
#endif
#if JUCE_PLUGINHOST_LV2
    if (formatName == juce::LV2PluginFormat::getFormatName())
        format = std::make_unique<juce::LV2PluginFormat>();
#endif
    if (format == nullptr)
        return 3;

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, fileOrIdentifier);

    juce::XmlElement plugins ("PLUGINS");
    for (auto* d : found)
        plugins.addChildElement (d->createXml().release());
    return plugins.writeTo (result) ? 0 : 4;
}
