// A small VST3 host for the editor's GUI test: it loads a bundle the way any
// host does, shows the plug-in's editor in a window of the editor's size and
// renders audio blocks on a thread of its own at the pace of real time (no
// device: the blocks are dropped), so program changes take effect as in a
// host that plays.
//
// Standard output, one line per event:
//   ready X Y W H        the editor is on screen at these screen bounds
//   program N NAME       the program the host sees, whenever it changes
//   preset N / engine N  the plug-in's "Preset" and "Engine" parameters
//   editor closed|open   after the commands below
// Standard input, one command per line: "program N" (a host program change),
// "close" and "open" (the editor window), "quit".
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void say (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

int plainValue (juce::AudioProcessorParameter* parameter, int maximum)
{
    return parameter != nullptr ? juce::roundToInt (parameter->getValue() * float (maximum)) : -1;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Dravo Host", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }
};

class EditorHost : public juce::JUCEApplication,
                   private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Dravo Host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        const auto bundle = commandLine.unquoted().trim();
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);
        juce::String error = "no plug-in in " + bundle;
        if (! types.isEmpty())
            plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        if (plugin == nullptr)
        {
            say ("error " + error);
            setApplicationReturnValue (1);
            quit();
            return;
        }
        plugin->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
        presetParameter = parameterNamed (*plugin, "Preset");
        engineParameter = parameterNamed (*plugin, "Engine");

        audio = std::thread ([this] { play(); });
        commands = std::thread ([this] { readCommands(); });
        openEditor();
        startTimerHz (10);
    }

    void shutdown() override
    {
        stopTimer();
        window.reset();
        running = false;
        if (audio.joinable())
            audio.join();
        // The command reader may sit in a read of standard input: it holds
        // nothing of ours once `running` is down, so it is left to the exit.
        if (commands.joinable())
            commands.detach();
        plugin.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    void openEditor()
    {
        if (auto* editor = plugin->createEditorIfNeeded())
            window = std::make_unique<HostWindow> (editor);
        else
            say ("error the plug-in has no editor");
        announcedReady = false;
    }

    void play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds (int (1.0e6 * blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    void readCommands()
    {
        std::string line;
        while (running && std::getline (std::cin, line))
        {
            const auto command = juce::String (line).trim();
            juce::MessageManager::callAsync ([this, command] { perform (command); });
        }
    }

    void perform (const juce::String& command)
    {
        if (command.startsWith ("program "))
            plugin->setCurrentProgram (command.fromFirstOccurrenceOf (" ", false, false).getIntValue());
        else if (command == "close")
        {
            window.reset();
            say ("editor closed");
        }
        else if (command == "open" && window == nullptr)
        {
            openEditor();
            say ("editor open");
        }
        else if (command == "quit")
            quit();
    }

    void timerCallback() override
    {
        if (window != nullptr && ! announcedReady)
            if (auto* editor = window->getContentComponent(); editor != nullptr && editor->isShowing())
            {
                const auto b = editor->getScreenBounds();
                say ("ready " + juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " "
                     + juce::String (b.getHeight()));
                announcedReady = true;
            }

        const int program = plugin->getCurrentProgram();
        if (program != lastProgram)
        {
            lastProgram = program;
            say ("program " + juce::String (program) + " " + plugin->getProgramName (program));
        }
        const int preset = plainValue (presetParameter, 511);
        if (preset != lastPreset)
        {
            lastPreset = preset;
            say ("preset " + juce::String (preset));
        }
        const int engine = plainValue (engineParameter, 2);
        if (engine != lastEngine)
        {
            lastEngine = engine;
            say ("engine " + juce::String (engine));
        }
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorParameter* presetParameter = nullptr;
    juce::AudioProcessorParameter* engineParameter = nullptr;
    std::unique_ptr<HostWindow> window;
    std::atomic<bool> running { true };
    std::thread audio, commands;
    bool announcedReady = false;
    int lastProgram = -2, lastPreset = -2, lastEngine = -2;
};
} // namespace

START_JUCE_APPLICATION (EditorHost)
