#include "Services/SavedStructureStore.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
class SavedStructures : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("structures");
    juce::File file = folder.getChildFile ("saved_structures.json");
    const std::vector<SavedStructureSection> sections { { "Intro", 0.0, 8.0 }, { "Chorus", 8.0, 24.5 } };
};
} // namespace

TEST_F (SavedStructures, ChangesAreWrittenWholeAndReadBackInTheirOrder)
{
    {
        SavedStructureStore store (file);
        EXPECT_TRUE (store.structures->empty()) << "first launch: no file";
        EXPECT_FALSE (file.exists());
        store.add ("Verse Chorus", sections);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (json::Json::parse (file.loadFileAsString().toStdString()).size(), 1u);
        store.add ("Verse Chorus", {});
        ASSERT_EQ (store.structures->size(), 2u);
        EXPECT_NE (store.structures.get()[0].id, store.structures.get()[1].id) << "same name, different ids, in the order added";
        store.rename (store.structures.get()[1].id, "");
        EXPECT_EQ (store.structures.get()[1].name, "") << "an empty name is the store's to keep";
        const auto before = file.loadFileAsString();
        store.rename ("00000000-0000-0000-0000-000000000000", "Nobody");
        EXPECT_EQ (file.loadFileAsString(), before) << "no such structure: nothing written";
        ASSERT_TRUE (file.deleteFile());
        store.remove ("00000000-0000-0000-0000-000000000000");
        EXPECT_EQ (store.structures->size(), 2u);
        EXPECT_EQ (file.loadFileAsString(), before) << "removing nothing still writes the whole list";
    }
    SavedStructureStore reloaded (file);
    ASSERT_EQ (reloaded.structures->size(), 2u);
    EXPECT_EQ (reloaded.structures.get()[0].name, "Verse Chorus");
    EXPECT_EQ (reloaded.structures.get()[0].sections, sections);
    reloaded.remove (reloaded.structures.get()[0].id);
    EXPECT_EQ (SavedStructureStore (file).structures->size(), 1u);
}

TEST_F (SavedStructures, AFileThatCannotBeReadIsKeptAsideNeverOverwritten)
{
    const struct
    {
        const char* what;
        std::string content;
    } cases[] = {
        { "not JSON", "{ this is not json" },
        { "no list", R"({"id":"x"})" },
        { "a structure missing a key", R"([{"id":"8F0D2C3E-1111-2222-3333-444455556666","name":"A","sections":[]}])" },
    };
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (c.content));
        test::LogCapture logs;
        SavedStructureStore store (file);
        EXPECT_TRUE (store.structures->empty()) << c.what;
        EXPECT_TRUE (logs.contains ("SavedStructureStore: Failed to load: ")) << c.what;
        EXPECT_EQ (file.loadFileAsString().toStdString(), c.content) << c.what << ": untouched by the load";

        store.add ("New", sections);
        EXPECT_EQ (folder.getChildFile ("saved_structures.json.unreadable").loadFileAsString().toStdString(), c.content) << c.what << ": kept";
        EXPECT_EQ (SavedStructureStore (file).structures->size(), 1u) << c.what;
    }
    // A second unreadable file does not take the place of the first one kept.
    ASSERT_TRUE (file.replaceWithText ("broken again"));
    SavedStructureStore again (file);
    again.add ("Newer", {});
    EXPECT_EQ (folder.getChildFile ("saved_structures.json.unreadable 2").loadFileAsString(), "broken again");
    EXPECT_TRUE (folder.getChildFile ("saved_structures.json.unreadable").existsAsFile());
}
