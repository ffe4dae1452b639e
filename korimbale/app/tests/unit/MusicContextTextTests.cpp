/*
 * Checks the text that MusicContext builds for the assistant: the session summary, the system
 * prompt that carries this summary inside it, and the style guide read from a folder. The text
 * tests fill a context by hand, ask for the text and compare it with exact fragments, so a changed
 * blank or comma in the producer fails here. One test also sends the prompt's own ACTION lines
 * through AIResponseParser, which ties what the prompt teaches to what the parser accepts. Several
 * tests change one context step by step, so their later expectations depend on the earlier
 * assignments.
 */
#include "Assistant/AIResponseParser.h"
#include "Assistant/MusicContext.h"
#include "Assistant/MusicContextRules.h"

#include "support/LogCapture.h"
#include "support/MusicContextValues.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace korimbale;

namespace
{
using test::clipOn;
using test::track;

// Smallest context with a key and one track. Tempo, cursor, markers and clips keep their defaults,
// and the tests rely on those: 120.0 BPM, cursor at 0 and bars of four beats, so a bar lasts 2 s
// unless a test replaces the time map.
MusicContext demo()
{
    MusicContext c;
    c.sessionInfo.name = "Demo";
    c.sessionInfo.duration = 16.0;
    c.key = "A minor";
    c.tracks = { track (0, "Bass", "midi") };
    return c;
}

// Splits at line feeds without keeping them. Empty lines in the middle come back as empty strings,
// but a final line feed adds no extra entry: "a\n\nb\n" gives "a", "" and "b". Empty text gives an
// empty vector.
std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size())
    {
        const auto end = text.find ('\n', at);
        // Without a further line feed, end is npos and end - at is far larger than the rest;
        // substr cuts it to what is left, so the last line needs no case of its own.
        out.push_back (text.substr (at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

// Counts matches that do not overlap, since each search starts behind the previous match. The part
// must not be empty, or the search would stay at one position forever. The system prompt test
// subtracts the summary's count from the prompt's: the summary names the tempo twice, so seven
// further places mean nine in the whole prompt.
std::size_t count (const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + part.size()))
        ++n;
    return n;
}
} // namespace

TEST (MusicContextSummary, TheShortExampleByteForByte)
{
    // The full text for demo(), including the fallback line of every part that has no data. The
    // pan is written as 0.0 and the volume as 0.8, the values of a track made by the helper. A new
    // or moved summary line has to be entered here too.
    const std::string expected = "Session: Demo (16.0s, Tempo: 120.0 BPM, Key: A minor, Genre: (not specified))\n"
                                 "🎵 Musical Context for MIDI Creation:\n"
                                 "  - Tempo: 120.0 BPM (use this tempo for all MIDI generation)\n"
                                 "  - Key: A minor (recommended for MIDI creation)\n"
                                 "  - Chord Progression: (not detected)\n"
                                 "  - Style/Genre: Infer from track names or use appropriate default\n"
                                 "  - Vibe: Match user request and session context\n"
                                 "  - Existing MIDI Tracks: Analyze existing MIDI tracks and clips to match their style, rhythm patterns, note density, and musical complexity\n"
                                 "Status: Stopped\n"
                                 "Tracks: 1 (0 audio, 1 MIDI)\n"
                                 "No tracks currently selected.\n"
                                 "Cursor position: 0:00.00 (Bar 1 Beat 1)\n"
                                 "No section markers defined.\n"
                                 "No clips currently selected.\n"
                                 "Track details:\n"
                                 "1. Bass (midi): Vol=0.8, Pan=0.0 | Plugins: None\n"
                                 "   Clips: None\n";
    // The capture has to exist before contextSummary() runs, because the log line is written
    // during that call. The size is in bytes, so the note sign in the heading counts as four in
    // UTF-8, not as one character.
    test::LogCapture log;
    EXPECT_EQ (demo().contextSummary(), expected);
    EXPECT_TRUE (log.contains ("MusicContext: summary of " + std::to_string (expected.size()) + " bytes"));
    EXPECT_FALSE (log.contains ("Track details")) << "the length is logged, never the text";
}

TEST (MusicContextSummary, RequestedKeysAndTheDetectedKey)
{
    auto c = demo();
    c.key.reset();
    // The requested key comes from a clip, not from the context. With no detected key it shows up
    // twice: in the session line and as a line of its own in the musical context.
    auto requested = clipOn (0, "Gen", 0);
    requested.aiGenerationRequestedKeyOrScale = "D minor";
    c.allClips = { requested };
    auto text = c.contextSummary();
    EXPECT_NE (text.find (", Key: (not detected), AI Requested Key: D minor, Genre"), std::string::npos);
    EXPECT_NE (text.find ("  - AI Requested Key: D minor (from generation prompts; may differ from detected analysis)\n"), std::string::npos);
    EXPECT_NE (text.find ("  - Key: Use session context or suggest a compatible key\n"), std::string::npos);

    // Now the detected key equals the requested one, so the session line drops the repetition
    // while the musical context line stays. The search string starts with ", " to match only the
    // session line; without it the remaining line would match as well.
    c.key = "D minor";
    text = c.contextSummary();
    EXPECT_EQ (text.find (", AI Requested Key:"), std::string::npos) << "the one requested key equals the key";
    EXPECT_NE (text.find ("  - AI Requested Key: D minor"), std::string::npos);

    // The first member of the progression is a key found by analysis. It differs from the session
    // key, and both are written side by side. The progression has no chords here, so the key does
    // not depend on them.
    c.chordProgression = MusicContext::ChordProgression { std::string ("F major"), {}, std::string ("{}") };
    EXPECT_NE (c.contextSummary().find ("Key: D minor, Detected Key (analysis): F major, Genre"), std::string::npos);
    EXPECT_NE (c.contextSummary().find ("Gen [AI Requested: D minor]"), std::string::npos);
}

TEST (MusicContextSummary, ChordsPresetsSelectionAndClips)
{
    auto c = demo();
    MusicContext::ChordProgression p;
    // Twenty chords against a limit of 16 in the summary: eight pairs of Am and F are written,
    // then an ellipsis stands for the last four.
    for (int i = 0; i < 20; ++i)
        p.chords.push_back ({ i % 2 == 0 ? "Am" : "F", i * 2.0 });
    c.chordProgression = p;
    // Each entry takes another path to its number. Rock Kit has an index, and Growl Bass falls
    // back on its numeric id 7. "No Index" has neither and is left out. Warm Pad has a text id, so
    // it gets its position in this list, 3, which still counts the entry left out before it. The
    // last has an index but no name and becomes "Unknown". Tags may be a plain list or lists
    // grouped under names; the groups are flattened and their names dropped.
    c.pluginPresets["Dravo"] = { json::Json { { "name", "Rock Kit" }, { "index", 0 }, { "tags", { "drums", "rock" } } },
                                 json::Json { { "name", "Growl Bass" }, { "id", 7 } },
                                 json::Json { { "name", "No Index" } },
                                 json::Json { { "id", "pad.warm" }, { "name", "Warm Pad" }, { "tags", { { "mood", { "warm" } }, { "type", { "pad" } } } } },
                                 json::Json { { "index", 9 } } };
    c.tracks = { track (0, "Bass", "midi"), track (1, "Drums", "audio", { "Compressor", "Reverb" }) };
    c.tracks[1].isMuted = true;
    c.tracks[1].isSoloed = true;
    // Index 5 has no track. It still adds to the count in "(2 selected)", but only Drums can be
    // named and marked.
    c.selectedTrackIndices = { 1, 5 };
    c.cursorTrackIndex = 1;
    // At 2 s a bar, 75.5 s is 37 full bars (74 s) plus 1.5 s, which is three beats of 0.5 s.
    // Counted from one, that gives Bar 38 Beat 4, and 1:15.50 as minutes and seconds.
    c.cursorPosition = 75.5;
    // Track index 3 is not in the list, so the clip is written "on Unknown Track" instead of being
    // dropped. Loudness is stored as JSON text and is written out unchanged, quotes included.
    auto selected = clipOn (3, "Lost", 1.0, 9.0);
    selected.key = "C major";
    selected.loudness = R"({"loudness":-9})";
    c.selectedClips = { selected, clipOn (0, "Line", 0.0) };
    auto keyed = clipOn (1, "Loop", 0.0);
    keyed.key = "E minor";
    keyed.loudness = R"({"loudness":-12})";
    // One clip with key and loudness and one with neither: the second must appear as a bare name,
    // without empty brackets. Selected clips use separate brackets for key and loudness, while the
    // track details put both into one pair.
    c.allClips = { keyed, clipOn (1, "Fill", 4.0) };
    const auto text = c.contextSummary();

    EXPECT_NE (text.find ("  - Chord Progression: Am - F - Am - F - Am - F - Am - F - Am - F - Am - F - Am - F - Am - F …\n"), std::string::npos);
    EXPECT_NE (text.find ("\n\n🎹 Available Dravo Presets:\n"
                          "  - Rock Kit (index: 0) [drums, rock]\n"
                          "  - Growl Bass (index: 7)\n"
                          "  - Warm Pad (index: 3) [warm, pad]\n"
                          "  - Unknown (index: 9)\n"
                          "  💡 To use a preset, add Dravo plugin then set preset: ACTION: plugin_operation|add_plugin_with_settings|<track>|Dravo|{\"plugin\": \"Dravo\", \"parameters\": {\"preset_index\": <index>}}\n"
                          "  💡 Choose the preset whose name and tags best match the requested instrument/sound\n"),
               std::string::npos)
        << text;
    EXPECT_NE (text.find ("Tracks: 2 (1 audio, 1 MIDI)\n"), std::string::npos);
    EXPECT_NE (text.find ("Selected tracks: Drums (2 selected)\n"), std::string::npos) << "an index beyond the list counts but is not named";
    EXPECT_NE (text.find ("Cursor position: 1:15.50 (Bar 38 Beat 4) on track: Drums\n"), std::string::npos);
    EXPECT_NE (text.find ("Selected clips: 2 clips\n  1. Lost on Unknown Track (0:01.00, 0:09.00) [Key: C major] [Loudness: {\"loudness\":-9}]\n"
                          "  2. Line on Bass (0:00.00, 0:02.00)\n"),
               std::string::npos);
    EXPECT_NE (text.find ("2. Drums (audio): Vol=0.8, Pan=0.0 [SELECTED] [CURSOR] [MUTED] [SOLO] | Plugins: Compressor, Reverb\n"
                          "   Clips: Loop [Key: E minor, Loudness: {\"loudness\":-12}], Fill\n"),
               std::string::npos);

    // A single clip switches the wording from "clips" to "clip".
    c.selectedClips = { clipOn (0, "One", 0.0) };
    EXPECT_NE (c.contextSummary().find ("Selected clips: 1 clip\n"), std::string::npos);
}

TEST (MusicContextSummary, SectionMarkersOnTheRuler)
{
    auto c = demo();
    c.tracks = { track (0, "Bass", "midi"), track (1, "Drums", "audio"), track (2, "Bus", "aux") };
    // D1 starts 0.005 s before Intro ends at 8.0. So small an overlap does not make Drums active
    // in Intro, where it is listed as muted, but the clip does count for Verse. Ghost refers to
    // index 7, which no track has, and is written with that raw index as "Track 7".
    c.allClips = { clipOn (0, "B1", 0.0), clipOn (1, "D1", 7.995), clipOn (7, "Ghost", 0.5) };
    // With bars of 2 s, Verse starts at 8 s, after four bars, so at bar 5, and its 16 s make 8
    // bars. Gap starts at 24 s, so at bar 13. No clip reaches it, and it is written as [empty]
    // with no list of muted tracks. The aux track Bus appears in neither list.
    c.sectionMarkers = { SectionMarker ("m1", 1, "Intro", 0.0, 8.0, 8.0, 0, 0), SectionMarker ("m2", 2, "Verse", 8.0, 24.0, 16.0, 4, 0),
                         SectionMarker ("m3", 3, "Gap", 24.0, 32.0, 8.0, 12, 0) };
    auto text = c.contextSummary();
    EXPECT_NE (text.find ("Section markers: 3 sections\n"
                          "  - Intro: bar 1 (0.0s, 4 bars) [clipId: m1] [active: Bass, Track 7] [muted: Drums]\n"
                          "  - Verse: bar 5 (8.0s, 8 bars) [clipId: m2] [active: Drums] [muted: Bass]\n"
                          "  - Gap: bar 13 (24.0s, 4 bars) [clipId: m3] [empty]\n"),
               std::string::npos)
        << text;

    // Bars as the ruler counts them: 3/4 at 120 makes a bar 1.5 s.
    c.timeMap = MusicalTimeMap::uniform (120.0, 3, 4);
    c.sectionMarkers = { SectionMarker ("m1", 1, "One", 0.0, 6.0, 6.0, 0, 0) };
    // Here 5.0 s is three bars of 1.5 s plus 0.5 s, one beat, so Bar 4 Beat 2. Bars of four beats
    // would give Bar 3 Beat 3, so the check shows that the meter of the time map is used.
    c.cursorPosition = 5.0;
    text = c.contextSummary();
    EXPECT_NE (text.find ("  - One: bar 1 (0.0s, 4 bars) [clipId: m1]"), std::string::npos);
    EXPECT_NE (text.find ("Cursor position: 0:05.00 (Bar 4 Beat 2)"), std::string::npos);

    // A tempo of 0 and lengths that are not finite write the first bar and no bars.
    c.timeMap = MusicalTimeMap::uniform (0.0);
    // The tempo and the time map are separate members, so both are set to 0. Turning NaN or
    // infinity into an integer is undefined in C++, so such values must be caught before a bar
    // number is formed. The NaN cursor is also written as time 0:00.00.
    c.tempo = 0.0;
    c.sectionMarkers = { SectionMarker ("m1", 1, "Odd", 0.0, 1.0, std::numeric_limits<double>::infinity(), 0, 0) };
    c.cursorPosition = std::numeric_limits<double>::quiet_NaN();
    text = c.contextSummary();
    EXPECT_NE (text.find ("Cursor position: 0:00.00 (Bar 1 Beat 1)"), std::string::npos);
    EXPECT_NE (text.find ("  - Odd: bar 1 (0.0s, 0 bars)"), std::string::npos);

    // Without tracks a plain sentence is written, even though clips and a marker are still set.
    c.tracks.clear();
    EXPECT_NE (c.contextSummary().find ("No tracks currently loaded in the session.\n"), std::string::npos);
}

//==============================================================================
TEST (MusicContextSystemPrompt, FallbacksAtTheKeyAndChordPlaces)
{
    // A bare context instead of demo(): demo() has the key A minor, which is also the fallback in
    // the bassline example, so the fallback could not be told apart from a real key.
    MusicContext c;
    c.tempo = 97.5;
    test::LogCapture log;
    const auto prompt = c.systemPrompt();
    // rfind with position 0 can only match at the very start, so this tests a prefix. The blank
    // before the first line break belongs to the expected text.
    EXPECT_EQ (prompt.rfind ("You are an AI assistant for Korimbale, a professional music production DAW. \n\nCurrent session context:\nSession: ", 0), 0u);
    // A missing key is not worded the same everywhere: "not detected", "infer from context", "A
    // minor" and "session context" each belong to one place. The block after the key is set checks
    // the same four places again.
    EXPECT_NE (prompt.find ("🎼 Key: Use the session's detected/inferred key (not detected), or suggest a compatible key"), std::string::npos);
    EXPECT_NE (prompt.find ("otherwise use session key: infer from context)"), std::string::npos);
    EXPECT_NE (prompt.find ("create_midi|bassline in A minor at 97.5 BPM, funk style, groovy vibe"), std::string::npos);
    EXPECT_NE (prompt.find ("key/chord progression (use: session context), and vibe"), std::string::npos);
    EXPECT_NE (prompt.find ("when available (not detected)"), std::string::npos);
    // Seven tempo places besides the summary.
    EXPECT_EQ (count (prompt, "97.5 BPM") - count (c.contextSummary(), "97.5 BPM"), 7u);
    EXPECT_TRUE (log.contains ("MusicContext: system prompt of " + std::to_string (prompt.size()) + " bytes"));
    // As with the summary, the prompt's size is logged but its text is not.
    EXPECT_FALSE (log.contains ("MIXING INSTRUCTIONS"));

    // No style guide is installed: the fallback sentence after its heading.
    EXPECT_TRUE (MusicContext::midiStyleGuideText().empty()) << "none ships beside the test program";
    EXPECT_NE (prompt.find ("MIDI STYLE GUIDE:\n\nRefer to the MIDIStyleGuide.md document for the genre definitions and instrumentation cues that should shape the MIDI output.\n"),
               std::string::npos);

    c.key = "F# minor";
    // A progression that exists but holds no chords differs from one that is absent: it leaves the
    // brackets empty, while an absent one gives "not detected".
    c.chordProgression = MusicContext::ChordProgression {};
    const auto withKey = c.systemPrompt();
    EXPECT_NE (withKey.find ("(F# minor), or suggest"), std::string::npos);
    EXPECT_NE (withKey.find ("use session key: F# minor)"), std::string::npos);
    EXPECT_NE (withKey.find ("bassline in F# minor at"), std::string::npos);
    EXPECT_NE (withKey.find ("(use: F# minor), and vibe"), std::string::npos);
    EXPECT_NE (withKey.find ("when available ()"), std::string::npos) << "a progression without chords";

    // The first 16 chords are C and the last four G, so a limit set too high would let a G
    // through. Unlike the summary, the prompt cuts the list without an ellipsis.
    for (int i = 0; i < 20; ++i)
        c.chordProgression->chords.push_back ({ i < 16 ? "C" : "G", 0.0 });
    const auto twenty = c.systemPrompt();
    EXPECT_NE (twenty.find ("when available (C - C - C - C - C - C - C - C - C - C - C - C - C - C - C - C)"), std::string::npos)
        << "16 names, no ellipsis";
}

TEST (MusicContextSystemPrompt, HeadingsInOrderAndTheTailIndented)
{
    const auto prompt = demo().systemPrompt();
    // The order of this list is part of the test, as each heading is searched only behind the one
    // before it. A new heading must go where the prompt has it; put too late, it will not be
    // found, and put too early, it moves the search past its neighbours.
    const std::vector<std::string> headings {
        "You can help with:",
        "MIDI CREATION:",
        "**USER OVERRIDE RULE (CRITICAL):**",
        "2. When generating MIDI creation prompts, ALWAYS include:",
        "3. **CRITICAL - MUSICAL QUALITY REQUIREMENTS:**",
        "**GENRE DIFFERENTIATION IS CRITICAL**",
        "**COMPLEXITY REQUIREMENTS**",
        "4. Format your MIDI generation requests",
        "MIDI STYLE GUIDE:",
        "6. Use ACTION format for MIDI operations:",
        "7. **CRITICAL - REQUIRED FORMAT**",
        "**YOU MUST USE THE EXACT FORMAT BELOW - THE \"MIDI_NOTES:\" MARKER IS MANDATORY AND CANNOT BE OMITTED.**",
        "**IMPORTANT RULES:**",
        "**🚨 CRITICAL FOR DRUM MIDI:**",
        "Where:",
        "**MUSICAL QUALITY GUIDELINES:**",
        "For BASS LINES:",
        "For DRUM PATTERNS - **CRITICAL: Each genre MUST have DISTINCT patterns:**",
        "**STANDARD MIDI DRUM MAPPING (General MIDI - MUST USE THESE EXACT NOTE NUMBERS):**",
        "**TRIP HOP:**",
        "**OLD SCHOOL HIP HOP:**",
        "**HOUSE:**",
        "**TRAP:**",
        "**ROCK:**",
        "**FUNK:**",
        "**GENERAL DRUM PATTERN RULES:**",
        "For MELODIES:",
        "For CHORDS/ARPEGGIOS:",
        "**RHYTHM AND TIMING:**",
        "**MUSICAL STRUCTURE:**",
        "**NOTE SELECTION BY KEY:**",
        "**EXAMPLES:**",
        "TRACK IDENTIFICATION:",
        "**FOR DRUM MIDI GENERATION:**",
        "MIXING INSTRUCTIONS (for \"mix this\", \"master this\", \"make this radio ready\", etc.):",
        "IMPORTANT: When users request actions, you should:",
        "AVAILABLE ACTIONS:",
        "For volume adjustments, understand variations like:",
        "For clip operations, understand variations like:",
        "RESPONSE FORMAT: When performing actions, ALWAYS include structured action data in your response.",
        "CRITICAL: For ALL plugin requests (reverb, compression, EQ, etc.), you MUST include an ACTION line.",
        "For volume adjustments:",
        "For track operations:",
        "For mute/solo operations:",
        "For pan operations:",
        "For plugin operations:",
        "CRITICAL PLUGIN RULE:",
        "For tempo operations:",
        "For MIDI operations:",
        "**🚨 MANDATORY FOR ALL MIDI GENERATION - READ CAREFULLY:**",
        "**TRACK SELECTION (CRITICAL):**",
        "**PLUGIN AND PRESET ACTIONS (after MIDI_NOTES):**",
        "**Preset Selection:**",
        "**Complete example for MIDI when NO MIDI track exists (bass line, 4 tracks total, \"Growl Bass\" preset at index 3):**",
        "(Note: With 4 existing tracks, new MIDI track becomes track 5)",
        "**Complete example for MIDI when MIDI track exists (drums, track 1, \"Rock Kit\" preset at index 0):**",
        "**If Dravo is not available:**",
        "For clip operations:",
        "For stem separation:",
        "For clip selection operations:",
        "INTELLIGENT SPLIT BEHAVIOR:",
        "RANGE SPLIT BEHAVIOR:",
        "INTELLIGENT SELECT BEHAVIOR:",
        "For timeline operations:",
        "For loop operations:",
        "For section/arrangement marker operations:",
        "ARRANGEMENT PROMPTS (markers only, no audio changes):",
        "ARRANGEMENT OPERATIONS (manipulate BOTH section markers AND audio/MIDI clips):",
        "ALWAYS execute actions using tool calls. NEVER describe manual steps for the user to do themselves.",
        "BUILDING AN ARRANGEMENT FROM A LOOP:",
        "Do NOT use create_arrangement followed by separate fill/disable calls — use build_arrangement_from_loop instead.",
        "For undo/redo operations:",
        "Format: ACTION: [operation_type]|[action]|[target]|[parameter1]|[parameter2]",
        "EXAMPLE COMPLETE RESPONSE:",
        "EXAMPLE CLIP RESPONSE:",
        "EXAMPLE UNDO RESPONSE:",
        "EXAMPLE REDO RESPONSE:",
        "EXAMPLE TIMELINE RESPONSE:",
        "EXAMPLE BAR/BEAT RESPONSE:",
        "EXAMPLE BAR/BEAT ON TRACK RESPONSE:",
        "NOTE: Track numbers (1, 2, 3, etc.) refer to the track's position in the session, not the track name.",
        "For cut operations:",
        "For copy operations:",
        "For paste operations:",
        "INTELLIGENT CUT BEHAVIOR:",
        "INTELLIGENT COPY BEHAVIOR:",
        "INTELLIGENT PASTE BEHAVIOR:",
    };
    std::size_t at = 0;
    for (const auto& h : headings)
    {
        const auto found = prompt.find (h, at);
        // This has to stop the test: with npos, the addition below would wrap round to a small
        // offset, and later headings would be searched from the wrong place.
        ASSERT_NE (found, std::string::npos) << "missing or out of order: " << h;
        at = found + h.size();
    }
    // The seven blanks after the line break show that the ACTION line under a quoted reply is
    // indented like the rest of the tail.
    EXPECT_NE (prompt.find ("\"Ok, I soloed track 3.\"\n       ACTION: mixing_operation|solo_track|3\n"), std::string::npos);

    // From the mixing heading on, every line is indented by seven blanks.
    const auto tail = prompt.substr (prompt.find ("       MIXING INSTRUCTIONS"));
    // The tail is cut at the blanks in front of the heading, so the heading line passes the same
    // check as the others. Empty lines carry no blanks and are skipped.
    for (const auto& line : lines (tail))
    {
        if (! line.empty())
        {
            EXPECT_EQ (line.rfind ("       ", 0), 0u) << line;
        }
    }
    EXPECT_NE (prompt.find ("       - clip_operation: count_clips, delete_all_clips,"), std::string::npos);
}

TEST (MusicContextSystemPrompt, EveryActionExampleLineReadsAsAKnownFamilyAndOperation)
{
    // The families and operations that the prompt may teach. The table is used in both directions:
    // an ACTION line must name an entry, and each entry must have a line, apart from two
    // exceptions further down. An operation added to the prompt or dropped from it needs the same
    // change here.
    const std::map<std::string, std::set<std::string>> known {
        { "mixing_operation", { "adjust_volume", "adjust_all_volumes", "set_volume", "mute_track", "unmute_track", "solo_track", "unsolo_track", "pan_track" } },
        { "track_operation", { "create_audio_track", "create_midi_track", "create_aux_track", "delete_track", "delete_all_tracks" } },
        { "plugin_operation", { "add_plugin", "add_plugin_with_settings", "set_plugin_preset", "remove_plugin", "list_plugins", "select_plugin" } },
        { "tempo_operation", { "set_tempo", "get_tempo", "reset_tempo" } },
        { "midi_operation", { "create_midi" } },
        { "clip_operation", { "count_clips", "delete_all_clips", "delete_selected_clip", "list_clips", "split_clip_at_cursor", "split_clip_at_time", "split_all_clips_at_time", "split_clip_range", "split_all_clips_range", "select_clip_at_cursor", "select_clip_at_time", "select_all_clips_at_time", "select_clip_range", "select_all_clips_range", "select_all_clips", "select_clips_on_track", "select_clip_by_position", "select_clips_by_position_range", "select_first_clip_on_track", "select_last_clip_on_track", "cut_clip_at_cursor", "cut_clip_at_time", "cut_all_clips_at_time", "cut_clip_range", "cut_all_clips_range", "cut_all_clips", "cut_clips_on_track", "cut_clip_by_position", "cut_clips_by_position_range", "cut_first_clip_on_track", "cut_last_clip_on_track", "copy_clip_at_cursor", "copy_selected_clips", "copy_clip_at_time", "copy_all_clips_at_time", "copy_clip_range", "copy_all_clips_range", "copy_all_clips", "copy_clips_on_track", "copy_clip_by_position", "copy_clips_by_position_range", "copy_first_clip_on_track", "copy_second_clip_on_track", "copy_last_clip_on_track", "paste_clip_at_cursor", "paste_clip_at_time", "paste_clip_at_bars_beats", "paste_clip_at_cursor_on_track", "separate_stems" } },
        { "timeline_operation", { "set_cursor" } },
        { "loop_operation", { "enable_loop", "disable_loop", "toggle_loop", "set_loop_start", "set_loop_end", "set_loop_range" } },
        { "marker_operation", { "add_marker", "remove_marker", "remove_marker_by_name", "edit_marker", "list_markers", "create_arrangement" } },
        { "arrangement_operation", { "duplicate_section", "repeat_section", "delete_section", "move_section", "insert_empty_section", "insert_section", "extend_section", "copy_section_to", "disable_clips_in_section", "enable_clips_in_section", "fill_arrangement" } },
        { "undo_operation", { "undo", "redo" } },
    };

    auto c = demo();
    // With a preset present, the summary inside the prompt adds its own ACTION line for Dravo, so
    // that line goes through the parser too.
    c.pluginPresets["Dravo"] = { json::Json { { "name", "Kit" }, { "index", 0 } } };
    const auto prompt = c.systemPrompt();
    std::set<std::string> distinct;
    std::map<std::string, std::set<std::string>> taught;
    for (const auto& line : lines (prompt))
    {
        const auto at = line.find ("ACTION: ");
        // Leaves out prose and the line that describes the format, whose first field is a
        // placeholder and not a family.
        if (at == std::string::npos || line.find ("ACTION: [operation_type]") != std::string::npos)
            continue;
        // Drops whatever stands before the marker, such as a bullet or an opening quote. A line
        // like "ACTION: undo_operation|undo" in quotes then still ends in a quote, which would
        // stick to the last field. Lines with a brace are not cut, because the quotes there belong
        // to JSON parameters.
        auto actionLine = line.substr (at);
        // A quoted example ends at its closing quote.
        if (const auto quote = actionLine.find ('"'); quote != std::string::npos && actionLine.find ('{') == std::string::npos)
            actionLine.resize (quote);
        distinct.insert (actionLine);
        const auto actions = AIResponseParser::extractActions (actionLine);
        // Exactly one action is required before actions[0] is read; an empty result would make
        // that access undefined.
        ASSERT_EQ (actions.size(), 1u) << actionLine;
        const auto family = std::string (AIAction::rawValue (actions[0].type));
        // With the empty default, an action without an operation fails the check below, which
        // names the line, instead of throwing on the missing key.
        const auto operation = actions[0].parameters.value ("operation", std::string());
        // Has to stop the test for an unknown family, since known.at() in the next check would
        // throw.
        ASSERT_EQ (known.count (family), 1u) << actionLine;
        EXPECT_EQ (known.at (family).count (operation), 1u) << family << " " << operation << " in: " << actionLine;
        taught[family].insert (operation);
    }
    // A lower limit, so that the loop cannot pass by finding few or no lines. The same operation
    // with other arguments counts as another line.
    EXPECT_GT (distinct.size(), 120u);
    // Every family with example lines has a line for each of its operations.
    for (const auto& [family, operations] : known)
        for (const auto& op : operations)
        {
            // These two operations are accepted when the prompt uses them but need no example
            // line.
            if (! (family == "plugin_operation" && op == "list_plugins") && ! (family == "track_operation" && op == "create_aux_track"))
            {
                // Indexing taught adds an empty set for a family that never came up, so a missing
                // family is reported operation by operation and does not throw.
                EXPECT_EQ (taught[family].count (op), 1u) << "no example line for " << family << " " << op;
            }
        }
}

TEST (MusicContextSystemPrompt, TheStyleGuideIsReadOnlyFromTheGivenResourceFolder)
{
    test::TemporaryFolder folder;
    EXPECT_FALSE (MusicContext::loadMIDIStyleGuideText (folder.path().getFullPathName().toStdString())) << "no file";

    // The file exists but holds only blanks, a tab and line breaks, which gives no result. In JUCE
    // the two flags select UTF-8 without a header, and the last argument keeps plain line feeds on
    // every platform, which the exact comparison further down needs.
    ASSERT_TRUE (folder.child ("MIDIStyleGuide.md").replaceWithText ("  \n\t\n", false, false, "\n"));
    EXPECT_FALSE (MusicContext::loadMIDIStyleGuideText (folder.path().getFullPathName().toStdString())) << "a blank file counts as missing";

    // The blank file stays in the folder above, so a result here shows that the loader goes on to
    // the next candidate after a blank one. The leading line break must survive: trimming decides
    // only whether a file counts as blank, not what is returned.
    ASSERT_TRUE (folder.child ("castilvern").createDirectory());
    ASSERT_TRUE (folder.child ("castilvern/MIDIStyleGuide.md").replaceWithText ("\n# Genres\nHouse: four on the floor\n", false, false, "\n"));
    EXPECT_EQ (MusicContext::loadMIDIStyleGuideText (folder.path().getFullPathName().toStdString()), "\n# Genres\nHouse: four on the floor\n")
        << "the next candidate, read untrimmed";
    EXPECT_FALSE (MusicContext::loadMIDIStyleGuideText (""));
}
