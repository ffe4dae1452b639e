// Files dropped on the sampler's window, through the real engine and the
// application's door for files from outside: only what an import may bring
// is copied into the session's Audio folder (off the message thread, so a
// named pipe or a device never holds the window), and nothing of what is
// refused stays there.
#include "EngineBindings.h"
#include "Services/AudioImport.h"
#include "ViewModels/EditViewModel.h"
#include "core/SamplerEditor.h"
#include "hosting/PluginWindowComponent.h"
#include "support/MessageLoop.h"
#include "support/RealBridgeViewModelFixture.h"
#include "tests/unit/EditingTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace korimbale;

namespace
{
struct RealBridgeSamplerDoor : test::RealBridgeViewModelFixture
{
    zorvi::bridge::EngineBindings* bindings = nullptr;
    std::string track;
    std::unique_ptr<juce::Component> window;
    zorvi::editors::SamplerEditor* editor = nullptr;
    daw::SamplerPlugin* sampler = nullptr;

    /** A session with a file of its own, and its sampler's window open. */
    void openSampler()
    {
        ASSERT_TRUE (manager->newSession());
        vm->setEngineManager (*manager);
        vm->timelineContent().setSessionURL (folder.child ("Sessions/Song.dravoedit"));
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->isEngineReady.get(); }));
        bindings = dynamic_cast<zorvi::bridge::EngineBindings*> (manager->getEngineInstance().get());
        ASSERT_NE (bindings, nullptr);
        auto& engine = bindings->getEngine();
        ASSERT_TRUE (engine.newAudioTrack());
        track = zorvi::idText (*daw::getAudioTracks (*engine.getEdit()).getLast());
        ASSERT_TRUE (engine.addPluginToTrack (track.c_str(), "Sampler"));
        sampler = dynamic_cast<daw::SamplerPlugin*> (engine.getPluginByName (track.c_str(), "Sampler"));
        ASSERT_NE (sampler, nullptr);
        window = engine.createPluginUI (track.c_str(), "Sampler");
        auto* content = dynamic_cast<zorvi::PluginWindowComponent*> (window.get());
        ASSERT_NE (content, nullptr);
        editor = dynamic_cast<zorvi::editors::SamplerEditor*> (content->getEditor());
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        window.reset();
        RealBridgeViewModelFixture::TearDown();
    }

    juce::File audioFolder() const { return folder.child ("Sessions/Song/Audio"); }
    /** Everything in the session's Audio folder, hidden files too. */
    juce::StringArray inAudio() const
    {
        juce::StringArray names;
        for (const auto& f : audioFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (true);
        return names;
    }
};
} // namespace

TEST_F (RealBridgeSamplerDoor, OnlyASoundWithinTheImportsBoundsIsCopiedAndNothingRefusedStays)
{
    openSampler();
    ASSERT_NE (editor, nullptr);
    const auto dropped = folder.child ("dropped");
    ASSERT_TRUE (dropped.createDirectory());
    const auto device = dropped.getChildFile ("zero.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    const auto pipe = dropped.getChildFile ("stream.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto box = dropped.getChildFile ("folder.wav");
    ASSERT_TRUE (box.createDirectory());
    const auto text = dropped.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("these are notes, not sound"));
    // Past the largest sound file an import copies, taking no disk.
    const auto large = dropped.getChildFile ("long take.wav");
    ASSERT_TRUE (large.create().wasOk());
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), (off_t) AudioImport::largestSoundFileBytes + 1), 0);
    const auto tone = dropped.getChildFile ("tone.wav");
    ASSERT_TRUE (zorvi::test::writeSineWav (tone, 44100.0, 1.0));

    struct Case
    {
        const char* what;
        juce::File file;
        const char* said; // in the information line, or null: the sound is added
    };
    const Case cases[] = {
        { "a device", device, "Could not add zero.wav: it is not a regular file" },
        { "a named pipe", pipe, "Could not add stream.wav: it is not a regular file" },
        { "a folder", box, "Could not add folder.wav: it is a folder" },
        { "a text", text, "Could not add notes.wav: it does not open as sound" },
        { "a file too large", large, "Could not add long take.wav: it holds 4294967297 bytes, more than the 4096 MB" },
        { "a sound", tone, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int before = sampler->getNumSounds();
        // The window takes the drop and returns: the file is looked at elsewhere.
        editor->filesDropped ({ c.file.getFullPathName() }, 10, 10);
        if (c.said != nullptr)
        {
            EXPECT_TRUE (test::pumpMessagesUntil ([&] { return editor->infoLabel.getText().startsWith ("Could not add " + c.file.getFileName()); }))
                << "the window never said why";
            EXPECT_TRUE (editor->infoLabel.getText().startsWith (c.said)) << editor->infoLabel.getText();
            EXPECT_EQ (sampler->getNumSounds(), before);
        }
        else
        {
            ASSERT_TRUE (test::pumpMessagesUntil ([&] { return sampler->getNumSounds() == before + 1; }));
            EXPECT_EQ (sampler->getSoundFile (before), audioFolder().getChildFile ("tone.wav")) << "the sound plays from the session's copy";
            EXPECT_EQ (sampler->getSoundName (before), "tone");
        }
        EXPECT_FALSE (vm->importNotice.get().has_value()) << "said in the sampler's window, not once more in the main one";
    }
    EXPECT_EQ (inAudio(), juce::StringArray ({ "tone.wav" })) << "nothing of a refused file stays";
    EXPECT_TRUE (tone.existsAsFile()) << "the dropped file itself stays";

    // The same file again is the same copy.
    editor->filesDropped ({ tone.getFullPathName() }, 10, 10);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return sampler->getNumSounds() == 2; }));
    EXPECT_EQ (sampler->getSoundFile (1), audioFolder().getChildFile ("tone.wav"));
    EXPECT_EQ (inAudio(), juce::StringArray ({ "tone.wav" }));

    // A copy the engine does not take after all goes again (the door's own
    // answer, as the sampler gives it when its window has gone).
    const auto late = dropped.getChildFile ("late.wav");
    ASSERT_TRUE (zorvi::test::writeSineWav (late, 44100.0, 0.5));
    bool asked = false, refused = false;
    vm->takeSoundIntoSession (
        late,
        [&] (const std::string& kept) {
            asked = true;
            EXPECT_TRUE (juce::File (kept).existsAsFile());
            return std::string ("the sampler is gone");
        },
        [&] (const std::string&) { refused = true; });
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return asked; }));
    EXPECT_FALSE (refused) << "one answer only";
    EXPECT_EQ (inAudio(), juce::StringArray ({ "tone.wav" }));
}
