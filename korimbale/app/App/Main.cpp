#include "../Platform/Linux/LinuxPlatform.h"
#include "../Services/CommandLine.h"
#include "../Views/Utils/WindowManagerAtoms.h"
#include "KorimbaleApplication.h"

#include <cstdio>
#include <cstdlib>

namespace juce
{
// The sign-in sheet's web engine: the program started again as its process.
int juce_gtkWebkitMain (int argc, const char* argv[]);
} // namespace juce

namespace
{
// The web engine keeps its cookies, caches and storage under the XDG folders
// it is given: the program's own folder for it, so that signing out can
// remove that data and nothing of any other program's.
int runSignInWebEngine (int argc, char* argv[])
{
    const korimbale::platform::ProcessEnvironment environment;
    const korimbale::platform::XdgPlatformPaths paths (environment);
    const auto folder = paths.applicationWebDataDirectory();
    for (const auto& [variable, sub] : { std::pair { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "cache" }, { "XDG_CONFIG_HOME", "config" } })
    {
        const auto place = folder.getChildFile (sub);
        (void) place.createDirectory();
        ::setenv (variable, place.getFullPathName().toRawUTF8(), 1);
    }
    return juce::juce_gtkWebkitMain (argc, (const char**) argv);
}
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (korimbale::KorimbaleApplication)

int main (int argc, char* argv[])
{
    if (argc >= 2 && std::string_view (argv[1]) == "--juce-gtkwebkitfork-child")
        return runSignInWebEngine (argc, argv);
    // Answered before JUCE starts, so a question about the program changes nothing.
    const std::vector<std::string> arguments (argv + (argc > 0 ? 1 : 0), argv + argc);
    if (korimbale::CommandLine::asksForUsage (arguments))
    {
        const std::string program = argc > 0 ? argv[0] : "";
        std::fputs (korimbale::CommandLine::usage (program.substr (program.find_last_of ('/') + 1)).c_str(), stdout);
        return 0;
    }
    korimbale::makeWindowManagerAtomsKnown();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
