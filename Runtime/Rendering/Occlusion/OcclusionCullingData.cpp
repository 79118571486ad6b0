#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"

#include <algorithm>
#include <limits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(OcclusionCullingData, 363)

OcclusionCullingData::OcclusionCullingData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

OcclusionCullingData::~OcclusionCullingData()
{
    // Normally ReleaseBeforeDestroy unloaded already; an asset destroyed without it must not
    // leave the back end's copy behind, and the registry is not asked (it may be gone).
    if (m_LoadedData != nullptr)
        GetOcclusionCullingInterface().UnloadOcclusionData(m_LoadedData);
    m_LoadedData = nullptr;
}

void OcclusionCullingData::ReleaseBeforeDestroy()
{
    UnloadData();
    NamedObject::ReleaseBeforeDestroy();
}

void OcclusionCullingData::ApplyLoadedState(int32_t mode)
{
    (void)mode;
}

void OcclusionCullingData::UnloadData()
{
    if (m_LoadedData == nullptr)
        return;
    // The registry drops its static scene while the data it points into still exists.
    if (HasRendererRegistry() && GetRendererRegistry().GetOcclusionData() == m_LoadedData)
        GetRendererRegistry().InvalidateOcclusionData();
    GetOcclusionCullingInterface().UnloadOcclusionData(m_LoadedData);
    m_LoadedData = nullptr;
}

void OcclusionCullingData::SetOcclusionData(const void* blob, int32_t size)
{
    UnloadData();
    if (size != 0)
        m_LoadedData = GetOcclusionCullingInterface().LoadOcclusionData(blob, size);
}

const OcclusionScene* OcclusionCullingData::FindScene(const GUID& scene) const
{
    for (const OcclusionScene& entry : m_Scenes)
        if (entry.scene == scene)
            return &entry;
    return nullptr;
}

uint32_t OcclusionCullingData::GetStaticRendererCount() const
{
    return m_RendererTotal;
}

bool OcclusionCullingData::IsSceneUsable(const OcclusionScene& scene) const
{
    const OcclusionScene* first = m_Scenes.data();
    if (&scene < first || &scene >= first + m_Scenes.size())
        return false;
    return m_SceneUsable[size_t(&scene - first)] != 0;
}

void OcclusionCullingData::SetScenes(const OcclusionScene* scenes, size_t count)
{
    m_Scenes.resize_uninitialized(count);
    std::copy_n(scenes, count, m_Scenes.data());
    ValidateScenes();
}

namespace
{
/// One entry's range of one numbering.
struct OcclusionAssetRange
{
    int64_t begin;
    int64_t end;
    size_t entry;
};

/// Marks every entry whose non-empty range meets another entry's range as unusable.
void MarkOcclusionAssetOverlaps(dynamic_array<OcclusionAssetRange>& ranges, dynamic_array<uint8_t>& usable)
{
    std::sort(ranges.begin(), ranges.end(),
        [](const OcclusionAssetRange& a, const OcclusionAssetRange& b) { return a.begin < b.begin; });
    int64_t reach = std::numeric_limits<int64_t>::min();
    size_t reachEntry = 0;
    for (const OcclusionAssetRange& range : ranges)
    {
        if (range.begin < reach)
        {
            usable[range.entry] = 0;
            usable[reachEntry] = 0;
        }
        if (range.end > reach)
        {
            reach = range.end;
            reachEntry = range.entry;
        }
    }
}
} // namespace

void OcclusionCullingData::ValidateScenes()
{
    // The table comes from a file: R is summed wide so that sizes cannot wrap it, and an entry
    // is only trusted when its ranges stay inside the numbering without meeting another's, so
    // that binding never writes outside its tables or lets two scenes claim one object.
    int64_t total = 0;
    for (const OcclusionScene& entry : m_Scenes)
        if (entry.sizeRenderers > 0)
            total += entry.sizeRenderers;
    const bool totalFits = total <= std::numeric_limits<int32_t>::max();
    m_RendererTotal = totalFits ? uint32_t(total) : 0;

    m_SceneUsable.resize_initialized(m_Scenes.size());
    dynamic_array<OcclusionAssetRange> rendererRanges(kMemTempAlloc);
    dynamic_array<OcclusionAssetRange> portalRanges(kMemTempAlloc);
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        const OcclusionScene& entry = m_Scenes[i];
        const int64_t rendererEnd = int64_t(entry.indexRenderers) + entry.sizeRenderers;
        const bool usable = totalFits && entry.indexRenderers >= 0 && entry.sizeRenderers >= 0 &&
            entry.indexPortals >= 0 && entry.sizePortals >= 0 && rendererEnd <= total;
        m_SceneUsable[i] = usable ? 1 : 0;
        if (!usable)
            continue;
        if (entry.sizeRenderers > 0)
            rendererRanges.push_back({entry.indexRenderers, rendererEnd, i});
        if (entry.sizePortals > 0)
            portalRanges.push_back({entry.indexPortals, int64_t(entry.indexPortals) + entry.sizePortals, i});
    }
    MarkOcclusionAssetOverlaps(rendererRanges, m_SceneUsable);
    MarkOcclusionAssetOverlaps(portalRanges, m_SceneUsable);

    const size_t skipped = size_t(std::count(m_SceneUsable.begin(), m_SceneUsable.end(), uint8_t(0)));
    if (skipped != 0)
    {
        const core::string message = FormatString(
            "Occlusion culling data '%s': %zu of its %zu scene entries have negative, overlapping or out-of-range "
            "renderer or portal ranges; their scenes are culled without occlusion data.",
            GetName(), skipped, m_Scenes.size());
        ReportWarning(message.c_str());
    }
}
