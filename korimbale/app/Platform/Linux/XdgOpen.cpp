/*
 * Both entry points end in one helper that starts xdg-open as a child process. A link must first
 * pass a scheme and character check, while a file's full path goes as it is.
 */
#include "XdgOpen.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace korimbale::platform
{

namespace
{
bool spawnXdgOpen (const std::string& argument)
{
    std::string program = "xdg-open";
    char* argv[] = { program.data(), const_cast<char*> (argument.c_str()), nullptr };
    pid_t pid = 0;
    if (posix_spawnp (&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    // A detached thread waits for the child so that no zombie stays and the caller is not held up;
    // true therefore means started, not opened.
    std::thread ([pid] {
        int status = 0;
        (void) waitpid (pid, &status, 0);
    }).detach();
    return true;
}
} // namespace

bool xdgOpenLink (const std::string& address)
{
    if (address.rfind ("https://", 0) != 0)
        return false;
    for (const auto c : address)
        if ((unsigned char) c <= ' ' || (unsigned char) c >= 0x7f)
            return false;
    return spawnXdgOpen (address);
}

bool xdgOpen (const juce::File& target)
{
    return spawnXdgOpen (target.getFullPathName().toStdString());
}

} // namespace korimbale::platform
