/*
 * Draws the notes of MIDI clips as a piano roll and lets the mouse and keyboard edit them. The
 * header, ruler, keyboard, grid and velocity lane are children of one panel and hold a reference
 * to it; they take time scale, horizontal offset, tool and selection from its view model, while
 * the vertical offset is the panel's own `vOffset`. Input is passed to the view model or its
 * gestures, and the view model's `changed` signal comes back through `modelChanged`, which updates
 * the header and scroll bars and repaints the parts. Layout, scroll bars and pitch centring call
 * one another, so `inLayout` and `lastCenterRequest` keep them from running in circles.
 */
#include "MidiDetailView.h"
#include "PixelLayer.h"

#include "../Editor/EditorStyle.h"
#include "../Utils/Theme.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace korimbale
{
namespace
{
const juce::Colour panelGrey = theme::srgb (52.0f / 255.0f, 52.0f / 255.0f, 52.0f / 255.0f);
const juce::Colour buttonGrey = theme::srgb (55.0f / 255.0f, 55.0f / 255.0f, 55.0f / 255.0f);
constexpr int scrollBarThickness = 10;

// The remainder is the step above C: 61 gives 1, a black key, and 60 gives 0, a white one. A
// negative pitch would have a negative remainder and count as white; the callers here pass 0 to
// 127.
bool isBlackKey (std::int64_t pitch)
{
    switch (pitch % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

// juce::Colour reads the number as 0xAARRGGBB, so the top byte is the opacity.
juce::Colour argb (std::uint32_t c) { return juce::Colour (c); }

/** A button that draws a symbol, with the accent behind it while it is on. */
class SymbolButton final : public juce::Button
{
public:
    SymbolButton (const juce::String& id, juce::String symbolName, juce::String help) : juce::Button (id),
                                                                                        symbol (std::move (symbolName))
    {
        setComponentID (id);
        setTooltip (help);
        setTitle (help);
    }

    // Setting either flag does not repaint the button; whoever changes it has to, as
    // Header::update does through repaintAll.
    bool highlighted = false;
    bool plain = false;

    void paintButton (juce::Graphics& g, bool over, bool down) override
    {
        auto area = getLocalBounds().toFloat();
        if (! plain)
        {
            g.setColour (highlighted ? theme::colours::accent : buttonGrey);
            g.fillRect (area);
        }
        const auto colour = highlighted || over || down ? juce::Colours::white : theme::colours::secondaryLabel;
        theme::drawSymbol (g, symbol, area, plain ? 18.0f : 13.0f, colour);
    }

private:
    juce::String symbol;
};
} // namespace

//==============================================================================
class MidiDetailView::Header final : public juce::Component
{
public:
    explicit Header (MidiDetailView& o) : owner (o)
    {
        close.plain = true;
        close.onClick = [this] { owner.viewModel->editViewModel().closeMidiDetailView(); };
        for (auto* b : { &close, &pointer, &pencil, &resize })
            addAndMakeVisible (*b);
        pointer.onClick = [this] { owner.viewModel->selectTool (MidiToolMode::pointer); };
        pencil.onClick = [this] { owner.viewModel->selectTool (MidiToolMode::pencil); };
        resize.onClick = [this] { owner.viewModel->selectTool (MidiToolMode::resize); };
        quantize.setComponentID ("midiDetail.quantize");
        quantize.onClick = [this] { owner.viewModel->quantizeSelectedNotes(); };
        // Added hidden, like the focus menu below; update() shows each one when there is a
        // selection to quantize or a second clip to focus.
        addChildComponent (quantize);
        gridMenu.setComponentID ("midiDetail.grid");
        gridMenu.onClick = [this] { showGridMenu(); };
        addAndMakeVisible (gridMenu);
        focusMenu.setComponentID ("midiDetail.focus");
        focusMenu.onClick = [this] { showFocusMenu(); };
        addChildComponent (focusMenu);
        // The bare parts of the header are the handle for the panel's height, hence the resize
        // cursor. The buttons on it are not, so they get the normal cursor back.
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        for (auto* c : getChildren())
            c->setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    // Brings the header in line with the view model. Visibility and texts are set first and
    // resized() runs last, because the layout gives hidden buttons no room and so depends on what
    // was just shown or hidden.
    void update()
    {
        auto& vm = *owner.viewModel;
        pointer.highlighted = vm.toolMode.get() == MidiToolMode::pointer;
        pencil.highlighted = vm.toolMode.get() == MidiToolMode::pencil;
        resize.highlighted = vm.toolMode.get() == MidiToolMode::resize;
        quantize.setVisible (! vm.selectedNoteIds->empty());
        gridMenu.setButtonText (juce::String (std::string (toText (vm.gridSubdivision.get()))));
        const auto clips = vm.effectiveClips();
        focusMenu.setVisible (clips.size() >= 2);
        if (clips.size() >= 2)
        {
            juce::String name = "All clips";
            if (const auto& focus = vm.editViewModel().focusedMidiClipId.get())
            {
                // The panel clip's name is the fallback; the loop replaces it when the focused id
                // is found among the effective clips.
                name = vm.panelClip() ? juce::String (vm.panelClip()->name) : juce::String();
                for (const auto& c : clips)
                    if (c.id == *focus)
                        name = c.name;
            }
            focusMenu.setButtonText ("Focus: " + name);
            countText = "(" + juce::String ((int) clips.size()) + " clips)";
        }
        else
            countText.clear();
        repaintAll();
        resized();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (panelGrey);
        g.setColour (theme::colours::separator);
        // `dividerX` is worked out in resized(), since it moves right when the Quantize button is
        // shown.
        g.fillRect (dividerX, 8, 1, getHeight() - 16);
        if (focusMenu.isVisible())
        {
            g.fillRect (focusMenu.getX() - 7, 8, 1, getHeight() - 16);
            g.setColour (theme::colours::secondaryLabel);
            g.setFont (theme::font (11.0f));
            g.drawText (countText, focusMenu.getRight() + 8, 0, 80, getHeight(), juce::Justification::centredLeft);
        }
    }

    // Lays the controls out from the left, skipping hidden ones. The four symbols end at x 120 and
    // the next slot starts at 128, so the divider stands at 128 without Quantize and at 206 (70
    // wide plus a gap of 8) with it; the grid menu follows 8 further on.
    void resized() override
    {
        auto r = getLocalBounds().reduced (16, 8);
        close.setBounds (r.removeFromLeft (20).withSizeKeepingCentre (20, 20));
        r.removeFromLeft (8);
        for (auto* b : { &pointer, &pencil, &resize })
        {
            b->setBounds (r.removeFromLeft (20).withSizeKeepingCentre (20, 20));
            r.removeFromLeft (8);
        }
        if (quantize.isVisible())
        {
            quantize.setBounds (r.removeFromLeft (70).withSizeKeepingCentre (70, 20));
            r.removeFromLeft (8);
        }
        dividerX = r.getX();
        r.removeFromLeft (8);
        gridMenu.setBounds (r.removeFromLeft (50).withSizeKeepingCentre (50, 20));
        r.removeFromLeft (12);
        if (focusMenu.isVisible())
        {
            r.removeFromLeft (8);
            focusMenu.setBounds (r.removeFromLeft (180).withSizeKeepingCentre (180, 20));
        }
    }

    void mouseDown (const juce::MouseEvent&) override { dragStartHeight.reset(); }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        // A drag counts once the pointer is 10 pixels from the press. From then on
        // `dragStartHeight` holds a value, which also serves as the sign that the drag has begun,
        // so moving back within the 10 pixels still changes the height.
        if (e.getDistanceFromDragStart() < 10 && ! dragStartHeight)
            return;
        if (! dragStartHeight)
            dragStartHeight = owner.viewModel->editViewModel().midiDetailViewHeight.get();
        // Worked out from the height at the start and the whole distance, so steps do not add up
        // errors. Upward distances are negative: from 300, a drag 40 pixels up asks for 340.
        owner.viewModel->setPanelHeight (*dragStartHeight - (double) e.getDistanceFromDragStartY());
    }
    void mouseUp (const juce::MouseEvent&) override { dragStartHeight.reset(); }

private:
    void repaintAll()
    {
        for (auto* c : getChildren())
            c->repaint();
        repaint();
    }

    void showGridMenu()
    {
        juce::PopupMenu menu;
        auto& vm = *owner.viewModel;
        for (const auto g : allGridSubdivisions)
            menu.addItem (juce::String (std::string (toText (g))), true, vm.gridSubdivision.get() == g, [this, g] { owner.viewModel->selectGrid (g); });
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&gridMenu));
    }

    void showFocusMenu()
    {
        juce::PopupMenu menu;
        auto& vm = *owner.viewModel;
        auto& edit = vm.editViewModel();
        menu.addItem ("All clips", true, ! edit.focusedMidiClipId.get().has_value(), [this] { owner.viewModel->focusClip (std::nullopt); });
        menu.addSeparator();
        for (const auto& c : vm.effectiveClips())
            menu.addItem (juce::String (c.name), true, edit.focusedMidiClipId.get() == c.id, [this, id = c.id] { owner.viewModel->focusClip (id); });
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&focusMenu));
    }

    MidiDetailView& owner;
    SymbolButton close { "midiDetail.close", "xmark.circle.fill", "Close MIDI detail" };
    SymbolButton pointer { "midiDetail.tool.pointer", "cursorarrow", "Pointer mode (select and move notes)" };
    SymbolButton pencil { "midiDetail.tool.pencil", "pencil", "Pencil mode (draw notes)" };
    SymbolButton resize { "midiDetail.tool.resize", "arrow.left.and.right", "Resize mode (drag note edges to resize)" };
    juce::TextButton quantize { "Quantize" }, gridMenu, focusMenu;
    juce::String countText;
    int dividerX = 0;
    // Empty except during a drag that has passed the 10 pixel threshold.
    std::optional<double> dragStartHeight;
};

//==============================================================================
class MidiDetailView::Grid final : public juce::Component
{
public:
    explicit Grid (MidiDetailView& o) : owner (o)
    {
        setComponentID ("pianoRollContent");
        setWantsKeyboardFocus (true);
        setOpaque (true);
    }

    // Ids of the notes to draw faded, filled by MidiDetailView::modelChanged before it repaints
    // the grid.
    std::set<std::string> dimmed;

    // From a point in the component to one in the whole scrolled content, which is what the
    // gestures work in: x 100 with a horizontal offset of 250 becomes 350. Painting goes the other
    // way and subtracts the offsets.
    juce::Point<double> toContent (juce::Point<float> p) const
    {
        return { (double) p.x + owner.viewModel->horizontalScrollOffset.get(), (double) p.y + owner.vOffset };
    }

    void paint (juce::Graphics& g) override
    {
        auto& vm = *owner.viewModel;
        const auto geometry = vm.geometry();
        const auto hx = vm.horizontalScrollOffset.get(), vy = owner.vOffset;
        const auto width = (double) getWidth(), height = (double) getHeight();
        const auto& model = vm.model.get();
        const auto rowHeight = geometry.rowHeight;
        // Where the notes' timeline ends on screen; the area to the right of it is darkened below,
        // and nothing is when the end lies outside the view.
        const auto contentEnd = geometry.xOf ((double) model.length) - hx;

        // Rows, grid lines and notes go into one opaque layer of whole
        // pixels, put on screen as one copy: with thousands of notes in view
        // the renderer's own fills, each over its clip region and edge
        // table, took most of a frame.
        const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The layer's size is in physical pixels, so an 800 x 300 grid at scale 2 asks for 1600 x
        // 600. The fills that follow are given in the component's own units.
        notesLayer.begin (juce::roundToInt (width * pixelScale), juce::roundToInt (height * pixelScale), pixelScale, theme::colours::windowBackground);
        // Rows in view only: the white keys shaded, a line at the top of
        // every row; their shades worked out over the background once, so
        // the rows are plain opaque fills.
        const auto background = theme::colours::windowBackground;
        const auto whiteRow = background.overlaidWith (juce::Colours::grey.withAlpha (0.15f));
        const auto whiteLine = whiteRow.overlaidWith (juce::Colours::grey.withAlpha (0.1f));
        const auto blackLine = background.overlaidWith (juce::Colours::grey.withAlpha (0.2f));
        // Row 0 is pitch 127, at the top. With rows of 16, an offset of 800 and a height of 320,
        // rows 50 to 70 are drawn, which are pitches 77 down to 57. The limits keep an offset near
        // either end from producing rows outside 0 to 127.
        const auto firstRow = std::max (0, (int) std::floor (vy / rowHeight));
        const auto lastRow = std::min (127, (int) std::ceil ((vy + height) / rowHeight));
        for (int row = firstRow; row <= lastRow; ++row)
        {
            const auto pitch = 127 - row;
            const auto y = (float) (row * rowHeight - vy);
            if (! isBlackKey (pitch))
                notesLayer.fill ({ 0.0f, y, (float) width, (float) rowHeight }, whiteRow);
            notesLayer.fill ({ 0.0f, y, (float) width, 1.0f }, isBlackKey (pitch) ? blackLine : whiteLine);
        }
        // Grid lines of the time in view, counted from each bar line.
        for (const auto& line : vm.gridLines (geometry.unitsAt (hx), geometry.unitsAt (hx + width)))
        {
            const auto x = (float) (geometry.xOf (line.units) - hx);
            // The higher the line's strength, the darker it is: 2 gives 0.45, 1 gives 0.2 and
            // anything else 0.1.
            notesLayer.fill ({ x, 0.0f, 1.0f, (float) height }, juce::Colours::grey.withAlpha (line.strength == 2 ? 0.45f : (line.strength == 1 ? 0.2f : 0.1f)));
        }
        if (contentEnd < width)
            notesLayer.fill ({ (float) contentEnd, 0.0f, (float) (width - contentEnd), (float) height }, juce::Colours::black.withAlpha (0.25f));

        // Notes in view only.
        auto& gestures = vm.gestures();
        // In a plain drag the selected notes themselves are drawn at the offset. In a copying drag
        // they stay where they are, and the ghost notes drawn after them show the gesture.
        const bool moving = gestures.isDragging() && ! gestures.isCopying();
        const auto offset = gestures.dragOffset();
        const juce::Rectangle<double> view (hx, vy, width, height);
        const bool resizeMode = vm.toolMode.get() == MidiToolMode::resize;
        const auto drawNote = [&] (const CustomPianoRollNote& n, bool selected, bool dragged, bool isDimmed, juce::Colour colour, float alpha) {
            auto r = geometry.noteRect (n);
            juce::Rectangle<double> rect (r.x, r.y, r.width, r.height);
            if (dragged)
                rect = rect.translated (offset.x, offset.y);
            // Tested after the drag offset is added and in content coordinates, so a note dragged
            // into view from outside is drawn and one dragged out is skipped.
            if (! rect.intersects (view))
                return;
            const auto local = rect.translated (-hx, -vy).toFloat();
            // Velocity sets the opacity from 0.3 at 1 to 1.0 at 127; 64 gives 0.3 + 0.7 * 63 / 126
            // = 0.65. That becomes 0.455 while dragged or 0.715 when selected, and dimming then
            // multiplies it by 0.3. The clamp keeps velocities outside 1 to 127 from leaving this
            // range.
            auto opacity = 0.3 + 0.7 * ((double) std::clamp<std::int64_t> (n.velocity, 1, 127) - 1.0) / 126.0;
            opacity = dragged ? opacity * 0.7 : (selected ? std::min (opacity * 1.1, 1.0) : opacity);
            if (isDimmed)
                opacity *= 0.3;
            notesLayer.fill (local, colour.withMultipliedAlpha ((float) opacity * alpha));
            // In resize mode the right end of the note shows its handle. The larger of the two
            // left edges is taken, so on a note narrower than the handle the strip covers the note
            // and does not stick out on its left.
            if (resizeMode)
                notesLayer.fill (local.withLeft (std::max (local.getX(), local.getRight() - (float) PianoRollGestures::handleWidth)),
                                 juce::Colours::white.withAlpha (selected ? 0.35f : 0.15f));
            notesLayer.outline (local, selected || dragged ? 2.0f : 1.0f, (selected ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
        };
        const bool anyDimmed = ! dimmed.empty();
        const auto& selectedFlags = vm.selectedFlags();
        for (std::size_t i = 0; i < model.notes.size(); ++i)
        {
            const auto& n = model.notes[i];
            // The flags run parallel to the notes by index. An index past their end counts as not
            // selected, so a flag list shorter than the note list is never read out of bounds.
            const bool selected = i < selectedFlags.size() && selectedFlags[i] != 0;
            // `anyDimmed` saves a lookup by id for each note in the usual case where nothing is
            // dimmed.
            drawNote (n, selected, moving && selected, anyDimmed && dimmed.count (n.id) > 0, argb (n.color), 1.0f);
        }
        for (const auto& ghost : gestures.ghostNotes())
            drawNote (ghost, false, false, false, argb (ghost.color), 0.6f);
        // The layer is opaque and covers the grid, so it has to go onto the screen before the
        // selection box, the cursor and the playhead, which are drawn straight into `g`.
        notesLayer.drawOnto (g);

        if (const auto box = gestures.selectionBox())
        {
            // The box is kept in content coordinates, like the notes, so it is moved by both
            // scroll offsets here.
            const juce::Rectangle<float> r ((float) (box->x - hx), (float) (box->y - vy), (float) box->width, (float) box->height);
            g.setColour (juce::Colours::blue.withAlpha (0.1f));
            g.fillRect (r);
            g.setColour (juce::Colours::blue);
            g.drawRect (r, 1.0f);
        }

        // The edit cursor and the playhead.
        const auto cursorX = (float) (geometry.xOf (vm.cursorPosition.get()) - hx);
        if (cursorX >= 0.0f && cursorX <= (float) width)
        {
            g.setColour (juce::Colour (0xff0a84ff));
            g.fillRect (cursorX - 0.5f, 0.0f, 1.0f, (float) height);
        }
        if (const auto playhead = vm.playheadUnits())
        {
            const auto x = (float) (geometry.xOf (*playhead) - hx);
            if (x >= 0.0f && x <= (float) width)
            {
                g.setColour (juce::Colours::white);
                g.fillRect (x - 1.0f, 0.0f, 2.0f, (float) height);
            }
        }
    }

    PianoRollGestures::Modifiers modifiers (const juce::MouseEvent& e) const
    {
        // The first flag is Command or Ctrl, so either key works on each platform; the second is
        // Alt.
        return { e.mods.isCommandDown() || e.mods.isCtrlDown(), e.mods.isAltDown() };
    }

    // Hands the gestures the current scale, tool, grid step, note colour and selection. It runs on
    // a press and before a hover test, not in mouseDrag or mouseUp, so a drag goes on with the
    // settings taken when it began. A new setting that the gestures need has to be copied here
    // too.
    void prepare()
    {
        auto& vm = *owner.viewModel;
        auto& gestures = vm.gestures();
        gestures.geometry = vm.geometry();
        gestures.pencilMode = vm.toolMode.get() == MidiToolMode::pencil;
        gestures.resizeMode = vm.toolMode.get() == MidiToolMode::resize;
        gestures.subdivision = vm.gridSubdivision.get();
        gestures.newNoteColour = vm.newNoteColour();
        vm.selectionForGestures() = vm.selectedNoteIds.get();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // JUCE offers a key to the focused component and then to its parents, so with the focus
        // here, Delete, copy and paste reach the panel's key listener.
        grabKeyboardFocus();
        prepare();
        const auto p = toContent (e.position);
        owner.viewModel->gestures().mouseDown ({ p.x, p.y }, modifiers (e));
        // Called after each gesture step, since the gestures work on the selection handed over in
        // prepare() and the view model has to hear of what they did to it.
        owner.viewModel->gestureSelectionChanged();
        repaint();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto p = toContent (e.position);
        owner.viewModel->gestures().mouseDrag ({ p.x, p.y }, modifiers (e));
        owner.viewModel->gestureSelectionChanged();
        repaint();
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        const auto p = toContent (e.position);
        owner.viewModel->gestures().mouseUp ({ p.x, p.y }, modifiers (e));
        owner.viewModel->gestureSelectionChanged();
        repaint();
    }

    void mouseMove (const juce::MouseEvent& e) override
    {
        auto& vm = *owner.viewModel;
        // Outside resize mode the cursor depends on the tool alone, so the hit test over the notes
        // is skipped.
        if (vm.toolMode.get() != MidiToolMode::resize)
        {
            setMouseCursor (vm.toolMode.get() == MidiToolMode::pencil ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
            return;
        }
        // The hit test uses the gestures' stored geometry and mode, which may date from before the
        // last zoom or change of tool.
        prepare();
        const auto p = toContent (e.position);
        const auto hit = vm.gestures().hitTest ({ p.x, p.y });
        setMouseCursor (hit && hit->onHandle ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    }

private:
    MidiDetailView& owner;
    // A member, so that the same layer object serves successive paints; begin() sets it up for
    // each.
    PixelLayer notesLayer;
};

//==============================================================================
class MidiDetailView::Keyboard final : public juce::Component
{
public:
    explicit Keyboard (MidiDetailView& o) : owner (o)
    {
        setComponentID ("midiDetail.keyboard");
        setOpaque (true);
    }

    // The pitch of the key held down by the mouse, empty between presses. It also lights the key:
    // an empty optional compares unequal to each pitch.
    std::optional<std::int64_t> pressed;

    // The reverse of the row formula in paint(). With rows of 16 and an offset of 800, y 40 gives
    // 840 / 16 = 52.5, so row 52 and pitch 75. The clamp catches points beyond the first or last
    // key.
    std::int64_t pitchAt (float y) const
    {
        const auto rowHeight = owner.viewModel->noteHeight.get();
        return std::clamp<std::int64_t> (127 - (std::int64_t) std::floor (((double) y + owner.vOffset) / rowHeight), 0, 127);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (panelGrey);
        const auto rowHeight = owner.viewModel->noteHeight.get();
        const auto vy = owner.vOffset;
        const auto keyWidth = 32.0f;
        // The keys take the right 32 pixels, next to the grid; the rest of the strip stays plain.
        const auto left = (float) getWidth() - keyWidth;
        const auto firstRow = std::max (0, (int) std::floor (vy / rowHeight));
        const auto lastRow = std::min (127, (int) std::ceil ((vy + getHeight()) / rowHeight));
        for (int row = firstRow; row <= lastRow; ++row)
        {
            const auto pitch = (std::int64_t) (127 - row);
            const auto y = (float) (row * rowHeight - vy);
            const bool held = pressed == pitch;
            g.setColour (juce::Colour::greyLevel (held ? 0.5f : 0.35f));
            g.fillRect (left, y, keyWidth, (float) rowHeight);
            g.setColour (juce::Colour::greyLevel (0.15f));
            g.drawRect (left, y, keyWidth, (float) rowHeight, 0.5f);
            if (isBlackKey (pitch))
            {
                // A black key is 14 wide and 65 percent of the row high, centred in the row. Its
                // shadow, one pixel down and right, is drawn first so that the key covers most of
                // it.
                const auto h = (float) rowHeight * 0.65f;
                g.setColour (juce::Colours::black.withAlpha (0.6f));
                g.fillRect (left + 1.0f, y + ((float) rowHeight - h) / 2.0f + 1.0f, 14.0f, h);
                g.setColour (juce::Colour::greyLevel (held ? 0.2f : 0.1f));
                g.fillRect (left, y + ((float) rowHeight - h) / 2.0f, 14.0f, h);
            }
            if (pitch % 12 == 0)
            {
                g.setColour (juce::Colour::greyLevel (0.8f));
                // The label grows with the row: 7 at a row height of 8, 9 at 16, and no more than
                // 11 from 24 up.
                g.setFont (theme::font (std::min (7.0f + (float) (rowHeight - 8.0) * 0.25f, 11.0f), theme::Weight::medium));
                // The octave is the pitch divided by 12 with nothing taken off, so pitch 60 is
                // labelled C5.
                g.drawText ("C" + juce::String (pitch / 12), (int) left, (int) y, (int) keyWidth - 2, (int) rowHeight, juce::Justification::centredRight);
            }
        }
        g.setColour (juce::Colours::grey.withAlpha (0.1f));
        g.fillRect (getWidth() - 1, 0, 1, getHeight());
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The pitch is fixed by the press. There is no drag handler here, so sliding over other
        // keys keeps the first one sounding and lit until the release.
        pressed = pitchAt (e.position.y);
        owner.viewModel->previewNote (*pressed, 80);
        repaint();
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        if (pressed)
            owner.viewModel->stopPreview();
        pressed.reset();
        repaint();
    }

private:
    MidiDetailView& owner;
};

//==============================================================================
class MidiDetailView::Ruler final : public juce::Component
{
public:
    explicit Ruler (MidiDetailView& o) : owner (o)
    {
        setComponentID ("midiDetail.ruler");
        setOpaque (true);
        // The ruler takes no mouse events, so clicks and wheel moves over it go to the panel
        // behind.
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (panelGrey);
        auto& vm = *owner.viewModel;
        const auto geometry = vm.geometry();
        const auto hx = vm.horizontalScrollOffset.get();
        g.setFont (theme::font (11.0f, theme::Weight::medium));
        g.setColour (theme::colours::secondaryLabel);
        // Starts one unit before the left edge, so that a mark just out of view still draws the
        // part of its label that reaches in.
        for (const auto& mark : vm.rulerMarks (geometry.unitsAt (hx) - 1.0, geometry.unitsAt (hx + getWidth())))
        {
            const auto x = (int) std::lround (geometry.xOf (mark.units) - hx);
            // The text box is 80 wide and centred 4 pixels right of the mark: a mark at x 100 gets
            // a box from 64 to 144.
            g.drawText (mark.text, x + 4 - 40, 0, 80, getHeight(), juce::Justification::centred);
            if (mark.isBar)
                g.fillRect (x, getHeight() - 6, 1, 6);
        }
        g.setColour (theme::colours::separator);
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }

private:
    MidiDetailView& owner;
};

//==============================================================================
class MidiDetailView::VelocityLane final : public juce::Component
{
public:
    explicit VelocityLane (MidiDetailView& o) : owner (o)
    {
        setComponentID ("midiDetail.velocityLane");
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (panelGrey);
        auto& vm = *owner.viewModel;
        const auto geometry = vm.geometry();
        const auto hx = vm.horizontalScrollOffset.get();
        const auto H = (double) getHeight();
        const auto barsLeft = (float) keyboardWidth;
        // The y of a bar's top. It uses the height formula of `VelocityLaneDrag`, so the scale
        // lines, the bars and the drag follow one mapping; a different formula here would make
        // bars jump when taken hold of.
        const auto yOf = [&] (double v) { return (float) (H - VelocityLaneDrag::barHeight (v, H)); };
        for (const int v : { 1, 32, 64, 95, 127 })
        {
            g.setColour (juce::Colours::grey.withAlpha (0.2f));
            g.fillRect (barsLeft, yOf (v), (float) getWidth() - barsLeft, 0.5f);
            g.setColour (juce::Colours::grey);
            g.setFont (theme::font (9.0f));
            g.drawText (juce::String (v), 2, (int) yOf (v) - 6, 46, 12, juce::Justification::centredRight);
            g.setColour (juce::Colours::grey.withAlpha (0.6f));
            g.fillRect (50.0f, yOf (v), 6.0f, 1.0f);
        }
        const auto colour = vm.panelClip() ? argb (vm.trackColour (*vm.panelClip())) : juce::Colours::cyan;
        g.saveState();
        // Bars that start up to 10 pixels left of the grid are still drawn, and this clip keeps
        // them off the scale's numbers. The badge further down starts at x 6, inside the clipped
        // strip, so it has to wait for restoreState().
        g.reduceClipRegion (keyboardWidth, 0, getWidth() - keyboardWidth, getHeight());
        // The plain bars stack up column by column (many notes share a
        // column when the view is zoomed out); selected and dragged ones are
        // drawn over them one by one.
        const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // Begun without a background colour, unlike the grid's layer, because the scale lines are
        // already painted underneath it.
        barsLayer.begin (juce::roundToInt (getWidth() * pixelScale), juce::roundToInt (H * pixelScale), pixelScale);
        stacked.begin (barsLayer.width(), juce::roundToInt (H * pixelScale));
        stackedSelected.begin (barsLayer.width(), juce::roundToInt (H * pixelScale));
        struct Marked
        {
            juce::Rectangle<float> bar;
            bool selected, preview;
        };
        std::vector<Marked> marked;
        const auto& selectedFlags = vm.selectedFlags();
        for (std::size_t i = 0; i < vm.model->notes.size(); ++i)
        {
            const auto& n = vm.model->notes[i];
            const auto x = (float) (geometry.xOf (n.start) - hx) + barsLeft;
            // A bar is 10 wide, so one starting less than 10 pixels left of the edge still shows.
            if (x < barsLeft - 10.0f || x > (float) getWidth())
                continue;
            const bool selected = i < selectedFlags.size() && selectedFlags[i] != 0;
            // Holds a value for notes that the running drag would change; the others keep the
            // velocity from the model.
            const auto preview = drag.active() ? drag.previewVelocity (n.id) : std::nullopt;
            const auto top = yOf ((double) preview.value_or (n.velocity));
            const juce::Rectangle<float> bar (x, top, 10.0f, (float) H - top);
            // Selected and previewed bars are put aside, so that they can be painted over the
            // plain ones whatever their place in the note list.
            if (selected || preview)
                marked.push_back ({ bar, selected, preview.has_value() });
            else
            {
                const auto px = barsLayer.pixelsOf (bar);
                // Adds the bar's pixel columns and its top edge. The right end is at least one
                // column past the left, so a bar rounded down to no width still counts.
                stacked.add (px.getX(), std::max (px.getRight(), px.getX() + 1), px.getY());
            }
        }
        stacked.drawOnto (barsLayer, colour, 0.8f);
        // A few marked bars are drawn one by one with their outlines; many (a
        // large selection zoomed out, bars over bars in every column) stack
        // up as the plain ones do, in the selection's brighter shade.
        const bool few = marked.size() <= 256;
        for (const auto& m : marked)
            if (few || m.preview)
            {
                barsLayer.fill (m.bar, colour.withAlpha (m.preview ? 1.0f : 0.95f));
                if (m.selected)
                    barsLayer.outline (m.bar, 1.5f, juce::Colours::white);
            }
            else
            {
                const auto px = barsLayer.pixelsOf (m.bar);
                stackedSelected.add (px.getX(), std::max (px.getRight(), px.getX() + 1), px.getY());
            }
        if (! few)
            stackedSelected.drawOnto (barsLayer, colour.interpolatedWith (juce::Colours::white, 0.35f), 0.95f);
        barsLayer.drawOnto (g);
        g.restoreState();
        if (const auto v = vm.draggedVelocity.get())
        {
            const juce::Rectangle<float> badge (6.0f, (float) H / 2.0f - 12.0f, 48.0f, 24.0f);
            g.setColour (colour.withAlpha (0.9f));
            g.fillRoundedRectangle (badge, 6.0f);
            g.setColour (juce::Colours::white);
            g.setFont (theme::font (14.0f, theme::Weight::bold));
            g.drawText (juce::String (*v), badge, juce::Justification::centred);
        }
    }

    std::optional<std::string> barAt (juce::Point<float> p) const
    {
        auto& vm = *owner.viewModel;
        const auto geometry = vm.geometry();
        const auto hx = vm.horizontalScrollOffset.get();
        const auto& notes = vm.model->notes;
        // Goes backwards, so that of several bars at one place the note latest in the list is
        // taken. The test comes before the decrement, which lets the unsigned index stop at 0 and
        // handles an empty list. Only x matters: a press above a short bar still picks it.
        for (std::size_t i = notes.size(); i-- > 0;)
        {
            const auto x = (float) (geometry.xOf (notes[i].start) - hx) + (float) keyboardWidth;
            if (p.x >= x && p.x < x + 10.0f)
                return notes[i].id;
        }
        return std::nullopt;
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        auto& vm = *owner.viewModel;
        if (const auto id = barAt (e.position))
        {
            drag.begin (vm.model.get(), vm.selectedNoteIds.get(), *id, e.position.y, getHeight());
            // A drag to the very point of the press, which yields the number for the badge before
            // the pointer has moved.
            vm.showDraggedVelocity (drag.drag (e.position.y));
        }
        repaint();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        // The press missed the bars, so no drag was begun and there is nothing to move.
        if (! drag.active())
            return;
        auto& shown = owner.viewModel->draggedVelocity;
        // Written only when the number differs, so small movements that leave the velocity as it
        // was do not set the value again.
        if (const auto v = drag.drag (e.position.y); v != shown.get())
            shown = v;
        repaint();
        owner.grid->repaint();
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        auto& vm = *owner.viewModel;
        if (! drag.active())
            return;
        // Until the release the new velocities exist only as previews in `drag`. Ending it turns
        // them into edits against the current model; the badge is cleared, and the edits are
        // applied in one call.
        const auto edits = drag.end (vm.model.get());
        vm.showDraggedVelocity (std::nullopt);
        vm.applyEdits (edits);
        repaint();
    }

    VelocityLaneDrag drag;

private:
    MidiDetailView& owner;
    PixelLayer barsLayer;
    StackedBars stacked, stackedSelected;
};

//==============================================================================
MidiDetailView::MidiDetailView (EditViewModel& edit, MidiDataManager& midi, Scheduler& scheduler)
    : viewModel (std::make_unique<MidiDetailViewModel> (edit, midi, scheduler))
{
    setComponentID ("editor.midiDetailView");
    setWantsKeyboardFocus (true);
    header = std::make_unique<Header> (*this);
    ruler = std::make_unique<Ruler> (*this);
    keyboard = std::make_unique<Keyboard> (*this);
    grid = std::make_unique<Grid> (*this);
    velocity = std::make_unique<VelocityLane> (*this);
    for (juce::Component* c : { (juce::Component*) header.get(), (juce::Component*) ruler.get(), (juce::Component*) keyboard.get(),
                                (juce::Component*) grid.get(), (juce::Component*) velocity.get(), (juce::Component*) &horizontal,
                                (juce::Component*) &vertical, &velocityHandle })
        addAndMakeVisible (*c);
    centerPitchAnchor.setComponentID ("centerPitchAnchor");
    // The anchor only marks a position, so it lets clicks through to the keyboard it lies on.
    centerPitchAnchor.setInterceptsMouseClicks (false, false);
    addChildComponent (centerPitchAnchor);
    velocityHandle.setComponentID ("midiDetail.velocityResizeHandle");
    velocityHandle.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    horizontal.addListener (this);
    vertical.addListener (this);
    horizontal.setAutoHide (false);
    vertical.setAutoHide (false);
    // One key listener, for as long as the panel exists: keys reach it only
    // while the panel or one of its parts has the keyboard focus.
    addKeyListener (this);

    // Drags the strip above the velocity lane. As in the header, movement counts from 10 pixels on
    // and `moved` keeps the drag going if the pointer comes back. The height comes from the one at
    // the press: 60 with a drag 25 pixels up asks for 85.
    struct HandleDrag final : juce::MouseListener
    {
        explicit HandleDrag (MidiDetailView& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override { start = owner.viewModel->editViewModel().velocityViewHeight.get(); }
        void mouseDrag (const juce::MouseEvent& e) override
        {
            if (e.getDistanceFromDragStart() >= 10 || moved)
            {
                moved = true;
                owner.viewModel->setVelocityLaneHeight (start - (double) e.getDistanceFromDragStartY());
            }
        }
        void mouseUp (const juce::MouseEvent&) override { moved = false; }
        MidiDetailView& owner;
        double start = 60.0;
        bool moved = false;
    };
    handleDrag = std::make_unique<HandleDrag> (*this);
    velocityHandle.addMouseListener (handleDrag.get(), false);

    connections.push_back (viewModel->changed.connect ([this] { modelChanged(); }));
    // The lane's height takes room from the grid, so a change needs the whole layout done again.
    connections.push_back (edit.velocityViewHeight.onChange ([this] (double) { resized(); }));
    // A change of time moves just the playhead, so the grid alone is repainted.
    connections.push_back (edit.currentTimeSubject.onChange ([this] (float) { grid->repaint(); }));
    connections.push_back (edit.changed.connect ([this] {
        // The call runs later from the message queue, when the panel may have been deleted; the
        // safe pointer is then null and the call does nothing.
        juce::Component::SafePointer<MidiDetailView> safe (this);
        // Clip lists, focus and selection: after the edit view model's change settles.
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->viewModel->clipsMayHaveChanged();
        });
    }));
}

// Unhooks the listeners while everything they refer to still exists: the handle holds a bare
// pointer to `handleDrag`, and the scroll bars hold one to this panel.
MidiDetailView::~MidiDetailView()
{
    removeKeyListener (this);
    horizontal.removeListener (this);
    vertical.removeListener (this);
    velocityHandle.removeMouseListener (handleDrag.get());
}

void MidiDetailView::visibilityChanged()
{
    if (isVisible())
    {
        // The width is set before shown(), so that the view model has the panel's real width when
        // it reacts.
        viewModel->setViewportWidth ((double) gridArea().getWidth());
        viewModel->shown();
    }
}

// The grid's place worked out from the panel's bounds and the lane height alone, so it can be
// asked before the children are laid out. It repeats the arithmetic of resized(), and a strip
// added or resized there has to be changed here as well.
juce::Rectangle<int> MidiDetailView::gridArea() const
{
    auto r = getLocalBounds();
    r.removeFromTop (headerHeight + 1 + rulerHeight);
    r.removeFromBottom ((int) std::lround (viewModel->editViewModel().velocityViewHeight.get()) + resizeHandleHeight + scrollBarThickness);
    r.removeFromLeft (keyboardWidth);
    r.removeFromRight (scrollBarThickness);
    return r;
}

void MidiDetailView::resized()
{
    // The layout calls into the view model, and a change of the lane height there would call
    // resized() again. Such a nested call returns at once, and the setter clears the flag however
    // the function is left.
    if (inLayout)
        return;
    const juce::ScopedValueSetter<bool> guard (inLayout, true);
    auto r = getLocalBounds();
    header->setBounds (r.removeFromTop (headerHeight));
    // One pixel for the separator that paint() draws under the header.
    r.removeFromTop (1);
    auto rulerRow = r.removeFromTop (rulerHeight);
    rulerRow.removeFromLeft (keyboardWidth);
    ruler->setBounds (rulerRow.withTrimmedRight (scrollBarThickness));
    const auto laneHeight = (int) std::lround (viewModel->editViewModel().velocityViewHeight.get());
    velocity->setBounds (r.removeFromBottom (laneHeight));
    velocityHandle.setBounds (r.removeFromBottom (resizeHandleHeight));
    auto hBar = r.removeFromBottom (scrollBarThickness);
    hBar.removeFromLeft (keyboardWidth);
    horizontal.setBounds (hBar.withTrimmedRight (scrollBarThickness));
    vertical.setBounds (r.removeFromRight (scrollBarThickness));
    keyboard->setBounds (r.removeFromLeft (keyboardWidth));
    grid->setBounds (r);
    // Differences of up to half a pixel are ignored. `narrower` is worked out before the new width
    // is stored, since it compares with the old one: going from 900 to 700 limits the zoom and
    // then fits the selection, while going from 700 to 900 only limits the zoom.
    if (std::abs (viewModel->viewportWidth.get() - (double) r.getWidth()) > 0.5)
    {
        const bool narrower = (double) r.getWidth() < viewModel->viewportWidth.get() - 1.0;
        viewModel->setViewportWidth ((double) r.getWidth());
        viewModel->ensurePixelsPerGridUnitWithinBounds();
        if (narrower)
            viewModel->fitToSelection();
    }
    // Both calls read the grid's size, so they come after it has its bounds.
    layoutScrollBars();
    centreOnRequestedPitch();
}

// Pulls both offsets into range and then sets the bars from them. It is the place where `vOffset`
// is clamped, so code that changes the offset has to call it before painting.
void MidiDetailView::layoutScrollBars()
{
    auto& vm = *viewModel;
    const auto contentWidth = vm.contentWidth();
    const auto visibleWidth = (double) std::max (grid->getWidth(), 1);
    // Content 1000 wide in a view of 400 can scroll to 600, and an offset of 700 left from a
    // closer zoom is brought back to that. Content narrower than the view gives 0.
    const auto maxH = std::max (contentWidth - visibleWidth, 0.0);
    if (vm.horizontalScrollOffset.get() > maxH)
        vm.scrollTo (maxH, visibleWidth);
    // The limits are never smaller than the visible part, so the bar's range fits even around
    // short content. No notification is sent, since it would come back through scrollBarMoved as
    // if the person had moved the bar.
    horizontal.setRangeLimits (0.0, std::max (contentWidth, visibleWidth), juce::dontSendNotification);
    horizontal.setCurrentRange (vm.horizontalScrollOffset.get(), visibleWidth, juce::dontSendNotification);
    const auto contentHeight = vm.noteHeight.get() * 128.0;
    const auto visibleHeight = (double) std::max (grid->getHeight(), 1);
    // There are 128 rows: at a height of 16 they make 2048, so a view of 300 scrolls to 1748 at
    // most.
    vOffset = std::clamp (vOffset, 0.0, std::max (contentHeight - visibleHeight, 0.0));
    vertical.setRangeLimits (0.0, std::max (contentHeight, visibleHeight), juce::dontSendNotification);
    vertical.setCurrentRange (vOffset, visibleHeight, juce::dontSendNotification);
}

void MidiDetailView::centreOnRequestedPitch()
{
    auto& vm = *viewModel;
    const auto rowHeight = vm.noteHeight.get();
    // The marker: the top edge of the centre pitch's row, beside the keyboard.
    centerPitchAnchor.setVisible (vm.centerRequest.get() > 0);
    // Each new request number is acted on once. While the grid has no height the request is left
    // pending, and the layout that gives it one picks it up.
    if (vm.centerRequest.get() != lastCenterRequest && grid->getHeight() > 0)
    {
        // Noted before the calls below, because modelChanged() calls this function again;
        // otherwise it would never come out of this branch.
        lastCenterRequest = vm.centerRequest.get();
        // Puts the middle of the row in the middle of the grid: pitch 60 with rows of 16 and a
        // height of 320 gives 67 * 16 + 8 - 160 = 920. Pitches near the ends give an offset out of
        // range, which layoutScrollBars() then clamps.
        vOffset = (127.0 - (double) vm.centerPitch) * rowHeight + rowHeight / 2.0 - grid->getHeight() / 2.0;
        layoutScrollBars();
        modelChanged();
    }
    // Placed after any centring, so it uses the final offset; in the example above it lies 1072 -
    // 920 = 152 below the keyboard's top.
    centerPitchAnchor.setBounds (keyboard->getX(), keyboard->getY() + (int) std::lround ((127.0 - (double) vm.centerPitch) * rowHeight - vOffset),
                                 keyboardWidth, 1);
}

void MidiDetailView::modelChanged()
{
    // Refreshed before the repaint at the end, which reads it.
    grid->dimmed = viewModel->dimmedNoteIds();
    if (editor::isUITesting())
    {
        // What the UI tests read back: the notes as the roll holds them, and its geometry.
        auto& vm = *viewModel;
        auto list = nlohmann::json::array();
        // Times are rounded to thousandths, so 1.33333 is written as 1.333 and tiny floating-point
        // differences do not show in the text.
        for (const auto& n : vm.model->notes)
            list.push_back ({ n.pitch, std::round (n.start * 1000.0) / 1000.0, std::round (n.length * 1000.0) / 1000.0, n.velocity });
        const nlohmann::json value { { "notes", std::move (list) }, { "selected", vm.selectedNoteIds->size() }, { "cursor", vm.cursorPosition.get() }, { "ppu", vm.pointsPerUnit() }, { "row", vm.noteHeight.get() }, { "hx", vm.horizontalScrollOffset.get() }, { "vy", vOffset } };
        grid->getProperties().set ("accessibilityValue", juce::String (value.dump()));
    }
    header->update();
    layoutScrollBars();
    centreOnRequestedPitch();
    for (juce::Component* c : { (juce::Component*) ruler.get(), (juce::Component*) keyboard.get(), (juce::Component*) grid.get(),
                                (juce::Component*) velocity.get() })
        c->repaint();
}

void MidiDetailView::scrollBarMoved (juce::ScrollBar* bar, double start)
{
    // The horizontal offset belongs to the view model, so it is changed there. The vertical one is
    // the panel's own and no view model signal follows it, so the marker and the parts are
    // refreshed by hand.
    if (bar == &horizontal)
        viewModel->scrollTo (start, (double) std::max (grid->getWidth(), 1));
    else
    {
        vOffset = start;
        centreOnRequestedPitch();
        modelChanged();
    }
}

void MidiDetailView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto& vm = *viewModel;
    // Takes the sideways movement when there is no vertical one, so row zoom also works with a
    // wheel event that arrives as horizontal.
    const auto dy = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    // Command alone zooms time and Alt alone zooms the rows; with both held neither case applies
    // and the wheel scrolls.
    if (e.mods.isCommandDown() && ! e.mods.isAltDown())
    {
        // The pointer's place over the visible grid, wherever the panel sits in its window.
        vm.zoomTime ((double) e.getEventRelativeTo (grid.get()).position.x, wheel.deltaY);
        layoutScrollBars();
        return;
    }
    if (e.mods.isAltDown() && ! e.mods.isCommandDown())
    {
        vm.zoomRows (dy);
        layoutScrollBars();
        return;
    }
    // With any sideways movement the view scrolls in time and the vertical part is ignored. Shift
    // does the same for an ordinary wheel: a deltaY of -0.25 moves 100 points to the right.
    if (e.mods.isShiftDown() || wheel.deltaX != 0.0f)
    {
        const auto step = (double) (wheel.deltaX != 0.0f ? -wheel.deltaX : -wheel.deltaY) * 400.0;
        vm.scrollTo (vm.horizontalScrollOffset.get() + step, (double) grid->getWidth());
    }
    else
        vOffset = vOffset - (double) wheel.deltaY * 300.0;
    // The offset set above may lie beyond either end; it is clamped here, before modelChanged()
    // repaints with it.
    layoutScrollBars();
    modelChanged();
}

// Returns true when the key was used, which keeps JUCE from offering it elsewhere. Copying with
// nothing selected and pasting with nothing copied fall through to false, and for paste and delete
// the view model's own result decides.
bool MidiDetailView::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto& vm = *viewModel;
    const bool command = key.getModifiers().isCommandDown();
    // The key's code, not its text: with Ctrl held the text is a control character.
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    if (command && code == 'c' && ! vm.selectedNoteIds->empty())
    {
        vm.copySelectedNotes();
        return true;
    }
    if (command && code == 'v' && vm.hasCopiedNotes())
        return vm.pasteNotesAtCursor();
    // Both keys delete, since keyboards differ in which one they have; with Command held they are
    // left alone.
    if (! command && (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey)))
        return vm.deleteSelectedNotes();
    return false;
}

void MidiDetailView::paint (juce::Graphics& g)
{
    g.fillAll (panelGrey);
    g.setColour (theme::colours::separator);
    g.fillRect (0, headerHeight, getWidth(), 1);
    // The grip is painted by the panel, 40 x 4 in the middle of the handle's bounds, so it moves
    // with the lane's height.
    const auto grip = velocityHandle.getBounds().withSizeKeepingCentre (40, 4).toFloat();
    g.setColour (theme::colours::secondaryLabel.withAlpha (0.3f));
    g.fillRoundedRectangle (grip, 2.0f);
}

} // namespace korimbale
