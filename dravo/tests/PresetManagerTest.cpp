// Reading preset documents and applying presets to the parameters.
#include "ProcessorTestSupport.h"

using namespace dravotest;

// Text that is no JSON array gives no presets, but an element of the wrong type inside an array
// still gives an entry filled with defaults, so positions in the document and in the result agree.
TEST (PresetManagerParsing, OddDocumentsAndElements)
{
    struct Case
    {
        const char* text;
        size_t count;
    };
    const Case cases[] = {
        { "{\"id\": \"x\"}", 0 }, // an object, not an array
        { "not json at all", 0 },
        { "[]", 0 },
        { "[1, \"two\", {\"id\": \"a\", \"name\": \"A\"}]", 3 },
    };
    for (const auto& c : cases)
    {
        bool wasArray = false;
        EXPECT_EQ (PresetManager::parsePresetsFromJSON (c.text, wasArray).size(), c.count) << c.text;
    }

    bool wasArray = false;
    // Element 0 is no object, element 1 has an engine text in the wrong case and a tag that is no
    // list, and element 2 uses the second name of the sampler engine.
    const auto presets = PresetManager::parsePresetsFromJSON (
        R"([7, {"id": "d", "name": "D", "engine": "Drums", "tags": {"genre": ["x"], "character": 5},
                "parameters": {"drum_kit": 3, "synth_glide_on": true}},
            {"id": "p", "engine": "piano"}])",
        wasArray);
    ASSERT_EQ (presets.size(), 3u);
    EXPECT_TRUE (presets[0].id.isEmpty());
    EXPECT_EQ (presets[0].engine, EngineType::Synth);
    EXPECT_EQ (presets[1].engine, EngineType::Synth) << "engine texts are case-sensitive";
    // at() throws on a missing key, so these lookups also show that the key exists: the number 5
    // leaves "character" with an empty list and does not drop it.
    EXPECT_EQ (presets[1].tags.at ("genre"), (std::vector<juce::String> { "x" }));
    EXPECT_TRUE (presets[1].tags.at ("character").empty());
    EXPECT_EQ (presets[1].parameters.at ("synth_glide_on"), 1.0f);
    EXPECT_EQ (presets[2].engine, EngineType::Sampler);
}

// "piano" and "sampler" are two texts for one engine, and an empty text falls back to the synth.
TEST (PresetManagerParsing, EngineTexts)
{
    EXPECT_EQ (PresetManager::engineTypeFromString ("drums"), EngineType::Drums);
    EXPECT_EQ (PresetManager::engineTypeFromString ("piano"), EngineType::Sampler);
    EXPECT_EQ (PresetManager::engineTypeFromString ("sampler"), EngineType::Sampler);
    EXPECT_EQ (PresetManager::engineTypeFromString ("synth"), EngineType::Synth);
    EXPECT_EQ (PresetManager::engineTypeFromString (""), EngineType::Synth);
}

TEST (PresetManagerCatalogue, JsonHasIdNameEngineAndSortedTagsOnly)
{
    DravoProcessor p;
    // A second manager over the same parameters reads its own small document, so the expectations
    // do not hang on the factory catalogue.
    PresetManager manager (p, p.getAPVTS(),
                           R"([{"id": "p", "name": "P", "engine": "piano",
                                "tags": {"instrument": ["piano"], "character": ["warm"]},
                                "parameters": {"sampler_program": 4}}])");
    const auto text = manager.getPresetCatalogAsJSON();
    EXPECT_TRUE (text.contains ("\n")) << "multi-line";
    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isArray());
    ASSERT_EQ (parsed.size(), 1);
    auto* object = parsed[0].getDynamicObject();
    ASSERT_NE (object, nullptr);
    const auto& props = object->getProperties();
    // Exactly four: the entry's "parameters" stay out of the exported text.
    ASSERT_EQ (props.size(), 4);
    EXPECT_EQ (props.getName (0).toString(), "id");
    EXPECT_EQ (props.getName (1).toString(), "name");
    EXPECT_EQ (props.getName (2).toString(), "engine");
    EXPECT_EQ (props.getName (3).toString(), "tags");
    // "piano" went in, but the export writes the engine's own text, whichever name the document
    // used.
    EXPECT_EQ (parsed[0]["engine"].toString(), "sampler");
    auto* tags = parsed[0]["tags"].getDynamicObject();
    ASSERT_NE (tags, nullptr);
    // The document names "instrument" first, so this order can only come from sorting.
    EXPECT_EQ (tags->getProperties().getName (0).toString(), "character");
    EXPECT_EQ (tags->getProperties().getName (1).toString(), "instrument");

    // An object at the top level leaves a manager with an empty catalogue, which still exports as
    // a valid array and answers a name query with an empty string.
    PresetManager empty (p, p.getAPVTS(), "{\"not\": \"an array\"}");
    EXPECT_EQ (empty.getNumPresets(), 0u);
    EXPECT_EQ (empty.getPresetCatalogAsJSON(), "[]");
    EXPECT_TRUE (empty.getPresetName (0).isEmpty());
}

struct PresetLoading : ::testing::Test
{
    // Declared before the reference below, because members are initialised in this order and the
    // manager belongs to the processor.
    std::unique_ptr<DravoProcessor> p = makeProcessor();
    PresetManager& presets = p->getPresetManager();

    // Without this block the first one rendered inside a test would apply entry 0 over the values
    // that test has just set.
    void SetUp() override { renderBlocks (*p); } // applies entry 0
};

TEST_F (PresetLoading, ADrumPresetChangesOnlyTheEngineAndTheKit)
{
    // Values away from their defaults, so that a reset to the default would show up as well as an
    // overwrite.
    set (*p, "master_volume", 0.6f);
    set (*p, "synth_filter_cutoff", 1234.0f);
    set (*p, ParameterIDs::drumVol (3), 0.25f);
    set (*p, "sampler_volume", 0.4f);

    std::vector<float> before;
    for (auto* parameter : p->getParameters())
        before.push_back (parameter->getValue());

    presets.loadPresetByIndex (57); // "Tech House B", kit 7
    renderBlocks (*p);

    EXPECT_EQ (presets.getCurrentPresetId(), "tech_house_b");
    EXPECT_EQ (p->getActiveEngineType(), 0);
    const auto& params = p->getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        // Only these two identifiers are exempt. "preset_index" is compared like the rest, so
        // loading through the manager must leave it alone.
        auto id = dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID();
        if (id == "engine_select" || id == "drum_kit")
            continue;
        EXPECT_EQ (params[i]->getValue(), before[size_t (i)]) << id;
    }
    EXPECT_EQ (value (*p, "drum_kit"), 7.0f);
    EXPECT_EQ (value (*p, "engine_select"), 0.0f);
}

TEST_F (PresetLoading, OlderSynthPresetsLeaveTheParametersTheyDoNotName)
{
    // FM Bell sets the oscillator mode to 3, which must then survive the load of a preset that
    // does not mention it.
    presets.loadPresetByIndex (210); // FM Bell
    set (*p, "synth_shaper_drive", 0.7f);
    presets.loadPresetByIndex (0); // Init Pad names neither the mode nor the shaper
    EXPECT_EQ (value (*p, "synth_osc_mode"), 3.0f);
    EXPECT_NEAR (value (*p, "synth_shaper_drive"), 0.7f, 1e-6);
    EXPECT_NEAR (value (*p, "synth_amp_attack"), 0.3f, 1e-4);
    EXPECT_EQ (presets.getCurrentPresetId(), "init_pad");
}

// Entry 3 is loaded first so that a fallback to entry 0 would be noticed. Of the indices tried,
// 227 is the first past the end and 511 the top of the range of "preset_index".
TEST_F (PresetLoading, IndicesOutsideTheCatalogueAndUnknownIdsDoNothing)
{
    presets.loadPresetByIndex (3);
    const auto id = presets.getCurrentPresetId();
    for (int index : { -1, 227, 511 })
        presets.loadPresetByIndex (index);
    presets.loadPreset ("no_such_preset");
    EXPECT_EQ (presets.getCurrentPresetId(), id);

    presets.loadPreset ("growl_bass");
    EXPECT_EQ (presets.getCurrentPresetIndex(), 42);
}

// Out-of-range numbers are clamped, not refused: 99999 Hz becomes 20000 and -3 voices become 1.
// The unknown parameter is passed over, and an entry without an engine counts as a synth preset.
TEST (PresetLoadingValues, AValueBeyondItsRangeLandsOnTheNearerEnd)
{
    auto p = makeProcessor();
    PresetManager manager (*p, p->getAPVTS(),
                           R"([{"id": "x", "parameters": {"synth_filter_cutoff": 99999, "synth_unison_voices": -3,
                                                          "no_such_parameter": 1}}])");
    manager.loadPresetByIndex (0);
    EXPECT_FLOAT_EQ (value (*p, "synth_filter_cutoff"), 20000.0f);
    EXPECT_EQ (value (*p, "synth_unison_voices"), 1.0f);
    EXPECT_EQ (value (*p, "engine_select"), 2.0f);
}
