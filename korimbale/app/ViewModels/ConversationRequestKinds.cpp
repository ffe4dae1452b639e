// What kind of request a prompt is: by fixed words found anywhere in the
// lower-cased prompt (inside other words too), never by a model.
#include "ConversationTextRules.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korimbale::ConversationTextRules
{
namespace
{
// Plain substring search without word edges: "eq" is found in "sequence" as well. The words are
// compared as they stand, so both the text and the list must be lower case. An empty word would
// match every text, so none may enter a list.
template <std::size_t N>
bool containsAny (const std::string& text, const std::array<const char*, N>& words)
{
    return std::any_of (words.begin(), words.end(), [&] (const char* w) { return text.find (w) != std::string::npos; });
}

// A hit here keeps a MIDI-mode prompt from being a generation request. The size in the type must
// follow the list, here and below: a number too large still compiles and leaves null pointers at
// the end, which text.find must not be given.
const std::array<const char*, 34> mixingWords { "mix", "mixing", "master", "mastering", "louder", "quieter", "turn up",
                                                "turn down", "volume", "gain", "pan", "panning", "left", "right",
                                                "mute", "solo", "balance", "level", "eq", "equalizer", "equalization",
                                                "compress", "compression", "compressor", "limiter", "reverb", "delay", "saturation",
                                                "distortion", "overdrive", "sidechain", "gate", "de-esser", "deesser" };

// The veto list of asksForAudioOfItsOwn: one hit outweighs any verb and part, so "make a synth pad
// with reverb" is not taken as a request for new audio.
const std::array<const char*, 44> mixAndEffectWords { "turn up", "turn down", "increase", "decrease", "db", "volume", "gain",
                                                      "level", "louder", "quieter", "balance", "pan", "eq", "equalizer",
                                                      "filter", "compress", "compression", "compressor", "limiter", "reverb", "delay",
                                                      "chorus", "flanger", "phaser", "saturation", "distortion", "overdrive", "sidechain",
                                                      "gate", "de-esser", "deesser", "plugin", "plug-in", "add plugin", "remove plugin",
                                                      "automation", "fade", "crossfade", "master", "mix", "stem", "bus",
                                                      "send", "return" };

// A verb here decides nothing alone; both users of the list also demand a word from
// musicalPartWords.
const std::array<const char*, 7> creationVerbs { "create", "generate", "make", "write", "compose", "add", "build" };

const std::array<const char*, 20> musicalPartWords { "bassline", "bass line", "melody", "lead", "hook", "riff", "arpeggio",
                                                     "arp", "chord progression", "chords", "chord", "drum pattern", "drums", "drum",
                                                     "beat", "groove", "synth melody", "synth line", "synth", "pad" };

const std::array<const char*, 11> pluginWords { "plugin", "plug-in", "add plugin", "remove plugin", "insert", "effect",
                                                "fx", "preset", "parameter", "settings", "automation" };

const std::array<const char*, 19> effectWords { "eq", "equalizer", "equalization", "compress", "compression", "compressor", "limiter",
                                                "reverb", "delay", "saturation", "distortion", "overdrive", "sidechain", "gate",
                                                "de-esser", "deesser", "chorus", "flanger", "phaser" };

// Complaints about the sound count as plug-in requests though no effect is named: "the vocal is
// harsh" is enough for isPluginAdjustmentRequest.
const std::array<const char*, 17> toneWords { "muddy", "muddiness", "boomy", "boominess", "boxy", "boxiness", "harsh", "harshness", "nasal",
                                              "thin", "thinness", "dull", "dullness", "bright", "brightness", "sibilant", "sibilance" };

const std::array<const char*, 19> analysisPhrases { "tell me about this session", "tell me about the session", "describe this session",
                                                    "describe the session", "analyze this session", "analyze the session",
                                                    "analyze this song", "analyze the song", "overview of this session",
                                                    "session overview", "what key is this", "what key are we in",
                                                    "what is the key", "key of this song", "key signature",
                                                    "what chord progression", "chord progression", "what chords",
                                                    "what are the chords" };

// These verbs are too general alone and need a session noun beside them: "describe the track" asks
// for an analysis, "describe the reverb" does not.
const std::array<const char*, 4> analysisVerbs { "tell me about", "describe", "overview", "analyze" };
const std::array<const char*, 4> sessionNouns { "session", "project", "song", "track" };

// The trim is what lets the callers' empty() checks catch a prompt of nothing but blanks.
std::string prepared (const std::string& prompt)
{
    return assistant::trimBlanksAndLineBreaks (assistant::lowercased (prompt));
}
} // namespace

// The tests run from the mode to the words. Audio mode answers yes before the prompt is looked at,
// even a blank one. In MIDI mode a prompt is a generation request unless something speaks against
// it, so no creation verb is needed: "write a melody" passes, "make a louder melody" fails on
// "louder".
bool isGenerationRequest (const std::string& userPrompt, const std::string& mode, bool isAudioMode)
{
    if (isAudioMode)
        return true;
    if (assistant::lowercased (mode) != "midi")
        return false;
    const auto text = prepared (userPrompt);
    if (text.empty() || isPluginAdjustmentRequest (userPrompt))
        return false;
    return ! containsAny (text, mixingWords);
}

// Unlike isGenerationRequest this needs positive evidence, a verb and a part, and it ignores the
// mode. "compose a drum groove" passes through "compose" and "drum"; "compose a midi drum groove"
// is turned away by the first check. A blank prompt needs no check of its own, as it holds no
// verb.
bool asksForAudioOfItsOwn (const std::string& userPrompt)
{
    const auto text = assistant::lowercased (userPrompt);
    if (text.find ("midi") != std::string::npos || containsAny (text, mixAndEffectWords))
        return false;
    return containsAny (text, creationVerbs) && containsAny (text, musicalPartWords);
}

// One word from any of the three lists is enough. The result also feeds two other kinds: a word
// added to these lists stops MIDI-mode prompts that hold it from being generation requests, and
// lets them through mayChangeInstrument.
bool isPluginAdjustmentRequest (const std::string& userPrompt)
{
    const auto text = prepared (userPrompt);
    if (text.empty())
        return false;
    return containsAny (text, pluginWords) || containsAny (text, effectWords) || containsAny (text, toneWords);
}

bool mayChangeInstrument (const std::string& userPrompt, bool generation)
{
    static const std::array<const char*, 5> instrumentWords { "instrument", "dravo", "patch", "sound", "synth" };
    const auto text = prepared (userPrompt);
    // A part asked for in chat ("write a bass line") may come back as notes too.
    const bool asksForAPart = containsAny (text, creationVerbs) && containsAny (text, musicalPartWords);
    // The blank check has to outrank `generation`, because isGenerationRequest says yes to a blank
    // prompt in audio mode. After that any one reason is enough; "change the patch" passes by its
    // instrument word alone, without a creation verb.
    return ! text.empty() && (generation || isPluginAdjustmentRequest (userPrompt) || asksForAPart || containsAny (text, instrumentWords));
}

namespace
{
// What a person says when a request may set a plug-in's settings, at word
// edges in the lower-cased prompt: a filter or a pass in any spelling, a cut
// or roll-off of lows or highs, the bands and the tone a filter or an
// equaliser answers, a frequency, and the effects by what they are.
const std::array<const char*, 12> settingPatterns {
    R"(\bfilter)",
    R"(\b(?:hi|high|lo|low|band)[\s_-]*pass)",
    R"(\b[hlb]pf\b)",
    R"(\b(?:hi|high|lo|low)[\s_-]*cut)",
    R"(\broll(?:s|ed|ing)?[\s_-]*off|\brolloff)",
    R"(\b(?:lows|highs|mids|(?:low|high)[\s-]*mids?|(?:low|high|top|bottom)[\s-]*end|treble|bass\s+end|bottom|sub|subs|sub[\s-]*bass|rumble|hiss|hum|buzz|air|sizzle|presence|mud|boom|frequenc\w*|cutoff|resonan\w*|shel(?:f|ves|ving)|notch\w*|lo-?fi)\b)",
    R"(\b(?:dark|darker|darken\w*|bright\w*|warm|warmer|warmth|dull\w*|muffl\w*|tinny|thin|thinner|thinness|crisp\w*|harsh\w*|airy|boxy|nasal|shrill|sibilan\w*|muddy|boomy|honky)\b)",
    R"(\b\d+(?:[.,]\d+)?\s*(?:k?hz|k|cycles)\b)",
    R"(\b(?:at|below|above|under|over|around|beneath|past|from|to)\s+\d+(?:[.,]\d+)?(?!\s*(?:bpm|bars?|beats?|db|%|percent|s|secs?|seconds?|ms)\b)(?![\d.,/:]))",
    // A band cut or raised by its number alone ("cut 300 on the guitar"),
    // not a length of time or a level.
    R"(\b(?:cut|cuts|cutting|boost\w*|scoop\w*|dip|dips|dipping|tame|tames|taming|attenuat\w*|pull\s+out|take\s+out)\s+(?:(?:a\s+)?(?:little|bit|touch)\s+(?:of\s+|at\s+|around\s+)?)?\d+(?:[.,]\d+)?(?!\s*(?:bpm|bars?|beats?|db|%|percent|s|secs?|seconds?|ms|minutes?|notes?|tracks?|clips?|times?)\b)(?![\d.,/:]))",
    R"(\b(?:reverb\w*|verb|delay\w*|echo\w*|chorus\w*|phas\w*|flang\w*|tremolo|vibrato|compress\w*|comp|limit\w*|gate|gating|expander|de-?ess\w*|eq|eqs|eq'?d|equali[sz]\w*|pitch[\s-]*shift\w*|distort\w*|overdrive|saturat\w*|tape|stutter\w*|ring[\s-]*mod\w*|sampler|multi[\s-]*band|bitcrush\w*|crusher|wah|plate|hall|ambien\w*|space|spacious|wet|wetter|dry|drier)\b)",
    R"(\b(?:plug-?ins?|effects?|fx|presets?|parameters?|settings?|inserts?)\b)",
};

/** The name stands in the text as whole words (letter case aside). */
bool namesWholly (const std::string& text, const std::string& name)
{
    // Only the name is lowered here; the text must arrive in lower case already.
    const auto lowerName = assistant::lowercased (name);
    // An empty name is found at every position and could pass the edge test, for instance at the
    // end of a text that closes with a full stop.
    if (lowerName.empty())
        return false;
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as part of a word, so
    // "caf" is not a whole word in "café". The cast matters because isalnum is undefined for
    // negative char values.
    const auto isWordChar = [] (char c) { return std::isalnum ((unsigned char) c) != 0 || (unsigned char) c >= 0x80; };
    // The first hit may lie inside a longer word, so the search goes on one byte further. For
    // "arc" in "march arc" the hit at 1 fails because "m" stands before it, and the one at 6
    // passes.
    for (auto at = text.find (lowerName); at != std::string::npos; at = text.find (lowerName, at + 1))
    {
        const auto end = at + lowerName.size();
        if ((at == 0 || ! isWordChar (text[at - 1])) && (end >= text.size() || ! isWordChar (text[end])))
            return true;
    }
    return false;
}
} // namespace

bool mayNeedPluginSettings (const std::string& userPrompt, const std::vector<std::string>& installedPlugins)
{
    const auto text = prepared (userPrompt);
    if (text.empty())
        return false;
    // The patterns are written in lower case to suit the prepared text. Their lookaheads sort out
    // numbers that are no frequency: "to 90" matches, but "to 90 bpm" does not, and the digit
    // check after it keeps the pattern from settling for "to 9".
    if (std::any_of (settingPatterns.begin(), settingPatterns.end(), [&text] (const char* p) { return assistant::containsMatch (text, p); }))
        return true;
    // Reached when no pattern matched. With the default empty list this is false, so the patterns
    // alone decide.
    return std::any_of (installedPlugins.begin(), installedPlugins.end(), [&text] (const std::string& name) { return namesWholly (text, name); });
}

bool isSessionAnalysisRequest (const std::string& userPrompt)
{
    const auto text = prepared (userPrompt);
    if (text.empty())
        return false;
    // The kinds do not exclude one another: "write a chord progression" matches here and is a
    // generation request in MIDI mode too, so the order in which a caller asks matters.
    if (containsAny (text, analysisPhrases))
        return true;
    if (containsAny (text, analysisVerbs))
        return containsAny (text, sessionNouns);
    return false;
}

} // namespace korimbale::ConversationTextRules
