/*
 * Checks that a session can be packed into one file and unpacked again without loss, and that a
 * malformed or hostile package is refused without leaving anything on disk. Packages come from the
 * real writer where compression matters, and from a byte-level zip builder where a header has to
 * claim something the writer would not. Each test works below its own temporary root that holds a
 * small home folder, so a listing of that tree shows every file an export or import left there.
 * Error texts are compared as well, since they tell which rule stopped a package.
 */
#include "Services/PackageArchive.h"
#include "Services/SessionDirectoryManager.h"
#include "Services/SessionMetadataSidecar.h"
#include "Services/SessionPackageManager.h"
#include "Services/SessionXMLRewriter.h"
#include "Utils/Uuid.h"
#include "Utils/XmlText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korimbale;
namespace packages = SessionPackageManager;

namespace
{
// A mono 16-bit WAV of a sine: real audio whose bytes a round trip must keep.
std::string wavBytes (double seconds, double frequency, int sampleRate = 22050)
{
    // The fraction is cut off: 0.1 s at 22050 Hz gives 2205 frames, and 0.25 s gives 5512 rather
    // than 5512.5.
    const auto frames = (std::uint32_t) (seconds * sampleRate);
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // The amplitude of 12000 stays well inside the 16-bit range of 32767, so the conversion
        // cannot overflow.
        const auto v = (std::int16_t) (12000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
        // Low byte first, as WAV wants it, whatever the byte order of the machine.
        data.push_back ((char) (v & 0xFF));
        data.push_back ((char) ((v >> 8) & 0xFF));
    }
    const auto u32 = [] (std::uint32_t v) { return std::string { (char) (v & 0xFF), (char) ((v >> 8) & 0xFF), (char) ((v >> 16) & 0xFF), (char) (v >> 24) }; };
    const auto u16 = [] (std::uint16_t v) { return std::string { (char) (v & 0xFF), (char) (v >> 8) }; };
    // The RIFF size leaves out its own first 8 bytes, hence 36 plus the data. For 0.1 s there are
    // 4410 data bytes, a RIFF size of 4446 and a file of 4454 bytes. With one channel of 16 bits a
    // frame is 2 bytes, which gives the byte rate of twice the sample rate.
    return "RIFF" + u32 (36 + (std::uint32_t) data.size()) + "WAVEfmt " + u32 (16) + u16 (1) + u16 (1) + u32 ((std::uint32_t) sampleRate)
           + u32 ((std::uint32_t) sampleRate * 2) + u16 (2) + u16 (16) + "data" + u32 ((std::uint32_t) data.size()) + data;
}

// An unreadable file and an empty one both come back as an empty string, so a comparison with
// expected content fails in either case. The length is passed along because audio and zip data
// contain zero bytes.
std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return {};
    return std::string ((const char*) block.getData(), block.getSize());
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves this helper alone; the
// calling test is marked as failed but runs on.
void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

// Escapes the path as a session file would, so callers pass plain paths. The layout is fixed down
// to the line break, which lets tests compare whole documents as text.
std::string clip (const std::string& source)
{
    return "    <AUDIOCLIP name=\"c\" start=\"0\" length=\"1\" source=\"" + escapeXmlAttribute (source) + "\"/>\n";
}

// Expected and actual sessions are both built through this wrapper, so a comparison also notices
// an export or import that touched anything besides the sources.
std::string edit (const std::string& clips)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EDIT appVersion=\"x\">\n  <TRACK id=\"1\">\n" + clips + "  </TRACK>\n</EDIT>\n";
}

// Two passes, because the first leaves out hidden entries and the second adds those whose names
// start with a dot, such as a staging folder. Links are listed but not entered. The result is
// sorted since a directory gives its entries in no fixed order.
std::vector<std::string> listTree (const juce::File& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, juce::File::FollowSymlinks::no))
        found.push_back (entry.getFile().getRelativePathFrom (folder).toStdString());
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        found.push_back (entry.getFile().getRelativePathFrom (folder).toStdString());
    std::sort (found.begin(), found.end());
    return found;
}

/** A zip written byte by byte, so a test can say what a hostile archive
    holds: any name, any declared size, any file type; stored entries. */
struct RawEntry
{
    RawEntry (std::string n, std::string d, std::uint32_t mode = S_IFREG | 0644, std::optional<std::uint32_t> declared = std::nullopt)
        : name (std::move (n)),
          data (std::move (d)),
          unixMode (mode),
          declaredSize (declared)
    {
    }

    std::string name;
    std::string data;
    // File type and permission bits together, as in a stat mode. The type is what makes an entry a
    // link, a pipe or a folder.
    std::uint32_t unixMode;
    // Goes into the size field of both headers in place of the true length; left empty, the
    // headers tell the truth.
    std::optional<std::uint32_t> declaredSize;
};

// The checksum that zip headers carry, computed bit by bit without a table. Empty data gives 0, as
// a folder entry needs. The value has to be right, or a reader could refuse an archive for its
// checksum before it came to the rule under test.
std::uint32_t crc32Of (const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const auto c : data)
    {
        crc ^= (unsigned char) c;
        // The subtraction yields all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in just for set bits and no branch is needed.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out the three parts of a zip: a local header with data for each entry, then the central
// directory, then the end record. Names, sizes and modes are written as given, with no check at
// all, which is what the refusal tests need.
std::string rawZip (const std::vector<RawEntry>& entries)
{
    const auto u32 = [] (std::uint32_t v) { return std::string { (char) (v & 0xFF), (char) ((v >> 8) & 0xFF), (char) ((v >> 16) & 0xFF), (char) (v >> 24) }; };
    const auto u16 = [] (std::uint16_t v) { return std::string { (char) (v & 0xFF), (char) (v >> 8) }; };
    std::string local, central;
    for (const auto& e : entries)
    {
        // Has to be read before the entry is appended, because the directory points to the start
        // of the local header.
        const auto offset = (std::uint32_t) local.size();
        const auto crc = crc32Of (e.data);
        const auto size = e.declaredSize.value_or ((std::uint32_t) e.data.size());
        // The run of fields from the flags to the extra length is the same in both headers. The
        // method is 0, stored, so the packed size is the real data length; the declared size goes
        // into the unpacked field alone.
        const auto common = u16 (0) + u16 (0) + u16 (0) + u16 (0x21) + u32 (crc) + u32 ((std::uint32_t) e.data.size()) + u32 (size) + u16 ((std::uint16_t) e.name.size()) + u16 (0);
        local += u32 (0x04034b50) + u16 (20) + common + e.name + e.data;
        // The 3 in the high byte says the archive was made on Unix, and with it the mode sits in
        // the upper half of the external attributes. Without that mark a reader need not take the
        // mode as a file type, and the link and pipe cases would lose their meaning.
        central += u32 (0x02014b50) + u16 ((3 << 8) | 20) + u16 (20) + common + u16 (0) + u16 (0) + u16 (0) + u32 (e.unixMode << 16) + u32 (offset) + e.name;
    }
    // The directory starts right after the local part, so the size of that part doubles as its
    // offset.
    return local + central + u32 (0x06054b50) + u16 (0) + u16 (0) + u16 ((std::uint16_t) entries.size()) + u16 ((std::uint16_t) entries.size())
           + u32 ((std::uint32_t) central.size()) + u32 ((std::uint32_t) local.size()) + u16 (0);
}

// A manifest with all the fields an import wants. Refusal tests change one thing about it, so that
// the failure can be put down to that one thing.
const std::string goodManifest = R"({"version":1,"appVersion":"1.0","sessionName":"Groove","createdAt":"2025-03-01T14:05:09Z","audioFiles":["a.wav"]})";
const std::string goodSession = edit (clip ("Audio/a.wav"));

std::vector<RawEntry> goodPackage()
{
    // The order is relied on: several tests replace the data of entry 0 as the manifest and of
    // entry 1 as the session. The count of four also enters into the sums of the limit tests.
    return { { "manifest.json", goodManifest }, { "session.dravoedit", goodSession }, { "Audio/", "", S_IFDIR | 0755 }, { "Audio/a.wav", wavBytes (0.1, 440) } };
}

// Takes its list by value, so the caller's package is not altered. The extra entry goes last,
// which means that a duplicate name meets the original already in place.
std::vector<RawEntry> with (std::vector<RawEntry> entries, const RawEntry& extra)
{
    entries.push_back (extra);
    return entries;
}

class SessionPackages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile just picks an unused name, so the folder itself still has to be made
        // before the paths below it can be.
        ASSERT_TRUE (root.createDirectory().wasOk());
        SessionDirectoryManager::ensureRootExists (paths);
    }
    void TearDown() override { root.deleteRecursively(); }

    juce::File sessions() const { return SessionDirectoryManager::sessionsDirectory (paths); }

    // Package files go to a folder of their own, outside the home tree, so a test can leave them
    // out when it looks for things an import wrote. Using a name again replaces the earlier
    // package.
    juce::File package (const std::string& name, const std::string& bytes)
    {
        auto file = root.getChildFile ("incoming").getChildFile (name);
        writeBytes (file, bytes);
        return file;
    }

    // Declared before the paths, which are built from it.
    juce::File root = juce::File::createTempFile ("packages");
    RootedPlatformPaths paths { root };
};
} // namespace

// Packs a session with awkward audio, looks inside the package, then imports it beside the
// original. The audio covers a shared file name, a subfolder, a file outside the session, a
// missing file and a file used twice.
TEST_F (SessionPackages, ARoundTripKeepsEveryAudioFileItsSubFoldersAndTheSidecar)
{
    const auto song = sessions().getChildFile ("Song.dravoedit");
    const auto audio = sessions().getChildFile ("Song").getChildFile ("Audio");
    // Three tones of different pitch and length, so that a file that ended up under another's name
    // is caught by comparing bytes.
    const auto kick = wavBytes (0.25, 110), otherKick = wavBytes (0.2, 220), loop = wavBytes (0.3, 330);
    writeBytes (audio.getChildFile ("kick.wav"), kick);
    writeBytes (audio.getChildFile ("loops").getChildFile ("a.wav"), loop);
    writeBytes (audio.getChildFile ("loops").getChildFile ("b.wav"), kick);
    // Has the same file name as the session's own kick but other content. Packing by name alone
    // would let one overwrite the other.
    writeBytes (root.getChildFile ("elsewhere").getChildFile ("kick.wav"), otherKick);
    // Six clips for four existing files: the first kick is named again at the end, and one path
    // leads nowhere.
    const auto xml = edit (clip (audio.getChildFile ("kick.wav").getFullPathName().toStdString()) + clip (audio.getChildFile ("loops/a.wav").getFullPathName().toStdString())
                           + clip (root.getChildFile ("elsewhere/kick.wav").getFullPathName().toStdString()) + clip ("/nowhere/gone.wav")
                           + clip (audio.getChildFile ("loops/b.wav").getFullPathName().toStdString())
                           + clip (audio.getChildFile ("kick.wav").getFullPathName().toStdString()));
    writeBytes (song, xml);
    const std::string sidecar = R"({"zoomLevel":2})";
    writeBytes (SessionMetadataSidecar::fileFor (song), sidecar);

    test::LogCapture logs;
    const auto destination = root.getChildFile ("Song.dravopack");
    // The person chose to pack the kick from outside the session's folder too.
    packages::ExportOptions includeOutside;
    includeOutside.includeFilesOutsideSession = true;
    // The XML is passed alongside the file, and the session is exported from that text.
    const auto exported = packages::exportSession (song, xml, destination, paths, includeOutside);
    ASSERT_TRUE (exported.result.wasOk()) << exported.result.getErrorMessage();
    EXPECT_EQ (exported.outsideSession, std::vector<std::string> { root.getChildFile ("elsewhere/kick.wav").getFullPathName().toStdString() });
    // Both kicks and the two loops. The repeated kick is packed once, and the missing file is
    // reported separately instead of being counted.
    EXPECT_EQ (exported.audioFileCount, 4);
    EXPECT_EQ (exported.missingAudio, std::vector<std::string> { "/nowhere/gone.wav" });
    EXPECT_TRUE (logs.contains ("SessionPackageManager: Audio file not found, skipping: /nowhere/gone.wav"));
    EXPECT_TRUE (logs.contains ("SessionPackageManager: Exported to " + destination.getFullPathName().toStdString() + " (4 audio files)"));
    // Taken right after the export, hidden names included, so a temporary file left by the export
    // would show up as an extra entry.
    EXPECT_EQ (listTree (root), (std::vector<std::string> { "Song.dravopack", "elsewhere", "elsewhere/kick.wav", "home", "home/Music", "home/Music/Korimbale",
                                                            "home/Music/Korimbale/Demo Sessions", "home/Music/Korimbale/Recordings", "home/Music/Korimbale/Sessions",
                                                            "home/Music/Korimbale/Sessions/Song", "home/Music/Korimbale/Sessions/Song.dravoedit",
                                                            "home/Music/Korimbale/Sessions/Song.dravoedit.metadata.json", "home/Music/Korimbale/Sessions/Song/Audio",
                                                            "home/Music/Korimbale/Sessions/Song/Audio/kick.wav", "home/Music/Korimbale/Sessions/Song/Audio/loops",
                                                            "home/Music/Korimbale/Sessions/Song/Audio/loops/a.wav",
                                                            "home/Music/Korimbale/Sessions/Song/Audio/loops/b.wav" }))
        << "nothing left beside the package";

    // What the package holds.
    std::unique_ptr<PackageArchive::Reader> reader;
    ASSERT_TRUE (PackageArchive::Reader::open (destination, {}, reader).wasOk());
    std::string packagedXml, manifestText, packagedSidecar;
    // The middle argument caps the bytes that are read, here 1 MiB, far more than these small
    // texts need.
    ASSERT_TRUE (reader->read (*reader->find ("session.dravoedit"), 1 << 20, packagedXml).wasOk());
    ASSERT_TRUE (reader->read (*reader->find ("manifest.json"), 1 << 20, manifestText).wasOk());
    ASSERT_TRUE (reader->read (*reader->find ("metadata.json"), 1 << 20, packagedSidecar).wasOk());
    EXPECT_EQ (packagedSidecar, sidecar);
    // The second kick to be met becomes "kick 2.wav", and the last clip points back to the first
    // one. The missing file gets a path inside the package too, so the full path from the
    // exporting machine does not travel along.
    EXPECT_EQ (packagedXml, edit (clip ("Audio/kick.wav") + clip ("Audio/loops/a.wav") + clip ("Audio/kick 2.wav") + clip ("Audio/gone.wav") + clip ("Audio/loops/b.wav") + clip ("Audio/kick.wav")))
        << "two files of one name keep their own audio; sub-folders stay";
    for (const auto* name : { "Audio", "Audio/kick.wav", "Audio/kick 2.wav", "Audio/loops", "Audio/loops/a.wav", "Audio/loops/b.wav" })
        EXPECT_NE (reader->find (name), nullptr) << name;
    const auto manifest = packages::Manifest::fromJson (json::Json::parse (manifestText));
    ASSERT_TRUE (manifest.ok());
    EXPECT_EQ (manifest->sessionName, "Song");
    // Names are relative to the audio folder and stand in the order in which the session first
    // uses them; the missing file is left out.
    EXPECT_EQ (manifest->audioFiles, (std::vector<std::string> { "kick.wav", "loops/a.wav", "kick 2.wav", "loops/b.wav" }));
    // Exactly 18 characters: the brace and its line break, then the indented version line with its
    // own line break.
    EXPECT_EQ (manifestText.substr (0, 18), "{\n  \"version\": 1,\n") << "pretty-printed, version first";

    // Imported next to the session it came from.
    const auto imported = packages::importSession (destination, sessions(), {}, paths);
    ASSERT_TRUE (imported.result.wasOk()) << imported.result.getErrorMessage();
    EXPECT_EQ (imported.sessionFile, sessions().getChildFile ("Song 2.dravoedit"));
    const auto newAudio = sessions().getChildFile ("Song 2").getChildFile ("Audio");
    // Compared inside EXPECT_TRUE, so a mismatch reports false instead of printing thousands of
    // audio bytes.
    EXPECT_TRUE (readBytes (newAudio.getChildFile ("kick.wav")) == kick);
    EXPECT_TRUE (readBytes (newAudio.getChildFile ("kick 2.wav")) == otherKick) << "the second kick keeps its own audio";
    EXPECT_TRUE (readBytes (newAudio.getChildFile ("loops/a.wav")) == loop) << "in its sub-folder";
    EXPECT_TRUE (readBytes (newAudio.getChildFile ("loops/b.wav")) == kick) << "a second file of one sub-folder";
    // Not part of the package; the import adds this folder so that the new session is complete.
    EXPECT_TRUE (sessions().getChildFile ("Song 2").getChildFile ("Recordings").isDirectory());
    EXPECT_EQ (readBytes (SessionMetadataSidecar::fileFor (imported.sessionFile)), sidecar);
    const auto folder = escapeXmlAttribute (newAudio.getFullPathName().toStdString());
    // Relative sources become absolute paths below the new session's folder. The missing clip
    // points there as well, although no such file exists, and the order of the clips is unchanged.
    EXPECT_EQ (readBytes (imported.sessionFile), edit (clip (newAudio.getChildFile ("kick.wav").getFullPathName().toStdString())
                                                       + clip (newAudio.getChildFile ("loops/a.wav").getFullPathName().toStdString())
                                                       + clip (newAudio.getChildFile ("kick 2.wav").getFullPathName().toStdString())
                                                       + clip (newAudio.getChildFile ("gone.wav").getFullPathName().toStdString())
                                                       + clip (newAudio.getChildFile ("loops/b.wav").getFullPathName().toStdString())
                                                       + clip (newAudio.getChildFile ("kick.wav").getFullPathName().toStdString())));
    EXPECT_TRUE (logs.contains ("SessionPackageManager: Imported 'Song 2' with 4 audio files"));
    // Paths here are relative to the sessions folder, so a leading dot means a hidden entry
    // directly inside it, which is where an import builds its staging folder.
    for (const auto& name : listTree (sessions()))
        EXPECT_NE (name.front(), '.') << "no staging folder left: " << name;
}

// Makes the write fail halfway and checks that an existing package survives. That holds if the new
// zip is completed elsewhere before it takes the old one's place.
TEST_F (SessionPackages, AFailedExportSaysSoAndKeepsThePackageThatWasThere)
{
    const auto song = sessions().getChildFile ("Song.dravoedit");
    const auto big = sessions().getChildFile ("Song/Audio/big.wav");
    // Noise, so the package cannot come out smaller than the limit below.
    juce::Random random (7);
    std::string noise (256 * 1024, '\0');
    for (auto& c : noise)
        c = (char) random.nextInt (256);
    writeBytes (big, noise);
    const auto xml = edit (clip (big.getFullPathName().toStdString()));
    writeBytes (song, xml);
    const auto destination = root.getChildFile ("Song.dravopack");
    writeBytes (destination, "the old package");

    // A file-size limit binds every user, root too: the zip cannot be written.
    rlimit previous {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process when a write crosses the limit. Ignored, it turns
    // into an ordinary write error that the export can report. The old handler is kept so that it
    // can be put back.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Lowers the soft limit alone. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so the export is the one thing done while it is in
    // force. The checks wait until it has been lifted.
    const auto exported = packages::exportSession (song, xml, destination, paths);
    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (exported.result.failed());
    EXPECT_TRUE (exported.result.getErrorMessage().startsWith ("Zip failed: ")) << exported.result.getErrorMessage();
    EXPECT_EQ (readBytes (destination), "the old package");
    // Looks for hidden files directly beside the destination, where a partly written zip could
    // have been left.
    for (const auto& entry : juce::RangedDirectoryIterator (root, false, ".*", juce::File::findFiles))
        ADD_FAILURE() << "left behind: " << entry.getFile().getFileName();
}

// Covers how an import picks the name of the new session. A name counts as taken by a file, a
// folder or a sidecar, and whatever the manifest says is reduced to one plain file name inside the
// target folder.
TEST_F (SessionPackages, NewSessionNamesArePlainFileNamesAndNeverTakeWhatAnOldSessionLeft)
{
    // The name is set through the JSON object and not pasted into the text, so line breaks and
    // other special characters are escaped correctly and reach the import as meant.
    const auto packageNamed = [this] (const std::string& sessionName) {
        auto manifest = json::Json::parse (goodManifest);
        manifest["sessionName"] = sessionName;
        auto entries = goodPackage();
        entries[0].data = manifest.dump();
        return package ("p.dravopack", rawZip (entries));
    };
    // Leftovers of a deleted "Groove": its folder and another one's sidecar.
    ASSERT_TRUE (sessions().getChildFile ("Groove 2").getChildFile ("Audio").createDirectory().wasOk());
    writeBytes (sessions().getChildFile ("Groove 3.dravoedit.metadata.json"), "{}");
    // Makes the override "Beat" taken in the second row below.
    writeBytes (sessions().getChildFile ("Beat.dravoedit"), "<EDIT/>");
    writeBytes (sessions().getChildFile ("Groove.dravoedit"), "<EDIT/>");

    // The rows share one folder and build on each other, so their order matters. "Groove" skips 2
    // and 3 for the leftovers and becomes 4; the taken override then falls back to the manifest's
    // name and gets 5. In the same way ".." ends as "Untitled 2" because an earlier row has
    // already used "Untitled".
    const struct
    {
        const char* what;
        std::string sessionName;
        std::optional<std::string> nameOverride;
        const char* expected;
    } cases[] = {
        { "taken: numbered past the leftovers", "Groove", std::nullopt, "Groove 4.dravoedit" },
        { "an override that is taken: numbered from the manifest's name", "Groove", std::string ("Beat"), "Groove 5.dravoedit" },
        { "an override that is free", "Groove", std::string ("Fresh"), "Fresh.dravoedit" },
        { "a slash: the last part only", "a/b", std::nullopt, "b.dravoedit" },
        { "nothing left: Untitled", "", std::nullopt, "Untitled.dravoedit" },
        { "a hidden name is made visible", ".secret", std::nullopt, "secret.dravoedit" },
        { "control characters become spaces", "Line\none\ttwo", std::nullopt, "Line one two.dravoedit" },
        { "climbing is only a name", "..", std::nullopt, "Untitled 2.dravoedit" },
    };
    for (const auto& c : cases)
    {
        packages::ImportOptions options;
        // Left empty, the name in the manifest decides.
        options.nameOverride = c.nameOverride;
        const auto imported = packages::importSession (packageNamed (c.sessionName), sessions(), options, paths);
        ASSERT_TRUE (imported.result.wasOk()) << c.what << ": " << imported.result.getErrorMessage();
        EXPECT_EQ (imported.sessionFile.getParentDirectory(), sessions()) << c.what;
        EXPECT_EQ (imported.sessionFile.getFileName().toStdString(), c.expected) << c.what;
        // The audio folder has to carry the final name, number included, or the session would not
        // find its files.
        EXPECT_TRUE (imported.sessionFile.getSiblingFile (imported.sessionFile.getFileNameWithoutExtension()).getChildFile ("Audio/a.wav").existsAsFile()) << c.what;
    }
}

// Each row breaks a single rule in an otherwise good package and is imported with tight limits.
// Three things have to hold: the import fails, its message names the rule, and the disk looks just
// as before.
TEST_F (SessionPackages, HostilePackagesAreRefusedAndLeaveNothingBehind)
{
    packages::ImportOptions small;
    // Small enough to be reached with little data, yet roomy enough for the ordinary package of
    // four entries that is imported at the end.
    small.limits.maximumEntries = 8;
    small.limits.maximumDepth = 6;
    small.limits.maximumEntryBytes = 1 << 20;
    small.limits.maximumTotalBytes = 3 << 20;

    // At 2 MiB this is twice the limit for one entry but below the total of 3 MiB, so the limit
    // for one entry has to be the one that catches it.
    const auto zeros = std::string (2 << 20, '\0');
    // Built with the real writer because the data has to be compressed; the byte-level builder
    // just stores it. The lambda runs at once and hands back the bytes, like the two after it.
    const auto bigEntries = [&] {
        PackageArchive::Writer w;
        w.addText ("manifest.json", goodManifest);
        w.addText ("session.dravoedit", goodSession);
        w.addText ("Audio/zeros.wav", zeros);
        const auto file = root.getChildFile ("incoming/bomb.dravopack");
        (void) file.getParentDirectory().createDirectory();
        (void) file.deleteFile();
        EXPECT_TRUE (w.writeTo (file).wasOk());
        return readBytes (file);
    }();
    // Eight more on top of the four good ones makes 12 entries, against a limit of 8.
    const auto manyEntries = [&] {
        auto entries = goodPackage();
        for (int i = 0; i < 8; ++i)
            entries.push_back ({ "Audio/" + std::to_string (i) + ".wav", "x" });
        return rawZip (entries);
    }();
    // Each part has 921600 bytes and passes the limit for one entry, and with four of them the
    // package has 8 entries, which is still allowed. Together they come to 3686400 bytes, more
    // than the 3145728 permitted, so the total is the one limit broken.
    const auto spreadOver = [&] {
        auto entries = goodPackage();
        for (int i = 0; i < 4; ++i)
            entries.push_back ({ "Audio/part" + std::to_string (i) + ".wav", std::string (900 << 10, 'a') });
        return rawZip (entries);
    }();
    // The date has a fraction of a second, which the manifest format does not accept.
    auto fractional = goodPackage();
    fractional[0].data = R"({"version":1,"appVersion":"1.0","sessionName":"Groove","createdAt":"2025-03-01T14:05:09.5Z","audioFiles":[]})";
    // The list of audio files is absent, not empty; the import treats it as required.
    auto noFiles = goodPackage();
    noFiles[0].data = R"({"version":1,"appVersion":"1.0","sessionName":"Groove","createdAt":"2025-03-01T14:05:09Z"})";
    auto latin1Session = goodPackage();
    // The byte E9 is an accented letter in Latin-1, but in UTF-8 it opens a longer sequence that
    // the following dot cannot continue.
    latin1Session[1].data = edit (clip ("Audio/caf\xE9.wav"));

    // The message need just be contained in the error. Depth counts the file name too:
    // "Audio/a/b/c/d/e/f.wav" has seven parts, one more than allowed. Folders that are merely
    // implied count as entries, so four entries that bring nine folders with them pass the limit
    // of 8. Names with a NUL are given with an explicit length, as the string would otherwise end
    // at that byte.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        { "an entry that climbs out", rawZip (with (goodPackage(), { "../evil.wav", "x" })), "Unzip failed: the entry \"../evil.wav\" would leave the package's folder" },
        { "a climb inside Audio", rawZip (with (goodPackage(), { "Audio/../../evil.wav", "x" })), "would leave the package's folder" },
        { "an absolute path", rawZip (with (goodPackage(), { "/tmp/evil.wav", "x" })), "would leave the package's folder" },
        { "a backslash path", rawZip (with (goodPackage(), { "Audio\\..\\..\\evil.wav", "x" })), "would leave the package's folder" },
        { "an empty component", rawZip (with (goodPackage(), { "Audio//a2.wav", "x" })), "would leave the package's folder" },
        { "a symbolic link", rawZip (with (goodPackage(), { "Audio/link.wav", "/etc/passwd", S_IFLNK | 0777 })), "Unzip failed: the entry \"Audio/link.wav\" is a symbolic link" },
        { "a named pipe", rawZip (with (goodPackage(), { "Audio/pipe", "", S_IFIFO | 0644 })), "is not a file or a folder" },
        { "a name twice", rawZip (with (goodPackage(), { "Audio/a.wav", "other" })), "Unzip failed: the package holds \"Audio/a.wav\" twice" },
        { "a folder twice", rawZip (with (goodPackage(), { "Audio/", "", S_IFDIR | 0755 })), "Unzip failed: the package holds \"Audio\" twice" },
        { "a NUL in an entry's name", rawZip (with (goodPackage(), { std::string ("Audio/b.wav\0.exe", 16), "x" })),
          "Unzip failed: the entry \"Audio/b.wav\"... has a NUL byte in its name" },
        { "names alike up to a NUL", rawZip (with (with (goodPackage(), { std::string ("Audio/c.wav\0x", 13), "x" }), { std::string ("Audio/c.wav\0y", 13), "y" })),
          "has a NUL byte in its name" },
        { "implied folders past the entry limit", rawZip ({ { "manifest.json", goodManifest }, { "session.dravoedit", goodSession }, { "Audio/a/b/c/d/e.wav", "x" }, { "Audio/p/q/r/s/t.wav", "x" } }),
          "Unzip failed: the package has more than 8 entries with its folders" },
        { "a name deeper than the limit", rawZip (with (goodPackage(), { "Audio/a/b/c/d/e/f.wav", "x" })),
          "Unzip failed: the entry \"Audio/a/b/c/d/e/f.wav\" lies 7 folders deep, deeper than 6" },
        { "a file where a folder must be", rawZip (with (goodPackage(), { "Audio/a.wav/x.wav", "x" })), "both as a file and as a folder" },
        { "a name that is not UTF-8", rawZip (with (goodPackage(), { "Audio/caf\xE9.wav", "x" })), "Unzip failed: an entry's name is not printable UTF-8 text" },
        { "an overlong slash in a name", rawZip (with (goodPackage(), { "Audio/\xC0\xAF"
                                                                        "etc",
                                                                        "x" })),
          "not printable UTF-8 text" },
        { "a line break in a name", rawZip (with (goodPackage(), { "Audio/a\nb.wav", "x" })), "not printable UTF-8 text" },
        { "a declared size over the limit", rawZip (with (goodPackage(), { "Audio/huge.wav", "x", S_IFREG | 0644, 0x7FFFFFFFu })), "Unzip failed: the entry \"Audio/huge.wav\" is larger than 1048576 bytes" },
        { "a zip bomb (2 MB of zeros in a few kB)", bigEntries, "Unzip failed: the entry \"Audio/zeros.wav\" is larger than 1048576 bytes" },
        { "more entries than the limit", manyEntries, "Unzip failed: the package has 12 entries, more than 8" },
        { "more bytes in all than the limit", spreadOver, "Unzip failed: the package unpacks to more than 3145728 bytes" },
        { "no manifest", rawZip ({ { "session.dravoedit", goodSession } }), "Invalid package: Missing manifest.json" },
        { "no session", rawZip ({ { "manifest.json", goodManifest }, { "Audio/a.wav", "x" } }), "Invalid package: Missing session.dravoedit" },
        { "not a zip at all", "PK\x03\x04 this is not really a zip", "Unzip failed: Not a zip archive" },
        { "an empty file", "", "Unzip failed: " },
        { "a date with a fraction", rawZip (fractional), "The manifest could not be read: " },
        { "a manifest without its files", rawZip (noFiles), "The manifest could not be read: " },
        { "a session that is not UTF-8", rawZip (latin1Session), "Invalid package: session.dravoedit is not UTF-8 text" },
    };
    // Lists the whole temporary tree apart from the package files that the test itself writes,
    // since those change with each row.
    const auto outsideIncoming = [this] {
        auto found = listTree (root);
        found.erase (std::remove_if (found.begin(), found.end(), [] (const std::string& p) { return p.rfind ("incoming", 0) == 0; }), found.end());
        return found;
    };
    // Taken once before the first import. Each row is compared with it, so something left by one
    // row cannot become the accepted state of the next.
    const auto before = outsideIncoming();
    for (const auto& c : cases)
    {
        const auto file = package ("hostile.dravopack", c.bytes);
        const auto imported = packages::importSession (file, sessions(), small, paths);
        EXPECT_TRUE (imported.result.failed()) << c.what;
        EXPECT_TRUE (imported.result.getErrorMessage().contains (c.message)) << c.what << ": " << imported.result.getErrorMessage();
        EXPECT_EQ (listTree (sessions()), std::vector<std::string>()) << c.what << ": nothing half-imported";
        EXPECT_EQ (outsideIncoming(), before) << c.what << ": nothing written anywhere else";
        EXPECT_FALSE (juce::File ("/tmp/evil.wav").exists()) << c.what;
    }

    // The same limits let a fair package through.
    const auto fair = packages::importSession (package ("fair.dravopack", rawZip (goodPackage())), sessions(), small, paths);
    EXPECT_TRUE (fair.result.wasOk()) << fair.result.getErrorMessage();
}

// Covers a size field that understates the data. Checking the declared size before unpacking is
// not enough here, so the amount that really comes out has to be watched too.
TEST_F (SessionPackages, AnEntryThatYieldsMoreThanItDeclaresIsCutOffAndRefused)
{
    // The central directory says 10 bytes; the deflated data holds 2 MB.
    PackageArchive::Writer w;
    w.addText ("manifest.json", goodManifest);
    w.addText ("session.dravoedit", goodSession);
    // Zeros shrink to a small stream, so the archive itself stays small while the entry unpacks to
    // 2 MiB.
    w.addText ("Audio/zeros.wav", std::string (2 << 20, '\0'));
    const auto file = root.getChildFile ("incoming/liar.dravopack");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (w.writeTo (file).wasOk());
    auto bytes = readBytes (file);
    const std::string name = "Audio/zeros.wav";
    // Finds each occurrence of the name and works back to the header in front of it, so the test
    // needs no zip parser. Stepping on by one byte ensures that the search ends.
    for (std::size_t at = bytes.find (name); at != std::string::npos; at = bytes.find (name, at + 1))
    {
        // The name follows 46 fixed bytes in a directory record and 30 in a local header. The
        // signature at that distance tells the two apart, and the comparison with at comes first
        // so that the subtraction cannot wrap below zero.
        const bool central = at >= 46 && bytes.compare (at - 46, 4, "PK\x01\x02") == 0;
        const bool local = at >= 30 && bytes.compare (at - 30, 4, "PK\x03\x04") == 0;
        if (! central && ! local)
            continue;
        // The unpacked size lies at byte 24 of a directory record and at byte 22 of a local
        // header. Counted from the name, that is 22 bytes back in the first case and 8 in the
        // second.
        const auto sizeField = at - (central ? 46 : 30) + (central ? 24 : 22);
        // A four-byte number with the low byte first, so 10 followed by three zeros reads as 10.
        // Both headers get the same value, so they agree with each other.
        bytes[sizeField] = 10;
        bytes[sizeField + 1] = bytes[sizeField + 2] = bytes[sizeField + 3] = 0;
    }
    writeBytes (file, bytes);

    const auto imported = packages::importSession (file, sessions(), {}, paths);
    EXPECT_TRUE (imported.result.failed());
    // The end of the message is left open: the test insists on the entry's name, not on the
    // wording of the reason.
    EXPECT_TRUE (imported.result.getErrorMessage().startsWith ("Unzip failed: the entry \"Audio/zeros.wav\" ")) << imported.result.getErrorMessage();
    EXPECT_EQ (listTree (sessions()), std::vector<std::string>());
}

// Installing the bundled demos imports each package of a folder under the name of its file, and
// one bad package does not stop the others.
TEST_F (SessionPackages, DemoSessionsAreImportedUnderTheirPackagesNames)
{
    const auto resources = root.getChildFile ("share");
    // The manifest inside says "Groove", so the expected name below proves that the file name
    // takes precedence.
    writeBytes (resources.getChildFile ("Star Wars Beat.dravopack"), rawZip (goodPackage()));
    writeBytes (resources.getChildFile ("Broken.dravopack"), "not a zip");
    // A good package whose extension is in capitals. It is not picked up, which is why a single
    // session is expected.
    writeBytes (resources.getChildFile ("notes.DRAVOPACK"), rawZip (goodPackage()));
    test::LogCapture logs;
    const auto installed = packages::installBundledDemoSessions (resources, SessionDirectoryManager::demoSessionsDirectory (paths), paths);
    ASSERT_EQ (installed.size(), 1u);
    EXPECT_EQ (installed[0].getFileName(), "Star Wars Beat.dravoedit");
    EXPECT_TRUE (logs.contains ("SessionPackageManager: Failed to install demo Broken.dravopack: Unzip failed: "));
    EXPECT_TRUE (logs.contains ("SessionPackageManager: Installed demo session: Star Wars Beat.dravoedit"));

    // The folder does not exist at this point; the next lines create it and ask again. Both cases
    // return an empty list and are not treated as errors.
    EXPECT_TRUE (packages::installBundledDemoSessions (root.getChildFile ("empty"), sessions(), paths).empty());
    ASSERT_TRUE (root.getChildFile ("empty").createDirectory().wasOk());
    EXPECT_TRUE (packages::installBundledDemoSessions (root.getChildFile ("empty"), sessions(), paths).empty());
    EXPECT_TRUE (logs.contains ("SessionPackageManager: No .dravopack files found in bundle Resources"));
}

// An import builds its session in a hidden staging folder, and a process that ends midway leaves
// that folder behind. Removal has to recognise such folders narrowly, by name, type and lock,
// because it deletes whole trees.
TEST_F (SessionPackages, WhatAnInterruptedImportLeftIsRemovedButNotARunningImportALinkOrAStrangersFolder)
{
    const auto uuid = [] { return juce::String (newUuidText()); };
    // Imitates an import stopped partway: a staging folder with a new id that already holds audio
    // and a session file.
    const auto halfBuilt = [&] {
        auto staging = sessions().getChildFile (".dravopack_import_" + uuid());
        writeBytes (staging.getChildFile ("Groove/Audio/a.wav"), wavBytes (0.05, 440));
        writeBytes (staging.getChildFile ("Groove.dravoedit"), goodSession);
        return staging;
    };
    const auto abandoned = halfBuilt();
    // The id is recognised in lower case as well, so this empty folder counts as the second
    // leftover.
    const auto lowerCase = sessions().getChildFile (".dravopack_import_" + uuid().toLowerCase());
    ASSERT_TRUE (lowerCase.createDirectory().wasOk());

    // One that an import still builds: it holds its folder locked.
    const auto running = halfBuilt();
    // A folder can be opened for reading just to get a descriptor, and the lock below is placed on
    // that.
    const int held = ::open (running.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE (held, 0);
    // Such a lock belongs to this opening of the folder, not to the process. Another opening
    // conflicts with it even inside the same program, so the test can play the part of an import
    // that runs elsewhere.
    ASSERT_EQ (::flock (held, LOCK_EX), 0);

    // Things of the same look that are not an import's leftovers.
    const auto elsewhere = root.getChildFile ("elsewhere");
    writeBytes (elsewhere.getChildFile ("keep.wav"), "x");
    // Has a perfect staging name but is a link to a folder with a file in it. Deleting through the
    // link would destroy that file.
    const auto link = sessions().getChildFile (".dravopack_import_" + uuid());
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // This and the next two each miss one condition: the id is not a UUID, the leading dot is
    // absent, or the entry is a file and not a folder.
    const auto notAUuid = sessions().getChildFile (".dravopack_import_1234");
    const auto visible = sessions().getChildFile ("dravopack_import_" + uuid());
    const auto aFile = sessions().getChildFile (".dravopack_import_" + uuid());
    ASSERT_TRUE (notAUuid.createDirectory().wasOk());
    ASSERT_TRUE (visible.createDirectory().wasOk());
    writeBytes (aFile, "x");

    test::LogCapture logs;
    // The abandoned folder and the lower-case one; the locked folder is passed over and not
    // counted.
    EXPECT_EQ (packages::removeLeftoverImports (sessions()), 2);
    EXPECT_FALSE (abandoned.exists());
    EXPECT_FALSE (lowerCase.exists());
    EXPECT_TRUE (logs.contains ("SessionPackageManager: Removed the leftovers of an interrupted import: " + abandoned.getFileName().toStdString()));
    EXPECT_TRUE (running.getChildFile ("Groove/Audio/a.wav").existsAsFile()) << "a running import keeps its folder";
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (elsewhere.getChildFile ("keep.wav").existsAsFile()) << "a link is never followed";
    EXPECT_TRUE (notAUuid.isDirectory());
    EXPECT_TRUE (visible.isDirectory());
    EXPECT_TRUE (aFile.existsAsFile());
    // A folder that does not exist has no leftovers, which is reported as zero.
    EXPECT_EQ (packages::removeLeftoverImports (root.getChildFile ("missing")), 0);

    // Once that import has ended, the next import into the folder clears what it left.
    ::close (held);
    // Closing the descriptor has released the lock, so the folder now looks abandoned. An import
    // does the same removal itself, without being asked.
    const auto imported = packages::importSession (package ("fair.dravopack", rawZip (goodPackage())), sessions(), {}, paths);
    ASSERT_TRUE (imported.result.wasOk()) << imported.result.getErrorMessage();
    // No number is added: the "Groove" of the half-built import lay inside its staging folder and
    // never took the name.
    EXPECT_EQ (imported.sessionFile.getFileName(), "Groove.dravoedit");
    EXPECT_FALSE (running.exists());
    EXPECT_TRUE (link.isSymbolicLink());
}

// A package can name any path in its session file. If an import kept such a path, the next export
// would pack that local file and send it out, so both directions are checked here.
TEST_F (SessionPackages, ImportedSourcesPointOnlyIntoTheNewSessionsAudioFolder)
{
    // A package whose session names files anywhere on the machine.
    auto entries = goodPackage();
    // Paths that are absolute, climb upwards, lack the audio folder or are written as a URL. Each
    // is cut to its last part, so "loops/b.wav" becomes "b.wav". A last part of ".." is no name,
    // and that clip ends up pointing to the audio folder itself.
    entries[1].data = edit (clip ("/home/someone/.ssh/id_rsa") + clip ("../../etc/passwd") + clip ("loops/b.wav") + clip ("/srv/x/..")
                            + clip ("Audio/../../../etc/shadow") + clip ("Audio/a.wav") + clip ("file:///etc/hosts"));
    const auto imported = packages::importSession (package ("far.dravopack", rawZip (entries)), sessions(), {}, paths);
    ASSERT_TRUE (imported.result.wasOk()) << imported.result.getErrorMessage();
    const auto audio = sessions().getChildFile ("Groove/Audio");
    // Gives the full path of a name inside the new audio folder, the form that an imported session
    // has to use.
    const auto in = [&] (const char* name) { return audio.getChildFile (name).getFullPathName().toStdString(); };
    EXPECT_EQ (readBytes (imported.sessionFile), edit (clip (in ("id_rsa")) + clip (in ("passwd")) + clip (in ("b.wav")) + clip (audio.getFullPathName().toStdString())
                                                       + clip (in ("shadow")) + clip (in ("a.wav")) + clip (in ("hosts"))));

    // The next export finds none of those files: nothing of the machine goes out under their names.
    const auto secret = root.getChildFile ("home/.ssh/id_rsa");
    // A file below the temporary home, outside the session's folder. Its text plays the part of
    // something private that must not end up in a package by accident.
    writeBytes (secret, "PRIVATE KEY");
    const auto song = sessions().getChildFile ("Song.dravoedit");
    writeBytes (sessions().getChildFile ("Song/Audio/own.wav"), wavBytes (0.05, 440));
    const auto xml = edit (clip (secret.getFullPathName().toStdString()) + clip (sessions().getChildFile ("Song/Audio/own.wav").getFullPathName().toStdString()));
    writeBytes (song, xml);
    // Can be asked before any export, so the user can be told which files lie outside and decide
    // about them.
    EXPECT_EQ (packages::filesOutsideSession (song, xml, paths), std::vector<std::string> { secret.getFullPathName().toStdString() });

    test::LogCapture logs;
    // With default options the outside file is left out, and the export still succeeds and reports
    // the path.
    const auto leftOut = packages::exportSession (song, xml, root.getChildFile ("Song.dravopack"), paths);
    ASSERT_TRUE (leftOut.result.wasOk()) << leftOut.result.getErrorMessage();
    EXPECT_EQ (leftOut.outsideSession, std::vector<std::string> { secret.getFullPathName().toStdString() }) << "named to the person";
    EXPECT_EQ (leftOut.audioFileCount, 1);
    EXPECT_TRUE (logs.contains ("Left out of the package, outside the session's folder: " + secret.getFullPathName().toStdString()));
    std::unique_ptr<PackageArchive::Reader> reader;
    ASSERT_TRUE (PackageArchive::Reader::open (root.getChildFile ("Song.dravopack"), {}, reader).wasOk());
    EXPECT_EQ (reader->find ("Audio/id_rsa"), nullptr);
    EXPECT_NE (reader->find ("Audio/own.wav"), nullptr);
    std::string packagedXml;
    ASSERT_TRUE (reader->read (*reader->find ("session.dravoedit"), 1 << 20, packagedXml).wasOk());
    // The clip keeps the file's name but loses its original path, so whoever opens the package
    // sees a missing file and not where it used to be.
    EXPECT_EQ (packagedXml, edit (clip ("Audio/id_rsa") + clip ("Audio/own.wav"))) << "the clip still points into the package, as missing audio";

    // A link inside the session's folder to a file outside it is outside too.
    ASSERT_TRUE (secret.createSymbolicLink (sessions().getChildFile ("Song/Audio/link.wav"), true));
    // The path looks as if it were inside the session's folder, so comparing path text alone would
    // let it pass. It has to be judged by the place the link leads to.
    const auto linked = edit (clip (sessions().getChildFile ("Song/Audio/link.wav").getFullPathName().toStdString()));
    EXPECT_EQ (packages::filesOutsideSession (song, linked, paths).size(), 1u);

    packages::ExportOptions include;
    // The one setting that lets outside files in; it is off in a default set of options.
    include.includeFilesOutsideSession = true;
    (void) root.getChildFile ("Song.dravopack").deleteFile();
    const auto included = packages::exportSession (song, xml, root.getChildFile ("Song.dravopack"), paths, include);
    ASSERT_TRUE (included.result.wasOk());
    // The file inside the session and the outside file, now that it has been asked for.
    EXPECT_EQ (included.audioFileCount, 2);
    ASSERT_TRUE (PackageArchive::Reader::open (root.getChildFile ("Song.dravopack"), {}, reader).wasOk());
    EXPECT_NE (reader->find ("Audio/id_rsa"), nullptr) << "only when the person chose it";
}

// Covers limits that hold without any special options: bytes that no file name can hold, the
// default depth, the size of the metadata, and a package path that is not a file.
TEST_F (SessionPackages, NamesWithANulDepthAndTheSidecarAreBounded)
{
    // Returns the whole error text, or the word "imported" on success, so one comparison covers
    // the outcome and the message. After a refusal the sessions folder has to be empty, which
    // assumes it was empty before.
    const auto refusedWith = [&] (const std::string& bytes, const packages::ImportOptions& options) {
        const auto imported = packages::importSession (package ("x.dravopack", bytes), sessions(), options, paths);
        if (imported.result.failed())
            EXPECT_EQ (listTree (sessions()), std::vector<std::string>()) << "nothing half-imported";
        return imported.result.failed() ? imported.result.getErrorMessage().toStdString() : std::string ("imported");
    };

    auto nulName = goodPackage();
    // In a raw string the escape stays as six plain characters. It turns into a real NUL when the
    // JSON is parsed, so the manifest is valid JSON with an unusable name.
    nulName[0].data = R"({"version":1,"appVersion":"1.0","sessionName":"Groove\u0000.exe","createdAt":"2025-03-01T14:05:09Z","audioFiles":["a.wav"]})";
    EXPECT_EQ (refusedWith (rawZip (nulName), {}), "Invalid package: the manifest's session name has a NUL byte in it, which no file name can hold");
    auto nulFile = goodPackage();
    // The same rule for the list of audio files, with the NUL at the very end, where it is easiest
    // to miss.
    nulFile[0].data = R"({"version":1,"appVersion":"1.0","sessionName":"Groove","createdAt":"2025-03-01T14:05:09Z","audioFiles":["a.wav\u0000"]})";
    EXPECT_EQ (refusedWith (rawZip (nulFile), {}), "Invalid package: the manifest names an audio file with a NUL byte in its name, which no file name can hold");

    // Depth: 33 folders deep is refused by default, 32 taken.
    std::string deep = "Audio";
    // Gives 31 parts, the first folder and 30 below it. Adding a folder and a file makes 33, one
    // too many, while adding a file alone makes 32 and is accepted.
    for (int i = 0; i < 30; ++i)
        deep += "/d";
    EXPECT_EQ (refusedWith (rawZip (with (goodPackage(), { deep + "/x/y.wav", "y" })), {}),
               "Unzip failed: the entry \"" + deep + "/x/y.wav\" lies 33 folders deep, deeper than 32");
    EXPECT_EQ (refusedWith (rawZip (with (goodPackage(), { deep + "/y.wav", "y" })), {}), "imported");
    // The accepted package has left a session here, and the refusal checks that follow expect an
    // empty folder.
    ASSERT_TRUE (sessions().deleteRecursively());
    ASSERT_TRUE (sessions().createDirectory().wasOk());

    // A sidecar larger than a sidecar may be never arrives.
    const auto big = [&] {
        PackageArchive::Writer w;
        w.addText ("manifest.json", goodManifest);
        w.addText ("session.dravoedit", goodSession);
        // The text around the padding has 11 characters, nine in front and two behind, so the
        // sidecar ends up exactly 11 bytes over the limit. The expected message below repeats that
        // sum.
        w.addText ("metadata.json", "{\"pad\": \"" + std::string ((std::size_t) SessionMetadataSidecar::maximumBytes, ' ') + "\"}");
        const auto file = root.getChildFile ("incoming/big.dravopack");
        (void) file.getParentDirectory().createDirectory();
        (void) file.deleteFile();
        EXPECT_TRUE (w.writeTo (file).wasOk());
        return readBytes (file);
    }();
    EXPECT_EQ (refusedWith (big, {}), "Invalid package: metadata.json holds " + std::to_string (SessionMetadataSidecar::maximumBytes + 11)
                                          + " bytes, more than the 16 MB a session's metadata may have");

    // A named pipe where the package should be is refused without waiting for a writer.
    const auto pipe = root.getChildFile ("incoming/pipe.dravopack");
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does so
    // here, so an import that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto fromPipe = packages::importSession (pipe, sessions(), {}, paths);
    EXPECT_TRUE (fromPipe.result.failed());
    EXPECT_TRUE (fromPipe.result.getErrorMessage().contains ("is not a regular file")) << fromPipe.result.getErrorMessage();
}

// The progress callback has two jobs: it hears how much is done, and its return value decides
// whether the import goes on.
TEST_F (SessionPackages, AnImportTellsItsProgressAndStopsWhenAskedLeavingNothing)
{
    auto entries = goodPackage();
    // Five more audio files make nine entries in all, so that there are enough steps to report.
    for (int i = 0; i < 5; ++i)
        entries.push_back ({ "Audio/" + std::to_string (i) + ".wav", wavBytes (0.05, 200 + i) });
    const auto bytes = rawZip (entries);

    std::vector<double> told;
    packages::ImportOptions watched;
    // Returning true lets the import continue; the shares are collected to check the whole
    // sequence afterwards.
    watched.progress = [&] (double share) {
        told.push_back (share);
        return true;
    };
    const auto imported = packages::importSession (package ("p.dravopack", bytes), sessions(), watched, paths);
    ASSERT_TRUE (imported.result.wasOk()) << imported.result.getErrorMessage();
    // A lower bound and not an exact count, so the import is free to report more often.
    ASSERT_GE (told.size(), 7u);
    // Equal neighbours are allowed, but the share must never go back. It starts above zero and
    // ends at exactly 1, so a progress bar fills completely.
    EXPECT_TRUE (std::is_sorted (told.begin(), told.end()));
    EXPECT_GT (told.front(), 0.0);
    EXPECT_DOUBLE_EQ (told.back(), 1.0);

    // Removes the session from the first half, so that the empty listing at the end can be put
    // down to the stopped import.
    ASSERT_TRUE (sessions().deleteRecursively());
    ASSERT_TRUE (sessions().createDirectory().wasOk());
    int calls = 0;
    packages::ImportOptions stopped;
    // Agrees to go on twice and refuses on the third call.
    stopped.progress = [&] (double) { return ++calls < 3; };
    const auto cancelled = packages::importSession (package ("p.dravopack", bytes), sessions(), stopped, paths);
    EXPECT_TRUE (cancelled.result.failed());
    EXPECT_EQ (cancelled.result.getErrorMessage(), packages::Error::cancelled());
    // Still three, which shows that the import did not ask again once it had been told to stop.
    EXPECT_EQ (calls, 3);
    EXPECT_EQ (listTree (sessions()), std::vector<std::string>()) << "a stopped import leaves nothing";
}
