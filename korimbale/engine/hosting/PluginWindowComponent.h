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
// A VST3 plug-in made with JUCE 7 serves the editors of all its instances
// from one event loop, which it hands to the host's run loop while any of
// them is open; closing one of them takes the whole loop away (the shared
// run loop is forgotten, not counted down), and the editors still open
// stop drawing and hearing clicks. So when a hosted VST3 editor goes, the
// windows that show another editor of the same bundle make theirs anew,
// which gives the plug-in its loop back.
//
// The edit engine's built-ins (reverb, delay, chorus, phaser, compressor, pitch
// shifter, low/high-pass, equaliser, sampler) show the engine's own editors
// (core/BuiltInEditors.h). A plug-in without an
// editor of its own gets a generic one: JUCE's for a hosted processor,
// sliders over its parameters for the engine's own types.
//
// Header only: the engine's UI behaviour (in the core library) makes these
// windows when a plug-in's window state asks for one.
#include "core/BuiltInEditors.h"
#include "core/EngineLog.h"

#include "daw/model/Edit.h"
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginWindowState.h"
#include "daw/plugins/Selectable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace zorvi
{
/** The editor of a plug-in that has none of its own: one slider per
    automatable parameter, in the parameter's own range, kept in step with
    changes made elsewhere. */
class GenericParameterEditor final : public juce::Component, private daw::AutomatableParameter::Listener
{
public:
    explicit GenericParameterEditor (daw::Plugin& plugin)
    {
        for (auto* p : plugin.getAutomatableParameters())
        {
            if (p == nullptr)
                continue;
            auto row = std::make_unique<Row>();
            row->param = p;
            row->label.setText (p->getParameterName(), juce::dontSendNotification);
            // The parameter's own texts ("10.0 ms", "Wide") before the first
            // value, so the text box shows them from the start.
            row->slider.textFromValueFunction = [param = row->param] (double v) { return param->valueToString ((float) v); };
            if (p->stringToValueFunction)
                row->slider.valueFromTextFunction = [param = row->param] (const juce::String& t) { return (double) param->stringToValue (t); };
            row->slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 96, 20);
            const auto range = p->getValueRange();
            row->slider.setRange (range.start, range.end, range.interval);
            row->slider.setValue (p->getCurrentValue(), juce::dontSendNotification);
            row->slider.updateText();
            row->slider.onValueChange = [r = row.get()] { r->param->setParameter ((float) r->slider.getValue(), juce::sendNotificationSync); };
            row->slider.onDragStart = [r = row.get()] { r->param->parameterChangeGestureBegin(); };
            row->slider.onDragEnd = [r = row.get()] { r->param->parameterChangeGestureEnd(); };
            content.addAndMakeVisible (row->label);
            content.addAndMakeVisible (row->slider);
            p->addListener (this);
            rows.push_back (std::move (row));
        }
        // A long list (the 8-band equaliser's 48) scrolls rather than
        // growing past the screen.
        content.setSize (width, juce::jmax (40, (int) rows.size() * rowHeight + 16));
        viewport.setViewedComponent (&content, false);
        viewport.setScrollBarsShown (true, false);
        addAndMakeVisible (viewport);
        const bool scrolls = (int) rows.size() > maxRowsShown;
        setSize (width + (scrolls ? viewport.getScrollBarThickness() : 0),
                 scrolls ? maxRowsShown * rowHeight + 16 : content.getHeight());
    }

    ~GenericParameterEditor() override
    {
        for (auto& r : rows)
            r->param->removeListener (this);
    }

    bool isEmpty() const noexcept { return rows.empty(); }

    void resized() override
    {
        viewport.setBounds (getLocalBounds());
        auto area = content.getLocalBounds().reduced (8);
        for (auto& r : rows)
        {
            auto line = area.removeFromTop (rowHeight);
            r->label.setBounds (line.removeFromLeft (140));
            r->slider.setBounds (line);
        }
    }

private:
    struct Row
    {
        daw::AutomatableParameter::Ptr param;
        juce::Label label;
        juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    };
    static constexpr int width = 420, rowHeight = 32, maxRowsShown = 20;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<Row>> rows;

    void currentValueChanged (daw::AutomatableParameter& p) override
    {
        for (auto& r : rows)
            if (r->param.get() == &p)
                r->slider.setValue (p.getCurrentValue(), juce::dontSendNotification);
    }
};

class PluginWindowComponent final : public juce::Component, private daw::SelectableListener
{
public:
    /** `soundDoor`: where the sampler's editor takes dropped files in. */
    explicit PluginWindowComponent (daw::Plugin& p, std::shared_ptr<const SoundDoorSlot> soundDoor = {}) : plugin (&p)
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
                makeHostedEditor (*instance);
            }
        }
        else
        {
            // The engine's own editor for a built-in type that has one.
            editor = editors::BuiltInPluginEditorFactory::createEditorFor (*plugin, std::move (soundDoor));
            if (editor == nullptr)
                editor = plugin->createEditor();
            if (editor == nullptr && plugin->getWrappedAudioProcessor() == nullptr)
            {
                auto generic = std::make_unique<GenericParameterEditor> (*plugin);
                if (! generic->isEmpty())
                    editor = std::move (generic);
            }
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

    /** The bundle of the hosted VST3 plug-in whose editor this shows, or an
        empty text (no editor of its own, another format, a built-in). */
    juce::String vst3BundleShown() const
    {
        if (editor == nullptr || plugin == nullptr)
            return {};
        auto* external = dynamic_cast<daw::ExternalPlugin*> (plugin);
        if (external == nullptr || external->getAudioPluginInstance() == nullptr)
            return {};
        const auto& description = external->getPluginDescription();
        return description.pluginFormatName == "VST3" ? description.fileOrIdentifier : juce::String();
    }

    /** Makes the hosted editor anew, in place (the window stays). */
    void makeEditorAnew()
    {
        auto* external = dynamic_cast<daw::ExternalPlugin*> (plugin);
        auto* instance = external != nullptr ? external->getAudioPluginInstance() : nullptr;
        if (instance == nullptr || editor == nullptr)
            return;
        const auto size = getLocalBounds();
        removeChildComponent (editor.get());
        // Deleted before the new one is asked for: a processor has one editor.
        editor.reset();
        makeHostedEditor (*instance);
        if (editor != nullptr)
        {
            addAndMakeVisible (*editor);
            editor->setBounds (size);
        }
    }

    /** Every plug-in window showing an editor of that VST3 bundle makes it anew. */
    static void makeEditorsOfBundleAnew (const juce::String& bundle)
    {
        if (bundle.isEmpty())
            return;
        std::vector<juce::Component::SafePointer<PluginWindowComponent>> shown;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::ResizableWindow*> (desktop.getComponent (i));
                window != nullptr && window->getComponentID().startsWith ("plugin.window."))
                if (auto* content = dynamic_cast<PluginWindowComponent*> (window->getContentComponent());
                    content != nullptr && content->vst3BundleShown() == bundle)
                    shown.emplace_back (content);
        for (auto& content : shown)
            if (content != nullptr)
                content->makeEditorAnew();
    }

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

    void makeHostedEditor (juce::AudioPluginInstance& instance)
    {
        if (instance.hasEditor())
            editor.reset (instance.createEditorIfNeeded());
        if (editor == nullptr)
            editor = std::make_unique<juce::GenericAudioProcessorEditor> (instance);
    }

    void dropEditor()
    {
        if (editor == nullptr)
            return;
        const auto bundle = vst3BundleShown();
        removeChildComponent (editor.get());
        editor.reset();
        // After this window has gone: the plug-in has let go of its loop by then.
        if (bundle.isNotEmpty())
            juce::MessageManager::callAsync ([bundle] { makeEditorsOfBundleAnew (bundle); });
    }

    void selectableObjectChanged (daw::Selectable*) override {}
    void selectableObjectAboutToBeDeleted (daw::Selectable* s) override
    {
        if (s != plugin)
            return;
        plugin->removeSelectableListener (this);
        // Now, not later: the processor the editor refers to goes next.
        dropEditor();
        plugin = nullptr;
    }
};

/** Where a new plug-in window goes: where that plug-in's window was last,
    else one step down and to the right of the newest plug-in window showing
    (so windows opened one after another never hide each other), else the
    centre of the display; always inside the display's usable area. */
inline juce::Point<int> placeForPluginWindow (const daw::PluginWindowState& ws, juce::Rectangle<int> size)
{
    constexpr int step = 32;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getPrimaryDisplay();
    const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1280, 800);
    auto keepInside = [&] (juce::Point<int> p) {
        if (p.x + size.getWidth() > area.getRight() || p.y + size.getHeight() > area.getBottom())
            p = area.getTopLeft() + juce::Point<int> (step, step);
        return juce::Point<int> (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - size.getWidth()), p.x),
                                 juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - size.getHeight()), p.y));
    };
    if (ws.lastWindowBounds)
        return keepInside (*ws.lastWindowBounds);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getComponentID().startsWith ("plugin.window."))
            return keepInside (c->getScreenPosition() + juce::Point<int> (step, step));
    return keepInside (area.getCentre() - juce::Point<int> (size.getWidth() / 2, size.getHeight() / 2));
}

/** The window of one plug-in's editor, owned by the plug-in's window state:
    its close button and the plug-in leaving the Edit (removed, its track
    deleted, either undone) both close it through that state. It draws its
    own title bar with its close button, so it can be moved and closed on a
    display without a window manager too, and comes back where it was. */
class PluginWindow final : public juce::DocumentWindow, private juce::ValueTree::Listener
{
public:
    PluginWindow (daw::PluginWindowState& ws, std::unique_ptr<PluginWindowComponent> content)
        : juce::DocumentWindow (content->getPlugin()->getName() + " - Plugin Window",
                                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                juce::DocumentWindow::closeButton, true),
          windowState (ws),
          pluginState (content->getPlugin()->state),
          editState (content->getPlugin()->edit.state)
    {
        setComponentID ("plugin.window." + content->getPlugin()->itemID.toString());
        setUsingNativeTitleBar (false);
        setResizable (true, true);
        // A plug-in's editor that reports no size of its own still gets a
        // window a person can use.
        const int w = content->getWidth() < 2 ? 800 : content->getWidth();
        const int h = content->getHeight() < 2 ? 600 : content->getHeight();
        content->setSize (w, h);
        setContentOwned (content.release(), true);
        setTopLeftPosition (placeForPluginWindow (windowState, getBounds()));
        place = getPosition();
        pluginState.addListener (this);
    }

    ~PluginWindow() override
    {
        windowState.lastWindowBounds = getScreenPosition();
        pluginState.removeListener (this);
    }

    void closeButtonPressed() override { closeSoon(); }

    /** How long after it first shows a move nobody dragged takes the window
        back to its place. */
    static constexpr juce::uint32 placeHeldForMs = 1500;

private:
    daw::PluginWindowState& windowState;
    juce::ValueTree pluginState, editState;
    juce::Point<int> place;
    juce::uint32 shownAt = 0;
    int placesKept = 0;

    void visibilityChanged() override
    {
        DocumentWindow::visibilityChanged();
        if (isVisible() && shownAt == 0)
            shownAt = juce::jmax<juce::uint32> (1, juce::Time::getMillisecondCounter());
    }

    // A window manager can map a new window where it likes before it honours
    // the place asked for, and on a loaded machine leave it there: seen at
    // the display's corner over the session's window, hiding the window
    // opened before it. Just after the window first shows, a move nobody
    // dragged puts it back (a few times at most: a manager that insists on
    // its own place keeps it).
    void moved() override
    {
        DocumentWindow::moved();
        if (shownAt == 0 || ! isShowing() || getPosition() == place || placesKept >= 3
            || juce::Time::getMillisecondCounter() - shownAt > placeHeldForMs || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            return;
        ++placesKept;
        juce::Component::SafePointer<PluginWindow> self (this);
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr && self->getPosition() != self->place)
                self->setTopLeftPosition (self->place);
        });
    }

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

    bool isInItsEdit() const { return pluginState.isAChildOf (editState); }

    // Told when the plug-in's element or any element above it (its track, a
    // folder) leaves its parent. Closed on the next turn of the message loop
    // if the plug-in is then still outside the Edit: an element that is only
    // moved comes back before that.
    void valueTreeParentChanged (juce::ValueTree&) override
    {
        if (isInItsEdit())
            return;
        juce::Component::SafePointer<PluginWindow> self (this);
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr && ! self->isInItsEdit())
                self->windowState.closeWindowExplicitly();
        });
    }
};

/** What the engine's UI behaviour answers for a window state: a window with
    the plug-in's editor (its own, or the generic one), or nothing. */
inline std::unique_ptr<juce::Component> createPluginWindowFor (daw::PluginWindowState& ws, std::shared_ptr<const SoundDoorSlot> soundDoor = {})
{
    auto* plugin = ws.getPlugin();
    if (plugin == nullptr)
        return {};
    auto content = std::make_unique<PluginWindowComponent> (*plugin, std::move (soundDoor));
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
