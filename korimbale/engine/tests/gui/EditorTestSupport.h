#pragma once
// What the tests of the engine's own editors share: an engine on the null
// device with one audio track, plug-ins added to it by name, the windows
// showing, and mouse events made for a component.
#include "../unit/EngineTestSupport.h"

#include "core/BuiltInEditors.h"
#include "core/EngineInternals.h"

#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"
#include "daw/plugins/PluginWindowState.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace zorvi::test
{
/** A program made with JUCE ignores the X server's errors about windows
    that are gone (a window of another program can go between a question
    about it and the answer), but only a program that is a JUCE application
    does; a test program is not, and Xlib's own handler ends the process on
    the first such error. The tests run as the program does. */
inline void ignoreXErrorsAsTheProgramDoes()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

/** JUCE names its windows' protocols with atoms it only looks up, and an X
    server with no window manager (Xvfb here) has none of them until a client
    makes them; it forgets them whenever its last client leaves. One
    connection that makes them and stays open until the program ends keeps
    them there for JUCE's own connection. */
inline void keepWindowProtocolAtoms()
{
    ignoreXErrorsAsTheProgramDoes();
    static Display* display = [] {
        auto* d = XOpenDisplay (nullptr);
        if (d != nullptr)
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE" })
                XInternAtom (d, name, False);
            XSync (d, False);
        }
        return d;
    }();
    ASSERT_NE (display, nullptr) << "no X display";
}

/** The plug-in windows on the desktop. */
inline int pluginWindowsShowing()
{
    int n = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i))
            if (c->getComponentID().startsWith ("plugin.window.") && c->isVisible())
                ++n;
    return n;
}

template <typename T>
T* findChild (juce::Component& c)
{
    if (auto* t = dynamic_cast<T*> (&c))
        return t;
    for (auto* child : c.getChildren())
        if (auto* t = findChild<T> (*child))
            return t;
    return nullptr;
}

/** The interface face the program gives its default look at start (Inter),
    so that what the editors draw here is what a person sees. */
inline juce::Typeface::Ptr useTheProgramsFace()
{
    static juce::Typeface::Ptr face = [] {
        juce::MemoryBlock data;
        if (! juce::File ("/usr/share/fonts/opentype/inter/Inter-Regular.otf").loadFileAsData (data))
            return juce::Typeface::Ptr();
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }();
    if (face != nullptr)
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (face);
    return face;
}

struct EditorFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine;
    std::string id;

    void SetUp() override
    {
        keepWindowProtocolAtoms();
        useTheProgramsFace();
        engine = std::make_unique<ZorviEngine> (nullDeviceOptions (tmp.dir));
        ASSERT_TRUE (engine->newAudioTrack());
        id = zorvi::idText (*daw::getAudioTracks (*engine->getEdit()).getLast());
    }
    void TearDown() override
    {
        engine.reset();
        pumpMessagesFor (20);
    }
    daw::Plugin* add (const char* name)
    {
        if (! engine->addPluginToTrack (id.c_str(), name))
            return nullptr;
        return engine->getPluginByName (id.c_str(), name);
    }
    int windowsShowing() { return pluginWindowsShowing(); }
};

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false };
}

/** Writes a picture of the component to $KORIMBALE_EDITOR_SNAPSHOTS/<name>.png
    when that folder is set: what a person sees, to look at. */
inline void snapshotIfAsked (juce::Component& c, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("KORIMBALE_EDITOR_SNAPSHOTS", {});
    if (folder.isEmpty())
        return;
    juce::File dir (folder);
    dir.createDirectory();
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace zorvi::test
