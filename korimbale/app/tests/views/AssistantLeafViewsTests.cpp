// The assistant panel's small views built without a display and painted
// into images: tool-call steps in virtual time, the MIDI card and its drag
// file, the generated-audio card (a file read on a worker, play disabled
// when no output opens), the plug-in choice grid, the actions popover, the
// shimmer's mask and the typewriter text.
#include "Views/Conversation/AttachmentViews.h"
#include "Views/Conversation/AudioPlayerView.h"
#include "Views/Conversation/MessageText.h"
#include "Views/Conversation/ToolCallStepsView.h"
#include "support/ComponentSearch.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"

#include "Layout/Editor/DropFileRules.h"
#include "Utils/Reactive/ManualScheduler.h"

#include <gtest/gtest.h>

#include <thread>
#include <atomic>

using namespace korimbale;
using namespace korimbale::AssistantPanelRules;

namespace
{
// The snapshot is taken at scale 1, so a pixel in the image has the same coordinates as in the
// component and bounds can be used as search areas. Where the component paints nothing the image
// stays transparent. A component needs a size before it is painted, so the tests call setSize
// first unless the view sizes itself.
juce::Image paint (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

/** How many pixels of the area are close to the colour. */
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    // The area is cut to the image first, so a rectangle may reach past a small component; one
    // that lies wholly outside counts 0.
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // Mostly transparent pixels are skipped, because their colour says little about what
            // is seen. The tolerance holds for each channel on its own: with 24, a channel of 200
            // accepts 176 to 224.
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() > 200 && std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}

// Builds a step whose title is the same for any name; only the id, the completion and the success
// differ. Success defaults to true and is passed only for a failed step.
ToolCallStep step (const std::string& name, bool complete, bool success = true)
{
    // The same id for the same name, so a test can name its steps.
    static std::map<std::string, juce::Uuid> ids;
    // A default juce::Uuid is random, so the first lookup of a name stores a new id and later
    // lookups return that one. Without this, setSteps would be handed unknown ids instead of the
    // same steps in a new state.
    return { ids[name], "Set Volume", complete, success };
}
} // namespace

// Follows one view through running, settling, finished, expanded and collapsed. Time moves only
// through queue.advance, so the settling delay can be checked on both sides without real waiting.
TEST (AssistantLeafViews, ToolStepsSettleShowTheirIconsAndExpandIntoRows)
{
    ManualScheduler queue;
    ToolCallStepsView view ({ step ("a", true), step ("b", false), step ("c", false) }, "assistant.message.1.steps", queue);
    view.setSize (360, view.idealHeight());
    auto* header = test::findComponentById (view, "assistant.message.1.steps.header");
    ASSERT_NE (header, nullptr);
    // The running count is of completed steps: only "a" is complete, hence 1 of 3.
    EXPECT_EQ (header->getProperties()["accessibilityValue"].toString(), "Running 1/3 actions...");

    // A failed step still counts as complete, so the running text reaches 3/3, while the settled
    // text counts successes and gives 2/3.
    view.setSteps ({ step ("a", true), step ("b", true, false), step ("c", true) });
    queue.advance (0.5);
    EXPECT_EQ (view.summary(), "Running 3/3 actions...") << "still settling";
    // Together with the 0.5 before it this makes 0.8 seconds, so the change from running to
    // finished lies between those two times.
    queue.advance (0.3);
    EXPECT_EQ (view.summary(), "2/3 actions completed");
    auto image = paint (view);
    EXPECT_GT (pixelsNear (image, { 12, 4, 16, 30 }, panelstyle::systemOrange), 4) << "the orange triangle of a failure";

    // The view has already settled, so a new list of complete steps changes the summary at once,
    // with no advance of the queue.
    view.setSteps ({ step ("a", true), step ("b", true), step ("c", true) });
    EXPECT_EQ (view.summary(), "3 actions completed") << "all complete stays finished";
    image = paint (view);
    EXPECT_GT (pixelsNear (image, { 12, 4, 16, 30 }, panelstyle::successGreen), 4) << "the green check mark";
    EXPECT_EQ (pixelsNear (image, { 12, 4, 16, 30 }, panelstyle::systemOrange), 0);

    int heightChanges = 0;
    view.onHeightChanged = [&] { ++heightChanges; };
    // triggerClick only posts the click as a message; the loop has to be pumped before its effect
    // can be seen.
    dynamic_cast<juce::Button*> (header)->triggerClick();
    test::pumpMessagesFor (20);
    EXPECT_TRUE (view.isExpanded());
    EXPECT_EQ (heightChanges, 1);
    // The view reports that its height changed but the owner sets the size. Without this call the
    // rows would have no room in the picture painted below.
    view.setSize (360, view.idealHeight());
    // An incomplete step takes a finished view back to running. The failed "b" counts as complete,
    // which gives 2/3.
    view.setSteps ({ step ("a", true), step ("b", true, false), step ("c", false) });
    for (int i = 0; i < 3; ++i)
        ASSERT_NE (test::findComponentById (view, "assistant.message.1.steps.row." + juce::String (i)), nullptr) << i;
    EXPECT_EQ (test::findComponentById (view, "assistant.message.1.steps.row.1")->getProperties()["accessibilityValue"].toString(), "failed");
    EXPECT_EQ (test::findComponentById (view, "assistant.message.1.steps.row.1")->getX(), 20) << "rows indented by 20";
    image = paint (view);
    const auto failedRow = test::findComponentById (view, "assistant.message.1.steps.row.1")->getBounds();
    // Only the leading 30 pixels of the row are searched, where its icon is drawn.
    EXPECT_GT (pixelsNear (image, failedRow.withWidth (30), panelstyle::systemRed), 4) << "the red cross of the failed row";
    EXPECT_EQ (view.summary(), "Running 2/3 actions...");
    dynamic_cast<juce::Button*> (header)->triggerClick();
    test::pumpMessagesFor (20);
    // Collapsing removes the rows from the component tree instead of hiding them, so a row pointer
    // must not be kept across a toggle.
    EXPECT_EQ (test::findComponentById (view, "assistant.message.1.steps.row.0"), nullptr);

    // No time is advanced for this view: one built from steps that are all complete skips the
    // settling delay.
    ToolCallStepsView restored ({ step ("x", true), step ("y", true) }, "restored", queue);
    EXPECT_EQ (restored.summary(), "2 actions completed") << "finished at once when it appears complete";
}

// Two cards share one MidiDragFiles and one message id, which is how the reuse of the file is
// shown. The root folder is unique to the run, so the file count at the end is not disturbed by
// other files.
TEST (AssistantLeafViews, TheMidiCardIsDrawnInItsColourAndWritesOneDragFilePerMessage)
{
    const juce::TemporaryFile root;
    MidiDragFiles files (root.getFile().getChildFile ("MIDI"));
    std::vector<MidiNote> notes;
    // Pitches run from 40 to 95 and starts from 0 to 2.75. The last note ends at 3.0, inside the
    // clip length of 4.0.
    for (int i = 0; i < 12; ++i)
        notes.emplace_back (40 + i * 5, i * 0.25, 0.25, 100);
    MidiPreviewView card ("message-7", notes, 4.0, std::string ("Bass / Verse 1"), std::string ("#FF8800"), "assistant.message.3.midi", files);
    EXPECT_EQ (card.getWidth(), 300);
    EXPECT_EQ (card.summary(), juce::String::fromUTF8 ("12 notes \xe2\x80\xa2 4.0s"));
    // Six hex digits carry no alpha, so the card has to add a full one: "#FF8800" becomes
    // 0xffff8800.
    EXPECT_EQ (card.clipColour(), juce::Colour (0xffff8800));
    EXPECT_FALSE (card.dragFile().has_value()) << "not draggable before it appears";

    const auto image = paint (card);
    EXPECT_GT (pixelsNear (image, { 4, 22, 292, 34 }, juce::Colour (0xffff8800), 6), 2000) << "the clip body in the track's colour";
    EXPECT_GT (pixelsNear (image, { 4, 18, 292, 42 }, juce::Colours::black, 40), 100) << "the notes as dark bars";

    // This call stands for the card's appearance. Before it dragFile is empty, so a caller has to
    // check for a value.
    card.createTempFile();
    ASSERT_TRUE (card.dragFile().has_value());
    // The space, the slash and the space of "Bass / Verse 1" each become an underscore, which
    // gives the three in a row. A slash left in place would be taken as a folder separator.
    EXPECT_TRUE (card.dragFile()->getFileName().contains ("_Bass___Verse_1_"));
    EXPECT_EQ (card.getProperties()["accessibilityValue"].toString(), card.dragFile()->getFullPathName());
    // Reading the file back with the parser used for drops ties the written format to the reader;
    // a change to one side alone fails here.
    const auto parsed = DropFileRules::parseMidiDragFile (card.dragFile()->loadFileAsString().toStdString());
    ASSERT_TRUE (parsed.has_value()) << "the lanes' own reader takes it";
    EXPECT_EQ (parsed->notes.size(), 12u);
    EXPECT_DOUBLE_EQ (parsed->clipLength, 4.0);

    // The message id alone picks the file: this card has another colour and another component id
    // and still gets the first card's file.
    MidiPreviewView again ("message-7", notes, 4.0, std::string ("Bass / Verse 1"), std::nullopt, "x", files);
    again.createTempFile();
    EXPECT_EQ (again.dragFile(), card.dragFile()) << "the same message reuses its file";
    EXPECT_EQ (again.clipColour(), theme::srgb (0.45f, 0.45f, 0.45f)) << "no colour: the fallback grey";
    EXPECT_EQ (files.folder().getNumberOfChildFiles (juce::File::findFiles), 1);
    // The root has become a folder with content, which juce::TemporaryFile would not remove in its
    // destructor since it deletes a file or an empty folder only.
    root.getFile().deleteRecursively();
}

namespace
{
// Writes a 16-bit sine whose loudness rises in a straight line from silence to the given level at
// the last frame. It works in blocks of 4096 frames, so the length is not bound by the buffer.
juce::File writeWav (const juce::File& file, int channels, std::int64_t frames, float level)
{
    // juce::FileOutputStream writes on at the end of a file that exists, so an old one has to go
    // first or its bytes would stay in front.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // Once made, the writer owns the stream and deletes it. Its destructor, run as this function
    // returns, completes the header, so the caller gets a finished file.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100, static_cast<unsigned int> (channels), 16, {}, 0));
    juce::AudioBuffer<float> block (channels, 4096);
    for (std::int64_t done = 0; done < frames;)
    {
        // The last block may be short: 1,000,000 frames are 244 blocks of 4096 and one of 576.
        // Writing the full buffer there would make the file too long.
        const auto n = static_cast<int> (std::min<std::int64_t> (4096, frames - done));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, level * std::sin (static_cast<float> (done + i) * 0.05f) * (static_cast<float> (done + i) / static_cast<float> (frames)));
        writer->writeFromAudioSampleBuffer (block, 0, n);
        done += n;
    }
    return file;
}
} // namespace

// Follows the card from its loading state to its loaded state, then loads a file that cannot be
// read. The missing output must disable playback only; duration, waveform and name still have to
// appear.
TEST (AssistantLeafViews, TheAudioCardLoadsOnAWorkerAndDisablesPlayWhenNoOutputOpens)
{
    const juce::TemporaryFile wavFile (".wav");
    writeWav (wavFile.getFile(), 2, 1'000'000, 0.8f);
    // No audio device type has this name, so opening an output fails on any machine, with or
    // without a sound card.
    GeneratedAudioOutput noOutput ("NoSuchDeviceType");
    // The engine's peaks stand in here as a rising line at half scale: the
    // card asks for them off the message thread, for its own file.
    std::atomic<int> asked { 0 };
    const auto messageThread = std::this_thread::get_id();
    const WaveformPeakReader peaks = [&asked, messageThread, expected = wavFile.getFile()] (const juce::File& f, int points) {
        EXPECT_EQ (f, expected);
        EXPECT_NE (std::this_thread::get_id(), messageThread);
        ++asked;
        std::vector<float> v ((std::size_t) points);
        // For 180 points the values run from 0.5/180 up to 0.5. Divided by the loudest, 0.5, they
        // become 1/180 up to 1.0, which are the two ends checked below.
        for (int i = 0; i < points; ++i)
            v[(std::size_t) i] = 0.5f * (float) (i + 1) / (float) points;
        return v;
    };
    AudioPlayerView card (wavFile.getFile(), std::string ("wav"), "assistant.message.2.audio", noOutput, peaks);
    card.setSize (320, AudioPlayerView::loadingHeight);
    EXPECT_FALSE (card.isLoaded());
    auto image = paint (card);
    EXPECT_GT (pixelsNear (image, { 0, 0, 320, 40 }, theme::srgb (0.12f, 0.12f, 0.12f), 3), 5000) << "the card's grey";
    EXPECT_TRUE (test::findComponentById (card, "assistant.message.2.audio.loading")->isVisible());

    card.loadAudio();
    // The loaded state and the waveform are waited for together, so that neither is checked before
    // it has come through the message loop.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return card.isLoaded() && ! card.waveformSamples().empty(); }));
    EXPECT_NEAR (card.duration(), 1'000'000 / 44100.0, 1e-6);
    EXPECT_EQ (asked.load(), 1);
    ASSERT_EQ (card.waveformSamples().size(), 180u);
    EXPECT_FLOAT_EQ (card.waveformSamples().back(), 1.0f) << "scaled by the loudest";
    EXPECT_FLOAT_EQ (card.waveformSamples().front(), 1.0f / 180.0f);
    EXPECT_EQ (card.idealHeight(), AudioPlayerView::loadedHeight);
    // Loading changes the ideal height, but the owner applies it; the controls are looked at only
    // after this resize.
    card.setSize (320, card.idealHeight());
    auto* play = dynamic_cast<juce::Button*> (test::findComponentById (card, "assistant.message.2.audio.play"));
    ASSERT_NE (play, nullptr);
    EXPECT_FALSE (play->isEnabled()) << "no output opened";
    EXPECT_FALSE (card.canPlay());
    EXPECT_TRUE (noOutput.unavailableReason().contains ("NoSuchDeviceType"));
    // The length of 22.68 seconds is cut to whole seconds, not rounded, so it reads 0:22.
    EXPECT_EQ (dynamic_cast<juce::Label*> (test::findComponentById (card, "assistant.message.2.audio.time"))->getText(), "0:00 / 0:22");
    EXPECT_EQ (dynamic_cast<juce::Label*> (test::findComponentById (card, "assistant.message.2.audio.name"))->getText(), wavFile.getFile().getFileName());
    EXPECT_FALSE (test::findComponentById (card, "assistant.message.2.audio.rendering")->isVisible());
    image = paint (card);
    const auto wave = test::findComponentById (card, "assistant.message.2.audio.waveform")->getBounds();
    // A bar is about 58 per channel and the card about 31, so a tolerance of 10 cannot take the
    // background for a bar.
    EXPECT_GT (pixelsNear (image, wave, theme::srgb (0.12f, 0.12f, 0.12f).interpolatedWith (juce::Colours::white, 0.12f), 10), 200)
        << "the waveform's bars";
    // Called directly, past the disabled button: the card itself has to refuse when it has no
    // output.
    card.togglePlayback();
    EXPECT_FALSE (card.isPlaying());

    // Unreadable: stays loading, nothing shown in words.
    const juce::TemporaryFile junk (".wav");
    junk.getFile().replaceWithText ("not a sound file");
    AudioPlayerView broken (junk.getFile(), std::nullopt, "broken", noOutput);
    broken.loadAudio();
    // A failed load changes no state that could be waited for, so the loop runs for a fixed time
    // before the check.
    test::pumpMessagesFor (300);
    EXPECT_FALSE (broken.isLoaded());
}

// A click reports the option through the callback and one analytics event; setSelected then fixes
// the choice. The two steps are apart because the selection comes from outside the grid.
TEST (AssistantLeafViews, PluginChoicesAreMadeOncePerMessage)
{
    auto analytics = std::make_shared<test::RecordingAnalytics>();
    // The recorder replaces the shared analytics of the whole process, which is why it is taken
    // out again at the end.
    Analytics::setShared (analytics);
    std::vector<PluginOption> chosen;
    // A default juce::Uuid is a new random id, so this one is kept in a variable to select the
    // same option later.
    const juce::Uuid compressorId;
    PluginSelectionButtons grid (
        { { compressorId, "Compressor", "Compressor", "2", "Compressor" }, { juce::Uuid(), "Comp Pro", "Comp Pro", "2", "Compressor" }, { juce::Uuid(), "Squash", "Squash", "2", "Compressor" } },
        std::nullopt, [&] (const PluginOption& c) { chosen.push_back (c); }, "assistant.message.4.plugins");
    grid.setSize (320, grid.heightForWidth (320));
    auto* first = dynamic_cast<juce::Button*> (test::findComponentById (grid, "assistant.message.4.plugins.option.0"));
    auto* third = dynamic_cast<juce::Button*> (test::findComponentById (grid, "assistant.message.4.plugins.option.2"));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (third, nullptr);
    // Two options share a row, so the third of three begins the second row at x 0.
    EXPECT_EQ (third->getX(), 0) << "an odd option starts a row of its own";
    EXPECT_GT (third->getY(), first->getBottom());
    first->triggerClick();
    test::pumpMessagesFor (20);
    ASSERT_EQ (chosen.size(), 1u);
    EXPECT_EQ (chosen[0].name, "Compressor");
    ASSERT_EQ (analytics->events.size(), 1u);
    EXPECT_EQ (analytics->events[0].name, "plugin_selected");
    // The whole dumped text is compared, so an added, missing or renamed property fails too.
    EXPECT_EQ (analytics->events[0].properties.dump(), R"({"plugin_name":"Compressor","track_index":-1})");

    grid.setSelected (compressorId);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (dynamic_cast<juce::Button*> (test::findComponentById (grid, "assistant.message.4.plugins.option." + juce::String (i)))->isEnabled());
    const auto image = paint (grid);
    // Only the top right corner of each button, 40 by 30 pixels, is searched, so the check mark is
    // not confused with other drawing.
    EXPECT_GT (pixelsNear (image, first->getBounds().removeFromRight (40).removeFromTop (30), panelstyle::selectionBlue, 30), 10)
        << "the chosen option's check mark";
    EXPECT_EQ (pixelsNear (image, third->getBounds().removeFromRight (40).removeFromTop (30), panelstyle::selectionBlue, 30), 0);
    // This is a fresh random id, not an empty one, so it counts as a selection although it matches
    // no option.
    grid.setSelected (juce::Uuid());
    EXPECT_FALSE (first->isEnabled()) << "a chosen id that matches none: all disabled, none marked";
    Analytics::setShared (nullptr);
}

TEST (AssistantLeafViews, TheActionsPopoverListsEveryFamily)
{
    AvailableActionsPopover popover;
    EXPECT_EQ (popover.getWidth(), 260);
    EXPECT_EQ (popover.getHeight(), 220);
    const auto labels = popover.rowLabels();
    ASSERT_EQ (labels.size(), 13);
    EXPECT_EQ (labels[0], "Timeline Operation");
    EXPECT_EQ (labels[2], "Midi Operation");
    EXPECT_EQ (labels[12], "Undo Operation");
    // The id of a row is its label in lower case with an underscore for the space.
    auto* midiRow = test::findComponentById (popover, "assistant.actions.row.midi_operation");
    ASSERT_NE (midiRow, nullptr);
    // Laid out as built: a call-out box takes the popover at its size and
    // never resizes it (the rows were once empty on the screen).
    EXPECT_EQ (midiRow->getBounds(), juce::Rectangle<int> (0, 2 * 23, midiRow->getParentWidth(), 17));
    // The bounds above are compared with the parent's own width and would also match at width 0;
    // this line rules that out.
    EXPECT_GT (midiRow->getParentWidth(), 0);
}

// Checks the mask as plain numbers first and then its effect on a painted label, with the phase
// set by hand so that no picture depends on time.
TEST (AssistantLeafViews, TheShimmerMasksOnlyWhileActive)
{
    EXPECT_FLOAT_EQ (Shimmer::maskAt (0.0f, 0.5f, 0.5f), 0.4f) << "before the sweep, nothing is lit";
    EXPECT_FLOAT_EQ (Shimmer::maskAt (1.0f, 0.5f, 0.5f), 0.4f) << "after it, nothing either";
    // The phase is solved from a band centre of 1.3 times the phase minus 0.15: (0.5 + 0.15) / 1.3
    // is 0.5. At phases 0 and 1 the centre lies at -0.15 and 1.15, outside the text.
    EXPECT_NEAR (Shimmer::maskAt ((0.5f + 0.15f) / 1.3f, 0.5f, 0.5f), 1.0f, 1e-4) << "the band's middle is fully lit";

    juce::Label text ({}, "Thinking...");
    text.setSize (200, 20);
    text.setColour (juce::Label::textColourId, juce::Colours::white);
    text.setFont (panelstyle::body());
    Shimmer shimmer (text);
    const auto plain = paint (text);
    EXPECT_EQ (text.getComponentEffect(), nullptr);
    shimmer.setActive (true);
    shimmer.setPhaseForTesting (0.0f);
    EXPECT_NE (text.getComponentEffect(), nullptr);
    const auto dimmed = paint (text);
    // The label has no background, so alpha shows how strongly the glyphs are drawn. At 40 % the
    // highest alpha is about 102, far below the limit of 200, while unmasked glyphs pass it.
    int brightPlain = 0, brightDimmed = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
        {
            brightPlain += plain.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
            brightDimmed += dimmed.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
        }
    EXPECT_GT (brightPlain, 20);
    EXPECT_EQ (brightDimmed, 0) << "outside the band the text shows at 40 %";
    shimmer.setActive (false);
    EXPECT_EQ (text.getComponentEffect(), nullptr) << "inactive: drawn exactly as without it";
}

// Uses one manual queue as both scheduler and clock, so the delay between lines and the time it is
// measured against move together.
TEST (AssistantLeafViews, TypewriterTextRevealsLinesAndStaysSelectable)
{
    ManualScheduler queue;
    int finished = 0, marked = 0;
    TypewriterTextView view ("First **line**\nsecond line", false, false, { {}, [&] { ++marked; }, [&] { ++finished; } }, queue, queue);
    view.setSize (300, 60);
    // Building the view starts nothing; the reveal begins when it is shown, and the message is
    // marked at that moment, not at the end.
    view.showingChanged (true);
    EXPECT_EQ (marked, 1);
    queue.advance (0.15);
    // displayedText gives the revealed part of the source with its markers, while the text view
    // holds the rendered text. Comparing one with the other would fail on any styled message.
    EXPECT_EQ (view.displayedText(), "First **line**");
    EXPECT_EQ (view.textView().getText(), "First line") << "markdown markers are styles, not text";
    queue.advance (0.3);
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (view.textView().getText(), "First line\nsecond line");
    EXPECT_TRUE (view.textView().isReadOnly());
    view.textView().selectAll();
    EXPECT_EQ (view.textView().getHighlightedText(), "First line\nsecond line") << "selectable, so it can be copied";

    juce::String opened;
    MessageTextView links;
    // The handler is replaced, so following a link in this view would store the address here.
    links.openLink = [&] (const juce::String& url) { opened = url; };
    links.setSize (300, 40);
    links.setMarkdown ("see [docs](https://example.org) or [this](file:///etc/passwd)", juce::Colours::white, panelstyle::body());
    // Only the labels of the links remain in the text, whatever kind of address stands behind
    // them.
    EXPECT_EQ (links.getText(), "see docs or this");
}
