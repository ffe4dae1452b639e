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

// Where a WAV file's 16-bit PCM frames of `channels` channels start, and how
// many bytes of them the header says there are; false for anything else.
bool findPcm16Data (int fd, int channels, off_t& dataStart, std::uint64_t& dataBytes)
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
            pcm16 = integer && le16 (fmt + 2) == channels && le16 (fmt + 12) == 2 * channels && le16 (fmt + 14) == 16;
            if (! pcm16)
                return false;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            dataStart = at + 8;
            dataBytes = size;
            return pcm16 && dataStart % 2 == 0;
        }
    }
    return false;
}
} // namespace

std::unique_ptr<MappedPcm16File> MappedPcm16File::open (const juce::File& file, int numChannels, juce::int64 frames)
{
    // The samples are used as the machine's own integers.
    if constexpr (std::endian::native != std::endian::little)
        return nullptr;
    if (numChannels < 1 || frames <= 0 || ! installHandler())
        return nullptr;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<MappedPcm16File> m;
    off_t dataStart = 0;
    std::uint64_t dataBytes = 0;
    struct stat st
    {};
    const auto frameBytes = (std::uint64_t) numChannels * 2;
    if (findPcm16Data (fd, numChannels, dataStart, dataBytes) && ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode)
        && (std::uint64_t) st.st_size > (std::uint64_t) dataStart)
    {
        // Only what the file holds now: a header may claim more than that.
        const auto held = std::min (dataBytes, (std::uint64_t) st.st_size - (std::uint64_t) dataStart) / frameBytes;
        if (held >= (std::uint64_t) frames)
        {
            const auto length = (size_t) dataStart + (size_t) ((std::uint64_t) frames * frameBytes);
            void* base = ::mmap (nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
            if (base != MAP_FAILED)
            {
                m.reset (new MappedPcm16File());
                m->base = base;
                m->length = length;
                m->frames = reinterpret_cast<const std::int16_t*> (static_cast<const char*> (base) + dataStart);
                m->numFrames = frames;
                const auto page = (size_t) pageBytes;
                for (int i = 0; i < kSlots && m->slot < 0; ++i)
                    if (! slots[(size_t) i].taken.exchange (true, std::memory_order_acq_rel))
                    {
                        auto& s = slots[(size_t) i];
                        s.cut.store (false, std::memory_order_relaxed);
                        s.end.store (reinterpret_cast<std::uintptr_t> (base) + (length + page - 1) / page * page,
                                     std::memory_order_relaxed);
                        s.begin.store (reinterpret_cast<std::uintptr_t> (base), std::memory_order_release);
                        m->slot = i;
                    }
                // A mapping the handler does not know is not safe to read.
                if (m->slot < 0)
                    m.reset();
            }
        }
    }
    ::close (fd);
    return m;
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
