// Filling a volume's coefficient texture: one entry per grid cell (its sample point and its four
// texel indices), x fastest, cut into jobs of 64 cells. Each job walks the probes from the hint it
// was given and carries the cell it found to the next entry, so neighbouring cells mostly start in
// the right tetrahedron. Jobs share the probe data read-only and write only their own texels.
#include <algorithm>
#include <new>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
struct ProbeVolumeFillEntry
{
    // World space: the fill has already taken the cell centre through GetVolumeToWorldMatrix.
    float point[3];
    uint32_t texels[4];
};

// One job's input, built and destroyed by FillCoefficientTextureFrom. The context is a copy, but
// it still points into the scene's probe arrays, so those must not change before the jobs are
// done.
struct ProbeVolumeFillRecord
{
    LightProbeContext context;
    int32_t hint = -1;
    dynamic_array<ProbeVolumeFillEntry> entries{kMemTempAlloc};
    float* texels = nullptr;
};

void FillCoefficientJob(void* userData, uint32_t index)
{
    ProbeVolumeFillRecord& record = static_cast<ProbeVolumeFillRecord*>(userData)[index];
    // Each job starts from the same hint and refines its own copy, so its result does not depend
    // on the order in which the jobs run.
    int32_t hint = record.hint;
    for (const ProbeVolumeFillEntry& entry : record.entries)
    {
        LightProbeSample sample;
        hint = InterpolateLightProbes(record.context, Vector3f(entry.point[0], entry.point[1], entry.point[2]), hint,
            sample);
        float coefficients[27];
        GetInterpolatedLightProbeSH(record.context, sample, coefficients);
        float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        GetInterpolatedProbeOcclusion(record.context, sample, occlusion);
        WriteProbeVolumeTexels(record.texels, entry.texels, coefficients, occlusion);
    }
}
} // namespace

void LightProbeProxyVolume::FillCoefficientTexture()
{
    LightProbeContext context;
    InitLightProbeContext(context, GetLightmapSettings(), GetRenderSettings());
    FillCoefficientTextureFrom(context);
}

ProbeVolumeFillStats LightProbeProxyVolume::FillCoefficientTextureFrom(const LightProbeContext& context)
{
    ProbeVolumeFillStats stats;
    // Goes 0, 1, 0 and must come first: GetCurrentTextureObject reads the slot chosen here.
    m_CurrentTexture ^= 1;
    Texture3D* texture = GetCurrentTextureObject();
    const int32_t X = m_TextureResolution[0];
    const int32_t Y = m_TextureResolution[1];
    const int32_t Z = m_TextureResolution[2];
    // A slot whose texture is gone or lost its pixels is left unwritten; renderers then read a
    // texture of the last fill or none.
    if (texture == nullptr || texture->GetTextureFormat() != kTexFormatARGBFloat)
        return stats;
    const ArrayTextureStorage& storage = texture->GetStorage();
    // Four texels of 16 bytes per cell: a 2 x 2 x 2 grid needs 4 * 8 * 16 = 512 bytes.
    const uint64_t needed = uint64_t(kProbeVolumeTexelsPerCell) * uint64_t(X) * uint64_t(Y) * uint64_t(Z) * 16u;
    // Enough bytes alone would not do: the texel indices below assume rows of 4X texels and slices
    // of Y rows, so another width or height would scatter the cells.
    if (storage.data == nullptr || storage.dataSize < needed || texture->GetWidth() != kProbeVolumeTexelsPerCell * X ||
        texture->GetHeight() != Y || texture->GetDepth() != Z)
        return stats;

    const int32_t cellCount = X * Y * Z;
    // Rounds up: 100 cells give (100 + 63) / 64 = 2 jobs, of 64 and 36 cells. Each axis is at
    // least 1, so there is at least one job and a last record to read below.
    const int32_t jobCount = (cellCount + kProbeVolumeCellsPerJob - 1) / kProbeVolumeCellsPerJob;
    ProbeVolumeFillRecord* records = static_cast<ProbeVolumeFillRecord*>(
        AllocateMemory(sizeof(ProbeVolumeFillRecord) * size_t(jobCount), alignof(ProbeVolumeFillRecord), kMemTempAlloc));
    const int32_t hint = FindTetrahedronHint();
    for (int32_t j = 0; j < jobCount; ++j)
    {
        ProbeVolumeFillRecord* record = new (&records[j]) ProbeVolumeFillRecord();
        record->context = context;
        record->hint = hint;
        record->texels = reinterpret_cast<float*>(storage.data);
        record->entries.reserve(size_t(std::min(kProbeVolumeCellsPerJob, cellCount - j * kProbeVolumeCellsPerJob)));
    }

    // In position mode 0 the widening puts the outermost cell centres on the faces of
    // m_BoundsLocal: with 2 cells and extent 1 the box grows to extent 2, and the centres lie at
    // -1 and 1 from the middle.
    const AABB box = GetProbeGridBox();
    const Vector3f minimum = box.GetMin();
    const Matrix4x4f toWorld = GetVolumeToWorldMatrix();
    int32_t job = 0;
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x)
            {
                const Vector3f local(minimum.x + (float(x) + 0.5f) * 2.0f * box.m_Extent.x / float(X),
                    minimum.y + (float(y) + 0.5f) * 2.0f * box.m_Extent.y / float(Y),
                    minimum.z + (float(z) + 0.5f) * 2.0f * box.m_Extent.z / float(Z));
                const Vector3f point = toWorld.MultiplyPoint3(local);
                // A row holds X red texels, then X green, X blue and X occlusion. For X = Y = 2,
                // cell (1, 1, 0) gives b = 1 + 8 = 9, and its texels are 9, 11, 13 and 15.
                const uint32_t b = uint32_t(x + 4 * X * y + 4 * X * Y * z);
                ProbeVolumeFillEntry entry{{point.x, point.y, point.z},
                    {b, b + uint32_t(X), b + 2u * uint32_t(X), b + 3u * uint32_t(X)}};
                if (records[job].entries.size() == size_t(kProbeVolumeCellsPerJob))
                    ++job;
                records[job].entries.push_back(entry);
            }

    JobFence fence;
    ScheduleJobForEach(fence, &FillCoefficientJob, records, uint32_t(jobCount));
    // The jobs read the records and write the texture storage, so both have to stay until this
    // wait ends.
    SyncFence(fence);

    stats.jobCount = jobCount;
    stats.lastJobCells = int32_t(records[jobCount - 1].entries.size());
    // FreeMemory runs no destructors, and each record owns an entry array that has to be released
    // first.
    for (int32_t j = 0; j < jobCount; ++j)
        records[j].~ProbeVolumeFillRecord();
    FreeMemory(records, kMemTempAlloc);
    return stats;
}
