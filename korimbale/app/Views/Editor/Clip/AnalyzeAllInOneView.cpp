/*
 * Shows the song structure analysis of a clip as a scrolling sheet and lets the user extract
 * markers and save the structure. The constructor starts the analysis, and from then on the
 * model's changed signal drives refresh, which has Content::rebuild lay out everything for the
 * model's current state. Buttons and the name field only call the model; what they cause on screen
 * comes back through that signal. Result blocks are thrown away and remade at each rebuild, while
 * the controls stay and are merely shown, hidden and moved.
 */
#include "AnalyzeAllInOneView.h"

#include <cstdio>
#include <set>

namespace korimbale
{

namespace
{
// The margin surrounds the content and the spacing follows each block; rebuild swaps the last
// spacing for the bottom margin.
constexpr int margin = 16, spacing = 16;

juce::Font monospaced (float points)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), points, juce::Font::plain);
}

// The format must take exactly one double; "%.1f" turns 119.96 into "120.0". Text beyond 63
// characters is cut off by snprintf.
juce::String formatted (const char* format, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), format, value);
    return text;
}

// Decodes explicitly as UTF-8, so names with accents or other scripts keep their characters. The
// length is passed along, so no terminating zero is needed.
juce::String utf8Text (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

/** A label of one line, for the probe and the eye. */
std::unique_ptr<juce::Label> label (const juce::String& id, const juce::String& text, juce::Font font, juce::Colour colour,
                                    juce::Justification justification = juce::Justification::centredLeft)
{
    auto l = std::make_unique<juce::Label> (id, text);
    l->setComponentID (id);
    l->setFont (font);
    l->setColour (juce::Label::textColourId, colour);
    l->setJustificationType (justification);
    // Without the label's default border the text lines up exactly with the bounds it is given.
    l->setBorderSize ({});
    // Clicks go through to whatever lies behind the text.
    l->setInterceptsMouseClicks (false, false);
    return l;
}

/** A turning arc while the analysis runs. */
class Spinner final : public juce::Component, private juce::Timer
{
public:
    Spinner()
    {
        setComponentID ("songStructure.spinner");
        // The timer runs as long as the object exists; rebuild deletes the spinner whenever it
        // lays out a state again, so it does not tick behind a finished result.
        startTimerHz (30);
    }
    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat().reduced (2.0f);
        juce::Path arc;
        // The arc always spans 1.5 pi, three quarters of a circle; the growing angle is passed as
        // the ellipse's rotation, which turns the whole arc.
        arc.addCentredArc (area.getCentreX(), area.getCentreY(), area.getWidth() / 2, area.getHeight() / 2, angle, 0.0f,
                           juce::MathConstants<float>::pi * 1.5f, true);
        g.setColour (theme::colours::secondaryLabel);
        g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

private:
    void timerCallback() override
    {
        // At 30 ticks a second this is 7.5 radians, a little more than one full turn per second.
        angle += 0.25f;
        repaint();
    }
    float angle = 0.0f;
};

/** A titled section with rows of a label and a value (or, for chords and
    sections, a monospaced name and a time). */
class Section final : public juce::Component
{
public:
    // The values kind has a dim name and a bright value; the timed kind has a white monospaced
    // name, a small dim time and tighter rows.
    enum class Rows
    {
        values,
        timed
    };
    Section (const juce::String& id, juce::String t, Rows k) : title (std::move (t)),
                                                               kind (k) { setComponentID (id); }

    void add (const juce::String& left, const juce::String& right)
    {
        // Each row takes two neighbouring entries, label then value, so half the size before
        // adding is the new row's number: the first row gets ".label.0" and ".value.0" after the
        // section's ID.
        const auto row = juce::String (rows.size() / 2);
        const bool timed = kind == Rows::timed;
        rows.push_back (label (getComponentID() + ".label." + row, left, timed ? monospaced (13.0f) : theme::font (13.0f),
                               timed ? juce::Colours::white : theme::colours::secondaryLabel));
        rows.push_back (label (getComponentID() + ".value." + row, right, timed ? theme::font (11.0f) : theme::font (13.0f, theme::Weight::medium),
                               timed ? theme::colours::secondaryLabel : juce::Colours::white, juce::Justification::centredRight));
        addAndMakeVisible (*rows[rows.size() - 2]);
        addAndMakeVisible (*rows.back());
    }
    int rowHeight() const { return 18; }
    int rowSpacing() const { return kind == Rows::timed ? 4 : 6; }
    // Top padding, title, gap, rows with the spaces between them, bottom padding. Three rows of
    // the values kind take 12 + 16 + 8 + 54 + 12 + 12 = 114. The max keeps a section without rows
    // from subtracting a space. resized uses the same figures, so change both together.
    int heightFor() const
    {
        const int n = (int) rows.size() / 2;
        return 12 + 16 + 8 + n * rowHeight() + std::max (0, n - 1) * rowSpacing() + 12;
    }
    void paint (juce::Graphics& g) override { clipsheet::paintSection (g, getLocalBounds(), title); }
    void resized() override
    {
        auto area = getLocalBounds().reduced (12).withTrimmedTop (16 + 8);
        for (std::size_t i = 0; i + 1 < rows.size(); i += 2)
        {
            auto line = area.removeFromTop (rowHeight());
            area.removeFromTop (rowSpacing());
            // Both labels get the full line: one is aligned left and the other right, so they
            // share it without a column width.
            rows[i]->setBounds (line);
            rows[i + 1]->setBounds (line);
        }
    }

private:
    juce::String title;
    Rows kind;
    std::vector<std::unique_ptr<juce::Label>> rows;
};
} // namespace

//==============================================================================
/** The scrolling part: the heading, the state row or the result blocks, the
    extract button and the save control, 16 points apart. The controls that
    keep focus or typed text live as long as the sheet; the blocks are made
    anew from each result. */
class AnalyzeAllInOneView::Content final : public juce::Component
{
public:
    // Wires the lasting controls to the model and adds them hidden; rebuild decides which of them
    // show. They have to outlive a rebuild, since one can follow from their own click or from
    // typing in the name field.
    explicit Content (SongStructureAnalysisModel& m) : model (m)
    {
        setComponentID ("songStructure.content");
        heading = label ("songStructure.heading", "Signal Analysis", theme::font (12.0f, theme::Weight::bold), juce::Colours::white);
        addAndMakeVisible (*heading);

        retry.setComponentID ("songStructure.retry");
        retry.onClick = [this] { model.runAnalysis(); };
        extract.onClick = [this] { model.extractMarkers(); };
        saveButton.setContent ("square.and.arrow.down", "Save song structure");
        saveButton.onClick = [this] {
            model.openSaveNameField();
            // The false suppresses the change callback, so filling the field in does not write the
            // name back to the model.
            nameField.setText (utf8Text (model.structureName()), false);
            // The focus is taken a moment later, when the field has had time to become visible.
            // The safe pointer covers a sheet closed within those 100 ms, and isShowing covers a
            // field hidden again.
            juce::Timer::callAfterDelay (100, [field = juce::Component::SafePointer<juce::TextEditor> (&nameField)] {
                if (field != nullptr && field->isShowing())
                    field->grabKeyboardFocus();
            });
        };
        nameField.setComponentID ("songStructure.nameField");
        nameField.setTextToShowWhenEmpty ("Structure name", theme::colours::secondaryLabel);
        nameField.setFont (theme::font (13.0f));
        nameField.setIndents (6, 4);
        nameField.onTextChange = [this] { model.setStructureName (nameField.getText().toStdString()); };
        nameField.onReturnKey = [this] { model.save(); };
        cancelSave.setComponentID ("songStructure.cancelSave");
        cancelSave.onClick = [this] { model.cancelSave(); };
        save.setComponentID ("songStructure.save");
        save.setColour (juce::TextButton::buttonColourId, theme::colours::accent);
        save.onClick = [this] { model.save(); };
        for (auto* c : std::initializer_list<juce::Component*> { &retry, &extract, &saveButton, &nameField, &cancelSave, &save })
            addChildComponent (c);
    }

    /** Everything from the model's state, and the height it takes. */
    void rebuild (int width)
    {
        // Deleting a component also removes it from its parent, so clearing these owners is enough
        // to take the old state off the screen.
        blocks.clear();
        errorIconArea = {};
        errorText.reset();
        spinner.reset();
        analysing.reset();
        // Shown or hidden once, at the end: a field hidden for a moment gives
        // the keyboard away, and a rebuild comes with every key typed into it.
        showing.clear();

        // From here on y is the top of the next free row; each part places itself there and moves
        // y past its own height and one spacing.
        const int inner = width - 2 * margin;
        int y = margin;
        heading->setBounds (margin, y, inner, 16);
        y += 16 + spacing;

        // Exactly one state is laid out: a running analysis comes before an error, and an error
        // before a result. With none of them only the heading remains.
        if (model.isAnalyzing())
        {
            spinner = std::make_unique<Spinner>();
            analysing = label ("songStructure.state", "Analyzing...", theme::font (12.0f), theme::colours::secondaryLabel);
            addAndMakeVisible (*spinner);
            addAndMakeVisible (*analysing);
            spinner->setBounds (margin, y, 16, 16);
            analysing->setBounds (margin + 24, y, inner - 24, 16);
            y += 16 + spacing;
        }
        else if (model.errorMessage())
        {
            errorText = label ("songStructure.error", utf8Text (*model.errorMessage()), theme::font (12.0f), theme::colours::secondaryLabel);
            addAndMakeVisible (*errorText);
            showing.insert (&retry);
            errorIconArea = { margin, y, 18, 22 };
            // 24 points are left for the icon and 70 for the Retry button with its gap. At a width
            // of 420 the text runs from 40 to 334 and the button starts at 344.
            errorText->setBounds (margin + 24, y, inner - 24 - 70, 22);
            retry.setBounds (margin + inner - 60, y, 60, 22);
            y += 22 + spacing;
        }
        else if (const auto& result = model.analysisResult())
            y = blocksFor (*result, y, inner);
        // setVisible does nothing when the state is unchanged, so a name field that stays on
        // screen keeps its focus and caret.
        for (auto* c : std::initializer_list<juce::Component*> { &retry, &extract, &saveButton, &nameField, &cancelSave, &save })
            c->setVisible (showing.count (c) > 0);
        // y already includes the spacing after the last part. While analysing it is 16 + 32 + 32 =
        // 80, and the height is 80 - 16 + 16 = 80.
        setSize (width, y - spacing + margin);
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        // The icon is painted here and is no component; an empty area means that there is no error
        // to mark.
        if (! errorIconArea.isEmpty())
            theme::drawSymbol (g, "exclamationmark.triangle.fill", errorIconArea.toFloat(), 15.0f, juce::Colours::orange);
    }

private:
    // Takes ownership of the block and returns the y for the next one: a block 48 high at y = 100
    // gives 164.
    int place (std::unique_ptr<juce::Component> block, int y, int inner, int height)
    {
        block->setBounds (margin, y, inner, height);
        addAndMakeVisible (*block);
        blocks.push_back (std::move (block));
        return y + height + spacing;
    }

    // Adds a block for each part of the result that has something to show and returns the next
    // free y. Missing values leave out their row, and a group without its leading values leaves
    // out the whole section.
    int blocksFor (const AllInOneAnalysisResult& r, int y, int inner)
    {
        // A time signature alone does not open this section; it only joins a tempo or a key.
        if (r.bpm || r.key)
        {
            auto s = std::make_unique<Section> ("songStructure.tempoKey", "Tempo & Key", Section::Rows::values);
            if (r.bpm)
                s->add ("BPM", formatted ("%.1f", *r.bpm));
            if (r.key)
                s->add ("Key", utf8Text (*r.key));
            if (r.timeSignature)
                s->add ("Time Signature", utf8Text (*r.timeSignature));
            // The height is read into a variable first because the order in which arguments are
            // evaluated is not fixed: in the same call, the move could empty s before heightFor
            // runs. The other sections do the same.
            const int h = s->heightFor();
            y = place (std::move (s), y, inner, h);
        }
        if (r.loudness || r.peak)
        {
            auto s = std::make_unique<Section> ("songStructure.loudness", "Loudness", Section::Rows::values);
            if (r.loudness)
                s->add ("Integrated LUFS", formatted ("%.1f", *r.loudness));
            if (r.peak)
                s->add ("True Peak", formatted ("%.1f dB", *r.peak));
            const int h = s->heightFor();
            y = place (std::move (s), y, inner, h);
        }
        if (r.chords && ! r.chords->empty())
        {
            auto s = std::make_unique<Section> ("songStructure.chords", "Chords", Section::Rows::timed);
            for (const auto& c : *r.chords)
                s->add (utf8Text (c.name), SongStructureAnalysisModel::formatTime (c.startTime));
            const int h = s->heightFor();
            y = place (std::move (s), y, inner, h);
        }
        // The segments are taken from the model and not from the result passed in. The extract
        // button and the save control belong to them and are absent without any.
        const auto& segments = model.segments();
        if (! segments.empty())
        {
            auto s = std::make_unique<Section> ("songStructure.sections", "Sections", Section::Rows::timed);
            for (const auto& seg : segments)
                s->add (utf8Text (seg.label),
                        SongStructureAnalysisModel::formatTime (seg.startTime) + " - " + SongStructureAnalysisModel::formatTime (seg.endTime));
            const int h = s->heightFor();
            y = place (std::move (s), y, inner, h);

            // After the extraction the button stays in place as a disabled confirmation.
            const bool done = model.didExtractMarkers();
            extract.setContent (done ? "checkmark.circle.fill" : "arrow.right.circle.fill",
                                done ? "Extracted to section markers" : "Extract to section markers");
            extract.setEnabled (! done);
            showing.insert (&extract);
            extract.setBounds (margin, y + 4, inner, 28);
            y += 4 + 28 + spacing;
            y = saveControl (y, inner);
        }
        // The dereference inside relies on showsRawAnalysis being true only when rawJSON is set.
        if (SongStructureAnalysisModel::showsRawAnalysis (r))
        {
            auto s = std::make_unique<RawBlock> (utf8Text (*r.rawJSON));
            const int h = s->heightFor (inner);
            y = place (std::move (s), y, inner, h);
        }
        return y;
    }

    // Lays out one of three stages: the confirmation once saved, the name field with its buttons
    // while naming, else the button that opens the field. Being saved is checked first, so it wins
    // over an open field.
    int saveControl (int y, int inner)
    {
        if (model.didSaveStructure())
        {
            auto saved = std::make_unique<SavedLabel>();
            // Six extra points above and below the 20 point row, so y advances by 6 + 20 + 16 + 6
            // = 48.
            return place (std::move (saved), y + 6, inner, 20) + 6;
        }
        if (model.showingSaveNameField())
        {
            showing.insert (&nameField);
            // Written only when the two differ: replacing the text on every keystroke would
            // disturb the caret and the selection of the person typing.
            if (nameField.getText().toStdString() != model.structureName())
                nameField.setText (utf8Text (model.structureName()), false);
            nameField.setBounds (margin, y, inner, 26);
            y += 26 + 8;
            showing.insert (&cancelSave);
            showing.insert (&save);
            save.setEnabled (model.canSave());
            cancelSave.setBounds (margin, y, 80, 26);
            save.setBounds (margin + inner - 80, y, 80, 26);
            return y + 26 + spacing;
        }
        showing.insert (&saveButton);
        saveButton.setBounds (margin, y, inner, 28);
        return y + 28 + spacing;
    }

    /** "Saved to structures", in the secondary colour. */
    class SavedLabel final : public juce::Component
    {
    public:
        SavedLabel()
        {
            setComponentID ("songStructure.saved");
            text = label ("songStructure.savedText", "Saved to structures", theme::font (13.0f), theme::colours::secondaryLabel,
                          juce::Justification::centred);
            addAndMakeVisible (*text);
        }
        // The 22 points cut from the left are the symbol's share of the centred line in paint. In
        // a width of 388 with text 122 wide, the text starts at (388 + 22 - 122) / 2 = 144 and the
        // symbol at 122. Change both places together.
        void resized() override { text->setBounds (getLocalBounds().withTrimmedLeft (22)); }
        void paint (juce::Graphics& g) override
        {
            const auto w = theme::font (13.0f).getStringWidthFloat ("Saved to structures");
            auto line = getLocalBounds().toFloat().withSizeKeepingCentre (w + 22.0f, (float) getHeight());
            theme::drawSymbol (g, "checkmark.circle.fill", line.removeFromLeft (20.0f), 15.0f, theme::colours::secondaryLabel);
        }

    private:
        std::unique_ptr<juce::Label> text;
    };

    /** The answer as it came, selectable. */
    class RawBlock final : public juce::Component
    {
    public:
        explicit RawBlock (const juce::String& raw)
        {
            setComponentID ("songStructure.raw");
            editor.setComponentID ("songStructure.rawText");
            // Multi-line with word wrap, so the height depends on the width, which heightFor takes
            // into account.
            editor.setMultiLine (true, true);
            editor.setReadOnly (true);
            editor.setCaretVisible (false);
            editor.setFont (monospaced (11.0f));
            editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
            editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
            editor.setColour (juce::TextEditor::textColourId, theme::colours::secondaryLabel);
            editor.setText (raw, false);
            addAndMakeVisible (editor);
        }
        int heightFor (int width)
        {
            // The width must be set before asking for the text height, since it decides the
            // wrapping; 24 is the padding on both sides. The height of 10 is provisional until
            // resized.
            editor.setSize (width - 24, 10);
            // The text area stays between 20 and 260 points, and longer text scrolls inside the
            // editor. A text 300 high is limited to 260, which makes the block 308; one 50 high
            // makes it 106.
            return 12 + 16 + 8 + juce::jlimit (20, 260, editor.getTextHeight() + 8) + 12;
        }
        void paint (juce::Graphics& g) override { clipsheet::paintSection (g, getLocalBounds(), "Raw Analysis"); }
        void resized() override { editor.setBounds (getLocalBounds().reduced (12).withTrimmedTop (24)); }

    private:
        juce::TextEditor editor;
    };

    SongStructureAnalysisModel& model;
    // analysing and errorText are null unless the last rebuild laid out their state; the heading
    // lasts as long as the content.
    std::unique_ptr<juce::Label> heading, analysing, errorText;
    std::unique_ptr<juce::Component> spinner;
    juce::Rectangle<int> errorIconArea;
    std::vector<std::unique_ptr<juce::Component>> blocks;
    // The lasting controls that the current rebuild has placed; any not in here are hidden at its
    // end.
    std::set<juce::Component*> showing;
    juce::TextButton retry { "Retry" };
    clipsheet::SymbolTextButton extract { "songStructure.extract", true };
    clipsheet::SymbolTextButton saveButton { "songStructure.saveStructure", false };
    juce::TextEditor nameField;
    juce::TextButton cancelSave { "Cancel" }, save { "Save" };
};

//==============================================================================
AnalyzeAllInOneView::AnalyzeAllInOneView (EditViewModel& vm, const AudioClip& clip) : analysis (vm, clip)
{
    setComponentID ("songStructure");
    // Needed for Escape to arrive in keyPressed.
    setWantsKeyboardFocus (true);
    closeButton.setComponentID ("songStructure.close");
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);
    // The content has to exist before the signal is connected and before setSize, because both
    // lead to refresh, which uses it without a check.
    content = std::make_unique<Content> (analysis);
    viewport.setComponentID ("songStructure.scroll");
    // The false leaves ownership with the content pointer, so the viewport does not delete it.
    viewport.setViewedComponent (content.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    connection = analysis.changed.connect ([this] { refresh(); });
    setSize (420, 560);
    // Started after connecting, so no change it signals is missed; the refresh that follows shows
    // the state even if nothing was signalled yet.
    analysis.runAnalysis();
    refresh();
}

// The viewport lets go of the content before the members are destroyed, whichever of them goes
// first.
AnalyzeAllInOneView::~AnalyzeAllInOneView() { viewport.setViewedComponent (nullptr, false); }

// Before the first layout the viewport has no width, so the sheet's own width stands in for it.
void AnalyzeAllInOneView::refresh() { content->rebuild (viewport.getMaximumVisibleWidth() > 0 ? viewport.getMaximumVisibleWidth() : getWidth()); }

// The sheet does not remove itself; that is up to the host's onClose, and without one closing does
// nothing.
void AnalyzeAllInOneView::close()
{
    if (onClose)
        onClose();
}

bool AnalyzeAllInOneView::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

void AnalyzeAllInOneView::resized()
{
    auto area = getLocalBounds();
    auto header = area.removeFromTop (44);
    // The right 44 points of the header less 10 on each side leave a button of 24 by 24.
    closeButton.setBounds (header.removeFromRight (44).reduced (10));
    area.removeFromTop (1);
    viewport.setBounds (area);
    // The blocks are placed for a fixed width, so a new size means laying them out again.
    refresh();
}

void AnalyzeAllInOneView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::windowBackground);
    // The height of 44 must match the header strip taken off in resized.
    clipsheet::paintHeader (g, getLocalBounds().removeFromTop (44), "Song Structure Analysis");
}

} // namespace korimbale
