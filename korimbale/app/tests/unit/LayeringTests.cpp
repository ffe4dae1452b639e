// The core library of the application layer is tested without a display and
// against a fake of the bridge: none of its sources may reach a JUCE GUI
// module, the audio modules or any engine header other than the bridge's.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
const char* const coreFolders[] = { "Utils", "Platform", "Models", "Config", "Assistant", "Services", "Engine", "Managers", "Session", "Layout", "ViewModels" };

bool isForbiddenInclude (const juce::String& target)
{
    static const char* const forbiddenModules[] = { "juce_gui_basics", "juce_gui_extra", "juce_graphics", "juce_audio_devices",
                                                    "juce_audio_processors", "juce_audio_utils", "juce_audio_formats", "juce_opengl" };
    for (const auto* module : forbiddenModules)
        if (target.contains (module))
            return true;
    if (target.startsWith ("daw/") || target.startsWith ("mir/") || target.contains ("ZorviEngine.h") || target.contains ("core/Engine"))
        return true;
    // Of the engine, only the bridge's public header.
    return target.contains ("engine/") && ! target.endsWith ("bridge/ZorviEngineBindings.h");
}
} // namespace

TEST (AppCoreLayering, NoCoreSourceIncludesAGuiModuleOrAnEngineInternal)
{
    const juce::File root (KORIMBALE_APP_SOURCE_DIR);
    ASSERT_TRUE (root.isDirectory());
    int checked = 0;
    for (const auto* folder : coreFolders)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (folder), true, "*.h;*.cpp"))
        {
            const auto file = entry.getFile();
            // The platform stand-ins are a library of their own.
            if (file.getFullPathName().contains ("/Platform/Linux/"))
                continue;
            ++checked;
            juce::StringArray lines;
            file.readLines (lines);
            for (const auto& line : lines)
            {
                const auto trimmed = line.trim();
                if (! trimmed.startsWith ("#include"))
                    continue;
                const auto target = trimmed.fromFirstOccurrenceOf ("#include", false, false).trim().removeCharacters ("<>\"");
                EXPECT_FALSE (isForbiddenInclude (target)) << file.getFullPathName() << ": " << line;
            }
        }
    }
    EXPECT_GT (checked, 20);
}
