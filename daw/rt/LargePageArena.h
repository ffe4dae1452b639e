#pragma once
// Memory for the large buffers the audio thread streams through every block
// (the read-ahead rings of hundreds of clips): carved out of chunks aligned
// to 2 MB that the kernel is asked (madvise) to back with huge pages. A
// ring of a few hundred KB in pages of 4 KB costs a page walk for nearly
// every block it serves, and with hundreds of rings those walks miss the
// processor's translation cache every block; in huge pages a few hundred
// rings fit in as many translations as a handful of them took before.
//
// Allocating and freeing take a lock and may map memory: message thread or
// a reader thread, never the audio thread. A block's memory is touched once
// when it is handed out (so the kernel faults it in there, never on the
// audio thread). Where the kernel maps no memory for a chunk, a block comes
// from the ordinary heap instead; where it grants no huge pages, the chunk's
// ordinary pages serve just the same.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace daw
{

class LargePageArena
{
public:
    // The huge page the chunks are aligned to, and the size of a chunk
    // (larger requests get a chunk of their own, a whole number of pages).
    static constexpr std::size_t kPageBytes = std::size_t (2) << 20;
    static constexpr std::size_t kChunkBytes = 16 * kPageBytes;
    // Blocks start and end on this (a small page: neighbours never share one).
    static constexpr std::size_t kBlockAlign = 4096;

    // One piece of the arena, handed back when destroyed. Move only.
    class Block
    {
    public:
        Block() = default;
        Block (Block&& other) noexcept { *this = std::move (other); }
        Block& operator= (Block&& other) noexcept;
        Block (const Block&) = delete;
        Block& operator= (const Block&) = delete;
        ~Block() { release(); }

        void* data() const noexcept { return ptr; }
        std::size_t size() const noexcept { return bytes; }
        // Whether it lies in a chunk the arena mapped (else: the ordinary heap).
        bool inChunk() const noexcept { return owner != nullptr && chunk >= 0; }
        void release() noexcept;

    private:
        friend class LargePageArena;
        LargePageArena* owner = nullptr;
        void* ptr = nullptr;
        std::size_t bytes = 0;
        int chunk = -1; // -1: from the heap
    };

    LargePageArena() = default;
    ~LargePageArena();
    LargePageArena (const LargePageArena&) = delete;
    LargePageArena& operator= (const LargePageArena&) = delete;

    // The process's arena, for the read-ahead rings.
    static LargePageArena& shared();

    // At least `bytes` (rounded up to kBlockAlign), zeroed. Never the audio thread.
    Block allocate (std::size_t bytes);

    struct Stats
    {
        int chunks = 0;             // mapped now
        std::size_t chunkBytes = 0; // their size in all
        std::size_t usedBytes = 0;  // handed out of them
        int chunksAdvised = 0;      // of them, ones the kernel took the huge-page advice for
        int heapBlocks = 0;         // handed out of the ordinary heap (no chunk could be mapped)
    };
    Stats getStats() const;

    // Tests: make chunk mapping fail, as on a kernel that refuses it.
    void setMappingRefused (bool refused);

private:
    struct Chunk
    {
        char* base = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
        bool advised = false;
        std::map<std::size_t, std::size_t> free; // offset -> length, adjacent ones merged
    };
    void give (int chunk, void* ptr, std::size_t bytes) noexcept;
    int mapChunk (std::size_t bytes); // its index, or -1
    static bool takeFrom (Chunk&, std::size_t bytes, std::size_t& offset);

    mutable std::mutex lock;
    std::vector<std::unique_ptr<Chunk>> chunks; // null where a chunk was given back
    int heapBlocks = 0;
    bool mappingRefused = false;
};

} // namespace daw

namespace daw
{

// Small objects the audio thread reads every block (a track's node in the
// graph, its clip, reader, fader and meter and their parameters): derived
// from this, they are carved out of the LargePageArena instead of the
// ordinary heap, one after another as they are made, so the objects of a
// track lie side by side and those of hundreds of tracks in a few huge
// pages. Making and deleting them takes a lock: never on the audio thread
// (as with the ordinary heap). Freed memory is kept for the next objects of
// its size. Built with a sanitizer, the ordinary heap, which it watches.
struct InLargePages
{
    static void* operator new (std::size_t bytes);
    static void operator delete (void* p, std::size_t bytes) noexcept;
    static void* operator new (std::size_t bytes, std::align_val_t);
    static void operator delete (void* p, std::size_t bytes, std::align_val_t) noexcept;

    // The pieces handed out, and how many of the arena's bytes hold them (for tests and the bench).
    static std::size_t getNumObjects() noexcept;
    static std::size_t getPoolBytes() noexcept;
    // Whether p lies in the pool (rather than the ordinary heap).
    static bool isInPool (const void* p) noexcept;
    // The most an object may take from the pool (larger ones use the ordinary heap).
    static constexpr std::size_t kMaxBytes = 16384;
    static constexpr std::size_t kAlign = 64;
};

} // namespace daw
