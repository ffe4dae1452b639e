/*
 * Resolves the user's folders from the given environment first and from the system or a folder
 * below home second. The base folders are worked out anew on each call, while Music and Documents
 * come from running xdg-user-dir and are kept by name, under a lock, for the life of the object.
 */
#include "LinuxPlatform.h"

namespace korimbale::platform
{

XdgPlatformPaths::XdgPlatformPaths (const Environment& env) : environment (env) {}

juce::File XdgPlatformPaths::homeDirectory() const
{
    const auto home = environment.get ("HOME").value_or (std::string());
    // JUCE also counts a leading "~" as absolute, so the slash is checked too. An empty HOME fails
    // the first test, before front() would read it.
    if (juce::File::isAbsolutePath (home) && home.front() == '/')
        return juce::File (home);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File XdgPlatformPaths::baseDirectory (const char* variable, const char* fallbackBelowHome) const
{
    // A relative value is invalid and ignored, as the base-folder rules ask.
    const auto value = environment.get (variable).value_or (std::string());
    if (! value.empty() && value.front() == '/')
        return juce::File (value);
    return homeDirectory().getChildFile (fallbackBelowHome);
}

juce::File XdgPlatformPaths::configDirectory() const
{
    return baseDirectory ("XDG_CONFIG_HOME", ".config");
}

juce::File XdgPlatformPaths::dataDirectory() const
{
    return baseDirectory ("XDG_DATA_HOME", ".local/share");
}

juce::File XdgPlatformPaths::cacheDirectory() const
{
    return baseDirectory ("XDG_CACHE_HOME", ".cache");
}

juce::File XdgPlatformPaths::userDirectory (const char* name, const char* fallbackBelowHome) const
{
    // Held while the child process runs, so a second caller waits and then finds the kept folder
    // instead of starting another process.
    const std::scoped_lock guard (lock);
    if (const auto found = userDirectories.find (name); found != userDirectories.end())
        return found->second;

    const auto home = homeDirectory();
    auto result = home.getChildFile (fallbackBelowHome);

    // xdg-user-dir reads the user's folder table under $XDG_CONFIG_HOME; run
    // it with this environment's home and configuration folder.
    juce::StringArray command { "env", "HOME=" + home.getFullPathName(), "XDG_CONFIG_HOME=" + configDirectory().getFullPathName(),
                                "xdg-user-dir", name };
    juce::ChildProcess process;
    if (process.start (command, juce::ChildProcess::wantStdOut))
    {
        const auto output = process.readAllProcessOutput().trim();
        process.waitForProcessToFinish (2000);
        // xdg-user-dir answers with the home folder itself for a name without an entry; that
        // answer, like empty output, leaves the fallback in place.
        if (output.startsWithChar ('/') && juce::File (output) != home)
            result = juce::File (output);
    }
    // The fallback is kept too, so a failed start is not tried again.
    userDirectories[name] = result;
    return result;
}

juce::File XdgPlatformPaths::musicDirectory() const
{
    return userDirectory ("MUSIC", "Music");
}

juce::File XdgPlatformPaths::documentsDirectory() const
{
    return userDirectory ("DOCUMENTS", "Documents");
}

} // namespace korimbale::platform
