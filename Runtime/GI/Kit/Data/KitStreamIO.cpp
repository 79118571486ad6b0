/*
 * Moves whole fields and arrays between memory and the kit's streams, and turns a short or failed
 * transfer into a plain false or null. Reads end in ReadBytes, and ReadBlock asks Fits before it
 * takes memory, so a stored count is held against the stream first. Writes end in WriteBytes,
 * which keeps the first failure until the caller asks IsOk at the end.
 */
#include "Runtime/GI/Kit/Data/KitStreamIO.h"

#include <cmath>
#include <cstdio>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace Enlighten
{
bool KitStreamReader::ReadHeader(uint32_t magic, uint32_t version)
{
    uint32_t storedMagic = 0;
    uint32_t storedVersion = 0;
    return ReadU32(storedMagic) && ReadU32(storedVersion) && storedMagic == magic && storedVersion == version;
}

bool KitStreamReader::ReadGuid(Geo::GeoGuid& guid)
{
    return ReadBytes(&guid.m_First, sizeof(guid.m_First)) && ReadBytes(&guid.m_Second, sizeof(guid.m_Second));
}

bool KitStreamReader::ReadBytes(void* destination, uint64_t size)
{
    if (size == 0)
        return true;
    return m_Stream.Read(destination, size_t(size), 1) == 1 && m_Stream.IsOk();
}

bool KitStreamReader::Fits(uint64_t count, uint64_t stride)
{
    // Dividing first keeps the product below from wrapping: a count of 2^61 with a stride of 8
    // would wrap to 0 and seem to fit.
    if (stride != 0 && count > UINT64_MAX / stride)
        return false;
    return count * stride <= m_Stream.GetBytesLeft();
}

void* KitStreamReader::ReadBlock(uint64_t count, uint64_t stride, const char* description, bool& ok)
{
    ok = false;
    if (!Fits(count, stride))
        return nullptr;
    const uint64_t size = count * stride;
    // An empty array succeeds without a block, so callers must test ok and not the pointer.
    if (size == 0)
    {
        ok = true;
        return nullptr;
    }
    void* block = Geo::GeoAlignedMalloc(size_t(size), 16, __FILE__, __LINE__, description);
    if (block == nullptr)
        return nullptr;
    if (!ReadBytes(block, size))
    {
        Geo::GeoFree(block, __FILE__, __LINE__, description);
        return nullptr;
    }
    ok = true;
    return block;
}

void KitStreamWriter::WriteHeader(uint32_t magic, uint32_t version)
{
    WriteU32(magic);
    WriteU32(version);
}

void KitStreamWriter::WriteGuid(const Geo::GeoGuid& guid)
{
    WriteBytes(&guid.m_First, sizeof(guid.m_First));
    WriteBytes(&guid.m_Second, sizeof(guid.m_Second));
}

void KitStreamWriter::WriteBytes(const void* source, uint64_t size)
{
    // After one failed write the rest are skipped, so a later success cannot hide the gap.
    if (size == 0 || !m_Ok)
        return;
    m_Ok = m_Stream.Write(source, size_t(size), 1) == 1 && m_Stream.IsOk();
}

bool AllFinite(const float* values, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

bool AllFiniteNonNegative(const float* values, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        // Negative zero passes, since it does not compare below zero.
        if (!std::isfinite(values[i]) || values[i] < 0.0f)
            return false;
    }
    return true;
}

void ReportKitReadFailure(const char* reader, const char* reason)
{
    // A longer message is cut to 159 characters and its terminator.
    char message[160];
    std::snprintf(message, sizeof(message), "%s failed : %s", reader, reason);
    ReportError(message);
}
} // namespace Enlighten
