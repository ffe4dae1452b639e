/*
 * Supplies the program's text fonts, its symbols and its icon from files installed on the system,
 * each with a way to go on when the file is absent. Text falls back to the default sans-serif
 * font. The symbol functions all need both a code point from the table and the icon typeface, and
 * give nothing visible when either is lacking. Typefaces and the icon are loaded on first use and
 * kept in function-local statics.
 */
#include "Theme.h"

#include <map>

namespace korimbale::theme
{
namespace
{
const char* const interFolder = "/usr/share/fonts/opentype/inter/";
const char* const iconFontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Null covers a file that is missing, unreadable or empty; callers take it as the sign to fall
// back.
juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.isEmpty())
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

juce::Typeface::Ptr interTypeface (Weight weight)
{
    // A plain map without a lock, so font() must not be called from several threads at once.
    static std::map<Weight, juce::Typeface::Ptr> loaded;
    if (auto found = loaded.find (weight); found != loaded.end())
        return found->second;
    const char* name = "Inter-Regular.otf";
    switch (weight)
    {
        case Weight::regular:
            name = "Inter-Regular.otf";
            break;
        case Weight::medium:
            name = "Inter-Medium.otf";
            break;
        case Weight::semibold:
            name = "Inter-SemiBold.otf";
            break;
        case Weight::bold:
            name = "Inter-Bold.otf";
            break;
    }
    auto typeface = loadTypeface (juce::File (interFolder).getChildFile (name));
    // A failed load is stored too: the null is found next time and the disk is not asked again, so
    // a font installed while the program runs is not picked up for that weight.
    loaded[weight] = typeface;
    return typeface;
}

juce::Typeface::Ptr iconTypeface()
{
    // Tried once only, so a null stays null until the program ends.
    static juce::Typeface::Ptr typeface = loadTypeface (juce::File (iconFontFile));
    return typeface;
}

// Names must match exactly, and 0 means an unknown name. Several names may share one glyph, as
// "music.note" and "pianokeys" do with 0xe405.
juce::juce_wchar symbolCodepoint (const juce::String& symbol)
{
    // The icon font's names for the symbols: add, play_arrow, folder,
    // music_note, more_horiz; stop, fiber_manual_record, check, expand_more,
    // zoom_out, zoom_in, repeat, timer, keyboard, view_headline,
    // view_column, settings, content_cut, undo, redo, delete; graphic_eq,
    // piano, sensors.
    static const std::map<juce::String, juce::juce_wchar> table {
        { "plus", 0xe145 },
        { "play.fill", 0xe037 },
        { "folder", 0xe2c7 },
        { "music.note", 0xe405 },
        { "ellipsis", 0xe5d3 },
        { "stop.fill", 0xe047 },
        { "record.circle.fill", 0xe061 },
        { "checkmark", 0xe5ca },
        { "chevron.down", 0xe5cf },
        { "minus.magnifyingglass", 0xe900 },
        { "plus.magnifyingglass", 0xe8ff },
        { "LoopIcon", 0xe040 },
        { "MetronomeIcon", 0xe425 },
        { "PianoKeysIcon", 0xe312 },
        { "RowsHorizontal", 0xe8ee },
        { "RowsVertical", 0xe8ec },
        { "SettingsIcon", 0xe8b8 },
        { "arrow.left.and.line.vertical.and.arrow.right", 0xe14e },
        { "arrow.uturn.left", 0xe166 },
        { "arrow.uturn.right", 0xe15a },
        { "trash", 0xe872 },
        // search, cancel, extension, view_list, chevron_right, expand_less,
        // music_note, tune, keyboard, vertical_split, remove.
        { "magnifyingglass", 0xe8b6 },
        { "xmark.circle.fill", 0xe5c9 },
        { "puzzlepiece.extension", 0xe87b },
        { "list.bullet.rectangle", 0xe8ef },
        { "chevron.right", 0xe5cc },
        { "chevron.up", 0xe5ce },
        { "pianokeys", 0xe405 },
        { "slider.horizontal.3", 0xe429 },
        { "keyboard", 0xe312 },
        { "SidebarIcon", 0xe949 },
        { "minus", 0xe15b },
        { "waveform", 0xe1b8 },
        { "music.note.list", 0xe03d },
        { "speaker.wave.2", 0xe04d },
        { "speaker.wave.3", 0xe050 },
        { "dot.radiowaves.left.and.right", 0xe51e },
        { "arrow.clockwise", 0xe5d5 },
        { "arrow.clockwise.square", 0xe863 },
        // close, headset.
        { "xmark", 0xe5cd },
        { "headphones", 0xe310 },
        { "cursorarrow", 0xe569 },
        { "pencil", 0xe3c9 },
        { "arrow.left.and.right", 0xe8d4 },
        // The assistant panel: pause, arrow_upward, warning, history, help,
        // check_circle, select_all, exit_to_app.
        { "pause.fill", 0xe034 },
        { "arrow.up", 0xe5d8 },
        { "exclamationmark.triangle", 0xe002 },
        { "clock.arrow.circlepath", 0xe889 },
        { "questionmark.circle.fill", 0xe887 },
        { "checkmark.circle.fill", 0xe86c },
        { "selection.pin.in.out", 0xe162 },
        { "rectangle.portrait.and.arrow.right", 0xe879 },
        // account_circle, how_to_reg, build, more_horiz.
        { "person.circle.fill", 0xe853 },
        { "person.crop.circle.badge.checkmark", 0xe174 },
        { "hammer", 0xe869 },
        { "ellipsis.circle", 0xe5d3 },
        // The clip sheets: warning, arrow_circle_right, download, mic,
        // grid_view, volume_up.
        { "exclamationmark.triangle.fill", 0xe002 },
        { "arrow.right.circle.fill", 0xeaaa },
        { "square.and.arrow.down", 0xf090 },
        { "mic.fill", 0xe029 },
        { "circle.grid.2x2.fill", 0xe9b0 },
        { "speaker.wave.3.fill", 0xe050 },
    };
    const auto found = table.find (symbol);
    return found != table.end() ? found->second : 0;
}
} // namespace

juce::Font font (float points, Weight weight)
{
    if (auto typeface = interTypeface (weight))
        return juce::Font (typeface).withPointHeight (points);
    // The fallback has only plain and bold, so medium becomes plain and semibold becomes bold. The
    // comparison relies on the weights being declared from light to heavy.
    auto fallback = juce::Font (juce::Font::getDefaultSansSerifFontName(), points, weight >= Weight::semibold ? juce::Font::bold : juce::Font::plain);
    // The constructor takes its size as JUCE's full font height; this turns it into a point
    // height, as for the Inter typeface above.
    return fallback.withPointHeight (points);
}

void drawSymbol (juce::Graphics& g, const juce::String& symbol, juce::Rectangle<float> area, float points, juce::Colour colour,
                 juce::Justification justification)
{
    const auto codepoint = symbolCodepoint (symbol);
    auto typeface = iconTypeface();
    // An unknown name or a missing icon font leaves the area untouched, without an error.
    if (codepoint == 0 || typeface == nullptr)
        return;
    g.setColour (colour);
    // The icon font's glyphs sit inside the em square with a margin: size
    // them so the drawn symbol is about as tall as a symbol of that size.
    const auto glyphHeight = points * 1.4f;
    g.setFont (juce::Font (typeface).withHeight (glyphHeight));
    // A glyph wider than its area would not be drawn at all: widen the area
    // about its centre instead.
    if (area.getWidth() < glyphHeight)
        area = area.withSizeKeepingCentre (glyphHeight, area.getHeight());
    // At 20 points the glyph is 28 high, so an area of 20 x 40 has become 28 x 40 and one of 20 x
    // 20 becomes 28 x 28. The symbol can thus reach 4 units past each side of the area the caller
    // gave, and a left-justified one starts that much further left.
    if (area.getHeight() < glyphHeight)
        area = area.withSizeKeepingCentre (area.getWidth(), glyphHeight);
    g.drawText (juce::String::charToString (codepoint), area, justification, false);
}

// For symbols set as text, to be drawn with symbolFont(). The result is empty when the icon
// typeface is missing, because symbolFont() then returns the text font, which is not meant to draw
// these code points.
juce::String symbolCharacter (const juce::String& symbol)
{
    const auto codepoint = symbolCodepoint (symbol);
    return codepoint == 0 || iconTypeface() == nullptr ? juce::String() : juce::String::charToString (codepoint);
}

juce::Font symbolFont (float points)
{
    // Sized by point height, whereas drawSymbol() sets the full height to 1.4 times the points, so
    // equal `points` need not give equal sizes.
    if (auto typeface = iconTypeface())
        return juce::Font (typeface).withPointHeight (points);
    return font (points);
}

std::unique_ptr<juce::Drawable> symbolDrawable (const juce::String& symbol, float points, juce::Colour colour)
{
    // Drawn at twice the size, so it stays sharp where the menu scales it.
    const auto side = juce::roundToInt (points * 2.0f);
    // Cleared to transparent, so an unknown symbol gives an empty picture of the usual size and
    // not a null drawable.
    juce::Image image (juce::Image::ARGB, side, side, true);
    {
        // The block ends the Graphics, and with it the drawing, before the image is handed on.
        juce::Graphics g (image);
        // Dividing by 1.4 cancels the factor in drawSymbol(): for 16 points the side is 32, about
        // 22.86 is passed and the glyph comes out 32 high, filling the image.
        drawSymbol (g, symbol, image.getBounds().toFloat(), points * 2.0f / 1.4f, colour);
    }
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}

juce::Image applicationIcon()
{
    // The larger picture is tried first. When neither can be read, the invalid image is kept, so
    // callers must be ready for one.
    static juce::Image icon = [] {
        for (const auto* path : { "/usr/share/icons/Adwaita/512x512/mimetypes/audio-x-generic.png", "/usr/share/icons/Adwaita/256x256/mimetypes/audio-x-generic.png" })
            if (auto image = juce::ImageFileFormat::loadFrom (juce::File (path)); image.isValid())
                return image;
        return juce::Image();
    }();
    return icon;
}

} // namespace korimbale::theme
