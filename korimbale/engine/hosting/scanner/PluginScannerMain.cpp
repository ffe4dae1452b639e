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

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : formats.getFormats())
        if (f->getName() == formatName)
            format = f;
    if (format == nullptr)
        return 3;

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, fileOrIdentifier);

    juce::XmlElement plugins ("PLUGINS");
    for (auto* d : found)
        plugins.addChildElement (d->createXml().release());
    return plugins.writeTo (result) ? 0 : 4;
}
