#include "daw/playback/MappedPcm16File.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace daw
{

namespace
{
// The mappings the bus-error handler knows: [begin, end) in whole pages. A
// slot is free while its begin is 0. Slots are read by the handler on any
// thread at any moment, so everything in them is atomic and never locked.
struct Slot
{
    std::atomic<bool> taken { false };
    std::atomic<std::uintptr_t> begin { 0 }, end { 0 };
    std::atomic<bool> cut { false };
};
constexpr int kSlots = 8192;
std::array<Slot, kSlots> slots;

struct sigaction previousAction
{};
std::uintptr_t pageBytes = 4096; // set before the handler is installed

void onBusError (int sig, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<std::uintptr_t> (info->si_addr);
    const auto page = pageBytes;
    for (auto& s : slots)
    {
        const auto begin = s.begin.load (std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= s.end.load (std::memory_order_relaxed))
            continue;
        // The file ends before here now: zero pages from the faulting one to
        // the mapping's end, and the read that faulted goes on over them. (A
        // system call of its own, not the library's wrapper, which a checking
        // build may watch inside signal handlers.)
        const auto from = at & ~(page - 1);
        const auto result = ::syscall (SYS_mmap, from, s.end.load (std::memory_order_relaxed) - from, PROT_READ,
                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (result != -1)
        {
            s.cut.store (true, std::memory_order_relaxed);
            return;
        }
        break;
    }
    // Not one of ours (or it could not be mended): as before this handler.
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr)
        return previousAction.sa_sigaction (sig, info, context);
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN)
        return previousAction.sa_handler (sig);
    // The default: the faulting access runs again and ends the process as it would have.
    struct sigaction fallback
    {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset (&fallback.sa_mask);
    ::sigaction (SIGBUS, &fallback, nullptr);
}

bool installHandler()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once (once, [] {
        pageBytes = (std::uintptr_t)::sysconf (_SC_PAGESIZE);
        struct sigaction action
        {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&action.sa_mask);
        installed = ::sigaction (SIGBUS, &action, &previousAction) == 0;
    });
    return installed;
}

std::uint32_t le32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24;
}
std::uint16_t le16 (const unsigned char* p) noexcept { return (std::uint16_t) (p[0] | p[1] << 8); }

// A WAV file's 16-bit PCM layout as its header gives it.
struct Pcm16Layout
{
    int channels = 0;
    std::uint32_t sampleRate = 0;
    off_t dataStart = 0;
    std::uint64_t dataBytes = 0; // as the header says: the file may hold less
};

// Where a WAV file's 16-bit PCM frames start, how many bytes of them the
// header says there are, and its channels and rate; false for anything else.
bool findPcm16Data (int fd, Pcm16Layout& layout)
{
    unsigned char head[12];
    if (::pread (fd, head, 12, 0) != 12 || std::memcmp (head, "RIFF", 4) != 0 || std::memcmp (head + 8, "WAVE", 4) != 0)
        return false;
    bool pcm16 = false;
    off_t at = 12;
    for (unsigned char chunk[8]; ::pread (fd, chunk, 8, at) == 8; at += 8 + (off_t) ((le32 (chunk + 4) + 1ull) & ~1ull))
    {
        const std::uint32_t size = le32 (chunk + 4);
        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            unsigned char fmt[26] {};
            if (size < 16 || ::pread (fd, fmt, std::min<size_t> (size, sizeof fmt), at + 8) < 16)
                return false;
            const int tag = le16 (fmt);
            // An extensible header names its samples' format in its first two bytes of the GUID.
            const bool integer = tag == 1 || (tag == 0xfffe && size >= 26 && le16 (fmt + 24) == 1);
            layout.channels = le16 (fmt + 2);
            layout.sampleRate = le32 (fmt + 4);
            pcm16 = integer && layout.channels > 0 && le16 (fmt + 12) == 2 * layout.channels && le16 (fmt + 14) == 16;
            if (! pcm16)
                return false;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            layout.dataStart = at + 8;
            layout.dataBytes = size;
            return pcm16 && layout.dataStart % 2 == 0;
        }
    }
    return false;
}
} // namespace

std::unique_ptr<MappedPcm16File> MappedPcm16File::map (int fd, int channels, std::uint32_t sampleRate,
                                                       off_t dataStart, juce::int64 frames)
{
    const auto length = (size_t) dataStart + (size_t) ((std::uint64_t) frames * (std::uint64_t) channels * 2);
    void* base = ::mmap (nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED)
        return nullptr;
    std::unique_ptr<MappedPcm16File> m (new MappedPcm16File());
    m->base = base;
    m->length = length;
    m->frames = reinterpret_cast<const std::int16_t*> (static_cast<const char*> (base) + dataStart);
    m->numFrames = frames;
    m->numChannels = channels;
    m->sampleRate = sampleRate;
    struct stat st
    {};
    if (::fstat (fd, &st) == 0)
    {
        m->device = (std::uint64_t) st.st_dev;
        m->inode = (std::uint64_t) st.st_ino;
    }
    const auto page = (size_t) pageBytes;
    for (int i = 0; i < kSlots && m->slot < 0; ++i)
        if (! slots[(size_t) i].taken.exchange (true, std::memory_order_acq_rel))
        {
            auto& s = slots[(size_t) i];
            s.cut.store (false, std::memory_order_relaxed);
            s.end.store (reinterpret_cast<std::uintptr_t> (base) + (length + page - 1) / page * page, std::memory_order_relaxed);
            s.begin.store (reinterpret_cast<std::uintptr_t> (base), std::memory_order_release);
            m->slot = i;
        }
    // A mapping the handler does not know is not safe to read.
    if (m->slot < 0)
        m.reset();
    return m;
}

namespace
{
// A regular file open for reading without waiting (a named pipe put under
// a file's name would otherwise hold the opening thread until someone
// writes to it), or -1; closed when done with (a mapping keeps what it maps).
int openRegular (const char* path) noexcept
{
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st
    {};
    if (fd >= 0 && (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode)))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

struct OpenFile
{
    explicit OpenFile (const juce::File& file) : fd (openRegular (file.getFullPathName().toRawUTF8())) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close (fd);
    }
    // The bytes a regular file holds now, or -1.
    std::int64_t size() const
    {
        struct stat st
        {};
        return fd >= 0 && ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) ? (std::int64_t) st.st_size : -1;
    }
    const int fd;
};

bool canMap (int numChannels) noexcept
{
    // The samples are used as the machine's own integers.
    return std::endian::native == std::endian::little && numChannels >= 1 && installHandler();
}
} // namespace

std::unique_ptr<MappedPcm16File> MappedPcm16File::open (const juce::File& file, int numChannels, juce::int64 frames)
{
    if (frames <= 0 || ! canMap (numChannels))
        return nullptr;
    const OpenFile f (file);
    Pcm16Layout layout;
    const auto size = f.size();
    if (f.fd < 0 || ! findPcm16Data (f.fd, layout) || layout.channels != numChannels || size <= (std::int64_t) layout.dataStart)
        return nullptr;
    // Only what the file holds now: a header may claim more than that.
    const auto frameBytes = (std::uint64_t) numChannels * 2;
    const auto held = std::min (layout.dataBytes, (std::uint64_t) size - (std::uint64_t) layout.dataStart) / frameBytes;
    if (held < (std::uint64_t) frames)
        return nullptr;
    auto m = map (f.fd, numChannels, layout.sampleRate, layout.dataStart, frames);
    if (m != nullptr)
        m->file = file;
    return m;
}

std::unique_ptr<MappedPcm16File> MappedPcm16File::openWav (const juce::File& file)
{
    if (! file.hasFileExtension ("wav;bwf"))
        return nullptr;
    const OpenFile f (file);
    Pcm16Layout layout;
    if (f.fd < 0 || ! findPcm16Data (f.fd, layout) || layout.channels > kMostChannels || ! canMap (layout.channels)
        || layout.sampleRate == 0)
        return nullptr;
    // Only a header that agrees with the file: one that claims more frames
    // than it holds (a recording cut off) is read as the format reader reads it.
    const auto size = f.size();
    const auto frameBytes = (std::uint64_t) layout.channels * 2;
    if (size < 0 || layout.dataBytes < frameBytes || layout.dataBytes > (std::uint64_t) size - (std::uint64_t) layout.dataStart)
        return nullptr;
    auto m = map (f.fd, layout.channels, layout.sampleRate, layout.dataStart, (juce::int64) (layout.dataBytes / frameBytes));
    if (m != nullptr)
        m->file = file;
    return m;
}

bool MappedPcm16File::isSameFile (int fd) const noexcept
{
    struct stat st
    {};
    return inode != 0 && fd >= 0 && ::fstat (fd, &st) == 0 && (std::uint64_t) st.st_dev == device && (std::uint64_t) st.st_ino == inode;
}

int MappedPcm16File::openAgain() const noexcept
{
    const int fd = openRegular (file.getFullPathName().toRawUTF8());
    if (fd >= 0 && ! isSameFile (fd))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

MappedPcm16File::~MappedPcm16File()
{
    if (slot >= 0)
    {
        auto& s = slots[(size_t) slot];
        s.begin.store (0, std::memory_order_release);
        s.end.store (0, std::memory_order_relaxed);
        s.taken.store (false, std::memory_order_release);
    }
    if (base != nullptr)
        ::munmap (base, length);
}

bool MappedPcm16File::wasCut() const noexcept
{
    return slot >= 0 && slots[(size_t) slot].cut.load (std::memory_order_relaxed);
}

} // namespace daw
