// The plug-in actions' rules: names, definitions, settings, audible
// defaults, preset choice and the merging of repeated additions.
#include "PluginRules.h"

#include "../../Assistant/Actions/ActionTable.h"
#include "../../Assistant/Actions/NameResolver.h"
#include "../../Utils/Log.h"
#include "../../Utils/NumberText.h"
#include "ActionSession.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace korimbale::plugins
{

namespace
{
const TypeLog log ("ActionExecutor: ");

// Settings and catalogue texts from a reply are small; anything larger is no
// settings text the model meant.
constexpr std::size_t largestSettingsText = 256 * 1024;

// Case is folded through juce::String so that letters beyond ASCII are lowered as well. Most
// comparisons below work on this form, and the literal words in the tables are written in small
// letters to match it.
std::string lowered (std::string_view s) { return juce::String::fromUTF8 (s.data(), (int) s.size()).toLowerCase().toStdString(); }

std::string trimmed (std::string_view s) { return juce::String::fromUTF8 (s.data(), (int) s.size()).trim().toStdString(); }

// An empty needle counts as not contained. std::string::find would report it at position 0, so
// without this test an empty tag or an empty query would match every name.
bool contains (const std::string& haystack, const std::string& needle) { return ! needle.empty() && haystack.find (needle) != std::string::npos; }

// The length is checked before any parsing, so an overlong text costs nothing more. Parsing runs
// with exceptions turned off, which makes malformed text come back as a discarded value and then
// as nullopt. Ordered JSON keeps the keys in the order they were written, and
// preparePluginParametersForEngine needs that order to decide which of two keys for one parameter
// counts.
std::optional<json::OrderedJson> parseOrdered (std::string_view text)
{
    if (text.size() > largestSettingsText)
        return std::nullopt;
    auto parsed = json::OrderedJson::parse (text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// Takes JSON numbers only. Numbers written as text and booleans give nullopt here, while numeric()
// further down accepts them; this stricter form serves bounds and values read back.
std::optional<double> numberOf (const json::Json& v)
{
    if (v.is_number())
        return v.get<double>();
    return std::nullopt;
}

/** The words of a choice, quoted and joined for a refusal: "\"a\" or \"b\"". */
std::string quotedAlternatives (const std::vector<std::string>& words)
{
    std::vector<std::string> quoted;
    for (const auto& w : words)
        quoted.push_back ("\"" + w + "\"");
    return actions::alternatives (quoted);
}

// Gives ["a", "b"] for two items and [] for none, so an empty list is still visible in a log line.
std::string quotedList (const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i > 0 ? ", \"" : "\"") + items[i] + "\"";
    return out + "]";
}

// The first rule with a fragment anywhere in q decides, so the order of the table matters: "reverb
// delay" is a reverb because that rule stands before the delay one. Each category returned must
// also be a key of categoryKeywords(), otherwise isPluginInCategory finds no members for it.
std::optional<std::string> inferredCategory (const std::string& q)
{
    struct Rule
    {
        std::vector<std::string> fragments;
        const char* category;
    };
    static const std::vector<Rule> rules { { { "eq", "equal", "filter" }, "eq" },
                                           { { "compress", "comp", "limiter", "dynamics" }, "compression" },
                                           { { "reverb" }, "reverb" },
                                           { { "delay", "echo" }, "delay" },
                                           { { "saturat", "distort", "overdrive" }, "saturation" } };
    for (const auto& r : rules)
        for (const auto& f : r.fragments)
            if (contains (q, f))
                return std::string (r.category);
    return std::nullopt;
}

// Built once, on the first call, and shared afterwards. Several keys may carry the same word list,
// so "comp" and "dynamics" lead to the same plug-ins. The words are fragments looked for inside a
// plug-in's name, not whole words: "comp" is found in "compressor".
const std::map<std::string, std::vector<std::string>>& categoryKeywords()
{
    static const auto table = [] {
        std::map<std::string, std::vector<std::string>> t;
        const auto put = [&t] (std::initializer_list<const char*> keys, std::vector<std::string> words) {
            for (const auto* k : keys)
                t[k] = words;
        };
        put ({ "compression", "compressor", "comp", "dynamics" }, { "compressor", "comp", "dynamics", "limiter", "gate", "expander", "multiband" });
        put ({ "eq", "equalizer", "filter" }, { "eq", "equalizer", "filter", "shelf", "pass", "graphic", "parametric" });
        put ({ "reverb" }, { "reverb", "reverberation", "ambience", "space", "room", "hall", "plate" });
        put ({ "delay", "echo" }, { "delay", "echo", "tap", "ping", "pong" });
        put ({ "distortion", "saturation", "overdrive" }, { "distortion", "overdrive", "saturation", "tube", "tape", "warmth", "drive" });
        put ({ "chorus", "flanger", "phaser", "modulation" }, { "chorus", "flanger", "phaser", "modulation", "vibrato", "tremolo" });
        put ({ "pitch", "harmony", "autotune" }, { "pitch", "shifter", "harmonizer", "tune", "autotune" });
        put ({ "limiter" }, { "limiter", "brickwall", "ceiling", "peak", "maximizer" });
        put ({ "gate", "expander" }, { "gate", "noise", "expander", "ducker" });
        put ({ "stereo", "width", "imaging" }, { "stereo", "width", "imaging", "spatial", "pan", "spread" });
        return t;
    }();
    return table;
}

// Underscores, hyphens, tabs and line breaks become spaces first, so "shifter-pitch" gives
// "shifter" and "pitch". The text is taken by value because it is rewritten in place. Runs of
// separators leave no empty tokens.
std::vector<std::string> tokensOf (std::string q)
{
    for (auto& c : q)
        if (c == '_' || c == '-' || c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    std::vector<std::string> out;
    juce::StringArray parts;
    parts.addTokens (juce::String::fromUTF8 (q.c_str()), " ", "");
    for (const auto& p : parts)
        if (p.trim().isNotEmpty())
            out.push_back (p.trim().toStdString());
    return out;
}
} // namespace

//==============================================================================
std::string remapToBuiltInPlugin (const std::string& name)
{
    // Keys are in small letters and without outer spaces, because the lookup below brings the name
    // to that form. The values must be names the built-in plug-ins really carry, since the result
    // replaces the requested name.
    static const std::map<std::string, std::string> remap { { "eq", "Equaliser" },
                                                            { "comp", "Compressor" },
                                                            { "aunbandeq", "Equaliser" },
                                                            { "auparametriceq", "Equaliser" },
                                                            { "augraphiceq", "Equaliser" },
                                                            { "audynamicsprocessor", "Compressor" },
                                                            { "aumultibandcompressor", "Compressor" },
                                                            { "aupeaklimiter", "Compressor" },
                                                            { "aumatrixreverb", "Reverb" },
                                                            { "aureverb2", "Reverb" } };
    const auto it = remap.find (lowered (trimmed (name)));
    // A name outside the table goes back exactly as it came, with its own case and spaces.
    if (it == remap.end())
        return name;
    log (juce::String::fromUTF8 ("🔄 Remapped plugin '") + utf8 (name) + juce::String::fromUTF8 ("' → built-in '") + utf8 (it->second) + "'");
    return it->second;
}

// Keeps letters and digits only, in small letters, so "High-Pass", "high pass" and "HighPass" all
// become "highpass". A text made of punctuation alone becomes empty; callers that compare
// canonical forms must rule that out, or two such texts would count as equal.
std::string canonical (std::string_view text)
{
    const auto s = juce::String::fromUTF8 (text.data(), (int) text.size()).toLowerCase();
    juce::String out;
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isLetterOrDigit (*p))
            out += *p;
    return out.toStdString();
}

// Nullopt means the text was no JSON array, while an empty list means an array without named
// entries. Entries that are no objects or have no text name are passed over without failing the
// whole catalogue.
std::optional<std::vector<std::string>> catalogueNames (std::string_view text)
{
    const auto parsed = json::parse (text);
    if (! parsed || ! parsed->is_array())
        return std::nullopt;
    std::vector<std::string> names;
    for (const auto& e : *parsed)
        if (e.is_object() && e.contains ("name") && e["name"].is_string())
            names.push_back (e["name"].get<std::string>());
    return names;
}

// Both arguments must already be in small letters: the category is looked up as an exact key and
// the keywords are compared by case. An unknown category has no members.
bool isPluginInCategory (const std::string& pluginName, const std::string& category)
{
    const auto it = categoryKeywords().find (category);
    if (it == categoryKeywords().end())
        return false;
    return std::any_of (it->second.begin(), it->second.end(), [&] (const std::string& k) { return contains (pluginName, k); });
}

namespace
{
/** The canonical form of a name and where its words begin and end in it. */
struct CanonicalWords
{
    std::string text;
    std::vector<std::size_t> edges; // 0, the end of each word
};

// Joins the words without a gap and notes the offset after each one. "Pitch Shifter" gives
// "pitchshifter" with the edges 0, 5 and 12. There is always one edge more than there are words,
// and an empty name has the single edge 0.
CanonicalWords canonicalWords (const std::string& name)
{
    CanonicalWords out;
    out.edges.push_back (0);
    for (const auto& w : actions::wordsOf (name))
    {
        out.text += w;
        out.edges.push_back (out.text.size());
    }
    return out;
}

bool isEdge (const CanonicalWords& c, std::size_t at) { return std::find (c.edges.begin(), c.edges.end(), at) != c.edges.end(); }

/** `part` stands in `whole` from one of its word edges to another: "valhalla"
    in "Valhalla Room", "pitchshifter" in "Pitch Shifter", never "spectr" in
    "Spectraverb Pro". */
bool heldAtWordEdges (const std::string& part, const CanonicalWords& whole)
{
    if (part.empty())
        return false;
    // The search goes on one character after each hit, because an early hit may lie inside a word
    // while a later one fits. Looking for "eq" in "freqeq" with the edges 0, 4 and 6, the hit at 2
    // is refused and the one at 4, ending at 6, is accepted.
    for (auto at = whole.text.find (part); at != std::string::npos; at = whole.text.find (part, at + 1))
        if (isEdge (whole, at) && isEdge (whole, at + part.size()))
            return true;
    return false;
}

/** The words of `name` stand together, in order, among `words`. */
bool occursAsWords (const std::vector<std::string>& name, const std::vector<std::string>& words)
{
    // std::search finds an empty sequence at the very beginning, so without the first test a name
    // with no words would occur in any request.
    if (name.empty() || name.size() > words.size())
        return false;
    return std::search (words.begin(), words.end(), name.begin(), name.end()) != words.end();
}
} // namespace

// Narrows a request down to one plug-in through four stages, from the strictest to the loosest.
// One fit ends in `chosen`, several end in `options`, and when no stage fits `near` holds similar
// names for a refusal. At most one of the three is filled, and all stay empty for a blank request.
PluginChoice choosePluginFor (const std::string& requested, const std::vector<std::string>& catalogue)
{
    log (juce::String::fromUTF8 ("🔍 Searching for plugins matching: '") + utf8 (requested) + "'");
    PluginChoice out;
    const auto q = lowered (trimmed (requested));
    if (q.empty())
        return out;
    // A plug-in is added by its name: entries listed under one name (an
    // effect among the built-in ones and again among the further effects)
    // are one choice, never a question between two equal names.
    std::vector<std::string> names;
    for (const auto& name : catalogue)
        if (! trimmed (name).empty() && std::find (names.begin(), names.end(), name) == names.end())
            names.push_back (name);

    // Each stage in turn: the first that fits decides; one plug-in is
    // taken, several are the person's choice, never the first listed.
    const auto decide = [&out, &names, &q] (const char* stage, std::vector<std::size_t> fits) {
        if (fits.empty())
            return false;
        if (fits.size() == 1)
            out.chosen = names[fits.front()];
        else
            for (const auto i : fits)
                out.options.push_back (names[i]);
        log (juce::String::fromUTF8 ("🔍 ") + stage + ": chosen '" + utf8 (out.chosen.value_or ("")) + "', options " + utf8 (quotedList (out.options))
             + " for '" + utf8 (q) + "'");
        return true;
    };
    // The request is prepared once in both forms: run together with its word edges for the joined
    // comparisons, and as separate words for the ones that compare word by word.
    const auto canonQ = canonicalWords (q);
    const auto words = actions::wordsOf (q);

    // 1. Its exact name, in any letter case, or but for spaces and punctuation.
    std::vector<std::size_t> exact;
    // The canonical comparison is skipped when the request holds no letters or digits, because its
    // empty form would equal that of a name made of punctuation.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (lowered (names[i]) == q || (! canonQ.text.empty() && canonical (names[i]) == canonQ.text))
            exact.push_back (i);
    if (decide ("exact", exact))
        return out;

    // 2. Catalogue names that stand in the request as whole words ("plate
    // reverb" holds Reverb); a name held inside another one that stands
    // there too is that one's part ("ping stereo delay" is Stereo Delay).
    std::vector<std::size_t> named;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (occursAsWords (actions::wordsOf (names[i]), words))
            named.push_back (i);
    // Drops a name whose words also stand inside a longer fitting name. For "ping stereo delay"
    // with Delay and Stereo Delay in the catalogue both fit at first, then Delay falls away and
    // one choice is left. Names with equally many words never displace each other.
    std::vector<std::size_t> widest;
    for (const auto i : named)
        if (std::none_of (named.begin(), named.end(), [&] (std::size_t j) {
                const auto inner = actions::wordsOf (names[i]), outer = actions::wordsOf (names[j]);
                return j != i && outer.size() > inner.size() && occursAsWords (inner, outer);
            }))
            widest.push_back (i);
    if (decide ("named in the request", widest))
        return out;

    // 3. The request's words in a name: joined or apart, at the name's word
    // edges ("valhalla" is Valhalla Room, "shifter-pitch" Pitch Shifter),
    // never a part of one of its words.
    const auto tokens = tokensOf (q);
    std::vector<std::size_t> worded;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const auto canonN = canonicalWords (names[i]);
        const auto nameWords = actions::wordsOf (names[i]);
        // Looks both ways: the whole request inside the name, or the whole name inside the
        // request. The comparison runs on joined text, so a name written as one word still meets a
        // request that spells it apart.
        const bool joined = heldAtWordEdges (canonQ.text, canonN) || (heldAtWordEdges (canonN.text, canonQ) && ! canonN.text.empty());
        // The order of the words is free here, but each token must be a full word of the name. A
        // token that is only punctuation makes the test fail, and the check for an empty list is
        // needed because all_of is true for no tokens.
        const bool apart = ! tokens.empty() && std::all_of (tokens.begin(), tokens.end(), [&] (const std::string& t) {
            const auto token = canonical (t);
            return ! token.empty() && std::find (nameWords.begin(), nameWords.end(), token) != nameWords.end();
        });
        if (joined || apart)
            worded.push_back (i);
    }
    if (decide ("words", worded))
        return out;

    // 4. The category the request names or implies ("echo machine" is a
    // delay): its plug-ins.
    const auto category = inferredCategory (q);
    // Three ways into a category: the one inferred from a fragment, the request itself as a key,
    // which reaches groups the inference lacks such as "chorus" or "gate", and a lone token, so
    // that "gate_" still finds "gate". The results are united, each name counted once.
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const auto n = lowered (names[i]);
        if ((category && isPluginInCategory (n, *category)) || isPluginInCategory (n, q)
            || (tokens.size() == 1 && isPluginInCategory (n, tokens.front())))
            members.push_back (i);
    }
    if (decide ("category", members))
        return out;

    // Nothing fits: the names it may have meant, for the refusal.
    for (const auto& name : names)
    {
        // Looser than the stages above, as these names are only suggested: a plain substring in
        // either direction or one shared word is enough, and none of them is chosen.
        const auto n = lowered (name);
        const auto own = actions::wordsOf (name);
        if (contains (n, q) || contains (q, n)
            || std::any_of (words.begin(), words.end(), [&own] (const std::string& w) { return std::find (own.begin(), own.end(), w) != own.end(); }))
            out.near.push_back (name);
    }
    log (juce::String::fromUTF8 ("🔍 No plug-in fits '") + utf8 (q) + "', near " + utf8 (quotedList (out.near)));
    return out;
}

// Takes the first match that does not begin with a capital "AU": of "AUReverb2" and "Reverb" it
// gives "Reverb". With fewer than two matches there is nothing to select, and when all begin that
// way the result is nullopt too. The order of `matches` decides among the rest.
std::optional<std::string> autoSelectPluginName (const std::vector<std::string>& matches)
{
    if (matches.size() < 2)
        return std::nullopt;
    for (const auto& m : matches)
        if (m.rfind ("AU", 0) != 0)
            return m;
    return std::nullopt;
}

// Two empty names are not the same name, so an entry without a name cannot match a request without
// one.
bool sameName (std::string_view a, std::string_view b)
{
    return ! a.empty() && juce::String::fromUTF8 (a.data(), (int) a.size()).equalsIgnoreCase (juce::String::fromUTF8 (b.data(), (int) b.size()));
}

//==============================================================================
std::optional<Definitions> definitionsFromDescription (std::string_view text)
{
    const auto parsed = json::parse (text);
    if (! parsed)
        return std::nullopt;
    // Two shapes are understood: a bare array of definitions, or an object that holds the array
    // under "parameters". The pointer looks into `parsed`, so the entries are copied out before
    // the function returns.
    const json::Json* list = nullptr;
    if (parsed->is_array())
        list = &*parsed;
    else if (parsed->is_object() && parsed->contains ("parameters") && (*parsed)["parameters"].is_array())
        list = &(*parsed)["parameters"];
    if (list == nullptr || list->empty())
        return std::nullopt;
    Definitions out;
    for (const auto& d : *list)
        if (d.is_object())
            out.push_back (d);
    // A list without a single object counts as no description, so a caller that gets definitions
    // always has at least one.
    if (out.empty())
        return std::nullopt;
    return out;
}

// Stands in when only current values are known. The id doubles as the name and no bounds or words
// are set, so preparePluginParametersForEngine will accept any finite number for these parameters
// without limiting it.
Definitions definitionsFromValues (const json::Json& values)
{
    Definitions out;
    if (! values.is_object())
        return out;
    for (const auto& [key, value] : values.items()) // ascending key order
        out.push_back (json::Json { { "paramId", key }, { "name", key }, { "currentValue", value } });
    return out;
}

// Brings an id to text whether it is written as text or as a number, so 7 and "7" name the same
// parameter. Whole numbers take their own branch to stay exact. An empty text is no id, and a
// definition without an id is passed over by the functions that work by id.
std::optional<std::string> paramIdOf (const json::Json& d)
{
    if (! d.is_object() || ! d.contains ("paramId"))
        return std::nullopt;
    const auto& id = d["paramId"];
    if (id.is_string() && ! id.get<std::string>().empty())
        return id.get<std::string>();
    if (id.is_number_integer())
        return std::to_string (id.get<std::int64_t>());
    if (id.is_number())
        return shortestText (id.get<double>());
    return std::nullopt;
}

// All or nothing: one empty or non-text entry discards the whole list, and the parameter is then
// handled as a number. The returned words keep their spelling and order, since the chosen one is
// sent on as it stands here.
std::optional<std::vector<std::string>> choiceValuesOf (const json::Json& d)
{
    if (! d.is_object() || ! d.contains ("values") || ! d["values"].is_array() || d["values"].empty())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& v : d["values"])
    {
        if (! v.is_string() || v.get<std::string>().empty())
            return std::nullopt;
        out.push_back (v.get<std::string>());
    }
    return out;
}

// Lists what could have been set, under the shorter keys "min", "max" and "values". A bound is
// copied as it stands in the definition, and a missing one leaves its key out, not a null.
json::Json validParameters (const Definitions& definitions)
{
    auto out = json::Json::array();
    for (const auto& d : definitions)
    {
        const auto id = paramIdOf (d);
        if (! id)
            continue;
        json::Json e { { "paramId", *id } };
        if (d.contains ("name") && d["name"].is_string())
            e["name"] = d["name"];
        if (d.contains ("minValue"))
            e["min"] = d["minValue"];
        if (d.contains ("maxValue"))
            e["max"] = d["maxValue"];
        if (const auto values = choiceValuesOf (d))
            e["values"] = *values;
        out.push_back (std::move (e));
    }
    return out;
}

// The result points into `definitions` and holds only as long as that list lives unchanged. Among
// repeated ids the first wins; an entry without an id never equals the one asked for.
const json::Json* definitionOf (const Definitions& definitions, const std::string& paramId)
{
    for (const auto& d : definitions)
        if (paramIdOf (d) == paramId)
            return &d;
    return nullptr;
}

namespace
{
/** The words of a parameter's name: run-together words apart ("hiGain",
    "midFreq1"), underscores as spaces. */
std::vector<std::string> nameWords (const std::string& name)
{
    std::vector<std::string> words;
    std::string word;
    const auto flush = [&] {
        if (! word.empty())
            words.push_back (word);
        word.clear();
    };
    // Sorts a character into digit (1), capital (2), small letter (3) or anything else (0). The
    // casts matter: a plain char may be negative for bytes beyond ASCII, and the std::is...
    // functions are undefined for such values.
    const auto kind = [] (char c) { return std::isdigit ((unsigned char) c) ? 1 : std::isupper ((unsigned char) c) ? 2
                                                                              : std::islower ((unsigned char) c)   ? 3
                                                                                                                   : 0; };
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        if (c == ' ' || c == '_' || c == '\t')
        {
            flush();
            continue;
        }
        if (! word.empty())
        {
            // A boundary lies between a small letter and a capital, between a digit and a letter,
            // and before the last capital of a run that a small letter follows. "midFreq1" becomes
            // "mid", "Freq" and "1". Characters of kind 0 never start or end a word by themselves.
            const int before = kind (word.back()), now = kind (c);
            const bool nextLower = i + 1 < name.size() && kind (name[i + 1]) == 3;
            // "hiGain", "freq1", "1x"; "LFORate" splits before "Rate".
            if ((before == 3 && now == 2) || (before != 0 && now != 0 && (before == 1) != (now == 1)) || (before == 2 && now == 2 && nextLower))
                flush();
        }
        word += c;
    }
    flush();
    return words;
}

// Recognises words such as "LFO" that keep their capitals when spoken. Two capitals are required
// so that a single capital letter is not taken for one; digits neither help nor hinder.
bool isWordInCapitals (const std::string& w)
{
    int upper = 0;
    for (const char c : w)
    {
        if (std::islower ((unsigned char) c))
            return false;
        upper += std::isupper ((unsigned char) c) ? 1 : 0;
    }
    return upper >= 2;
}

bool nameHasWord (const std::string& spokenName, std::initializer_list<const char*> words)
{
    for (const auto& w : nameWords (spokenName))
        for (const auto* wanted : words)
            if (lowered (w) == wanted)
                return true;
    return false;
}

// Gives nullopt for a missing definition, a missing key and a bound that is no number alike, so
// callers need one test only.
std::optional<double> boundOf (const json::Json* definition, const char* key)
{
    if (definition == nullptr || ! definition->contains (key) || ! (*definition)[key].is_number())
        return std::nullopt;
    return (*definition)[key].get<double>();
}

/** A number without the ".0" of a whole one. */
std::string plainNumber (double v)
{
    auto text = actions::numberText (v);
    if (text.size() > 2 && text.compare (text.size() - 2, 2, ".0") == 0)
        text.erase (text.size() - 2);
    return text;
}
} // namespace

// Prefers the definition's name and falls back on the id when that name is missing or blank. The
// name is split into words and each is put in its spoken form: "hiGain" becomes "high gain",
// "LFORate" becomes "LFO rate".
std::string spokenParameterName (const std::string& paramId, const json::Json* definition)
{
    std::string name = paramId;
    if (definition != nullptr && definition->contains ("name") && (*definition)["name"].is_string() && ! trimmed ((*definition)["name"].get<std::string>()).empty())
        name = trimmed ((*definition)["name"].get<std::string>());
    // Abbreviations are written out only in names without a space, which look like identifiers.
    // "hi_freq" is told as "high frequency", while "Hi Cut" becomes "hi cut" and keeps its
    // wording.
    const bool runTogether = name.find (' ') == std::string::npos;
    std::string out;
    for (auto w : nameWords (name))
    {
        const auto l = lowered (w);
        if (l == "db")
            w = "dB";
        else if (l == "q")
            w = "Q";
        else if (runTogether && l == "hi")
            w = "high";
        else if (runTogether && l == "lo")
            w = "low";
        else if (runTogether && l == "freq")
            w = "frequency";
        else if (! isWordInCapitals (w))
            w = l;
        out += (out.empty() ? "" : " ") + w;
    }
    // A name of nothing but separators leaves no words; the id is then told, so the result is not
    // blank unless the id is.
    return out.empty() ? paramId : out;
}

// Chooses a unit from the parameter's name together with its range, because a name alone does not
// settle the scale: a "cutoff" from 0 to 1 is no frequency in hertz. Where the two do not agree
// the bare number is told.
std::string spokenValue (const json::Json& value, const json::Json* definition)
{
    if (value.is_string())
        return value.get<std::string>();
    if (! value.is_number())
        return value.dump();
    const auto v = value.get<double>();
    if (! std::isfinite (v) || definition == nullptr)
        return actions::numberText (v);
    const auto name = spokenParameterName (paramIdOf (*definition).value_or (""), definition);
    const auto low = boundOf (definition, "minValue"), high = boundOf (definition, "maxValue");
    // A frequency in hertz has a range of audible frequencies, not 0 to 1.
    if (nameHasWord (name, { "frequency", "freq", "cutoff", "hz" }) && high && *high >= 20.0)
    {
        // Kilohertz are used only from 1000 up and only for multiples of ten, so that no digits
        // are lost or piled up: 1500 is told in kilohertz, 1234 stays in hertz. The small
        // tolerance absorbs the rounding of a value that passed through a 32-bit number.
        const auto tens = std::round (v / 10.0) * 10.0;
        if (std::abs (v) >= 1000.0 && std::abs (v - tens) < 1.0e-3)
            return plainNumber (tens / 1000.0) + " kHz";
        return plainNumber (v) + " Hz";
    }
    // A gain in decibels reaches below 0.
    if (nameHasWord (name, { "gain", "db" }) && low && *low < 0.0)
        return (v > 0.0 ? "+" : "") + plainNumber (v) + " dB";
    return actions::numberText (v);
}

// Follows the key order of `held`. An id without a definition is still told, by its own text and
// without a unit.
std::string spokenSettings (const json::Json& held, const Definitions& definitions)
{
    std::string out;
    for (const auto& [id, value] : held.items())
    {
        const auto* d = definitionOf (definitions, id);
        out += (out.empty() ? "" : ", ") + spokenParameterName (id, d) + " " + spokenValue (value, d);
    }
    return out;
}

// Tells the settings that take words, in the order of the definitions. A parameter is left out
// when `except` has its id, when `current` lacks it, or when its current value is no text.
std::string spokenWordSettings (const json::Json& current, const Definitions& definitions, const json::Json& except)
{
    std::string out;
    for (const auto& d : definitions)
    {
        const auto id = paramIdOf (d);
        if (! id || ! choiceValuesOf (d) || (except.is_object() && except.contains (*id)) || ! current.is_object() || ! current.contains (*id)
            || ! current[*id].is_string())
            continue;
        out += (out.empty() ? "" : ", ") + spokenParameterName (*id, &d) + " " + current[*id].get<std::string>();
    }
    return out;
}

std::size_t largestSettingsTextBytes() { return largestSettingsText; }

//==============================================================================
std::optional<std::vector<std::pair<std::string, json::Json>>> baseSettings (std::string_view text)
{
    const auto parsed = parseOrdered (text);
    if (! parsed)
        return std::nullopt;
    std::vector<std::pair<std::string, json::Json>> out;
    // A repeated key keeps its first place but takes the later value. The value goes through its
    // text form because ordered and ordinary JSON are different types here.
    const auto put = [&out] (const std::string& key, const json::OrderedJson& value) {
        for (auto& e : out)
            if (e.first == key)
            {
                e.second = json::Json::parse (value.dump());
                return;
            }
        out.emplace_back (key, json::Json::parse (value.dump()));
    };
    // A pair needs a non-empty text id and a "value" key; the value itself may be of any kind,
    // even null, and is judged later against the definition.
    const auto isPair = [] (const json::OrderedJson& o) {
        return o.is_object() && o.contains ("paramId") && o["paramId"].is_string() && ! o["paramId"].get<std::string>().empty() && o.contains ("value");
    };
    if (parsed->is_object())
    {
        // The pair is tested first, or {"paramId": "mix", "value": 0.3} would be read as two
        // settings called "paramId" and "value". Next comes a nested "parameters" object, accepted
        // beside a "plugin" key or when the object has at most two keys: {"plugin": "Reverb",
        // "parameters": {"mix": 0.5}} gives just "mix". Anything else is a flat list of settings.
        const auto& o = *parsed;
        if (isPair (o))
            put (o["paramId"].get<std::string>(), o["value"]);
        else if (o.contains ("parameters") && o["parameters"].is_object() && (o.contains ("plugin") || o.size() <= 2))
            for (const auto& [k, v] : o["parameters"].items())
                put (k, v);
        else
            for (const auto& [k, v] : o.items())
                put (k, v);
    }
    else if (parsed->is_array())
        for (const auto& e : *parsed)
            if (isPair (e))
                put (e["paramId"].get<std::string>(), e["value"]);
    // Valid JSON that is neither object nor array gives an empty list, not nullopt, so it counts
    // as readable with nothing to set.
    return out;
}

// Gives the top-level keys in the form audibilityDefaults expects for `userKeys`. Text that is
// missing, unreadable or no object gives an empty set, which there means that nothing was chosen
// by the user.
std::set<std::string> pluginSettingsKeysLowercased (const std::optional<std::string>& settingsJson)
{
    std::set<std::string> keys;
    if (! settingsJson)
        return keys;
    const auto parsed = parseOrdered (*settingsJson);
    if (! parsed || ! parsed->is_object())
        return keys;
    for (const auto& [k, v] : parsed->items())
        keys.insert (lowered (trimmed (k)));
    return keys;
}

// Accepts what a reply may write for a number: true and "true" are 1, false and "false" are 0, and
// "0.5" is 0.5. Values that are not finite are refused, which the clamping in
// preparePluginParametersForEngine relies on, since NaN cannot be put in order.
std::optional<double> numeric (const json::Json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number())
    {
        const auto d = value.get<double>();
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }
    if (value.is_string())
    {
        const auto t = trimmed (value.get<std::string>());
        const auto l = lowered (t);
        if (l == "true")
            return 1.0;
        if (l == "false")
            return 0.0;
        // Plain decimals only: "nan", "inf", "-3dB" and "200 Hz" are no values.
        return parseFiniteDecimal (t);
    }
    return std::nullopt;
}

std::string PreparedPluginParametersForEngine::json() const { return values.dump(); }

// The same three groups as in notAppliedText, in the same order, but as data with the ids. Values
// that were merely limited are not listed, because they were applied.
json::Json PreparedPluginParametersForEngine::notAppliedDetails() const
{
    auto out = json::Json::array();
    for (const auto& k : unmappedKeys)
        out.push_back ({ { "key", k }, { "reason", "names no parameter" } });
    for (const auto& r : refused)
        out.push_back ({ { "key", r.key }, { "paramId", r.paramId }, { "reason", r.reason } });
    for (const auto& s : shadowed)
        out.push_back ({ { "key", s.key }, { "paramId", s.paramId }, { "reason", "\"" + s.keptKey + "\" already sets this parameter" } });
    return out;
}

std::string PreparedPluginParametersForEngine::notAppliedText() const
{
    std::string out;
    const auto add = [&out] (const std::string& key, const std::string& why) { out += (out.empty() ? "\"" : ", \"") + key + "\" (" + why + ")"; };
    for (const auto& k : unmappedKeys)
        add (k, "names no parameter");
    // A key that names a parameter is told by the parameter's name.
    const auto addNamed = [&out] (const std::string& name, const std::string& why) { out += (out.empty() ? "" : ", ") + name + " (" + why + ")"; };
    // A refused key has matched a parameter, so it is told under the spoken name; the key itself
    // appears only when no name was recorded.
    for (const auto& r : refused)
        r.name.empty() ? add (r.key, r.reason) : addNamed (r.name, r.reason);
    for (const auto& s : shadowed)
        add (s.key, "\"" + s.keptKey + "\" already sets it");
    return out;
}

std::string PreparedPluginParametersForEngine::unreadableText() const
{
    if (readable)
        return {};
    if (tooLong)
    {
        // Rounds up, so a text just over the limit does not look as large as the limit: 262145
        // bytes are told as 257 KB against at most 256 KB, where rounding down would give 256 for
        // both.
        const auto kb = [] (std::size_t bytes) { return std::to_string ((bytes + 1023) / 1024) + " KB"; };
        return "its settings are too long to read (" + kb (*tooLong) + "; at most " + kb (largestSettingsText) + ")";
    }
    return "its settings could not be read";
}

// Sorts each setting of a reply into one outcome: sent in `values`, unmapped, refused or shadowed.
// A limited value is noted in `limited` and sent as well. Settings are taken in written order, and
// a bad one does not stop the rest. Parameters are found by name or id, and `values` is always
// keyed by id.
PreparedPluginParametersForEngine preparePluginParametersForEngine (const Definitions& definitions, std::string_view settingsJson)
{
    PreparedPluginParametersForEngine out;
    const auto base = baseSettings (settingsJson);
    if (! base)
    {
        // `readable` false separates a text that could not be read from one that held no usable
        // settings. The size is kept only when length was the cause, so unreadableText can tell
        // the two apart.
        out.readable = false;
        if (settingsJson.size() > largestSettingsText)
            out.tooLong = settingsJson.size();
        return out;
    }
    struct Info
    {
        std::optional<double> min, max;
        /** The words of a setting that takes one of a few words. */
        std::optional<std::vector<std::string>> values;
    };
    std::map<std::string, std::string> lookup;
    std::map<std::string, Info> info;
    // Each parameter is entered under its name and its id, both in small letters and in canonical
    // form. When two definitions share a spelling the later one takes it; within one definition
    // the id is written last, but leads to the same place. Each id found through `lookup`
    // therefore has an entry in `info`.
    for (const auto& d : definitions)
    {
        const auto id = paramIdOf (d);
        if (! id)
            continue;
        if (d.contains ("name") && d["name"].is_string() && ! d["name"].get<std::string>().empty())
        {
            const auto name = d["name"].get<std::string>();
            lookup[lowered (name)] = *id;
            lookup[canonical (name)] = *id;
        }
        lookup[lowered (*id)] = *id;
        lookup[canonical (*id)] = *id;
        info[*id] = { d.contains ("minValue") ? numberOf (d["minValue"]) : std::nullopt,
                      d.contains ("maxValue") ? numberOf (d["maxValue"]) : std::nullopt, choiceValuesOf (d) };
    }

    // Parameter id to the key that set it, filled only when a value is accepted.
    std::map<std::string, std::string> setBy;
    for (const auto& [key, value] : *base)
    {
        auto found = lookup.find (lowered (key));
        const char* via = "lowercased";
        if (found == lookup.end())
        {
            // The looser spelling is tried second, so "Dry-Wet" can still reach "Dry Wet". A key
            // without letters or digits is not looked up this way, since its empty form names
            // nothing.
            found = canonical (key).empty() ? lookup.end() : lookup.find (canonical (key));
            via = "canonical";
        }
        if (found == lookup.end())
        {
            log (juce::String::fromUTF8 ("   ❌ \"") + utf8 (key) + "\" -> NO MATCH in lookup");
            out.unmappedKeys.push_back (key);
            continue;
        }
        const auto& id = found->second;
        log (juce::String::fromUTF8 ("   🔑 \"") + utf8 (key) + "\" -> paramId=" + utf8 (id) + " (via " + via + ")");
        // The first accepted key wins and later ones are reported as shadowed. A refused key
        // leaves no mark in `setBy`: if the name comes first with the value "loud" and the id
        // follows with 0.4, the id still sets the parameter.
        if (const auto earlier = setBy.find (id); earlier != setBy.end())
        {
            out.shadowed.push_back ({ key, id, earlier->second });
            continue;
        }
        // A parameter with words never reaches the number branch, so a number sent to it is
        // refused, not limited to a range.
        const auto& range = info[id];
        if (range.values)
        {
            // A word among the setting's own, in any letter case or but for
            // spaces and punctuation ("High-Pass" is "highpass").
            const auto word = value.is_string() ? canonical (value.get<std::string>()) : std::string();
            const auto it = std::find_if (range.values->begin(), range.values->end(),
                                          [&word] (const std::string& v) { return ! word.empty() && canonical (v) == word; });
            if (it == range.values->end())
            {
                const auto shown = value.is_string() ? value.get<std::string>() : value.dump();
                out.refused.push_back ({ key, id, shown + " is not one of " + quotedAlternatives (*range.values), spokenParameterName (id, definitionOf (definitions, id)) });
                continue;
            }
            setBy[id] = key;
            // The definition's own spelling is stored, not the one from the reply, because the
            // read-back is compared letter by letter.
            out.values[id] = *it;
            continue;
        }
        auto number = numeric (value);
        if (! number)
        {
            const auto shown = value.is_string() ? value.get<std::string>() : value.dump();
            out.refused.push_back ({ key, id, shown + " is not a number", spokenParameterName (id, definitionOf (definitions, id)) });
            continue;
        }
        // Limits only within a complete range in the right order; std::clamp is undefined when its
        // lower bound exceeds the upper one. With 0 to 1, a requested 1.5 is sent as 1 and both
        // numbers are kept in `limited`. With one bound missing the number goes through unchanged.
        if (range.min && range.max && *range.min < *range.max)
        {
            const auto used = std::clamp (*number, *range.min, *range.max);
            if (used != *number)
            {
                log (juce::String::fromUTF8 ("⚠️ Clamped param ") + utf8 (id) + ": " + utf8 (shortestText (*number)) + " -> " + utf8 (shortestText (used)));
                out.limited.push_back ({ key, id, *number, used });
                number = used;
            }
        }
        setBy[id] = key;
        out.values[id] = *number;
    }
    log (juce::String::fromUTF8 ("🔍 preparePluginParams: mapped ") + juce::String (out.mappedCount()) + " params, unmapped "
         + juce::String ((int) out.unmappedKeys.size()) + ": " + utf8 (quotedList (out.unmappedKeys)));
    return out;
}

// Looks for equaliser vocabulary in the keys that matched nothing and gives no hint when there is
// none. Suggestions come only from `catalogue`; if it has nothing suitable, the first sentence
// stands alone.
std::optional<std::string> hintForInvalidEQSettings (const std::string& pluginName, const std::vector<std::string>& unmappedKeys,
                                                     const std::vector<std::string>& catalogue)
{
    bool shelf = false, pass = false, band = false;
    for (const auto& k : unmappedKeys)
    {
        const auto l = lowered (k);
        shelf = shelf || contains (l, "shelf");
        pass = pass || contains (l, "hipass") || contains (l, "highpass") || contains (l, "hpf") || contains (l, "lowpass") || contains (l, "lpf")
               || contains (l, "pass");
        band = band || contains (l, "band");
    }
    if (! shelf && ! pass && ! band)
        return std::nullopt;
    // Only plug-ins this catalogue has: the equalisers and the pass filters.
    std::vector<std::string> eqs, filters;
    for (const auto& n : catalogue)
    {
        // The plug-in that just failed to take the settings is not suggested again. Names with
        // "pass" or "filter" are sorted out first, so a name that also contains "eq" is listed
        // once, among the filters.
        if (sameName (n, pluginName))
            continue;
        const auto l = lowered (n);
        if (contains (l, "pass") || contains (l, "filter"))
            filters.push_back (n);
        else if (contains (l, "eq") || contains (l, "equali"))
            eqs.push_back (n);
    }
    std::string out = "These settings look like shelves, pass filters or bands, which " + pluginName + " has no parameters for.";
    // At most three names are shown; the minimum with the list's size keeps the end of the copied
    // range inside a shorter list.
    if (! eqs.empty())
        out += "\n- Shelves and bands: an equaliser such as " + quotedList (std::vector<std::string> (eqs.begin(), eqs.begin() + (long) std::min<std::size_t> (3, eqs.size())));
    if (! filters.empty())
        out += "\n- High-pass / low-pass: " + quotedList (std::vector<std::string> (filters.begin(), filters.begin() + (long) std::min<std::size_t> (3, filters.size())));
    return out;
}

// Returns the ids whose held value differs from the requested one, in ascending order. An id the
// engine does not report counts as different. Requested values that are neither text nor number
// are not compared, and if either side is no object the result is empty, which here does not prove
// that they agree.
std::vector<std::string> diffRequestedVsCurrentPluginParameters (const json::OrderedJson& requested, const json::Json& current)
{
    std::vector<std::string> out;
    if (! requested.is_object() || ! current.is_object())
        return out;
    for (const auto& [key, value] : requested.items())
    {
        if (value.is_string())
        {
            // A word is held as that word.
            const auto it = current.find (key);
            if (it == current.end() || ! it->is_string() || it->get<std::string>() != value.get<std::string>())
                out.push_back (key);
            continue;
        }
        if (! value.is_number())
            continue;
        const auto want = value.get<double>();
        // The tolerance is 0.001 up to a requested size of 1000 and grows with the value beyond
        // it: 20000 may be off by 0.02, as a fixed 0.001 would be finer than a 32-bit number can
        // hold there.
        const auto it = current.find (key);
        const auto held = it != current.end() ? numberOf (*it) : std::nullopt;
        // The engine holds values as 32-bit numbers.
        if (! held || std::abs (*held - want) > std::max (0.001, std::abs (want) * 1.0e-6))
            out.push_back (key);
    }
    std::sort (out.begin(), out.end());
    return out;
}

//==============================================================================
namespace
{
// A definition cut down to what the defaults need, with `name` trimmed and in small letters. A
// bound is empty when the definition gives no number for it.
struct AudibilityRecord
{
    std::string id, name;
    std::optional<double> min, max;
};

// Works with one bound, both or none, where std::clamp would need both. A target of 0.138 with an
// upper bound of 0.1 gives 0.1. The lower bound is applied last and so has the final say.
double intoRange (double target, const AudibilityRecord& r)
{
    auto v = target;
    if (r.max)
        v = std::min (v, *r.max);
    if (r.min)
        v = std::max (v, *r.min);
    return v;
}

// Reads the scale off the range, and the order of the cases matters. A range across 0 is taken as
// a level and gets 0; an upper bound near 1 gets the ratio itself; 0 to 100 gets a percentage, so
// 0.5 becomes 50; any other range gets that share of its maximum, so 0.35 of 10 is 3.5.
double recommendedWetValue (const AudibilityRecord& r, double ratio)
{
    if (! r.max)
        return ratio;
    if (r.min && *r.min < 0.0 && *r.max > 0.0)
        return 0.0;
    if (*r.max <= 1.01)
        return ratio;
    if (*r.max >= 50.0 && *r.max <= 200.0 && (! r.min || *r.min == 0.0))
        return ratio * 100.0;
    return *r.max * ratio;
}

// Gives a value only where the scale can be told from the range: the maximum for 0 to 100, and 0
// for a range such as -60 to 12. A range of 0 to 1 yields nullopt, and the dry level is then left
// as it is.
std::optional<double> recommendedDryValue (const AudibilityRecord& r)
{
    if (! r.min || ! r.max || ! (*r.min < *r.max))
        return std::nullopt;
    if (*r.min == 0.0 && *r.max >= 50.0 && *r.max <= 200.0)
        return *r.max;
    if (*r.min < 0.0 && *r.max > 0.0)
        return 0.0;
    return std::nullopt;
}
} // namespace

// Proposes values for mix, dry and wet levels, and for a reverb's delay times, that the user did
// not set. `userKeys` must be trimmed and in small letters, as pluginSettingsKeysLowercased gives
// them. The result is keyed by parameter id and is empty when the plug-in has no parameters with
// these names.
json::OrderedJson audibilityDefaults (const std::string& pluginName, const Definitions& definitions, const std::set<std::string>& userKeys)
{
    std::vector<AudibilityRecord> records;
    for (const auto& d : definitions)
    {
        const auto id = paramIdOf (d);
        if (! id || ! d.contains ("name") || ! d["name"].is_string() || trimmed (d["name"].get<std::string>()).empty())
            continue;
        records.push_back ({ *id, lowered (trimmed (d["name"].get<std::string>())), d.contains ("minValue") ? numberOf (d["minValue"]) : std::nullopt,
                             d.contains ("maxValue") ? numberOf (d["maxValue"]) : std::nullopt });
    }
    json::OrderedJson out = json::OrderedJson::object();
    const auto p = lowered (trimmed (pluginName));
    // The share of wet signal depends on the plug-in's name, tested in this order: a name holding
    // both "reverb" and "delay" gets 0.5.
    const double ratio = contains (p, "reverb") ? 0.5 : contains (p, "delay") ? 0.35
                                                                              : 0.2;
    // Returns the first record whose name fits, in the order of the definitions. The pointers lead
    // into `records`, which is not changed after this point.
    const auto find = [&records] (auto matches) -> const AudibilityRecord* {
        for (const auto& r : records)
            if (matches (r.name))
                return &r;
        return nullptr;
    };
    // A parameter counts as set by the user under its id or its name, because a request may use
    // either. Only these two spellings are checked, not the canonical form.
    const auto given = [&userKeys] (const AudibilityRecord* r) { return r != nullptr && (userKeys.count (lowered (r->id)) > 0 || userKeys.count (r->name) > 0); };
    const auto* mix = find ([] (const std::string& n) {
        return n == "dry/wet mix" || (contains (n, "dry/wet") && contains (n, "mix")) || (contains (n, "dry wet") && contains (n, "mix"));
    });
    const auto* dry = find ([] (const std::string& n) { return n == "dry level"; });
    const auto* wet = find ([] (const std::string& n) { return n == "wet level"; });
    if (mix != nullptr && ! given (mix))
        out[mix->id] = recommendedWetValue (*mix, ratio);
    if (dry != nullptr && ! given (dry))
        if (const auto v = recommendedDryValue (*dry))
            out[dry->id] = *v;
    if (wet != nullptr && ! given (wet))
        out[wet->id] = recommendedWetValue (*wet, ratio);
    if (contains (p, "reverb"))
    {
        // Only on a reverb that has these parameters.
        const auto* minDelay = find ([] (const std::string& n) { return n == "min delay time"; });
        const auto* maxDelay = find ([] (const std::string& n) { return n == "max delay time"; });
        if (minDelay != nullptr && ! given (minDelay))
            out[minDelay->id] = intoRange (0.138, *minDelay);
        if (maxDelay != nullptr && ! given (maxDelay))
        {
            auto v = intoRange (0.323, *maxDelay);
            // The two times are kept in order: a maximum that would fall below the minimum set
            // just above is raised to it. A minimum that was not set here takes no part in the
            // comparison.
            if (minDelay != nullptr && out.contains (minDelay->id) && v < out[minDelay->id].get<double>())
                v = out[minDelay->id].get<double>();
            out[maxDelay->id] = v;
        }
    }
    return out;
}

//==============================================================================
std::vector<PresetEntry> presetEntriesFromCatalogue (const std::vector<json::Json>& catalogue)
{
    std::vector<PresetEntry> out;
    for (std::size_t i = 0; i < catalogue.size(); ++i)
    {
        const auto& e = catalogue[i];
        if (! e.is_object())
            continue;
        PresetEntry p;
        // The number is the entry's place in the whole catalogue. Entries that are no objects are
        // passed over but still counted, so the numbers after them do not shift.
        p.number = (int) i;
        if (e.contains ("name") && e["name"].is_string())
            p.name = e["name"].get<std::string>();
        if (e.contains ("tags"))
        {
            // Tags come as one list or as an object of lists by kind. Both are flattened into one
            // list, the kind is dropped, and entries that are no text are ignored.
            const auto addList = [&p] (const json::Json& list) {
                if (list.is_array())
                    for (const auto& t : list)
                        if (t.is_string())
                            p.tags.push_back (t.get<std::string>());
            };
            const auto& tags = e["tags"];
            if (tags.is_object())
                for (const auto& [kind, list] : tags.items())
                    addList (list);
            else
                addList (tags);
        }
        out.push_back (std::move (p));
    }
    return out;
}

std::vector<PresetEntry> presetEntriesFromPresetList (std::string_view presetsJson)
{
    std::vector<PresetEntry> out;
    const auto parsed = json::parse (presetsJson);
    if (! parsed || ! parsed->is_array())
        return out;
    for (const auto& e : *parsed)
    {
        if (! e.is_object() || ! e.contains ("index") || ! e["index"].is_number_integer())
            continue;
        const auto index = e["index"].get<std::int64_t>();
        // The range is checked on the 64-bit value before the cast, since a larger index would
        // otherwise turn into another number. Here the number comes from the entry's own "index",
        // not from its place in the list, so gaps and any order are allowed.
        if (index < 0 || index > std::numeric_limits<int>::max())
            continue;
        PresetEntry p;
        p.number = (int) index;
        if (e.contains ("name") && e["name"].is_string())
            p.name = e["name"].get<std::string>();
        out.push_back (std::move (p));
    }
    return out;
}

// Scores each preset by the description's words: 2 for each word found in its name, 3 for each
// pair of word and tag where one contains the other. For "warm pad" a preset named "Warm Pad" with
// the tag "warm" gets 2 + 2 + 3 = 7. Gives the preset's number, not its place in `presets`.
std::optional<int> inferBestPresetIndex (const std::string& description, const std::vector<PresetEntry>& presets)
{
    juce::StringArray parts;
    parts.addTokens (juce::String::fromUTF8 (description.c_str()).toLowerCase(), " ", "");
    std::vector<std::string> words;
    // Words under three characters are dropped, because as substrings they would turn up in many
    // unrelated names.
    for (const auto& w : parts)
        if (w.length() >= 3)
            words.push_back (w.toStdString());
    int best = 0;
    std::optional<int> chosen;
    for (const auto& p : presets)
    {
        const auto name = lowered (p.name);
        int score = 0;
        for (const auto& w : words)
            if (contains (name, w))
                score += 2;
        for (const auto& t : p.tags)
        {
            const auto tag = lowered (t);
            for (const auto& w : words)
                if (contains (tag, w) || contains (w, tag))
                    score += 3;
        }
        // Only a higher score replaces the current best, so the first of several equal presets
        // wins. As `best` starts at 0, a description that matches nothing gives nullopt and not
        // the first preset.
        if (score > best)
        {
            best = score;
            chosen = p.number;
        }
    }
    return chosen;
}

//==============================================================================
std::vector<AIAction> mergeDuplicatePluginActions (const std::vector<AIAction>& actions)
{
    // Only additions with settings that carry both a track and a plug-in name as text have a key;
    // other actions pass through untouched. The two texts are compared exactly as written, so
    // "Reverb" and "reverb" on one track are not merged.
    const auto keyOf = [] (const AIAction& a) -> std::optional<std::string> {
        const auto& p = a.parameters;
        if (a.type != AIAction::ActionType::pluginOperation || ! p.is_object())
            return std::nullopt;
        const auto op = p.find ("operation");
        const auto track = p.find ("trackIdentifier");
        const auto plugin = p.find ("pluginName");
        if (op == p.end() || ! op->is_string() || op->get<std::string>() != actions::words::addPluginWithSettings || track == p.end() || ! track->is_string()
            || plugin == p.end() || ! plugin->is_string())
            return std::nullopt;
        return track->get<std::string>() + "|" + plugin->get<std::string>();
    };
    // Settings may be an object or a text that holds one, and both are brought to an object so
    // they can be merged. Any other form counts as having none.
    const auto settingsOf = [] (const AIAction& a) -> std::optional<json::Json> {
        const auto s = a.parameters.find ("pluginSettings");
        if (s == a.parameters.end())
            return std::nullopt;
        if (s->is_object())
            return *s;
        if (s->is_string())
            if (const auto parsed = json::parse (s->get<std::string>()); parsed && parsed->is_object())
                return *parsed;
        return std::nullopt;
    };

    // The groups are formed in a first pass, so that the second one knows at an action's first
    // appearance which later ones belong to it. Positions are added in ascending order, which
    // makes front() the earliest.
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (const auto key = keyOf (actions[i]))
            groups[*key].push_back (i);

    std::vector<AIAction> out;
    for (std::size_t i = 0; i < actions.size(); ++i)
    {
        const auto key = keyOf (actions[i]);
        if (! key)
        {
            out.push_back (actions[i]);
            continue;
        }
        const auto& members = groups[*key];
        // The merged action takes the place of its earliest member, so the order relative to the
        // other actions is kept.
        if (members.front() != i)
            continue; // folded into the group's first member
        if (members.size() == 1)
        {
            out.push_back (actions[i]);
            continue;
        }
        log (juce::String::fromUTF8 ("🔧 Merging ") + juce::String ((int) members.size()) + " actions for key: " + utf8 (*key));
        auto merged = actions[i];
        auto settings = json::Json::object();
        bool any = false;
        // Members are merged in their original order and a later value replaces an earlier one:
        // {"mix": 0.2, "size": 0.5} followed by {"mix": 0.4} gives mix 0.4 and size 0.5. The
        // highest confidence in the group is kept; everything else comes from the first member.
        for (const auto m : members)
        {
            merged.confidence = std::max (merged.confidence, actions[m].confidence);
            if (const auto s = settingsOf (actions[m]))
            {
                any = true;
                for (const auto& [k, v] : s->items())
                    settings[k] = v;
            }
        }
        // Without readable settings in any member, the first action's own "pluginSettings" stays
        // as it was and is not replaced by an empty object. Otherwise the merged settings are
        // stored as an object, even if they arrived as text.
        if (any)
            merged.parameters["pluginSettings"] = settings;
        log (juce::String::fromUTF8 ("🔧 Merged ") + juce::String ((int) members.size()) + " plugin actions into one with "
             + juce::String ((int) settings.size()) + " parameters");
        out.push_back (std::move (merged));
    }
    return out;
}

} // namespace korimbale::plugins
