#pragma once
// Field-by-field reading and writing of the kit's data files over the kit's streams. Every file
// starts with a magic and a version, then its counts; a reader checks each count times its stride
// against the bytes left in the stream before it allocates anything, so a file of a few bytes can
// never ask for gigabytes. Values are little endian, as the files are written on the player's
// platforms. One reader or writer belongs to one thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/GI/Kit/GeoGuid.h"
#include "Runtime/GI/Kit/GeoStream.h"

namespace Enlighten
{
/// Four characters as the magic word the files store ("QIWS" reads as those bytes in the file).
constexpr uint32_t MakeKitMagic(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

/// The largest texture side the kit accepts in its files (the engine's texture limit).
constexpr uint32_t kMaxKitTextureSize = 16384;
/// The cluster index of an unused (cluster, weight) pair.
constexpr uint32_t kNoCluster = 0xFFFFFFFFu;

class KitStreamReader
{
public:
    explicit KitStreamReader(Geo::IGeoInputStream& stream) : m_Stream(stream) {}

    /// Reads the magic and the version; false unless both match.
    bool ReadHeader(uint32_t magic, uint32_t version);
    bool ReadU32(uint32_t& value) { return ReadBytes(&value, sizeof(value)); }
    bool ReadGuid(Geo::GeoGuid& guid);
    /// Exactly `size` bytes, or false (the stream ended or failed).
    bool ReadBytes(void* destination, uint64_t size);
    /// Whether `count` records of `stride` bytes can still follow (no overflow, no more than left).
    bool Fits(uint64_t count, uint64_t stride);
    /// Fits, then a block of count * stride bytes (16-byte aligned) from the kit allocator filled
    /// from the stream; null when it does not fit, the allocation fails or the bytes do not arrive.
    /// A count of 0 gives null and true in `ok`.
    void* ReadBlock(uint64_t count, uint64_t stride, const char* description, bool& ok);

private:
    Geo::IGeoInputStream& m_Stream;
};

class KitStreamWriter
{
public:
    explicit KitStreamWriter(Geo::IGeoStream& stream) : m_Stream(stream) {}

    void WriteHeader(uint32_t magic, uint32_t version);
    void WriteU32(uint32_t value) { WriteBytes(&value, sizeof(value)); }
    void WriteGuid(const Geo::GeoGuid& guid);
    void WriteBytes(const void* source, uint64_t size);
    /// Every write so far went through whole.
    bool IsOk() const { return m_Ok; }

private:
    Geo::IGeoStream& m_Stream;
    bool m_Ok = true;
};

/// Every value is finite.
bool AllFinite(const float* values, uint64_t count);
/// Every value is finite and not negative.
bool AllFiniteNonNegative(const float* values, uint64_t count);
/// Reports one of the kit readers' messages ("ReadRadSystemCore failed : corrupt data") as an error.
void ReportKitReadFailure(const char* reader, const char* reason);
} // namespace Enlighten
