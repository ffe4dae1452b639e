#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korimbale
{

/** Audio files chosen by the user copied into a session's audio folder. */
namespace AudioImport
{
/** The largest sound file copied (a WAV or AIFF file holds no more). */
inline constexpr std::uint64_t largestSoundFileBytes = std::uint64_t (4) << 30;
/** What a copy leaves free on the disk at least. */
inline constexpr std::uint64_t spareDiskBytes = std::uint64_t (256) << 20;

/** A copy under a hidden name of the program's own beside the name it is
    to have (".<name>_temp<digits>.<ext>"), whole and on the disk, that
    takes that name only when the session takes the sound (adopt). One let
    go of before then is removed, so a copy that no session takes (an
    import cancelled, a window closed, the program quitting) never lies
    there under a name a session could know; one that a kill leaves keeps
    its hidden name, which the session's next open removes. */
class HeldCopy
{
public:
    /** `firstName`: the file whose numbered names ("name 2.wav" ...) the
        copy takes when its wanted name has been taken (the wanted one by
        default). */
    HeldCopy (juce::File hiddenFile, juce::File wantedFile, juce::File firstName = {});
    ~HeldCopy();

    HeldCopy (const HeldCopy&) = delete;
    HeldCopy& operator= (const HeldCopy&) = delete;

    const juce::File& hiddenFile() const noexcept { return hidden; }
    const juce::File& wantedFile() const noexcept { return wanted; }

    /** Gives the copy its name: the wanted one, or where a file has taken
        that meanwhile, the first free of "name 2.wav", "name 3.wav" ...;
        never over a file. `adopted` is the file it became. Once only. */
    juce::Result adopt (juce::File& adopted);
    /** Removes the copy now, unless it was adopted. */
    void discard();

private:
    juce::File hidden, wanted, first;
    std::atomic<bool> settled { false };
};

struct Copied
{
    /** The file names in the folder, one per file that was copied (or
        already lay there), in the order chosen. */
    std::vector<std::string> names;
    /** The chosen files behind `names`, in the same order. */
    juce::Array<juce::File> sources;
    /** Per name: whether this call made the file (a failed import removes
        only those, never a file that was there before). */
    std::vector<bool> madeNow;
    /** Per name, with copies held (copyIntoFolder's `holdCopies`): the copy
        that still waits under its hidden name, or null for a file that
        already lay there. Empty otherwise. */
    std::vector<std::shared_ptr<HeldCopy>> held;
    /** The files that were not copied, each with the reason, for the person. */
    std::vector<std::pair<juce::File, juce::String>> notCopied;
    /** The progress function asked to stop: the file in hand was not copied
        (nothing of it is left) and the files after it were not looked at. */
    bool cancelled = false;
};

/** Told how far the copying has come (bytes copied and bytes to copy in
    all), from the copying thread; answers false to stop it. */
using Progress = std::function<bool (std::uint64_t copied, std::uint64_t total)>;

/** Why the file is not copied as a sound file (empty when it may be): only
    a regular file of at most largestSoundFileBytes is. Never opens it, so a
    named pipe or a device does not block. */
juce::String refusalOf (const juce::File& file);

/** The bytes copyIntoFolder would copy for these files (the ones it may copy). */
std::uint64_t bytesToCopy (const juce::Array<juce::File>& files);

/** Copies each file into the folder, off the message thread (it may take
    long). A file that already lies there is taken as it is; a file of the
    same name with other content is never replaced (a clip of the session may
    play it), the copy is named "name 2.wav" instead; identical content is
    taken as it is. Only regular files of a bounded size are copied, each
    through a temporary file that becomes the copy only once it is whole, and
    only while the disk keeps spareDiskBytes free. A failed copy is logged
    ("Error copying ...") and left out, with its reason in `notCopied`.
    With `holdCopies` each copy stays under its temporary name, held in
    `held`, until whoever places it adopts it. */
Copied copyIntoFolder (const juce::Array<juce::File>& files, const juce::File& folder, const Progress& progress = {}, bool holdCopies = false);

/** Whether a copy waits under its hidden name beside `target` to take its
    name (a HeldCopy not adopted yet, or one a kill left): that name is
    taken for every other file. */
bool isAwaited (const juce::File& target);

/** The file of that name in the folder when nothing lies there (and no copy
    waits for that name), else the first of "name 2.wav", "name 3.wav" ...
    that is free: a file the session may play is never replaced. */
juce::File firstFreeFile (const juce::File& folder, const juce::String& fileName);

/** The audio file patterns the import offers. */
inline constexpr const char* filePatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.aac";
} // namespace AudioImport

} // namespace korimbale
