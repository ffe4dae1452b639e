#pragma once
// The stems of the mix benchmarks as plain 16-bit PCM WAV files: where each
// one's samples lie, read from its header with nothing but system calls.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace bench
{
struct Stem
{
    int fd = -1;
    off_t dataStart = 0;
    int64_t frames = 0;
    int channels = 0;
    double rate = 0;
};

inline uint32_t le32 (const unsigned char* p) { return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24; }
inline uint16_t le16 (const unsigned char* p) { return (uint16_t) (p[0] | p[1] << 8); }

// The format and data chunks of a 16-bit PCM WAV file; false for anything else.
inline bool openStem (const std::string& path, Stem& s)
{
    s.fd = ::open (path.c_str(), O_RDONLY);
    if (s.fd < 0)
        return false;
    unsigned char head[12];
    if (::pread (s.fd, head, 12, 0) != 12 || std::memcmp (head, "RIFF", 4) != 0 || std::memcmp (head + 8, "WAVE", 4) != 0)
        return false;
    off_t at = 12;
    int bits = 0;
    for (unsigned char chunk[8]; ::pread (s.fd, chunk, 8, at) == 8; at += 8 + ((le32 (chunk + 4) + 1) & ~1u))
    {
        const uint32_t size = le32 (chunk + 4);
        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            unsigned char fmt[16];
            if (size < 16 || ::pread (s.fd, fmt, 16, at + 8) != 16)
                return false;
            const int tag = le16 (fmt);
            s.channels = le16 (fmt + 2);
            s.rate = le32 (fmt + 4);
            bits = le16 (fmt + 14);
            if ((tag != 1 && tag != 0xfffe) || bits != 16 || s.channels < 1 || s.channels > 2)
                return false;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            s.dataStart = at + 8;
            s.frames = size / (2 * std::max (1, s.channels));
            return s.channels > 0;
        }
    }
    return false;
}
} // namespace bench
