/*
 * Loads, stores and frees a system's form factors and environment weights, and answers questions
 * about its texture sizes. The reader refuses bad sizes before it allocates, then reads three
 * arrays whose lengths come from two counts, and last checks that the ranges and cluster indices
 * stay inside them. Code that follows a range of a core read here can therefore index the form
 * factors and clusters without testing again. The writer repeats the reader's field order and does
 * no such checks itself.
 */
#include "Runtime/GI/Kit/Data/RadSystemCore.h"

#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace Enlighten
{
namespace
{
constexpr uint32_t kRadSystemCoreMagic = MakeKitMagic('Q', 'R', 'S', 'C');
constexpr const char* kSystemCoreReader = "ReadRadSystemCore";

bool TextureSizeIsSound(uint32_t width, uint32_t height)
{
    // A side of 1 or 16384 passes, while 0 or 16385 is refused.
    return width > 0 && height > 0 && width <= kMaxKitTextureSize && height <= kMaxKitTextureSize;
}

bool RadSystemCoreIsSound(const RadSystemCore& core)
{
    for (uint32_t i = 0; i < core.m_ClusterCount; ++i)
    {
        const FormFactorRange& range = core.m_Ranges[i];
        // With 10 form factors, a range starting at 6 may hold 4 but not 5. Adding in 64 bits
        // keeps a large first index from wrapping round to a small sum.
        if (uint64_t(range.m_First) + range.m_Count > core.m_FormFactorCount)
            return false;
        // Environment weights may be negative, as spherical-harmonics weights can be, whereas the
        // form factors below may not.
        if (!AllFinite(core.m_Environment[i].m_Weights, kShCoefficients))
            return false;
    }
    for (uint32_t i = 0; i < core.m_FormFactorCount; ++i)
    {
        if (core.m_FormFactors[i].m_Cluster >= core.m_ClusterCount ||
            !AllFiniteNonNegative(&core.m_FormFactors[i].m_Value, 1))
            return false;
    }
    return true;
}
} // namespace

RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream* stream)
{
    if (stream == nullptr)
        return nullptr;
    KitStreamReader reader(*stream);
    if (!reader.ReadHeader(kRadSystemCoreMagic, kRadSystemCoreVersion))
    {
        ReportKitReadFailure(kSystemCoreReader, "invalid data format");
        return nullptr;
    }
    RadSystemCore header;
    // The chain stops at the first field that does not arrive, so the sizes are tested only once
    // they have been read.
    if (!reader.ReadGuid(header.m_SystemId) || !reader.ReadU32(header.m_OutputWidth) ||
        !reader.ReadU32(header.m_OutputHeight) || !reader.ReadU32(header.m_AlbedoWidth) ||
        !reader.ReadU32(header.m_AlbedoHeight) || !reader.ReadU32(header.m_ClusterCount) ||
        !reader.ReadU32(header.m_FormFactorCount) || !TextureSizeIsSound(header.m_OutputWidth, header.m_OutputHeight) ||
        !TextureSizeIsSound(header.m_AlbedoWidth, header.m_AlbedoHeight))
    {
        ReportKitReadFailure(kSystemCoreReader, "corrupt data");
        return nullptr;
    }
    RadSystemCore* core = Geo::GeoNew<RadSystemCore>("RadSystemCore");
    if (core == nullptr)
        return nullptr;
    *core = header;
    // Carries the result from block to block. A null pointer alone would not do, as a system
    // without form factors has a null array and is still valid.
    bool ok = false;
    core->m_Ranges = static_cast<FormFactorRange*>(
        reader.ReadBlock(header.m_ClusterCount, sizeof(FormFactorRange), "RadSystemCore ranges", ok));
    if (ok)
        core->m_FormFactors = static_cast<FormFactor*>(
            reader.ReadBlock(header.m_FormFactorCount, sizeof(FormFactor), "RadSystemCore form factors", ok));
    if (ok)
        core->m_Environment = static_cast<ClusterEnvironmentWeights*>(reader.ReadBlock(
            header.m_ClusterCount, sizeof(ClusterEnvironmentWeights), "RadSystemCore environment", ok));
    // The check runs only when the three blocks arrived, because it reads them without null tests.
    // On refusal the release also frees the arrays that did load.
    if (!ok || !RadSystemCoreIsSound(*core))
    {
        ReportKitReadFailure(kSystemCoreReader, "corrupt data");
        ReleaseRadSystemCore(core);
        return nullptr;
    }
    return core;
}

bool WriteRadSystemCore(Geo::IGeoStream& stream, const RadSystemCore& core)
{
    KitStreamWriter writer(stream);
    writer.WriteHeader(kRadSystemCoreMagic, kRadSystemCoreVersion);
    writer.WriteGuid(core.m_SystemId);
    // This is the order in which ReadRadSystemCore takes the six words; swapping two would still
    // give a readable file with wrong sizes or counts.
    for (uint32_t value : {core.m_OutputWidth, core.m_OutputHeight, core.m_AlbedoWidth, core.m_AlbedoHeight,
             core.m_ClusterCount, core.m_FormFactorCount})
        writer.WriteU32(value);
    writer.WriteBytes(core.m_Ranges, uint64_t(core.m_ClusterCount) * sizeof(FormFactorRange));
    writer.WriteBytes(core.m_FormFactors, uint64_t(core.m_FormFactorCount) * sizeof(FormFactor));
    writer.WriteBytes(core.m_Environment, uint64_t(core.m_ClusterCount) * sizeof(ClusterEnvironmentWeights));
    return writer.IsOk();
}

void ReleaseRadSystemCore(RadSystemCore* core)
{
    if (core == nullptr)
        return;
    Geo::GeoFree(core->m_Ranges, __FILE__, __LINE__, "RadSystemCore ranges");
    Geo::GeoFree(core->m_FormFactors, __FILE__, __LINE__, "RadSystemCore form factors");
    Geo::GeoFree(core->m_Environment, __FILE__, __LINE__, "RadSystemCore environment");
    Geo::GeoDelete(core, "RadSystemCore");
}

bool GetTextureSize(const RadSystemCore* core, int32_t kind, int32_t& width, int32_t& height)
{
    if (core == nullptr)
        return false;
    if (kind == kRadTextureOutput)
    {
        // The cast loses nothing for a core that was read from a file, as its sides are at most
        // 16384.
        width = int32_t(core->m_OutputWidth);
        height = int32_t(core->m_OutputHeight);
        return true;
    }
    if (kind == kRadTextureAlbedo)
    {
        width = int32_t(core->m_AlbedoWidth);
        height = int32_t(core->m_AlbedoHeight);
        return true;
    }
    // An unknown kind leaves width and height as the caller set them, so the result must be tested
    // before they are used.
    return false;
}
} // namespace Enlighten
