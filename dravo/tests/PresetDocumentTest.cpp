// Invariants of the shipped factory preset document: order, names, ids,
// engines, which parameters each block names, value ranges, tags and the menu
// structure the tags produce.
#include "ProcessorTestSupport.h"
#include "samples/DrumKitDefs.h"

#include <map>
#include <set>

using namespace dravotest;

namespace
{
// Splits at spaces into a set, so count() answers 0 or 1 for a tag. In the multi-line lists below,
// each piece but the last ends in a space; without it the last word would merge with the first of
// the next line.
std::set<juce::String> words (const char* text)
{
    std::set<juce::String> s;
    for (const auto& w : juce::StringArray::fromTokens (text, " ", ""))
        s.insert (w);
    return s;
}

// Lookups are case sensitive, so a tag must be spelled exactly as it stands in these lists,
// including the capitals in EDM and R&B.
const auto instrumentVocabulary = words (
    "accordion acoustic-bass acoustic-guitar acoustic-piano arp bagpipes bandoneon banjo bass bassoon bell bottle "
    "brass celeste cello choir chromatic-percussion clarinet clavinet double-bass drumkit drums dulcimer "
    "electric-bass electric-guitar electric-piano english-horn ensemble ethnic fiddle flute foley french-horn fx "
    "glockenspiel guitar harmonica harp harpsichord kalimba keys koto layered lead mandolin marimba music-box oboe "
    "ocarina orchestral organ pad pan-flute percussion piano piccolo pipe pizzicato pluck recorder reed saxophone "
    "shakuhachi shamisen shenai sitar stab steel-drums strings synth synth-bass synth-brass synth-drum "
    "synth-strings taiko timpani tom trombone trumpet tuba tubular-bells ukulele vibraphone viola violin vocal "
    "whistle world xylophone");
const auto genreVocabulary = words (
    "acid ambient ballad baroque bass-music bluegrass blues bossa-nova caribbean celtic chiptune cinematic classical "
    "country dark-ambient dark-psy disco drill drum-and-bass dubstep EDM experimental folk funk fusion glitch gospel "
    "hawaiian hip-hop house IDM indian industrial irish japanese jazz jungle klezmer latin lo-fi lounge lullaby "
    "marching metal middle-eastern minimal neurofunk new-age noise orchestral polka pop psychedelic psytrance punk "
    "R&B rap reggae retro riddim rock sci-fi scottish ska smooth-jazz synth-pop tango tech-house techno trailer "
    "trance trap world");
const auto characterVocabulary = words (
    "aggressive airy alive analog bell-like bold bouncy brassy breathing breathy bright cheerful classic clean cold "
    "complex crisp crunchy dark deep delicate detuned digital distorted dramatic drifting driven droning electronic "
    "epic ethereal ethnic evolving exotic expressive fat full funky gentle gritty growling hard harsh heavy high "
    "inharmonic intimate light lively lo-fi lush majestic meditative melancholy mellow metallic modern muted nasal "
    "natural noble nostalgic organic pad-like percussive piercing playful plucked powerful processed pulsing punchy "
    "raw resonant retro rhythmic rich round rustic sci-fi sharp shifting shimmer shimmering smooth snappy soft "
    "soulful sparkling sweeping sweet synthetic tense textured thick tight tonal tremolo tropical twangy versatile "
    "vintage warm warped weird wide wobble wooden woody");

// Letters and digits are kept in lower case, and each run of other characters between them becomes
// one underscore. Two names depart from this: by the rule they would give lo_fi_beats and
// piano_strings.
juce::String idFromName (const juce::String& name)
{
    if (name == "Lo-fi Beats")
        return "lofi_beats";
    if (name == "Piano & Strings")
        return "piano_and_strings";
    juce::String id;
    // Remembers that a separator was passed. The underscore is written only when the next letter
    // or digit arrives, so "Glass & Impact" gets one for its three separators and no id ends in
    // one.
    bool gap = false;
    for (auto c : name.toLowerCase())
    {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        {
            // The emptiness test keeps a name that starts with a separator from getting a leading
            // underscore.
            if (gap && id.isNotEmpty())
                id << '_';
            id << juce::String::charToString (c);
            gap = false;
        }
        else
            gap = true;
    }
    return id;
}

// The preset browser's category of a preset: the second instrument tag,
// capitalised for synth and drums, mapped to a caption for the sampler.
juce::String menuCategory (const Preset& p)
{
    // Stays in place when the preset has no instrument tags at all.
    juce::String category = "Other";
    if (auto it = p.tags.find ("instrument"); it != p.tags.end())
    {
        // The second tag is preferred because the first one of a synth or drum preset just repeats
        // the engine; a lone tag is used as it is.
        if (it->second.size() > 1)
            category = it->second[1];
        else if (it->second.size() == 1)
            category = it->second[0];
    }
    // Only the first letter is raised, so "fx" becomes "Fx" and "drumkit" becomes "Drumkit".
    if (p.engine != EngineType::Sampler)
        return category.substring (0, 1).toUpperCase() + category.substring (1);

    // Built once, on the first call. The rows are written caption by caption and then inverted, so
    // a lookup goes from tag to caption.
    static const std::map<juce::String, juce::String> captions = [] {
        std::map<juce::String, juce::String> m;
        const std::pair<const char*, const char*> rows[] = {
            { "Keys", "acoustic-piano electric-piano keys clavinet harpsichord celeste" },
            { "Guitar", "acoustic-guitar electric-guitar banjo mandolin ukulele sitar koto shamisen" },
            { "Bass", "acoustic-bass electric-bass synth-bass double-bass" },
            { "Strings", "strings synth-strings violin viola cello fiddle pizzicato harp" },
            { "Brass", "trumpet trombone tuba french-horn synth-brass" },
            { "Woodwinds", "flute clarinet oboe bassoon piccolo recorder english-horn saxophone pan-flute shakuhachi "
                           "shenai ocarina harmonica whistle bagpipes bottle" },
            { "Mallet & Perc", "marimba vibraphone xylophone glockenspiel steel-drums tubular-bells bell music-box "
                               "kalimba dulcimer timpani taiko tom synth-drum" },
            { "Ensemble", "orchestral ensemble choir layered" },
            { "Reed", "accordion bandoneon" },
        };
        // A tag listed in two rows would end up with the later caption, so keep each tag in a
        // single row.
        for (const auto& [caption, tags] : rows)
            for (const auto& t : words (tags))
                m[t] = caption;
        return m;
    }();
    auto it = captions.find (category.toLowerCase());
    // Tags without a row fall back to "Other". Preset 162 has the instrument tags ensemble, synth,
    // vocal; its second tag "synth" is in no row, so it lands there.
    return it == captions.end() ? juce::String ("Other") : it->second;
}

// GoogleTest builds a new fixture for each test, so each one gets its own processor. The catalogue
// is initialised from the processor and must stay declared after it.
struct DocumentTest : ::testing::Test
{
    DravoProcessor processor;
    const std::vector<Preset>& catalogue = processor.getPresetManager().getPresetCatalog();
};
} // namespace

TEST_F (DocumentTest, HoldsTheFactoryPresetsInProgramOrderWithTheirEngineBlocks)
{
    // Fatal, because the lines below index fixed positions. The blocks add up to it: 50 synth, 50
    // drum, 102 sampler and 25 more synth presets.
    ASSERT_EQ (catalogue.size(), 227u);
    // The picks include the edges of the blocks (49 and 50, 99 and 100, 201 and 202, 226), where
    // an inserted or dropped preset would show as a shifted name.
    const std::pair<int, const char*> names[] = {
        { 0, "Init Pad" },
        { 1, "Warm Pad" },
        { 15, "Acid Bass" },
        { 42, "Growl Bass" },
        { 49, "Void Pad" },
        { 50, "Dubstep Riddim A" },
        { 89, "Lo-fi Beats" },
        { 90, "Trap Kit" },
        { 97, "Starter Kit" },
        { 99, "All FX" },
        { 100, "Stereo Grand" },
        { 108, "Piano & Strings" },
        { 162, "Synth Voice" },
        { 201, "Synth Drum" },
        { 202, "Digital Sweep" },
        { 204, "Growl Bass" },
        { 210, "FM Bell" },
        { 226, "FM Sweep Pad" },
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ (catalogue[static_cast<size_t> (index)].name, juce::String (name)) << index;

    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        // Synth fills 0 to 49 and 202 to 226, drums 50 to 99 and the sampler 100 to 201. The other
        // tests rely on the same limits.
        const auto expected = i < 50 || i >= 202 ? EngineType::Synth : i < 100 ? EngineType::Drums
                                                                               : EngineType::Sampler;
        EXPECT_EQ (catalogue[i].engine, expected) << i;
    }
}

TEST_F (DocumentTest, IdsFollowTheNameRuleAndAreUniqueButForGrowlBass)
{
    std::map<juce::String, int> seen;
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        EXPECT_EQ (catalogue[i].id, idFromName (catalogue[i].name)) << i;
        EXPECT_TRUE (catalogue[i].id.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_")) << i;
        ++seen[catalogue[i].id];
    }
    // Growl Bass stands at both 42 and 204, so its id is expected twice; any other repeat fails.
    for (const auto& [id, count] : seen)
        EXPECT_EQ (count, id == "growl_bass" ? 2 : 1) << id;
    EXPECT_EQ (catalogue[89].id, "lofi_beats");
    EXPECT_EQ (catalogue[108].id, "piano_and_strings");
    // These two check the helper itself, with a hyphen and a space as separators and with a run of
    // several.
    EXPECT_EQ (idFromName ("Cross-Genre Mix"), "cross_genre_mix");
    EXPECT_EQ (idFromName ("Glass & Impact"), "glass_impact");
}

TEST_F (DocumentTest, EachBlockNamesItsParameterSetAndEveryValueIsLegal)
{
    // Twelve ids that presets 0 to 49 do not name. Taken from the 55 synth parameters they leave
    // the 43 that are checked below.
    const std::set<juce::String> notInOldSynth { "synth_filter_drive", "synth_shaper_type", "synth_shaper_drive",
                                                 "synth_osc_mode", "synth_osc1_wt_table", "synth_osc1_wt_pos", "synth_osc2_wt_table", "synth_osc2_wt_pos",
                                                 "synth_lfo2_rate", "synth_lfo2_shape", "synth_lfo2_depth", "synth_lfo2_dest" };
    // Read from the live processor and not from a list, so adding or removing a synth_ parameter
    // changes the size and stops the test at the count below.
    std::set<juce::String> allSynth;
    for (auto* parameter : processor.getParameters())
        if (auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID(); id.startsWith ("synth_"))
            allSynth.insert (id);
    ASSERT_EQ (allSynth.size(), 55u);

    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        SCOPED_TRACE (catalogue[i].name);
        std::set<juce::String> names;
        for (const auto& [id, v] : catalogue[i].parameters)
        {
            names.insert (id);
            auto* parameter = processor.getAPVTS().getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // The document stores plain values, so they are compared with the range in the
            // parameter's own units, not with 0 to 1.
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (v, range.start) << id;
            EXPECT_LE (v, range.end) << id;
            // A whole-number parameter must be given a whole number in the document; a fraction
            // inside the range passes the two checks above but fails here.
            if (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)
            {
                EXPECT_EQ (v, std::round (v)) << id;
            }
        }

        // The exact set for this position. Presets 202 to 209 name the synth parameters without
        // the synth_lfo2_ ones, and from 210 on all 55 are required.
        std::set<juce::String> expected;
        if (i < 50)
        {
            for (const auto& id : allSynth)
                if (notInOldSynth.count (id) == 0)
                    expected.insert (id);
            EXPECT_EQ (expected.size(), 43u);
        }
        else if (i < 100)
            expected = { "drum_kit" };
        else if (i < 202)
            expected = { "sampler_bank", "sampler_program", "sampler_reverb", "sampler_volume" };
        else
        {
            for (const auto& id : allSynth)
                if (i >= 210 || ! id.startsWith ("synth_lfo2_"))
                    expected.insert (id);
        }
        // Compares whole sets, so a missing id fails just like an extra one.
        EXPECT_EQ (names, expected);

        if (i >= 50 && i < 100)
        {
            // Program number and kit run in step: preset 50 selects kit 0 and preset 90 selects
            // kit 40.
            EXPECT_EQ (catalogue[i].parameters.at ("drum_kit"), float (i - 50));
        }
        if (i >= 100 && i < 202)
        {
            const int bank = int (catalogue[i].parameters.at ("sampler_bank"));
            // The only bank numbers the sampler presets may use; a preset with another one needs
            // this list extended.
            EXPECT_TRUE (bank == 0 || bank == 1 || bank == 8 || bank == 11 || bank == 12 || bank == 16) << bank;
        }
    }
}

TEST_F (DocumentTest, TheFullyGivenRowsAreAsShipped)
{
    struct Case
    {
        int index;
        const char* id;
        float v;
    };
    // Samples of single values, addressed by program number, so moving a preset breaks them even
    // if its content is unchanged.
    const Case cases[] = {
        { 0, "synth_amp_attack", 0.3f },
        { 0, "synth_amp_release", 1.0f },
        { 0, "synth_filter_cutoff", 5000 },
        { 202, "synth_osc1_wave", 4 },
        { 202, "synth_filter_cutoff", 8000 },
        { 202, "synth_lfo_dest", 3 },
        { 202, "synth_lfo_depth", 0.8f },
        { 202, "synth_chorus_mix", 0.4f },
        { 202, "synth_amp_release", 1.5f },
        { 210, "synth_osc_mode", 3 },
        { 210, "synth_osc2_detune", 12 },
        { 210, "synth_osc_mix", 0.25f },
        { 210, "synth_amp_decay", 1.8f },
        { 210, "synth_amp_sustain", 0 },
        { 210, "synth_reverb_on", 1 },
        { 210, "synth_reverb_damping", 0.4f },
        { 210, "synth_filter_cutoff", 12000 },
        { 100, "sampler_program", 0 },
        { 100, "sampler_volume", 0.8f },
        { 108, "sampler_bank", 11 },
        { 155, "sampler_program", 110 },
        { 174, "sampler_bank", 1 },
        { 201, "sampler_program", 118 },
        { 201, "sampler_reverb", 0.15f },
    };
    // at() throws when the preset lacks the id, which GoogleTest reports as a failure of this
    // test.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (catalogue[static_cast<size_t> (c.index)].parameters.at (c.id), c.v) << c.index << " " << c.id;
}

TEST_F (DocumentTest, TagsUseTheVocabulariesAndTheirShape)
{
    for (const auto& p : catalogue)
    {
        SCOPED_TRACE (p.name);
        // Together with the three at() calls below this means exactly these tag groups: a missing
        // one throws, an additional one breaks the count.
        ASSERT_EQ (p.tags.size(), 3u);
        const auto& instrument = p.tags.at ("instrument");
        const auto& genre = p.tags.at ("genre");
        const auto& character = p.tags.at ("character");
        // At least two instrument tags are required, so menuCategory() finds its second tag for
        // each preset in the document.
        EXPECT_TRUE (instrument.size() >= 2 && instrument.size() <= 3);
        EXPECT_TRUE (genre.size() >= 2 && genre.size() <= 4);
        EXPECT_TRUE (character.size() >= 2 && character.size() <= 4);
        for (const auto& t : instrument)
            EXPECT_EQ (instrumentVocabulary.count (t), 1u) << t;
        for (const auto& t : genre)
            EXPECT_EQ (genreVocabulary.count (t), 1u) << t;
        for (const auto& t : character)
            EXPECT_EQ (characterVocabulary.count (t), 1u) << t;
        // The first tag names the engine for synth and drum presets, which leaves the second to
        // name the category. Sampler presets have no such rule: 162 starts with "ensemble".
        if (p.engine == EngineType::Synth)
        {
            EXPECT_EQ (instrument[0], "synth");
        }
        if (p.engine == EngineType::Drums)
        {
            EXPECT_EQ (instrument[0], "drums");
        }
    }
    const auto& stereoGrand = catalogue[100].tags;
    // Vectors are compared element by element, so the order of the tags counts as well.
    EXPECT_EQ (stereoGrand.at ("character"), (std::vector<juce::String> { "warm", "clean", "rich" }));
    EXPECT_EQ (catalogue[162].tags.at ("instrument"), (std::vector<juce::String> { "ensemble", "synth", "vocal" }));
}

TEST_F (DocumentTest, TagsGiveTheBrowserMenuItsCategories)
{
    // Engine, then category, then program numbers. The map sorts the categories by name, and the
    // numbers in each list rise because the catalogue is walked in order.
    std::map<EngineType, std::map<juce::String, std::vector<int>>> menu;
    for (size_t i = 0; i < catalogue.size(); ++i)
        menu[catalogue[i].engine][menuCategory (catalogue[i])].push_back (int (i));

    // Returns the category names in map order, which is why the expected lists below are written
    // alphabetically.
    auto keys = [] (const std::map<juce::String, std::vector<int>>& m) {
        std::vector<juce::String> k;
        for (const auto& [name, list] : m)
            k.push_back (name);
        return k;
    };
    EXPECT_EQ (keys (menu[EngineType::Synth]), (std::vector<juce::String> { "Arp", "Bass", "Bell", "Brass", "Fx", "Keys",
                                                                            "Lead", "Organ", "Pad", "Pluck", "Stab", "Strings" }));
    // Compares the whole list: giving any other synth preset "organ" as its second instrument tag
    // breaks this line.
    EXPECT_EQ (menu[EngineType::Synth]["Organ"], (std::vector<int> { 206 }));
    EXPECT_EQ (menu[EngineType::Synth]["Stab"], (std::vector<int> { 44 }));
    EXPECT_EQ (keys (menu[EngineType::Drums]), (std::vector<juce::String> { "Drumkit", "Foley", "Percussion" }));
    EXPECT_EQ (keys (menu[EngineType::Sampler]), (std::vector<juce::String> { "Bass", "Brass", "Ensemble", "Guitar", "Keys",
                                                                              "Mallet & Perc", "Other", "Reed", "Strings", "Woodwinds" }));
    EXPECT_EQ (menu[EngineType::Sampler]["Other"], (std::vector<int> { 162 }));

    // The menu's display order starts with Synth Arp and ends with Shenai.
    EXPECT_EQ (catalogue[size_t (menu[EngineType::Synth]["Arp"].front())].name, "Synth Arp");
    // Woodwinds sorts last among the sampler categories, and back() is its highest program number.
    EXPECT_EQ (catalogue[size_t (menu[EngineType::Sampler]["Woodwinds"].back())].name, "Shenai");
}

TEST_F (DocumentTest, TheBuiltInListAgreesWithTheDocumentWhereTheyShareIds)
{
    const auto builtIn = PresetManager::createBuiltInPresets();
    ASSERT_EQ (builtIn.size(), 9u);
    // Maps ids that both lists hold to their program numbers in the document. Built-in presets
    // with other ids are skipped below.
    const std::map<juce::String, int> shared { { "init_pad", 0 }, { "warm_pad", 1 }, { "acid_bass", 15 }, { "dubstep_riddim_a", 50 }, { "trap_kit", 90 }, { "starter_kit", 97 } };
    for (const auto& b : builtIn)
    {
        auto it = shared.find (b.id);
        if (it == shared.end())
            continue;
        const auto& doc = catalogue[static_cast<size_t> (it->second)];
        EXPECT_EQ (doc.name, b.name);
        EXPECT_EQ (doc.engine, b.engine);
        // Walks the built-in side only: each value it gives must be in the document too, while the
        // document may name further parameters.
        for (const auto& [id, v] : b.parameters)
            EXPECT_FLOAT_EQ (doc.parameters.at (id), v) << b.id << " " << id;
    }
}

TEST_F (DocumentTest, EverySamplerProgramHasASoundInTheSoundFontsFirstBank)
{
    auto& sf2 = processor.getSF2Engine();
    // Skipped rather than failed, since the names can be looked up only with a SoundFont loaded.
    if (! sf2.hasSoundFont())
        GTEST_SKIP() << "no SoundFont installed";
    for (size_t i = 100; i < 202; ++i)
    {
        const int program = int (catalogue[i].parameters.at ("sampler_program"));
        // A name starting with "Program " is taken as the mark of an absent sound. Bank 0 is asked
        // whatever the preset's own bank: preset 108 uses bank 11, yet its program must exist in
        // bank 0 too.
        EXPECT_FALSE (sf2.getPresetName (program, 0).startsWith ("Program ")) << catalogue[i].name;
    }
}

TEST_F (DocumentTest, EachDrumPresetIsNamedLikeItsKit)
{
    // Kit numbers are offset by 50 to reach the drum block, so kit 40 must be called "Trap Kit"
    // like preset 90. Renaming a kit means renaming its preset, and with it the id that follows
    // from the name.
    for (size_t kit = 0; kit < DrumKitDefs::kits.size(); ++kit)
        EXPECT_EQ (catalogue[50 + kit].name, juce::String (DrumKitDefs::kits[kit].name)) << kit;
}
