#pragma once

#include <juce_core/juce_core.h>

namespace korimbale
{

/** The user's standard folders. Linux: the XDG base folders and the XDG user
    folders; tests root them in a temporary folder. */
class PlatformPaths
{
public:
    virtual ~PlatformPaths() = default;

    virtual juce::File homeDirectory() const = 0;
    /** The user's Music folder. */
    virtual juce::File musicDirectory() const = 0;
    /** The user's Documents folder. */
    virtual juce::File documentsDirectory() const = 0;
    /** The user's cache folder (for the application's temporary files). */
    virtual juce::File cacheDirectory() const = 0;
    /** The user's data folder (where the application keeps its support files). */
    virtual juce::File dataDirectory() const = 0;
    /** The user's configuration folder (the settings file). */
    virtual juce::File configDirectory() const = 0;

    static constexpr const char* applicationFolderName = "Korimbale";

    juce::File applicationDataDirectory() const { return dataDirectory().getChildFile (applicationFolderName); }
    juce::File applicationConfigDirectory() const { return configDirectory().getChildFile (applicationFolderName); }
    juce::File applicationCacheDirectory() const { return cacheDirectory().getChildFile (applicationFolderName); }
    /** Everything the sign-in sheet's web engine keeps (cookies, caches,
        storage), and nothing else: sign-out removes this folder alone. */
    juce::File applicationWebDataDirectory() const { return applicationDataDirectory().getChildFile ("SignInWebData"); }

    /** The installed one (see PlatformServices). */
    static const PlatformPaths& shared();
};

/** Every folder under one root: root/home, root/home/Music, root/home/Documents,
    root/cache, root/data, root/config. */
class RootedPlatformPaths final : public PlatformPaths
{
public:
    explicit RootedPlatformPaths (juce::File root);

    juce::File homeDirectory() const override { return root.getChildFile ("home"); }
    juce::File musicDirectory() const override { return homeDirectory().getChildFile ("Music"); }
    juce::File documentsDirectory() const override { return homeDirectory().getChildFile ("Documents"); }
    juce::File cacheDirectory() const override { return root.getChildFile ("cache"); }
    juce::File dataDirectory() const override { return root.getChildFile ("data"); }
    juce::File configDirectory() const override { return root.getChildFile ("config"); }

private:
    juce::File root;
};

} // namespace korimbale
