#pragma once
// The component that holds a plug-in's editor, and the window that shows it.
//
// An editor never outlives what it edits: the component deletes its editor
// at once when the plug-in announces its deletion (a hosted editor refers to
// its processor, which goes right after), and a window whose plug-in leaves
// the Edit (removed, its track deleted, undone) closes itself. A hosted
// processor has at most one editor: when one is already open elsewhere, the
// component holds none of its own and only reports that editor's size.
//
// Header only: the engine's UI behaviour (in the core library) makes these
// windows when a plug-in's window state asks for one.
#include "core/EngineLog.h"

#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginWindowState.h"
#include "daw/plugins/Selectable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace zorvi
{
class PluginWindowComponent final : public juce::Component, private daw::SelectableListener
{
public:
    explicit PluginWindowComponent (daw::Plugin& p) : plugin (&p)
    {
        plugin->addSelectableListener (this);
        if (auto* external = dynamic_cast<daw::ExternalPlugin*> (plugin))
        {
            if (auto* instance = external->getAudioPluginInstance())
            {
                if (auto* open = instance->getActiveEditor())
                {
                    // Owned by the window that shows it.
                    setSize (open->getWidth(), open->getHeight());
                    return;
                }
                if (instance->hasEditor())
                    editor.reset (instance->createEditorIfNeeded());
                if (editor == nullptr)
                    editor = std::make_unique<juce::GenericAudioProcessorEditor> (*instance);
            }
        }
        else
        {
            editor = plugin->createEditor();
            if (editor == nullptr)
                if (auto* processor = plugin->getWrappedAudioProcessor())
                {
                    if (processor->getActiveEditor() != nullptr)
                        return;
                    if (processor->hasEditor())
                        editor.reset (processor->createEditorIfNeeded());
                    if (editor == nullptr)
                        editor = std::make_unique<juce::GenericAudioProcessorEditor> (*processor);
                }
        }
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            setSize (editor->getWidth(), editor->getHeight());
        }
    }

    ~PluginWindowComponent() override
    {
        if (plugin != nullptr)
            plugin->removeSelectableListener (this);
        dropEditor();
    }

    bool hasEditor() const noexcept { return editor != nullptr; }
    juce::Component* getEditor() const noexcept { return editor.get(); }
    daw::Plugin* getPlugin() const noexcept { return plugin; }

    void resized() override
    {
        if (editor != nullptr)
            editor->setBounds (getLocalBounds());
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == editor.get() && editor->getWidth() > 1 && editor->getHeight() > 1
            && (editor->getWidth() != getWidth() || editor->getHeight() != getHeight()))
            setSize (editor->getWidth(), editor->getHeight());
    }

private:
    daw::Plugin* plugin;
    std::unique_ptr<juce::Component> editor;

    void dropEditor()
    {
        if (editor != nullptr)
        {
            removeChildComponent (editor.get());
            editor.reset();
        }
    }

    void selectableObjectChanged (daw::Selectable*) override {}
    void selectableObjectAboutToBeDeleted (daw::Selectable* s) override
    {
        if (s != plugin)
            return;
        plugin->removeSelectableListener (this);
        plugin = nullptr;
        // Now, not later: the processor the editor refers to goes next.
        dropEditor();
    }
};

/** The window of one plug-in's editor, owned by the plug-in's window state:
    its close button and the plug-in leaving the Edit both close it through
    that state. */
class PluginWindow final : public juce::DocumentWindow, private juce::ValueTree::Listener
{
public:
    PluginWindow (daw::PluginWindowState& ws, std::unique_ptr<PluginWindowComponent> content)
        : juce::DocumentWindow (content->getPlugin()->getName() + " - Plugin Window",
                                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                juce::DocumentWindow::allButtons, true),
          windowState (ws),
          pluginState (content->getPlugin()->state)
    {
        setComponentID ("plugin.window." + content->getPlugin()->itemID.toString());
        setUsingNativeTitleBar (true);
        setResizable (true, true);
        // A plug-in's editor that reports no size of its own still gets a
        // window a person can use.
        const int w = content->getWidth() < 2 ? 800 : content->getWidth();
        const int h = content->getHeight() < 2 ? 600 : content->getHeight();
        content->setSize (w, h);
        setContentOwned (content.release(), true);
        centreWithSize (getWidth(), getHeight());
        pluginState.addListener (this);
    }

    ~PluginWindow() override { pluginState.removeListener (this); }

    void closeButtonPressed() override { closeSoon(); }

private:
    daw::PluginWindowState& windowState;
    juce::ValueTree pluginState;

    void closeSoon()
    {
        setVisible (false);
        juce::Component::SafePointer<PluginWindow> self (this);
        juce::MessageManager::callAsync ([self] {
            // The window state owns the window: while the window exists, so does it.
            if (self != nullptr)
                self->windowState.closeWindowExplicitly();
        });
    }

    void valueTreeParentChanged (juce::ValueTree& v) override
    {
        if (v == pluginState && ! pluginState.getParent().isValid())
            closeSoon();
    }
};

/** What the engine's UI behaviour answers for a window state: a window with
    the plug-in's editor (its own, or the generic one), or nothing. */
inline std::unique_ptr<juce::Component> createPluginWindowFor (daw::PluginWindowState& ws)
{
    auto* plugin = ws.getPlugin();
    if (plugin == nullptr)
        return {};
    auto content = std::make_unique<PluginWindowComponent> (*plugin);
    if (! content->hasEditor())
    {
        ZORVI_LOG (methodPrefix ("createPluginWindowComponent") << "Plugin has no UI content");
        return {};
    }
    ZORVI_LOG (methodPrefix ("createPluginWindowComponent") << "Created plugin window for " << plugin->getName());
    auto window = std::make_unique<PluginWindow> (ws, std::move (content));
    window->setVisible (true);
    window->toFront (true);
    return window;
}
} // namespace zorvi
