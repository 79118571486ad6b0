/*
 * Loads, stores and frees the shadow-ray sample points of a system's clusters. Reading checks the
 * header and the count, takes one block for record and samples together, fills it from the stream
 * and then checks the values, so a caller gets either a fully checked record or null. Writing
 * emits the same fields in the same order.
 */
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"

#include <new>

#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace Enlighten
{
namespace
{
constexpr uint32_t kVisibilityMagic = MakeKitMagic('Q', 'V', 'I', 'S');
constexpr const char* kVisibilityReader = "ReadPrecomputedVisibility";
// The samples start on a 16-byte boundary after the record.
constexpr uint64_t kVisibilityHeaderBytes = 16;
// With 8-byte pointers the record takes exactly 16 bytes, so a further member would fail here
// instead of overlapping the first sample.
static_assert(sizeof(PrecomputedVisibility) <= kVisibilityHeaderBytes, "the record fits before the samples");
} // namespace

PrecomputedVisibility* ReadPrecomputedVisibility(Geo::IGeoInputStream* stream)
{
    if (stream == nullptr)
        return nullptr;
    KitStreamReader reader(*stream);
    uint32_t clusterCount = 0;
    if (!reader.ReadHeader(kVisibilityMagic, kPrecomputedVisibilityVersion))
    {
        ReportKitReadFailure(kVisibilityReader, "invalid data format");
        return nullptr;
    }
    if (!reader.ReadU32(clusterCount) || !reader.Fits(clusterCount, sizeof(ClusterVisibilitySamples)))
    {
        ReportKitReadFailure(kVisibilityReader, "corrupt data");
        return nullptr;
    }
    // Widened before multiplying: 100,000,000 clusters need 5,200,000,000 bytes, more than 32 bits
    // hold.
    const uint64_t samplesBytes = uint64_t(clusterCount) * sizeof(ClusterVisibilitySamples);
    void* block = Geo::GeoAlignedMalloc(size_t(kVisibilityHeaderBytes + samplesBytes), 16, __FILE__, __LINE__,
        "PrecomputedVisibility");
    if (block == nullptr)
        return nullptr;
    PrecomputedVisibility* visibility = new (block) PrecomputedVisibility();
    visibility->m_ClusterCount = clusterCount;
    visibility->m_Clusters = reinterpret_cast<ClusterVisibilitySamples*>(static_cast<uint8_t*>(block) + kVisibilityHeaderBytes);
    bool sound = reader.ReadBytes(visibility->m_Clusters, samplesBytes);
    for (uint32_t i = 0; sound && i < clusterCount; ++i)
    {
        const ClusterVisibilitySamples& samples = visibility->m_Clusters[i];
        // The four points lie end to end as 12 floats. All are tested whatever the sample count,
        // so unused points must be finite too.
        sound = samples.m_SampleCount <= uint32_t(kVisibilitySamplesPerCluster) && AllFinite(&samples.m_Points[0][0], 12);
    }
    if (!sound)
    {
        ReportKitReadFailure(kVisibilityReader, "corrupt data");
        ReleasePrecomputedVisibility(visibility);
        return nullptr;
    }
    return visibility;
}

bool WritePrecomputedVisibility(Geo::IGeoStream& stream, const PrecomputedVisibility& visibility)
{
    KitStreamWriter writer(stream);
    writer.WriteHeader(kVisibilityMagic, kPrecomputedVisibilityVersion);
    writer.WriteU32(visibility.m_ClusterCount);
    writer.WriteBytes(visibility.m_Clusters, uint64_t(visibility.m_ClusterCount) * sizeof(ClusterVisibilitySamples));
    return writer.IsOk();
}

void ReleasePrecomputedVisibility(PrecomputedVisibility* visibility)
{
    if (visibility == nullptr)
        return;
    // The record was built with placement new, so its destructor is called by hand. The samples
    // share its block and go with the one free.
    visibility->~PrecomputedVisibility();
    Geo::GeoFree(visibility, __FILE__, __LINE__, "PrecomputedVisibility");
}
} // namespace Enlighten
