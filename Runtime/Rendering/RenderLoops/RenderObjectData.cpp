/*
 * Walks a render node queue and writes a sortable record for each material slot that can be drawn.
 * SetupSortParameters settles the camera's sort mode once, and BuildRenderObjectLists passes the
 * result to ComputeSortDistance for the nodes it keeps. Each slot's material is then resolved
 * through a cache that lives for one pass; it supplies the shader and queue unless a replacement
 * shader or a per-slot queue takes over. The records only carry the sort keys: no sorting happens
 * here.
 */
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

#include <cmath>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
/// A shadows-only node: both top bits of its type byte.
bool IsShadowsOnlyNode(const RenderNode& node)
{
    // One bit alone is not enough: 0xC5 matches, 0x85 and 0x45 do not.
    return (node.m_RendererData.m_TypeByte & 0xC0u) == 0xC0u;
}

bool IsForwardProjectorNode(const RenderNode& node)
{
    // The renderer word is read as a node kind only when the node has no renderer type.
    return node.GetRendererType() == kRendererTypeNone && node.m_RendererWord == kRenderNodeKindProjector;
}

/// s squared, keeping the sign of s.
float SignedSquare(float s)
{
    return s < 0.0f ? -(s * s) : s * s;
}
} // namespace

namespace
{
/// The owner of the state the node holds for `slot`, for a slot the renderer names no live material for.
Material* StateOwnerMaterial(const RenderNode& node, int32_t slot)
{
    // The slot is not range-checked, so callers must keep it below the node's material count.
    const MaterialSharedState* state = node.m_Materials != nullptr ? node.m_Materials[slot].m_SharedState : nullptr;
    if (state == nullptr)
        return nullptr;
    return static_cast<Material*>(ResolveReferenceOfClass(state->GetOwner(), Material::GetClassTypeRecord()));
}

// The material must not be null. Shader and queue are snapshots: a later change to the material is
// not noticed while its entry stays cached.
void FillMaterialCache(RenderObjectMaterialCache& cache, int32_t materialID, Material* material)
{
    cache.materialID = materialID;
    cache.material = material;
    cache.shader = material->GetShader();
    cache.renderQueue = material->GetActualRenderQueue();
}
} // namespace

Material* RenderObjectMaterial(const RenderNode& node, int32_t slot)
{
    // The node can have more slots than the renderer has materials; the slots past the renderer's
    // count go straight to the state's owner.
    if (node.m_Renderer != nullptr && slot < node.m_Renderer->GetMaterialCount())
    {
        if (Object* object = ResolveReferenceOfClass(node.m_Renderer->GetMaterialID(slot), Material::GetClassTypeRecord()))
            return static_cast<Material*>(object);
    }
    return StateOwnerMaterial(node, slot);
}

Material* RenderObjectMaterial(const RenderNode& node, int32_t slot, RenderObjectMaterialCache& cache)
{
    if (node.m_Renderer != nullptr && slot < node.m_Renderer->GetMaterialCount())
    {
        const int32_t materialID = node.m_Renderer->GetMaterialID(slot);
        // ID 0 never hits, because it marks both an empty cache and an entry that came from a
        // state's owner.
        if (materialID != 0 && materialID == cache.materialID)
            return cache.material;
        if (Object* object = ResolveReferenceOfClass(materialID, Material::GetClassTypeRecord()))
        {
            FillMaterialCache(cache, materialID, static_cast<Material*>(object));
            return cache.material;
        }
    }
    // Suppose two nodes both name the dead ID 40 but hold states of different owners. Caching the
    // first owner under 40 would give the second node the wrong material; stored under 0, each one
    // is resolved from its own state.
    Material* material = StateOwnerMaterial(node, slot);
    // Not by id: the renderer's id for the slot names no live material.
    if (material != nullptr)
        FillMaterialCache(cache, 0, material);
    return material;
}

void SetupSortParameters(RenderSortParameters& parameters, Camera& camera, bool callerFlag, bool replacing)
{
    parameters.worldToCamera = camera.GetWorldToCameraMatrix();
    parameters.position = camera.GetPosition();
    parameters.targetRect = camera.GetCurrentTargetRect();
    int32_t mode = camera.GetTransparencySortMode();
    Vector3f axis = camera.GetTransparencySortAxis();
    // Mode and axis are replaced together, so neither of the camera's own values survives here.
    if (camera.GetImplicitTransparencySortSettings())
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        mode = settings != nullptr ? settings->GetTransparencySortMode() : GraphicsSettings::kDefaultTransparencySortMode;
        axis = settings != nullptr ? settings->GetTransparencySortAxis() : GraphicsSettings::kDefaultTransparencySortAxis;
    }
    // Resolved last because the default mode can come from the camera or from the graphics
    // settings. ComputeSortDistance has no case for it and would write no distances.
    if (mode == kRenderSortModeDefault)
        mode = camera.GetOrthographic() ? kRenderSortModeOrthographic : kRenderSortModePerspective;
    parameters.mode = mode;
    parameters.axis = axis;
    parameters.callerFlag = callerFlag;
    parameters.replacing = replacing;
}

void ComputeSortDistance(const RenderSortParameters& parameters, const Vector3f& center, float fudge,
    float& sortDistance, float& cameraSpaceDepth)
{
    const Matrix4x4f& m = parameters.worldToCamera;
    // Only the third row of the matrix is needed, which gives the view-space z. It is negative in
    // front of the camera: a centre 10 units ahead gives -10.
    const float depth = m.Get(2, 0) * center.x + m.Get(2, 1) * center.y + m.Get(2, 2) * center.z + m.Get(2, 3);
    switch (parameters.mode)
    {
    case kRenderSortModeOrthographic:
        cameraSpaceDepth = depth;
        // With a depth of -10 and a fudge of 2 the result is -12, so a positive fudge sorts the
        // object as farther away.
        sortDistance = depth - fudge;
        return;
    case kRenderSortModePerspective:
    {
        const Vector3f d = center - parameters.position;
        float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // A fudge of 0 keeps the squared distance exact; NaN goes through and spoils it alike.
        if (!(fudge == 0.0f))
            d2 = SignedSquare(std::sqrt(d2) + fudge);
        cameraSpaceDepth = depth;
        sortDistance = -d2;
        return;
    }
    case kRenderSortModeCustomAxis:
    {
        const Vector3f& a = parameters.axis;
        // The projection is signed and the axis is not normalised here. With no fudge, centre (1,
        // 2, 3) on axis (0, 0, 1) gives 3 and a sort distance of -3, so smaller projections count
        // as nearer.
        float v = center.x * a.x + center.y * a.y + center.z * a.z;
        if (!(fudge == 0.0f))
        {
            const float sign = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
            v = SignedSquare(fudge * sign + std::sqrt(std::fabs(v)));
        }
        cameraSpaceDepth = depth;
        sortDistance = -v;
        return;
    }
    default:
        return;
    }
}

void BuildRenderObjectLists(const RenderNodeQueue& queue, const RenderSortParameters& parameters,
    const ShaderReplacement& replacement, const RenderSortingGroup* groups, uint32_t groupCount,
    dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& transparent)
{
    // Both lists are rebuilt, not appended to; records from an earlier call are lost.
    opaque.clear();
    transparent.clear();
    // A replacement shader without a parsed form is treated like no replacement: the slots keep
    // their materials' own shaders.
    const ParsedShader* replacementForm = replacement.shader != nullptr ? replacement.shader->GetParsedForm() : nullptr;
    const uint32_t count = queue.GetNodeCount();
    RenderObjectMaterialCache materials;
    for (uint32_t index = 0; index < count; ++index)
    {
        const RenderNode& node = queue.GetNode(index);
        // The slot loop indexes m_Materials, so a node without that array has to be skipped before
        // it.
        if (IsShadowsOnlyNode(node) || node.m_Materials == nullptr || IsForwardProjectorNode(node))
            continue;
        Vector3f center = node.m_RendererData.m_WorldBounds.m_Center;
        uint32_t sortingKey = node.m_RendererData.m_SortingValue;
        const uint32_t groupID = node.m_RendererData.m_SortingGroupWord;
        // The upper 20 bits of the word index the groups: 0x3007 names group 3. An index beyond
        // groupCount leaves the node its own centre and key, so a short or empty group array is
        // never overrun.
        if (groupID < kRenderObjectNoSortingGroup && (groupID >> 12) < groupCount)
        {
            center = groups[groupID >> 12].bounds.m_Center;
            sortingKey = groups[groupID >> 12].sortingKey;
        }
        // The renderer kinds that have a sorting fudge of their own give it through their nodes'
        // sorting value; the forward lists sort every node at its own bounds.
        float sortDistance = 0.0f;
        // Both values start at 0 because ComputeSortDistance leaves them untouched for a mode it
        // does not know.
        float cameraSpaceDepth = 0.0f;
        ComputeSortDistance(parameters, center, 0.0f, sortDistance, cameraSpaceDepth);
        // The distance is worked out once per node, so all records of a node with several
        // materials tie on it.
        for (int32_t slot = 0; slot < node.m_MaterialCount; ++slot)
        {
            const MaterialSharedState* state = node.m_Materials[slot].m_SharedState;
            Material* material = RenderObjectMaterial(node, slot, materials);
            // Both are required: the state's owner goes into the material key, and the cache
            // describes this slot only when a material was returned.
            if (state == nullptr || material == nullptr)
                continue;
            Shader* shader = materials.shader;
            int32_t subShader = -1;
            // A negative value means that the slot sets no queue of its own. Otherwise it wins
            // over the material's queue and the replacement's.
            int32_t renderQueue = node.m_Materials[slot].m_CustomRenderQueue;
            if (replacementForm != nullptr)
            {
                // The lookup needs the material's own shader, so it must come before the
                // replacement is assigned below.
                subShader = FindReplacementSubShader(shader, replacement, *material);
                if (subShader < 0)
                    continue;
                if (renderQueue < 0)
                    renderQueue = replacementForm->GetSubShaderRenderQueue(subShader);
                shader = replacement.shader;
            }
            else if (renderQueue < 0)
                renderQueue = materials.renderQueue;
            if (shader == nullptr)
                continue;
            // Written in place: a record built on the stack from narrow stores and copied out whole
            // stalls on every copy's wide loads.
            RenderObjectData* slotRecord = (renderQueue <= 2500 ? opaque : transparent).emplace_back();
            // When emplace_back returns null, only this slot is left out and the pass goes on.
            // Queue 2500 still goes to the opaque list, 2501 to the transparent one.
            if (slotRecord == nullptr)
                continue;
            RenderObjectData& object = *slotRecord;
            object.shader = shader;
            // The shift keeps only the low 12 bits of the owner's ID: 0x1234 becomes 0x23400000.
            // IDs that differ by a multiple of 4096 share these bits, so equal keys do not prove
            // equal materials.
            object.materialKey = uint32_t(state->GetOwner()) << 20;
            // Instanced materials leave the hash out, so nodes that differ only in their property
            // blocks get the same key.
            if (!state->HasFlag(kMaterialStateInstancing))
                object.materialKey |= node.m_CustomPropertiesHash & 0xFFFFFu;
            object.nodeIndex = index;
            object.renderQueue = int16_t(renderQueue);
            // A static batch clamps the slot to its sub-mesh range; any other renderer names the
            // sub-mesh of its slot itself (the last one for slots past the mesh's).
            const bool staticBatched = node.m_RendererData.m_StaticBatchSubMeshCount != 0;
            object.subMeshIndex = uint16_t(staticBatched || node.m_Renderer == nullptr
                    ? RenderObjectSubMesh(node, slot)
                    : node.m_Renderer->GetSubMeshForMaterial(slot));
            object.subShaderIndex = int16_t(subShader);
            object.materialSlot = uint16_t(slot);
            object.sortDistance = sortDistance;
            object.cameraDepth = -cameraSpaceDepth;
            // Sub-mesh 3 of mesh ID 5 gives 0x00050003; records with the same mesh ID and sub-mesh
            // compare equal.
            object.staticBatchKey = uint32_t(object.subMeshIndex) | (node.m_MeshBatchID << 16);
            object.sortingKey = sortingKey;
            // The word is stored as it came, even when its index found no group above.
            object.sortingGroupID = groupID;
        }
    }
}
