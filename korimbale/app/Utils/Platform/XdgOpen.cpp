/*
 * Starts xdg-open on a path without waiting for it, so true means only that the process started.
 */
#include "XdgOpen.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace korimbale::platform
{

bool xdgOpen (const juce::File& target)
{
    const auto path = target.getFullPathName().toStdString();
    std::string program = "xdg-open";
    char* argv[] = { program.data(), const_cast<char*> (path.c_str()), nullptr };
    pid_t pid = 0;
    if (posix_spawnp (&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    // Waits for the child off the caller's thread, or it would stay a zombie.
    std::thread ([pid] {
        int status = 0;
        (void) waitpid (pid, &status, 0);
    }).detach();
    return true;
}

} // namespace korimbale::platform
