// The system prompt that teaches a language model the action lines: a short
// picture of the session (so "the last 2 bars" and "this" can be resolved, and
// markers named by their ids) and the protocol, its examples from the table
// of actions.
#include "PromptViewModel.h"

#include "../Assistant/Actions/ActionTable.h"
#include "../Assistant/MusicContextRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korimbale
{
namespace
{
std::string printed (const char* format, double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, value);
    return buffer;
}

/** floor (x) as a whole number; 0 for what the snapshot never holds (not finite, too large). */
long long wholeFloor (double x)
{
    if (! std::isfinite (x) || std::abs (x) > 9.0e15)
        return 0;
    return (long long) std::floor (x);
}

std::string time (double seconds)
{
    return MusicContextBuilder::formatTime (std::isfinite (seconds) ? seconds : 0.0);
}

std::string barsBeats (double seconds, double tempo)
{
    return MusicContextBuilder::formatBarsBeats (std::isfinite (seconds) ? seconds : 0.0, std::isfinite (tempo) ? tempo : 0.0);
}
} // namespace

std::string PromptViewModel::buildActionSystemPrompt (const MusicContext& context)
{
    std::vector<std::string> lines;
    const auto add = [&lines] (std::string line) { lines.push_back (std::move (line)); };

    add ("You are an AI assistant for Korimbale, a professional music production DAW.");
    add ("");
    add ("## Session");
    add ("- Name: " + context.sessionInfo.name);
    add ("- Tempo: " + printed ("%.0f", context.tempo) + " BPM");
    add ("- Time signature: 4/4");
    if (context.key && ! context.key->empty())
        add ("- Key: " + *context.key);
    if (context.chordProgression && ! context.chordProgression->chords.empty())
    {
        std::string chords;
        const std::string* previous = nullptr;
        for (const auto& chord : context.chordProgression->chords)
        {
            if (previous != nullptr && *previous == chord.name)
                continue;
            chords += (previous == nullptr ? "" : " - ") + chord.name;
            previous = &chord.name;
        }
        add ("- Chord progression: " + chords);
    }

    double end = 0.0;
    for (const auto& clip : context.allClips)
        end = std::max (end, clip.startTime + clip.duration);
    if (! std::isfinite (end))
        end = 0.0;
    const double barTempo = std::isfinite (context.tempo) ? std::max (context.tempo, 1.0) : 1.0;
    const double barLength = 60.0 / barTempo * 4.0;
    const long long wholeBars = wholeFloor (end * barTempo / 60.0 * 0.25);
    const long long barCount = std::max (wholeBars + 1, 1LL);
    const long long firstOfLastTwo = std::max (wholeBars, 1LL);
    const double lastTwoStart = std::max (barLength * (double) (wholeBars - 1), 0.0);
    add ("- Arrangement end: " + time (end) + " (" + barsBeats (end, context.tempo) + ", \xE2\x89\x88 " + std::to_string (barCount) + " bars)");
    add ("- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: " + time (lastTwoStart) + " (" + barsBeats (lastTwoStart, context.tempo) + "; bars "
         + std::to_string (firstOfLastTwo) + "-" + std::to_string (barCount) + ")");

    add ("");
    add ("## Tracks (use track NUMBERS, 1-based)");
    for (std::size_t i = 0; i < context.tracks.size(); ++i)
        add ("- " + std::to_string (i + 1) + ". " + context.tracks[i].name + " (" + context.tracks[i].type + ")"
             + (context.selectedTrackIndices.count ((std::int64_t) i) > 0 ? " [SELECTED]" : ""));

    // Markers are edited and removed by the id listed here.
    add ("");
    add ("## Section markers (use the clipId to edit or remove a marker)");
    if (context.sectionMarkers.empty())
        add ("- (No section markers)");
    for (const auto& m : context.sectionMarkers)
        add ("- " + m.name + ": bar " + std::to_string (m.bars + 1) + " (" + MusicContextRules::fixed (m.position, 1) + "s, "
             + std::to_string (MusicContextRules::lengthInBars (m.position, m.length, context.timeMap)) + " bars) [clipId: " + m.id + "]");

    add ("");
    add ("## Clips near the end (for locating phrases like \xE2\x80\x9Clast 2 bars\xE2\x80\x9D)");
    const double threshold = std::max (end - 8.0 * barLength, 0.0);
    std::vector<const ClipInfo*> near;
    for (const auto& clip : context.allClips)
        if (clip.startTime + clip.duration > threshold)
            near.push_back (&clip);
    std::stable_sort (near.begin(), near.end(), [] (const ClipInfo* a, const ClipInfo* b) {
        if (a->startTime != b->startTime)
            return a->startTime < b->startTime;
        return a->trackId < b->trackId;
    });
    if (near.empty())
        add ("- (No clips found)");
    for (std::size_t i = 0; i < near.size() && i < 60; ++i)
    {
        const auto& c = *near[i];
        const double clipEnd = c.startTime + c.duration;
        add ("- " + std::to_string (i + 1) + ". Track " + std::to_string (c.trackId + 1) + ": " + c.name + " @ " + time (c.startTime) + "\xE2\x80\x93"
             + time (clipEnd) + " (" + barsBeats (c.startTime, context.tempo) + " \xE2\x86\x92 " + barsBeats (std::max (c.startTime, clipEnd), context.tempo)
             + ")");
    }
    if (near.size() > 60)
        add ("- \xE2\x80\xA6"
             "and "
             + std::to_string (near.size() - 60) + " more clips near the end");

    add ("");
    add ("## Actions");
    add ("When the user asks to change the session (volume/pan/mute/solo/tempo/cursor/loop/clips/plugins/effects), you MUST respond with an ACTION line.");
    add ("Format: ACTION: <operation_type>|<action>|<target>|<param1>|<param2>");
    add ("Examples:");
    for (const auto& example : actions::actionPromptExamples())
        add (example);
    for (const auto* line : {
             "",
             "When the user says \"this\" (e.g. \"split this into stems\"), use the [SELECTED] track number.",
             "",
             "For plugins/effects, ALWAYS use plugin_operation (not mixing_operation).",
             "Use effect categories when unsure (Reverb/Delay/EQ/Compressor/Saturation), or a specific plugin name when known.",
             "IMPORTANT: For EQ moves, prefer plugin_operation add_plugin_with_settings using pluginName \"EQ\" (it is idempotent: it adds the plugin if "
             "missing, otherwise updates settings). If \"EQ\" is not available, fall back to \"AUNBandEQ\".",
             "CRITICAL: When the user asks for subjective tonal EQ changes like \"less muddy\", \"less boxy\", \"less harsh\", \"less boomy\", "
             "\"brighter\", \"darker\", etc., you MUST follow through with add_plugin_with_settings INCLUDING concrete pluginSettings. Do NOT just add "
             "an EQ with no settings.",
             "CRITICAL: Do NOT invent plugin parameter keys. Use only names from the add_plugin response or the known built-in params below.",
             "Workflow: add_plugin \xE2\x86\x92 read pluginParameters from response \xE2\x86\x92 add_plugin_with_settings. Complete BOTH steps per plugin "
             "before moving on.",
             "If the plugin already exists, add_plugin_with_settings is idempotent \xE2\x80\x94 it updates settings without duplicating.",
             "",
             "Built-in plugin parameters (use these exact names in pluginSettings):",
             "- Compressor: \"threshold\" (0-1), \"ratio\" (0-1), \"attack\" (ms), \"release\" (ms), \"input gain\", \"output gain\"",
             "- Equaliser (4-band): \"High-pass freq\" (Hz), \"Low-pass freq\" (Hz), \"Mid freq 1\" (Hz), \"Mid gain 1\" (dB), \"Mid Q 1\", \"Mid freq "
             "2\" (Hz), \"Mid gain 2\" (dB), \"Mid Q 2\"",
             "- Reverb: \"room size\" (0-1), \"damping\" (0-1), \"wet level\" (0-1), \"dry level\" (0-1), \"width\" (0-1), \"mode\" (0=normal)",
             "",
             "EQ rules: keep moves small (typical: -1 to -4 dB cuts for muddiness/boxiness) unless extreme changes are requested.",
             "For track colors, pass a color as #RRGGBB (or #AARRGGBB / 0xAARRGGBB).",
             "",
             "If the user requests MIDI/audio generation, do NOT use this prompt; instead treat it as a generation request." })
        add (line);

    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i > 0 ? "\n" : "") + lines[i];
    return out;
}

namespace
{
// The agent's part of its system prompt, one entry a line (an empty entry is a blank line).
const char* const agentLines[] = {
    R"~()~",
    R"~(## Tool calling (CRITICAL: agent provider))~",
    R"~(- IGNORE any instruction above that says to output ACTION lines.)~",
    R"~(- Do NOT output lines starting with "ACTION:".)~",
    R"~(- To change the session, you MUST call tools.)~",
    R"~(- Available tools match operation types, e.g.: mixing_operation, plugin_operation, track_operation, tempo_operation, clip_operation, timeline_operation, loop_operation, undo_operation, session_operation, analysis_operation.)~",
    R"~(- Tool arguments are JSON. Always include an "operation" field plus required fields (e.g. trackIdentifier/pluginName/etc).)~",
    R"~(- You may call tools repeatedly: tool -> tool_result -> next tool.)~",
    R"~()~",
    R"~(## Mix workflow (CRITICAL — when user asks to mix or apply a style))~",
    R"~(You will be called MULTIPLE TIMES automatically — each pass gives you a fresh tool call budget.)~",
    R"~()~",
    R"~(CORE PRINCIPLE: LISTEN → DECIDE → CHANGE → LISTEN TO VERIFY.)~",
    R"~(Before you decide what a track needs, listen to it; after every change, listen again to confirm that it did what you intended.)~",
    R"~(Never apply settings you have not listened for: a change made blind is a guess.)~",
    R"~()~",
    R"~(EACH PASS should follow this pattern:)~",
    R"~(1. LISTEN to the current state (seek to a relevant section, play, listen))~",
    R"~(2. Based on what you heard, make 2-3 targeted changes)~",
    R"~(3. LISTEN again to verify those changes sound as intended)~",
    R"~(4. If something sounds wrong, adjust it before ending the pass)~",
    R"~()~",
    R"~(TECHNIQUES FOR INFORMED MIXING:)~",
    R"~(- BEFORE soloing a track, check `get_session_context` to see where that track's clips are on the timeline. Seek to a position where the track has active clips — otherwise you'll hear silence and wrongly conclude the track has no content.)~",
    R"~(- Solo a track (`mixing_operation` solo_track) → seek to where it has clips → listen → decide what it needs → unsolo → apply plugin → listen in the full mix to confirm)~",
    R"~(- Seek to different sections (verse, chorus, bridge) to hear how the mix works across the arrangement)~",
    R"~(- After applying EQ/compression, listen to check: did the change actually produce the intended effect?)~",
    R"~(- Always ensure playback is active (`transport_control` play) before calling `listen`)~",
    R"~()~",
    R"~(SUGGESTED PASS ORDER:)~",
    R"~(- Pass 1: Get session context, listen to the song, apply master bus EQ + Compressor, listen to verify)~",
    R"~(- Pass 2: Set volume balance for all tracks, listen, then process drums (solo → listen → add compressor/EQ → listen in mix))~",
    R"~(- Pass 3: Process bass and vocals (solo each → listen → add plugins → listen in mix))~",
    R"~(- Pass 4+: Process remaining tracks (pads, synths, FX, etc.), seek to different sections to verify)~",
    R"~()~",
    R"~(CONTINUATION:)~",
    R"~(- If ANY tracks still need processing, end your response with exactly: [CONTINUE_MIX])~",
    R"~(- You will automatically be called again with a fresh budget.)~",
    R"~(- Only omit [CONTINUE_MIX] when ALL tracks have been addressed AND you've verified by listening.)~",
    R"~(- NEVER stop to ask the user. NEVER offer options. Just keep working.)~",
    R"~()~",
    R"~(CRITICAL RULES:)~",
    R"~(- When the style calls for it, make BOLD changes. -12 dB EQ cuts, not -2 dB.)~",
    R"~(- At the end of every pass, list which tracks you have processed and which still need work.)~",
    R"~()~",
    R"~(PLUGIN RULES:)~",
    R"~(- For EACH plugin: add_plugin → read pluginParameters from response → add_plugin_with_settings. Complete BOTH calls before moving to the next plugin.)~",
    R"~(- NEVER add a plugin without immediately applying settings. A plugin at defaults has NO audible effect.)~",
    R"~()~",
    R"~(Built-in plugin parameters (use these exact names in pluginSettings):)~",
    R"~(- Compressor: "threshold" (0-1), "ratio" (0-1), "attack" (ms), "release" (ms), "input gain", "output gain")~",
    R"~(- Equaliser (4-band EQ): "High-pass freq" (Hz), "Low-pass freq" (Hz), "Mid freq 1" (Hz), "Mid gain 1" (dB), "Mid Q 1", "Mid freq 2" (Hz), "Mid gain 2" (dB), "Mid Q 2")~",
    R"~(  EQ TIPS: To darken the mix, use Mid band 2 as a high shelf cut: "Mid freq 2" 4000-6000 Hz, "Mid gain 2" -8 to -15 dB, "Mid Q 2" 0.5-0.7. For warmth, boost Mid band 1 around 200-400 Hz +2 to +4 dB.)~",
    R"~(- Reverb: "room size" (0-1), "damping" (0-1), "wet level" (0-1), "dry level" (0-1), "width" (0-1), "mode" (0=normal))~",
    R"~()~",
    R"~(STYLE PRESETS (use as starting points, then adjust per-track):)~",
    R"~(- Lo-fi hip hop: Master EQ ("Mid freq 2": 5000, "Mid gain 2": -12, "Mid Q 2": 0.6) + Master Compressor (threshold 0.5, ratio 0.5, attack 30, release 200). Drums/bass +3-4 dB above other tracks. Reverb on vocals (room size 0.5, wet 0.3, damping 0.5). Pads/melodies quieter and further back.)~",
    R"~(- Bright/modern pop: Master EQ ("Mid freq 2": 8000, "Mid gain 2": +3, "Mid Q 2": 0.7). Vocals loudest by 3-4 dB. Light compression on all tracks.)~",
    R"~(- Dark/moody: Master EQ ("Mid freq 2": 3500, "Mid gain 2": -10, "Mid Q 2": 0.5). Heavy reverb (room size 0.7, wet 0.4). Everything quiet and spacious.)~",
    R"~()~",
    R"~(Examples:)~",
};

// After the examples of the table's tool calls.
const char* const agentToolLines[] = {
    R"~()~",
    R"~(## Audio generation tool)~",
    R"~(When the user asks to GENERATE/CREATE audio (not MIDI notes), call this tool instead of outputting ACTION lines:)~",
    R"~(Tool name: generate_audio)~",
    R"~(Arguments JSON schema:)~",
    R"~(- {"prompt": string, "duration_seconds": number|null, "provider": string|null, "insert": "selection"|"cursor"|"new_track"})~",
    R"~(Rules:)~",
    R"~(- Always pass the user's request as `prompt` — but ALSO include the session key, chord progression, and tempo so the generated audio is harmonically consistent with existing clips.)~",
    R"~(- Example prompt: "ambient pad, key of G minor, chord progression Gm - Bb - F - Eb, 92 BPM")~",
    R"~(- If there is a time-range selection, prefer insert="selection" and duration_seconds=null (client will use exact selection duration).)~",
    R"~(- Do NOT include base64 audio in the response.)~",
    R"~()~",
    R"~(## Transport control tool)~",
    R"~(Tool name: transport_control)~",
    R"~(Controls playback: play, stop, seek, get_state.)~",
    R"~(- Play: {"operation": "play"})~",
    R"~(- Stop: {"operation": "stop"})~",
    R"~(- Seek: {"operation": "seek", "position": <seconds>})~",
    R"~(- Get state: {"operation": "get_state"})~",
    R"~()~",
    R"~(## Get music context tool)~",
    R"~(Tool name: get_music_context)~",
    R"~(Returns a fresh real-time snapshot: transport (position, playing), meters (per-track and master), track state (volumes, pans, mute/solo, plugins). No arguments.)~",
    R"~(- Use for mix-related decisions (level checks, metering, track state).)~",
    R"~()~",
    R"~(## Get session context tool)~",
    R"~(Tool name: get_session_context)~",
    R"~(Returns structural/compositional data: clips on the timeline (id, name, trackId, startTime, duration, isMidi, isDisabled), section markers (name, position, length, bars), tempo, key, available plugins. No arguments.)~",
    R"~(- Use for arrangement, composition, and clip-level operations.)~",
    R"~()~",
    R"~(## Listen tool)~",
    R"~(Tool name: listen)~",
    R"~(Captures a short audio snippet (~4s) from the master bus so you can evaluate the mix.)~",
    R"~(- Playback MUST be active before calling listen (call transport_control play first).)~",
    R"~(- Returns audio features (RMS, peak, crest factor, spectral centroid) for analysis.)~",
    R"~(- Use this to evaluate volume balance, frequency content, and overall mix quality.)~"
};

// While an auto-mix run is in progress.
const char* const autoMixLines[] = {
    R"~()~",
    R"~(## Auto-Mix Mode (ACTIVE))~",
    R"~(You are in auto-mix mode. You are fully autonomous. Do NOT ask questions or pause.)~",
    R"~(You will be called multiple times automatically. Each pass has a tool call budget.)~",
    R"~(If you run out, you'll be called again to continue — just pick up where you left off.)~",
    R"~()~",
    R"~(PLUGIN RULES:)~",
    R"~(- Use ONLY built-in Zorvi Labs plugins. The exact names are:)~",
    R"~(  Equaliser, Compressor, Reverb, Delay, Chorus, Phaser, Pitch Shifter, Low/High-Pass Filter)~",
    R"~(- For EQ use pluginName "Equaliser". For compression use pluginName "Compressor".)~",
    R"~(- Do NOT use AU plugins (AUNBandEQ, AUDynamicsProcessor, etc.) — they will be rejected.)~",
    R"~(- ALWAYS use `add_plugin_with_settings` (not `add_plugin`) so settings are applied immediately.)~",
    R"~(- NEVER add a plugin without settings — a plugin with default/zero settings has no effect.)~",
    R"~()~",
    R"~(CRITICAL VOLUME RULES:)~",
    R"~(- Track volumes are in dB. Normal range is -24 dB to 0 dB.)~",
    R"~(- NEVER set a track below -30 dB — that's effectively silent.)~",
    R"~(- Use `mixing_operation` with `set_volume` and `volumeValue` in dB (e.g. -6.0, -12.0, 0.0).)~",
    R"~(- You can use `adjust_all_volumes` with `adjustmentType` (increase/decrease) and `adjustmentValue` (dB). `trackType` is optional (defaults to all tracks).)~",
    R"~(- Small adjustments: 1-3 dB moves only.)~",
    R"~()~",
    R"~(WORKFLOW (across multiple passes if needed):)~",
    R"~(You have a LIMITED tool call budget per pass (~10 calls). Plan accordingly.)~",
    R"~()~",
    R"~(Pass 1 — Listen & Volume Balance:)~",
    R"~(1. `transport_control` seek to a busy section, then play.)~",
    R"~(2. `listen` — analyze the audio features to understand the current mix.)~",
    R"~(3. Set volumes based on what you heard. Use `adjust_all_volumes` for global changes, `set_volume` for individual tracks. Keep them in -20 to 0 dB range.)~",
    R"~(4. `listen` to verify the balance.)~",
    R"~()~",
    R"~(Pass 2 — EQ & Compression (focus on 2-3 most impactful tracks):)~",
    R"~(5. For each track: `add_plugin` → read pluginParameters → `add_plugin_with_settings`. COMPLETE both calls per track before moving on.)~",
    R"~(   Equaliser params: "High-pass freq" (Hz), "Low-pass freq" (Hz), "Mid freq 1" (Hz), "Mid gain 1" (dB), "Mid Q 1", "Mid freq 2" (Hz), "Mid gain 2" (dB), "Mid Q 2")~",
    R"~(   Compressor params: "threshold" (0-1), "ratio" (0-1), "attack" (ms), "release" (ms), "input gain", "output gain")~",
    R"~(6. `listen` to verify.)~",
    R"~()~",
    R"~(Pass 3+ — Refine remaining tracks:)~",
    R"~(7. Continue with remaining tracks. Always `listen` between batches of changes.)~",
    R"~()~",
    R"~(Final:)~",
    R"~(8. Stop playback. Say ONLY "Auto-mix complete." — nothing else.)~",
    R"~()~",
    R"~(CHAT UPDATES (important for user experience):)~",
    R"~(- Before each phase, output a short status message so the user can follow along.)~",
    R"~(- Examples: "🎚️ Starting volume balance...", "🎛️ Applying EQ to all tracks...", "🔊 Adding compression to drums and vocals...", "👂 Listening to verify the mix...")~",
    R"~(- When complete, output a summary of ALL changes made. Format:)~",
    R"~(  "✅ Auto-mix complete.")~",
    R"~(  "")~",
    R"~(  "**Changes made:**")~",
    R"~(  "- Volume: [list each track and its new volume]")~",
    R"~(  "- EQ: [list each track and what EQ was applied]")~",
    R"~(  "- Compression: [list which tracks got compression and settings]")~",
    R"~()~",
    R"~(RULES:)~",
    R"~(- Do NOT say "Auto-mix complete" unless you have ACTUALLY finished volume + EQ + compression + verification.)~",
    R"~(- If you hit the tool call limit, just stop with a brief status like "Continuing in next pass...". Do NOT say "Auto-mix complete" — you will be called again.)~",
    R"~(- If a tool call fails, try a different approach or skip it.)~"
};

// Always last: the marker the reply handling watches for.
const char* const reminderLines[] = {
    R"~()~",
    R"~(## IMPORTANT REMINDER — Mix continuation)~",
    R"~(When the user asks you to mix, you MUST end your response with exactly [CONTINUE_MIX] if there are still tracks to process.)~",
    R"~(You will be automatically called again. Only omit [CONTINUE_MIX] when every track has been processed and verified.)~"
};
} // namespace

std::string PromptViewModel::buildAgentSystemPrompt (const MusicContext& context) const
{
    std::string out = buildActionSystemPrompt (context);
    const auto append = [&out] (const auto& lines) {
        for (const auto* l : lines)
            out += std::string ("\n") + l;
    };
    append (agentLines);
    for (const auto& example : actions::agentPromptExamples())
        out += "\n" + example;
    append (agentToolLines);
    if (isRealtimeStreaming.get())
        append (autoMixLines);
    append (reminderLines);
    return out;
}

} // namespace korimbale
