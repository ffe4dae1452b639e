#include "daw/rt/LargePageArena.h"

#include "daw/rt/AllocationCounter.h"
#include "daw/rt/LargePageMapping.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace daw
{

namespace
{
std::size_t roundUp (std::size_t n, std::size_t to) noexcept
{
    return (n + to - 1) / to * to;
}
} // namespace

void* mapLargePages (std::size_t bytes, bool* advised) noexcept
{
    constexpr auto page = LargePageArena::kPageBytes;
    bytes = roundUp (bytes, page);
    if (bytes == 0)
        return nullptr;
    // A page longer than asked, then cut to the boundary.
    void* raw = ::mmap (nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*> (raw);
    auto* base = reinterpret_cast<char*> (roundUp (reinterpret_cast<std::uintptr_t> (start), page));
    if (base > start)
        ::munmap (start, (std::size_t) (base - start));
    if (auto* tail = base + bytes; tail < start + bytes + page)
        ::munmap (tail, (std::size_t) (start + bytes + page - tail));
    bool took = false;
#ifdef MADV_HUGEPAGE
    // A hint: where the system has no huge pages free it gives small ones.
    took = ::madvise (base, bytes, MADV_HUGEPAGE) == 0;
#endif
    if (advised != nullptr)
        *advised = took;
    return base;
}

void unmapLargePages (void* base, std::size_t bytes) noexcept
{
    if (base != nullptr)
        ::munmap (base, roundUp (bytes, LargePageArena::kPageBytes));
}

LargePageArena::Block& LargePageArena::Block::operator= (Block&& other) noexcept
{
    if (this != &other)
    {
        release();
        owner = other.owner;
        ptr = other.ptr;
        bytes = other.bytes;
        chunk = other.chunk;
        other.owner = nullptr;
        other.ptr = nullptr;
        other.bytes = 0;
        other.chunk = -1;
    }
    return *this;
}

void LargePageArena::Block::release() noexcept
{
    if (ptr != nullptr)
        owner->give (chunk, ptr, bytes);
    owner = nullptr;
    ptr = nullptr;
    bytes = 0;
    chunk = -1;
}

LargePageArena::~LargePageArena()
{
    // Blocks outliving their arena would hand memory back to nothing: only the
    // shared arena lives that long, and it is never destroyed before them.
    for (auto& c : chunks)
        if (c != nullptr)
            ::munmap (c->base, c->size);
}

LargePageArena& LargePageArena::shared()
{
    // Never destroyed: rings freed during the program's exit still give
    // their blocks back to it.
    static auto* arena = new LargePageArena();
    return *arena;
}

void LargePageArena::setMappingRefused (bool refused)
{
    const std::scoped_lock l (lock);
    mappingRefused = refused;
}

bool LargePageArena::takeFrom (Chunk& c, std::size_t bytes, std::size_t& offset)
{
    // First fit: rings of one session are mostly of one size, so the holes a
    // freed ring leaves are taken by the next ring of the same size.
    for (auto it = c.free.begin(); it != c.free.end(); ++it)
        if (it->second >= bytes)
        {
            offset = it->first;
            const std::size_t left = it->second - bytes;
            c.free.erase (it);
            if (left > 0)
                c.free.emplace (offset + bytes, left);
            c.used += bytes;
            return true;
        }
    return false;
}

int LargePageArena::mapChunk (std::size_t bytes)
{
    if (mappingRefused)
        return -1;
    // Mapped a page longer than asked, then cut to the 2 MB boundary: the
    // kernel backs only whole aligned huge pages with a huge page.
    const std::size_t size = roundUp (std::max (bytes, kChunkBytes), kPageBytes);
    bool advised = false;
    auto* base = static_cast<char*> (mapLargePages (size, &advised));
    if (base == nullptr)
        return -1;

    auto c = std::make_unique<Chunk>();
    c->base = base;
    c->size = size;
    c->advised = advised;
    c->free.emplace (0, size);
    // Not touched here: a block is zeroed when handed out, which faults in
    // its pages then, off the audio thread; a chunk touched whole would hold
    // 32 MB of memory for the first few rings of a small session.
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i] == nullptr)
        {
            chunks[i] = std::move (c);
            return (int) i;
        }
    chunks.push_back (std::move (c));
    return (int) chunks.size() - 1;
}

LargePageArena::Block LargePageArena::allocate (std::size_t bytes)
{
    const std::size_t size = roundUp (std::max<std::size_t> (bytes, 1), kBlockAlign);
    Block b;
    b.bytes = size;
    {
        const std::scoped_lock l (lock);
        int chunk = -1;
        std::size_t offset = 0;
        for (size_t i = 0; i < chunks.size() && chunk < 0; ++i)
            if (chunks[i] != nullptr && takeFrom (*chunks[i], size, offset))
                chunk = (int) i;
        if (chunk < 0)
            if (chunk = mapChunk (size); chunk >= 0 && ! takeFrom (*chunks[(size_t) chunk], size, offset))
                chunk = -1;
        if (chunk >= 0)
        {
            b.owner = this;
            b.chunk = chunk;
            b.ptr = chunks[(size_t) chunk]->base + offset;
            // A block given back holds what its last owner wrote.
            std::memset (b.ptr, 0, size);
            return b;
        }
        ++heapBlocks;
    }
    b.ptr = ::operator new (size, std::align_val_t (kBlockAlign));
    std::memset (b.ptr, 0, size);
    // Given back through the arena too, which counts it.
    b.owner = this;
    b.chunk = -1;
    return b;
}

void LargePageArena::give (int chunk, void* ptr, std::size_t bytes) noexcept
{
    const std::scoped_lock l (lock);
    if (chunk < 0)
    {
        --heapBlocks;
        ::operator delete (ptr, std::align_val_t (kBlockAlign));
        return;
    }
    auto& c = *chunks[(size_t) chunk];
    std::size_t offset = (std::size_t) (static_cast<char*> (ptr) - c.base);
    std::size_t length = bytes;
    // Merged with the free pieces on either side.
    auto next = c.free.lower_bound (offset);
    if (next != c.free.end() && next->first == offset + length)
    {
        length += next->second;
        next = c.free.erase (next);
    }
    if (next != c.free.begin())
        if (auto prev = std::prev (next); prev->first + prev->second == offset)
        {
            offset = prev->first;
            length += prev->second;
            c.free.erase (prev);
        }
    c.free.emplace (offset, length);
    c.used -= bytes;
    // An empty chunk goes back to the system (a session closed gives its
    // memory back), but for one kept for the next rings: a graph built
    // again frees its old rings just after making the new ones.
    if (c.used == 0)
        for (size_t i = 0; i < chunks.size(); ++i)
            if ((int) i != chunk && chunks[i] != nullptr && chunks[i]->used == 0)
            {
                ::munmap (c.base, c.size);
                chunks[(size_t) chunk].reset();
                break;
            }
}

LargePageArena::Stats LargePageArena::getStats() const
{
    const std::scoped_lock l (lock);
    Stats s;
    for (const auto& c : chunks)
        if (c != nullptr)
        {
            ++s.chunks;
            s.chunkBytes += c->size;
            s.usedBytes += c->used;
            s.chunksAdvised += c->advised ? 1 : 0;
        }
    s.heapBlocks = heapBlocks;
    return s;
}

} // namespace daw

namespace daw
{

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOrdinaryHeap = true;
#else
constexpr bool kOrdinaryHeap = false;
#endif

// Pieces of whole kAlign lines, a free list per size, carved from 2 MB blocks of the arena.
struct ObjectPool
{
    static constexpr std::size_t kSizes = InLargePages::kMaxBytes / InLargePages::kAlign;
    static constexpr std::size_t kBlockBytes = LargePageArena::kPageBytes;

    std::mutex lock;
    void* freeHeads[kSizes + 1] {};
    std::vector<LargePageArena::Block> blocks; // kept for the life of the program
    char* next = nullptr;
    char* end = nullptr;
    std::size_t objects = 0;

    static std::size_t sizeClass (std::size_t bytes) noexcept
    {
        return (std::max<std::size_t> (bytes, 1) + InLargePages::kAlign - 1) / InLargePages::kAlign;
    }

    void* take (std::size_t bytes)
    {
        // An allocation like any other for the tests that show a thread makes none.
        testing::AllocationCounter::noteAllocation();
        const auto k = sizeClass (bytes);
        const std::scoped_lock l (lock);
        ++objects;
        if (void* p = freeHeads[k]; p != nullptr)
        {
            freeHeads[k] = *static_cast<void**> (p);
            return p;
        }
        const std::size_t size = k * InLargePages::kAlign;
        if (next == nullptr || (std::size_t) (end - next) < size)
        {
            blocks.push_back (LargePageArena::shared().allocate (kBlockBytes));
            next = static_cast<char*> (blocks.back().data());
            end = next + blocks.back().size();
        }
        void* p = next;
        next += size;
        return p;
    }

    void give (void* p, std::size_t bytes) noexcept
    {
        const auto k = sizeClass (bytes);
        const std::scoped_lock l (lock);
        --objects;
        *static_cast<void**> (p) = freeHeads[k];
        freeHeads[k] = p;
    }
};

ObjectPool& objectPool()
{
    // Never destroyed: objects deleted during the program's exit still come back to it.
    static auto* pool = new ObjectPool();
    return *pool;
}

bool fromPool (std::size_t bytes, std::size_t align = InLargePages::kAlign) noexcept
{
    return ! kOrdinaryHeap && bytes <= InLargePages::kMaxBytes && align <= InLargePages::kAlign;
}
} // namespace

void* InLargePages::operator new (std::size_t bytes)
{
    return fromPool (bytes) ? objectPool().take (bytes) : ::operator new (bytes);
}

void InLargePages::operator delete (void* p, std::size_t bytes) noexcept
{
    if (p == nullptr)
        return;
    if (fromPool (bytes))
        objectPool().give (p, bytes);
    else
        ::operator delete (p, bytes);
}

void* InLargePages::operator new (std::size_t bytes, std::align_val_t align)
{
    return fromPool (bytes, (std::size_t) align) ? objectPool().take (bytes) : ::operator new (bytes, align);
}

void InLargePages::operator delete (void* p, std::size_t bytes, std::align_val_t align) noexcept
{
    if (p == nullptr)
        return;
    if (fromPool (bytes, (std::size_t) align))
        objectPool().give (p, bytes);
    else
        ::operator delete (p, bytes, align);
}

std::size_t InLargePages::getNumObjects() noexcept
{
    auto& pool = objectPool();
    const std::scoped_lock l (pool.lock);
    return pool.objects;
}

std::size_t InLargePages::getPoolBytes() noexcept
{
    auto& pool = objectPool();
    const std::scoped_lock l (pool.lock);
    return pool.blocks.size() * ObjectPool::kBlockBytes;
}

bool InLargePages::isInPool (const void* p) noexcept
{
    auto& pool = objectPool();
    const std::scoped_lock l (pool.lock);
    const auto* c = static_cast<const char*> (p);
    return std::any_of (pool.blocks.begin(), pool.blocks.end(), [c] (const LargePageArena::Block& b) {
        const auto* base = static_cast<const char*> (b.data());
        return c >= base && c < base + b.size();
    });
}

} // namespace daw
