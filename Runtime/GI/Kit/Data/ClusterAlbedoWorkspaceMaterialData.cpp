/*
 * Loads, checks, stores and frees the table that ties each cluster to the albedo image texels it
 * averages and, when materials exist, to one material. The reader refuses bad sizes first, then
 * fills a heap record array by array and hands it out only once its indices have been checked
 * against one another. A failure after the record exists goes through the release function, so
 * partly filled records are freed there too. The writer emits the fields in the order in which the
 * reader consumes them, so the two have to change together.
 */
#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"

#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace Enlighten
{
namespace
{
constexpr uint32_t kAlbedoWorkspaceMagic = MakeKitMagic('Q', 'C', 'A', 'W');
constexpr const char* kAlbedoWorkspaceReader = "ReadClusterAlbedoWorkspaceMaterialData";

// Bounds the ranges, texel references and material indices by the arrays they point into. Later
// loops, such as the averaging in ClusterMaterialBuffers.cpp, index with these values and do not
// test them again.
bool AlbedoWorkspaceIsSound(const ClusterAlbedoWorkspaceMaterialData& data)
{
    for (uint32_t i = 0; i < data.m_ClusterCount; ++i)
    {
        const FormFactorRange& range = data.m_ClusterTexels[i];
        // The sum is taken in 64 bits because it can wrap in 32: first 0xFFFFFFFF with count 2
        // would become 1 and pass, while here it is 4294967297 and is refused.
        if (uint64_t(range.m_First) + range.m_Count > data.m_TexelReferenceCount)
            return false;
    }
    const uint64_t texels = uint64_t(data.m_AlbedoWidth) * data.m_AlbedoHeight;
    for (uint32_t i = 0; i < data.m_TexelReferenceCount; ++i)
    {
        if (data.m_TexelReferences[i] >= texels)
            return false;
    }
    // Without materials the array is null and the loop ends before its first access.
    for (uint32_t i = 0; data.m_ClusterMaterials != nullptr && i < data.m_ClusterCount; ++i)
    {
        // The marker is compared first because, as 0xFFFFFFFF, it would fail the bound. With 3
        // materials, 0, 1, 2 and the marker pass and 3 is refused.
        if (data.m_ClusterMaterials[i] != kNoClusterMaterial && data.m_ClusterMaterials[i] >= data.m_MaterialCount)
            return false;
    }
    return true;
}
} // namespace

ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream* stream)
{
    if (stream == nullptr)
        return nullptr;
    KitStreamReader reader(*stream);
    if (!reader.ReadHeader(kAlbedoWorkspaceMagic, kClusterAlbedoWorkspaceVersion))
    {
        ReportKitReadFailure(kAlbedoWorkspaceReader, "invalid data format");
        return nullptr;
    }
    // The leading fields go into a local record, so bad sizes are refused before anything has been
    // allocated.
    ClusterAlbedoWorkspaceMaterialData header;
    if (!reader.ReadU32(header.m_ClusterCount) || !reader.ReadU32(header.m_AlbedoWidth) ||
        !reader.ReadU32(header.m_AlbedoHeight) || !reader.ReadU32(header.m_TexelReferenceCount) ||
        header.m_AlbedoWidth == 0 || header.m_AlbedoHeight == 0 || header.m_AlbedoWidth > kMaxKitTextureSize ||
        header.m_AlbedoHeight > kMaxKitTextureSize)
    {
        ReportKitReadFailure(kAlbedoWorkspaceReader, "corrupt data");
        return nullptr;
    }
    ClusterAlbedoWorkspaceMaterialData* data = Geo::GeoNew<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData");
    if (data == nullptr)
        return nullptr;
    *data = header;
    // From here each step runs only if the one before it succeeded. Arrays that are not reached
    // keep the null copied from the local record, which lets the release function take a half-read
    // record.
    bool ok = false;
    data->m_ClusterTexels = static_cast<FormFactorRange*>(
        reader.ReadBlock(header.m_ClusterCount, sizeof(FormFactorRange), "albedo workspace ranges", ok));
    if (ok)
        data->m_TexelReferences = static_cast<uint32_t*>(
            reader.ReadBlock(header.m_TexelReferenceCount, sizeof(uint32_t), "albedo workspace texels", ok));
    // This count is stored after the texel references, so it goes straight into the heap record;
    // the one in header stays 0 and must not be used for sizes.
    if (ok)
        ok = reader.ReadU32(data->m_MaterialCount);
    if (ok)
        data->m_MaterialGuids = static_cast<Geo::GeoGuid*>(
            reader.ReadBlock(data->m_MaterialCount, sizeof(Geo::GeoGuid), "albedo workspace materials", ok));
    // With no materials the stream holds no per-cluster list, and the null pointer left here is
    // what later code tests for.
    if (ok && data->m_MaterialCount > 0)
        data->m_ClusterMaterials = static_cast<uint32_t*>(
            reader.ReadBlock(header.m_ClusterCount, sizeof(uint32_t), "albedo workspace cluster materials", ok));
    // The check walks the arrays, so it must be skipped when a read has failed; the order of the
    // two conditions ensures that.
    if (!ok || !AlbedoWorkspaceIsSound(*data))
    {
        ReportKitReadFailure(kAlbedoWorkspaceReader, "corrupt data");
        ReleaseClusterAlbedoWorkspaceMaterialData(data);
        return nullptr;
    }
    return data;
}

bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& data)
{
    KitStreamWriter writer(stream);
    writer.WriteHeader(kAlbedoWorkspaceMagic, kClusterAlbedoWorkspaceVersion);
    for (uint32_t value : {data.m_ClusterCount, data.m_AlbedoWidth, data.m_AlbedoHeight, data.m_TexelReferenceCount})
        writer.WriteU32(value);
    // Arrays are written as their memory image, so a change to the layout of FormFactorRange also
    // changes the stored form.
    writer.WriteBytes(data.m_ClusterTexels, uint64_t(data.m_ClusterCount) * sizeof(FormFactorRange));
    writer.WriteBytes(data.m_TexelReferences, uint64_t(data.m_TexelReferenceCount) * sizeof(uint32_t));
    writer.WriteU32(data.m_MaterialCount);
    writer.WriteBytes(data.m_MaterialGuids, uint64_t(data.m_MaterialCount) * sizeof(Geo::GeoGuid));
    // This mirrors the reader's condition; writing the list for zero materials would leave bytes
    // that the reader does not consume.
    if (data.m_MaterialCount > 0)
        writer.WriteBytes(data.m_ClusterMaterials, uint64_t(data.m_ClusterCount) * sizeof(uint32_t));
    return writer.IsOk();
}

// The arrays are freed before the record because their pointers are kept in it.
void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data)
{
    if (data == nullptr)
        return;
    Geo::GeoFree(data->m_ClusterTexels, __FILE__, __LINE__, "albedo workspace ranges");
    Geo::GeoFree(data->m_TexelReferences, __FILE__, __LINE__, "albedo workspace texels");
    Geo::GeoFree(data->m_MaterialGuids, __FILE__, __LINE__, "albedo workspace materials");
    Geo::GeoFree(data->m_ClusterMaterials, __FILE__, __LINE__, "albedo workspace cluster materials");
    Geo::GeoDelete(data, "ClusterAlbedoWorkspaceMaterialData");
}
} // namespace Enlighten
