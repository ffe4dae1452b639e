/*
 * Draws the musical typing panel and turns mouse clicks into state changes or notes. It has no
 * child components: controls() works out each clickable rectangle with its action from the current
 * size, paint() draws into those rectangles by their index, and mouseDown() tests them before
 * trying the piano keys. Control clicks change the shared state, whose changed signal refreshes
 * the accessibility text and repaints. Piano clicks leave the state alone here and go out through
 * the note callbacks, so a key lights up only once its note is among the active ones.
 */
#include "MusicalTypingView.h"

#include "../Editor/EditorStyle.h"
#include "../Utils/Theme.h"
#include "../../Layout/Transport/MusicalTypingLayout.h"

namespace korimbale
{
namespace
{
namespace layout = MusicalTypingLayout;

const juce::Colour bgColor = theme::srgb (0.18f, 0.18f, 0.18f);
const juce::Colour pitchBendColor = theme::srgb (0.25f, 0.45f, 0.85f);
const juce::Colour modulationColor = theme::srgb (0.55f, 0.35f, 0.75f);
const juce::Colour sustainColor = theme::srgb (0.3f, 0.65f, 0.35f);
const juce::Colour offKeyColor = theme::srgb (0.7f, 0.65f, 0.2f);
const juce::Colour orangeColor = theme::srgb (0.85f, 0.55f, 0.2f);
const juce::Colour darkOrangeColor = theme::srgb (0.75f, 0.45f, 0.15f);

// The column's rows: number row, piano, bottom bar, with their paddings.
constexpr float numberRowTop = 8.0f, pianoTop = numberRowTop + layout::numKeySize + 4.0f;
// Each row starts where the one above ends plus a gap, so a new key size in the layout moves
// everything below it. The last 8 points are the bottom padding.
constexpr float bottomBarTop = pianoTop + layout::wkHeight + 6.0f;
constexpr float contentHeight = bottomBarTop + layout::ctrlKeyHeight + 8.0f;
// The sustain column and its 6-point gap count as part of the piano, so the two are centred
// together.
constexpr float sustainWidth = 52.0f, pianoWidth = sustainWidth + 6.0f + layout::keyboardWidth;
// Wider than the 16 points a four-digit bend needs less of: the raw value always fits.
constexpr float bendReadoutWidth = 40.0f;

void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, float points, theme::Weight w, juce::Colour c,
           juce::Justification j = juce::Justification::centred)
{
    // Sets font and colour on every call, so no caller depends on what was drawn before. The final
    // false means that a string too long for its rectangle is cut short without dots.
    g.setFont (theme::font (points, w));
    g.setColour (c);
    g.drawText (s, r, j, false);
}
} // namespace

MusicalTypingView::MusicalTypingView (MusicalTypingState& s, std::function<void (int)> on, std::function<void (int)> off)
    : MusicalTypingView (s, std::move (on), std::move (off), Scheduler::shared())
{
}

// The state and the scheduler are held by reference and must outlive the view.
MusicalTypingView::MusicalTypingView (MusicalTypingState& s, std::function<void (int)> on, std::function<void (int)> off, Scheduler& sch)
    : state (s),
      onNoteOn (std::move (on)),
      onNoteOff (std::move (off)),
      scheduler (sch)
{
    setComponentID ("musicalTyping.keyboard");
    // A click here does not take the keyboard focus, so typed keys keep going to whatever had it.
    setWantsKeyboardFocus (false);
    setSize ((int) layout::panelWidth, preferredHeight);
    // The callback captures this, so its connection is kept as a member, declared last and
    // therefore destroyed first.
    stateChanged = state.changed.connect ([this] {
        refreshValue();
        repaint();
    });
    // The signal reports only later changes, so the starting value is written once by hand.
    refreshValue();
}

void MusicalTypingView::refreshValue()
{
    // Each note brings its own leading space: note 60 alone ends the text with "notes 60", and
    // with no active notes it ends with just "notes".
    juce::String lit;
    for (const auto n : state.activeMidiNotes.get())
        lit << " " << n;
    editor::setAccessibilityValue (*this, "octave " + juce::String (layout::octaveReadout (state.octaveOffset.get())) + " velocity "
                                              + juce::String (state.velocity.get()) + " bend " + juce::String (state.pitchBend.get())
                                              + " sustain " + (state.isSustainOn.get() ? "on" : "off") + " notes" + lit);
}

juce::Point<float> MusicalTypingView::keyboardOrigin() const
{
    // Content is centred vertically, but never starts above the panel: 220 points with 180 of
    // content start at 20, while a panel that is too short loses its bottom rows instead of the
    // top ones. controls() and paint() repeat this formula and must keep in step with it.
    const auto top = std::max (0.0f, ((float) getHeight() - contentHeight) / 2.0f);
    // The sustain column is added back so that this is the corner of the piano itself. If
    // keyboardWidth were 400, pianoWidth would be 458, a 530-point panel would leave 36 on each
    // side, and x would be 36 + 58 = 94.
    return { ((float) getWidth() - pianoWidth) / 2.0f + sustainWidth + 6.0f, top + pianoTop };
}

// The order of the list is a contract with paint(), which uses fixed indices: 0 to 7 are the
// number keys, 8 is sustain, 9 and 10 are octave down and up, 11 and 12 velocity down and up. Add
// a control at the end, or change those indices too. The list is rebuilt on every call and so
// follows the current size.
std::vector<MusicalTypingView::Control> MusicalTypingView::controls()
{
    std::vector<Control> list;
    const auto top = std::max (0.0f, ((float) getHeight() - contentHeight) / 2.0f);
    const auto left = 12.0f, right = (float) getWidth() - 12.0f;

    // Number row: the eight keys after the bend label and readout, each padded 1 point and 2 apart.
    auto x = left + 56.0f + bendReadoutWidth;
    // In the order of the keys 1 to 8. Keys 4 to 8 pass their own digit as the modulation level.
    const std::function<void()> numberActions[] = {
        [this] { state.pitchBendDown(); },
        [this] { state.pitchBendUp(); },
        [this] { state.resetPitchBendAndModulation(); },
        [this] { state.setModulationLevel (4); },
        [this] { state.setModulationLevel (5); },
        [this] { state.setModulationLevel (6); },
        [this] { state.setModulationLevel (7); },
        [this] { state.setModulationLevel (8); },
    };
    for (const auto& action : numberActions)
    {
        // x starts at 12 + 56 + 40 = 108, so the first key begins at 109. Each step is the key
        // size plus 4, which leaves 4 points between neighbours.
        list.push_back ({ { x + 1.0f, top + numberRowTop, layout::numKeySize, layout::numKeySize }, action });
        x += layout::numKeySize + 2.0f + 2.0f;
    }

    // Sustain, in the column left of the keyboard.
    const auto origin = keyboardOrigin();
    // Starts ctrlKeyHeight above the line at bkHeight and is 8 points taller than a control key,
    // so it ends 8 points below that line.
    list.push_back ({ { origin.x - 6.0f - sustainWidth, origin.y + layout::bkHeight - layout::ctrlKeyHeight, sustainWidth, layout::ctrlKeyHeight + 8.0f },
                      [this] {
                          // The value is flipped first, so the optional callback is given the new
                          // setting.
                          state.isSustainOn = ! state.isSustainOn.get();
                          if (state.onSustainChanged)
                              state.onSustainChanged (state.isSustainOn.get());
                      } });

    // Bottom bar: octave keys on the left, velocity keys on the right.
    const auto barY = top + bottomBarTop;
    // Skips the label (36) and readout (22) that paint() draws, with a gap of 4 after each, so the
    // first octave key starts at 78.
    const auto octaveKeys = left + 36.0f + 4.0f + 22.0f + 4.0f;
    list.push_back ({ { octaveKeys, barY, 32.0f, layout::ctrlKeyHeight }, [this] { state.octaveDown(); } });
    list.push_back ({ { octaveKeys + 36.0f, barY, 32.0f, layout::ctrlKeyHeight }, [this] { state.octaveUp(); } });
    // Counted back from the right margin: the readout (26), the room for the label (44), two keys
    // of 32 and the gaps, 146 in all. On a 530-point panel the keys start at 372 and 408, the
    // label at 448 and the readout at 492.
    const auto velocityKeys = right - 26.0f - 4.0f - 44.0f - 4.0f - 32.0f - 4.0f - 32.0f;
    list.push_back ({ { velocityKeys, barY, 32.0f, layout::ctrlKeyHeight }, [this] { state.velocityDown(); } });
    list.push_back ({ { velocityKeys + 36.0f, barY, 32.0f, layout::ctrlKeyHeight }, [this] { state.velocityUp(); } });
    return list;
}

void MusicalTypingView::paint (juce::Graphics& g)
{
    using theme::Weight;
    g.fillAll (bgColor);
    const auto top = std::max (0.0f, ((float) getHeight() - contentHeight) / 2.0f);
    const auto left = 12.0f, right = (float) getWidth() - 12.0f;
    const auto white = juce::Colours::white;
    // These are the same rectangles that mouseDown() tests, so what is drawn and what can be
    // clicked cannot drift apart.
    const auto all = controls();

    // Number row.
    const auto rowY = top + numberRowTop;
    text (g, "Pitch Bend:", { left, rowY, 56.0f, layout::numKeySize }, 9.0f, Weight::regular, white.withAlpha (0.5f),
          juce::Justification::centredLeft);
    text (g, juce::String (state.pitchBend.get()), { left + 56.0f, rowY, bendReadoutWidth, layout::numKeySize }, 9.0f, Weight::medium,
          white.withAlpha (0.7f));
    struct NumberKey
    {
        const char* label;
        const char* sub;
        juce::Colour colour;
    };
    // Must stay in step with numberActions in controls(): the label, colour and action of a key
    // are joined only by their index.
    const NumberKey numberKeys[] = {
        { "1", nullptr, pitchBendColor },
        { "2", "- +", pitchBendColor },
        { "3", "off", offKeyColor },
        { "4", nullptr, modulationColor },
        { "5", nullptr, modulationColor },
        { "6", nullptr, modulationColor },
        { "7", nullptr, modulationColor },
        { "8", "max", modulationColor },
    };
    for (std::size_t i = 0; i < std::size (numberKeys); ++i)
    {
        const auto r = all[i].area;
        g.setColour (numberKeys[i].colour);
        g.fillRoundedRectangle (r, 4.0f);
        // With a second label the key is split: the small text goes in the upper half and the
        // digit in the lower. Otherwise the digit is centred in the whole key.
        if (numberKeys[i].sub != nullptr)
        {
            text (g, numberKeys[i].sub, r.withHeight (r.getHeight() / 2.0f).withTrimmedTop (4.0f), 7.0f, Weight::medium, white.withAlpha (0.8f));
            text (g, numberKeys[i].label, r.withTrimmedTop (r.getHeight() / 2.0f).withTrimmedBottom (4.0f), 11.0f, Weight::semibold, white);
        }
        else
            text (g, numberKeys[i].label, r, 11.0f, Weight::semibold, white);
    }
    text (g, "Modulation", { all[7].area.getRight() + 4.0f, rowY, right - all[7].area.getRight() - 4.0f, layout::numKeySize }, 9.0f,
          Weight::regular, white.withAlpha (0.5f), juce::Justification::centredRight);

    // Sustain.
    const auto sustain = all[8].area;
    // When off, the key keeps its hue at 70 percent opacity, so the background shows through.
    g.setColour (state.isSustainOn.get() ? sustainColor : sustainColor.withAlpha (0.7f));
    g.fillRoundedRectangle (sustain, 4.0f);
    text (g, "sustain", sustain.withHeight (sustain.getHeight() / 2.0f).withTrimmedTop (5.0f), 8.0f, Weight::medium, white);
    text (g, "tab", sustain.withTrimmedTop (sustain.getHeight() / 2.0f).withTrimmedBottom (5.0f), 9.0f, Weight::semibold, white);

    // The keyboard: white keys behind, black keys over them.
    const auto origin = keyboardOrigin();
    // Compares against the note the key would play at the current octave. A note still active when
    // the octave changes therefore lights whichever key plays it now, or none.
    const auto lit = [this] (int base) { return state.activeMidiNotes->count (layout::noteFor (base, state.octaveOffset.get())) > 0; };
    const auto& whites = layout::whiteKeys();
    for (std::size_t i = 0; i < whites.size(); ++i)
    {
        const auto b = layout::whiteKeyBox (i);
        // The boxes are relative to the piano's corner; adding the origin places them in the
        // panel.
        const auto r = juce::Rectangle<float> (b.x, b.y, b.width, b.height) + origin;
        const bool on = lit (whites[i].baseMidiNote);
        g.setColour (on ? theme::colours::accent : white.withAlpha (0.92f));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (white.withAlpha (0.7f));
        g.drawRoundedRectangle (r, 3.0f, 0.5f);
        // Dark letters on the light key (white on white could not be read).
        text (g, whites[i].label, r.withTrimmedBottom (6.0f).removeFromBottom (16.0f), 12.0f, Weight::medium, on ? white : juce::Colours::black.withAlpha (0.6f));
    }
    for (const auto& k : layout::blackKeys())
    {
        const auto b = layout::blackKeyBox (k);
        const auto r = juce::Rectangle<float> (b.x, b.y, b.width, b.height) + origin;
        const bool on = lit (k.baseMidiNote);
        // Drawn before the key's fill so the shadow stays behind it. DropShadow takes a
        // whole-number rectangle, hence the rounding.
        juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 2, { 0, 2 }).drawForRectangle (g, r.toNearestInt());
        g.setColour (on ? theme::colours::accent : juce::Colour (0xff262626));
        g.fillRoundedRectangle (r, 3.0f);
        // A black key may have no letter, in which case only its shape is drawn.
        if (! k.label.empty())
            text (g, k.label, r.withTrimmedBottom (5.0f).removeFromBottom (14.0f), 11.0f, Weight::semibold, on ? white : white.withAlpha (0.65f));
    }

    // Bottom bar.
    const auto barY = top + bottomBarTop;
    const auto bar = juce::Rectangle<float> (left, barY, right - left, layout::ctrlKeyHeight);
    text (g, "Octave:", bar.withWidth (36.0f), 9.0f, Weight::regular, white.withAlpha (0.5f), juce::Justification::centredLeft);
    // Its x and width have to match the space that octaveKeys leaves free in controls().
    text (g, layout::octaveReadout (state.octaveOffset.get()), bar.withX (left + 40.0f).withWidth (22.0f), 10.0f, Weight::bold, white);
    const struct
    {
        const char *label, *key;
        juce::Colour colour;
    } controlKeys[] = { { "-", "Z", orangeColor }, { "+", "X", orangeColor }, { "-", "C", darkOrangeColor }, { "+", "V", darkOrangeColor } };
    for (std::size_t i = 0; i < 4; ++i)
    {
        // The bottom bar's keys begin at index 9, after eight number keys and sustain, so
        // controlKeys must list octave down, octave up, velocity down and velocity up in that
        // order.
        const auto r = all[9 + i].area;
        g.setColour (controlKeys[i].colour);
        g.fillRoundedRectangle (r, 4.0f);
        text (g, controlKeys[i].label, r.withHeight (r.getHeight() / 2.0f).withTrimmedTop (2.0f), 9.0f, Weight::bold, white.withAlpha (0.9f));
        text (g, controlKeys[i].key, r.withTrimmedTop (r.getHeight() / 2.0f).withTrimmedBottom (2.0f), 11.0f, Weight::bold, white);
    }
    // Placed from the right edge of the velocity up key, so it moves along with that key.
    text (g, "Velocity:", { all[12].area.getRight() + 8.0f, barY, 40.0f, layout::ctrlKeyHeight }, 9.0f, Weight::regular, white.withAlpha (0.5f),
          juce::Justification::centredLeft);
    text (g, juce::String (state.velocity.get()), { right - 26.0f, barY, 26.0f, layout::ctrlKeyHeight }, 10.0f, Weight::bold, white);
}

void MusicalTypingView::mouseDown (const juce::MouseEvent& e)
{
    // The first control under the pointer wins and ends the search, so a click on a control never
    // plays a note as well.
    for (auto& c : controls())
        if (c.area.contains (e.position))
        {
            c.action();
            return;
        }
    // keyAt() works in the piano's own coordinates, so the origin is subtracted, the reverse of
    // the shift in paint(). A click that hits no key gives no result and is ignored. The octave is
    // read at the moment of the click.
    const auto origin = keyboardOrigin();
    if (const auto base = layout::keyAt (e.position.x - origin.x, e.position.y - origin.y))
        layout::tapKey (*base, state.octaveOffset.get(), onNoteOn, onNoteOff, scheduler);
}

} // namespace korimbale
