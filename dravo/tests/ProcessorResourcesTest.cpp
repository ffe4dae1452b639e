// The embedded resource table: names, order, lookup, trailing zero bytes, and
// that the bytes are the build's generated samples and the preset document.
#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

// Position matters as well as name: the 126 samples hold indices 0 to 125 and the preset document
// comes last. The spot checks also show that the list is in no single alphabetical order, as "zud"
// at 44 stands before "psy" at 91.
TEST (ProcessorResources, TheTableListsTheDrumSamplesThenThePresetDocument)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 127);
    EXPECT_STREQ (BinaryData::namedResourceList[0], "dub_clap_01_wav");
    EXPECT_STREQ (BinaryData::namedResourceList[44], "zud_clap_foley_01_wav");
    EXPECT_STREQ (BinaryData::namedResourceList[91], "psy_clap_05_wav");
    EXPECT_STREQ (BinaryData::namedResourceList[125], "world_mridangam_1_wav");
    EXPECT_STREQ (BinaryData::namedResourceList[126], "factory_presets_json");
    // originalFilenames runs parallel to namedResourceList; the resource name has an underscore
    // where the file name has its dot.
    EXPECT_STREQ (BinaryData::originalFilenames[126], "factory_presets.json");
    EXPECT_STREQ (BinaryData::originalFilenames[25], "foley_shaker_07.wav");
}

TEST (ProcessorResources, LookupByNameOnly)
{
    // A value no lookup can leave behind, so the checks show that the size was really written.
    int size = -1;
    const char* json = BinaryData::getNamedResource ("factory_presets_json", size);
    ASSERT_NE (json, nullptr);
    EXPECT_EQ (size, BinaryData::factory_presets_jsonSize);
    // The lookup hands out the embedded array itself and no copy, so the caller must not free it.
    EXPECT_EQ (json, BinaryData::factory_presets_json);
    EXPECT_EQ (json[0], '[');
    EXPECT_EQ (json[size], 0) << "two zero bytes follow every resource";
    EXPECT_EQ (json[size + 1], 0);

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (juce::File (DRAVO_PRESETS_JSON).loadFileAsData (onDisk));
    // Asserted before the memcmp, which would otherwise read past the shorter of the two.
    ASSERT_EQ (onDisk.getSize(), size_t (size));
    EXPECT_EQ (std::memcmp (onDisk.getData(), json, size_t (size)), 0);

    // A file name with its dot is not a resource name. A failed lookup returns null and also sets
    // the size to 0.
    for (const char* missing : { "factory_presets.json", "", "no_such_resource" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0);
    }
    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // The way back from resource name to file name, which again takes the resource name only.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("dub_kick_03_fs_wav"), "dub_kick_03_fs.wav");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("dub_kick_03_fs.wav"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("dub_kick"), nullptr) << "a prefix is no match";
}

TEST (ProcessorResources, EveryDrumSampleIsTheGeneratedStereo24BitWave)
{
    juce::WavAudioFormat wav;
    // Stops before index 126, the preset document, which is no wave file.
    for (int i = 0; i < 126; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        SCOPED_TRACE (name);
        int size = 0;
        const char* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);
        // 44 bytes is the plain WAV header alone, so a sample must hold more.
        ASSERT_GT (size, 44);

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (juce::File (DRAVO_SAMPLE_DIR).getChildFile (BinaryData::originalFilenames[i]).loadFileAsData (onDisk));
        ASSERT_EQ (onDisk.getSize(), size_t (size));
        EXPECT_EQ (std::memcmp (onDisk.getData(), data, size_t (size)), 0);

        // The stream reads the embedded bytes in place (false: no copy), which works because they
        // live as long as the program. The reader takes over the stream, and the final true
        // deletes it if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, size_t (size), false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_GT (reader->lengthInSamples, 0);
    }
}
