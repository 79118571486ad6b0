/*
 * Turns render entries into self-contained draw items and later gives back the geometry references
 * those items hold. ExpandRenderEntry runs through its rejections first, and copies the fields and
 * counts a reference only when all of them have passed. ReleaseGeometry undoes that count, using
 * m_HasGeometry and m_NestedCanvas to tell an owned pointer from a borrowed one.
 */
#include "Runtime/UI/Batching/CanvasDrawItem.h"

#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/UI/Batching/CanvasRenderEntry.h"

void CanvasDrawItem::ReleaseGeometry()
{
    // A nested canvas's placeholder has m_HasGeometry set but took no reference, so releasing here
    // would drop someone else's. Clearing both fields afterwards makes a second call do nothing.
    if (m_HasGeometry && !m_NestedCanvas && m_SharedGeometry != nullptr)
        m_SharedGeometry->Release();
    m_SharedGeometry = nullptr;
    m_HasGeometry = false;
}

bool IsCanvasMaterialLoaded(int32_t materialID)
{
    if (materialID == 0)
        return false;
    // The expansion runs on job workers, which read the registry only under its lock.
    ObjectRegistryAutoLock lock;
    InstanceIDMap* map = GetInstanceIDMap();
    InstanceIDMapPosition position = map != nullptr ? FindInstanceID(*map, materialID) : nullptr;
    return position != nullptr && position->GetValue() != nullptr;
}

void ExpandRenderEntry(CanvasDrawItem& item, const CanvasRenderEntry& entry, int32_t subMeshIndex, bool screenSpace,
    CanvasMaterialLoadedQuery isMaterialLoaded)
{
    item.m_NestedCanvas = entry.m_NestedCanvas;
    if (entry.m_NestedCanvas)
    {
        item.m_MaterialID = 0;
        item.m_SubMesh = SubMesh();
        item.m_SubMesh.localAABB = AABB::zero;
        item.m_SharedGeometry = entry.m_SharedGeometry;
        item.m_Matrix = entry.m_Matrix;
        item.m_CanvasBounds = entry.m_CanvasBounds;
        item.m_Color = entry.m_Color;
        item.m_InheritedAlpha = entry.m_InheritedAlpha;
        item.m_HasGeometry = true;
        return;
    }
    // From here to the last line the item has no geometry, so an early return leaves nothing to
    // release. Its other fields then keep their old values. The old pointer is overwritten without
    // a release, so an item still owning a reference must go through ReleaseGeometry first.
    item.m_HasGeometry = false;
    item.m_SharedGeometry = nullptr;
    if (entry.m_Culled || entry.m_SharedGeometry == nullptr)
        return;
    // A script-given draw count never reaches past the eight slots.
    if (subMeshIndex < 0 || subMeshIndex >= entry.m_DrawCount || subMeshIndex >= kCanvasMaxSubMeshes)
        return;
    if (screenSpace)
    {
        const Vector4f& a = entry.m_SortingRectA;
        const Vector4f& b = entry.m_SortingRectB;
        // The negated less-than also rejects NaN: a width from 10 to 10 fails, and so does any
        // comparison with NaN.
        if (!(a.x < b.x) || !(a.y < b.y) || !(a.z < b.z) || !(a.w < b.w))
            return;
    }
    if (!(entry.m_InheritedAlpha > 0.0f) || !(entry.m_Color.a > 0.0f))
        return;
    const SubMesh& subMesh = entry.m_SubMeshes[subMeshIndex];
    if (subMesh.vertexCount == 0 || subMesh.indexCount == 0)
        return;
    // The default query takes the registry lock, so it comes after the tests that need only the
    // entry.
    const int32_t materialID = entry.m_MaterialIDs[subMeshIndex];
    if (isMaterialLoaded == nullptr || !isMaterialLoaded(materialID))
        return;

    item.m_MaterialID = materialID;
    item.m_TextureID = entry.m_TextureID;
    item.m_AlphaTextureID = entry.m_AlphaTextureID;
    item.m_TexelSize = entry.m_TexelSize;
    item.m_SubMesh = subMesh;
    item.m_Matrix = entry.m_Matrix;
    item.m_SortingRectA = entry.m_SortingRectA;
    item.m_SortingRectB = entry.m_SortingRectB;
    item.m_CanvasBounds = entry.m_CanvasBounds;
    item.m_Color = entry.m_Color;
    item.m_InheritedAlpha = entry.m_InheritedAlpha;
    item.m_ClipEnabled = entry.m_ClipEnabled;
    item.m_ClipRect = entry.m_ClipRect;
    item.m_AlphaOnlyTexture = entry.m_AlphaOnlyTexture;
    item.m_Coplanar = entry.m_Coplanar;
    entry.m_SharedGeometry->AddRef();
    item.m_SharedGeometry = entry.m_SharedGeometry;
    item.m_HasGeometry = true;
}
