#include "../Services/CommandLine.h"
#include "KorimbaleApplication.h"

#include <cstdio>

JUCE_CREATE_APPLICATION_DEFINE (korimbale::KorimbaleApplication)

int main (int argc, char* argv[])
{
    // Answered before JUCE starts, so a question about the program changes nothing.
    const std::vector<std::string> arguments (argv + (argc > 0 ? 1 : 0), argv + argc);
    if (korimbale::CommandLine::asksForUsage (arguments))
    {
        const std::string program = argc > 0 ? argv[0] : "";
        std::fputs (korimbale::CommandLine::usage (program.substr (program.find_last_of ('/') + 1)).c_str(), stdout);
        return 0;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
