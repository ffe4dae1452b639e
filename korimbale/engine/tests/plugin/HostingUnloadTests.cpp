// A program that hosted Dravo ends cleanly: JUCE's shutdown unloads the
// plug-in modules, and nothing of a hosted plug-in may still run or still be
// destroyed after its module is gone. Each case runs in a child process of
// this program, so that its exit status is what is checked.
#include "../unit/EngineTestSupport.h"

#include "core/EngineInternals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace zorvi::test;

namespace
{
constexpr const char* childVariable = "KORIMBALE_UNLOAD_CASE";
const juce::File dravoBundle (KORIMBALE_DRAVO_VST3);

enum class Ending
{
    engineDestroyed,   // the engine goes before JUCE shuts down
    engineLeftToTheEnd // the engine is still alive when JUCE shuts down
};

std::set<std::string> threadsOfThisProcess()
{
    std::set<std::string> ids;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
        ids.insert (entry.getFile().getFileName().toStdString());
    return ids;
}

// Made before Dravo's module is loaded, so JUCE's shutdown deletes it just
// after the module is unloaded: then no thread that came with the plug-in
// may still run.
struct UnloadProbe : private juce::DeletedAtShutdown
{
    explicit UnloadProbe (bool& threadOutlivedTheModule) : outlived (threadOutlivedTheModule) {}
    ~UnloadProbe() override
    {
        for (const auto& id : threadsOfThisProcess())
            if (before.count (id) == 0)
                outlived = true;
    }
    const std::set<std::string> before = threadsOfThisProcess();
    bool& outlived;
};

// Dravo on a track, one block played through the null device, then the
// program's end: JUCE shut down (which unloads the modules) and exit; 5 when
// a thread of the plug-in outlived its module.
int hostDravoAndEnd (Ending ending)
{
    TempFolder tmp;
    const auto vst3 = tmp.dir.getChildFile ("vst3");
    vst3.createDirectory();
    if (! dravoBundle.createSymbolicLink (vst3.getChildFile (dravoBundle.getFileName()), true))
        return 2;
    auto options = nullDeviceOptions (tmp.dir);
    options.scanPlugins = true;
    options.pluginScanner = juce::File (KORIMBALE_PLUGIN_SCANNER);
    options.pluginScanTimeoutMs = 20000;
    options.pluginSearchPaths["VST3"] = juce::FileSearchPath (vst3.getFullPathName());

    auto engine = std::make_unique<ZorviEngine> (options);
    if (! engine->newAudioTrack())
        return 3;
    // The host's own timer thread runs from here on, so it is not counted.
    juce::Timer::callAfterDelay (1, [] {});
    pumpMessagesFor (20);
    bool threadOutlivedTheModule = false;
    new UnloadProbe (threadOutlivedTheModule);
    auto* track = daw::getAudioTracks (*engine->getEdit()).getLast();
    if (track == nullptr || ! engine->addPluginToTrack (zorvi::idText (*track).c_str(), "Dravo"))
        return 4;
    auto* dev = engine->getDeviceManager()->getNullDevice();
    juce::AudioBuffer<float> out (dev->getNumDeviceOutputs(), engine->getDeviceManager()->getBlockSize());
    dev->processBlock (nullptr, out);
    pumpMessagesFor (5);

    if (ending == Ending::engineDestroyed)
    {
        engine.reset();
        pumpMessagesFor (5);
    }
    else
    {
        // What the application does when its message loop has already ended.
        (void) engine.release();
    }
    juce::shutdownJuce_GUI();
    return threadOutlivedTheModule ? 5 : 0;
}

// The status of this program run as a child on one case.
int runChild (Ending ending)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string value = std::to_string (static_cast<int> (ending));
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        ::setenv (childVariable, value.c_str(), 1);
        // An OpenMP pool (the SoundFont synthesiser's) is the library's, kept
        // to the process's end by design: with one thread there is none.
        ::setenv ("OMP_NUM_THREADS", "1", 1);
        ::execl (self.toRawUTF8(), self.toRawUTF8(), filter.c_str(), static_cast<char*> (nullptr));
        ::_exit (127);
    }
    int status = 0;
    if (::waitpid (pid, &status, 0) != pid)
        return -1;
    return status;
}
} // namespace

TEST (HostingUnload, AProgramThatHostedDravoEndsCleanly)
{
    if (const char* chosen = std::getenv (childVariable))
        std::exit (hostDravoAndEnd (static_cast<Ending> (std::atoi (chosen))));

    ASSERT_TRUE (dravoBundle.isDirectory()) << dravoBundle.getFullPathName();
    for (const auto ending : { Ending::engineDestroyed, Ending::engineLeftToTheEnd })
    {
        SCOPED_TRACE (ending == Ending::engineDestroyed ? "engine destroyed first" : "engine left to the end");
        const int status = runChild (ending);
        ASSERT_NE (status, -1);
        EXPECT_FALSE (WIFSIGNALED (status)) << "the program died of signal " << WTERMSIG (status);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status;
    }
}
