/*
 * Turns registered projectors into extra nodes behind the renderer nodes of a queue, and draws and
 * releases those nodes later. The append step opens one slot at a time; filling it either produces
 * a complete node or refuses, and a refused slot is cut off again. A filled node points to a
 * record in page memory with the matrices, a counted material state and the indices of the nodes
 * to redraw. As targets are kept as indices, the nodes before a projector node must keep their
 * places until it has been drawn. The clean-up callback gives the counted state back.
 */
#include "Runtime/Rendering/Culling/ProjectorRenderNode.h"

#include <cstring>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Pools/PageAllocator.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Culling/Projector.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
bool IsProjectorKindNode(const RenderNode& node)
{
    return node.GetRendererType() == kRendererTypeNone && node.m_RendererWord == kRenderNodeKindProjector;
}

uint32_t ProjectorLayerBit(uint32_t layer)
{
    // The remainder keeps the shift below 32, past which it would be undefined; layer 33 gives bit
    // 1.
    return 1u << (layer % 32u);
}

// A missing shader, a missing parsed form or an index past the last sub-shader counts as zero
// passes, so the node then draws nothing. The index must not be negative.
int32_t ProjectorSubShaderPassCount(const Shader* shader, int32_t subShaderIndex)
{
    const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (form == nullptr || subShaderIndex >= form->GetSubShaderCount())
        return 0;
    return form->GetSubShader(subShaderIndex).GetPassCount();
}

// An empty material slot, or one whose shader has no parsed form, does not count as ignoring
// projectors.
bool ProjectorShaderIsIgnored(const MaterialSharedState* state)
{
    const Shader* shader = state != nullptr ? state->GetShader() : nullptr;
    const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    return form != nullptr && form->GetIgnoreProjector();
}

// The built-in matrix slots of the three projector matrices, looked up once.
struct ProjectorMatrixSlots
{
    int32_t projector = -1;
    int32_t distance = -1;
    int32_t clip = -1;
    ProjectorMatrixSlots()
    {
        FindBuiltinMatrixParam("quelt_Projector", &projector);
        FindBuiltinMatrixParam("quelt_ProjectorDistance", &distance);
        FindBuiltinMatrixParam("quelt_ProjectorClip", &clip);
    }
};
} // namespace

// Runs the cheap refusals first, then collects targets, then takes page memory, and touches the
// slot last, which is what lets every refusal leave it unchanged.
bool AddProjectorRenderNode(int32_t renderQueue, uint32_t index, const Projector& projector, RenderNodeQueue& queue,
    PageAllocatorCursor& cursor)
{
    Material* material = projector.GetMaterial();
    if (material == nullptr)
        return false;
    RenderManager* manager = GetRenderManager();
    // The cast gives null both for no current camera and for one that is not a Camera.
    const Camera* camera = manager != nullptr ? dynamic_cast<const Camera*>(manager->GetCurrentCamera()) : nullptr;
    // Outside a camera's render there is nothing to project for.
    if (camera == nullptr)
        return false;
    const GameObject* gameObject = projector.GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    if ((camera->GetCullingMask() & ProjectorLayerBit(layer)) == 0 || camera->GetReplacementShader() != nullptr)
        return false;
    if (index >= queue.GetNodeCount())
        return false;

    // Filled on the stack and copied to page memory as a whole. The struct has no initialisers, so
    // each field must be set before that copy.
    ProjectorNodeData data;
    projector.ComputeMatrices(data.projectorMatrix, data.distanceMatrix, data.clipMatrix, data.cullingMatrix);
    Plane planes[6];
    ExtractProjectionPlanes(data.cullingMatrix, planes);

    const uint32_t projected = ~projector.GetIgnoreLayers();
    dynamic_array<int32_t> targets(kMemTempJobAlloc);
    for (uint32_t i = 0; i < index; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Projectors added earlier also lie below `index`. They must be passed over before the
        // layer test, since their layer field holds a render queue, and they must never become
        // targets, since their draw callback has another signature than the one called for
        // targets.
        if (IsProjectorKindNode(node))
            continue;
        // The mask is the inverse of the ignored layers: with only bit 8 ignored, a node on layer
        // 8 is skipped and one on layer 9 goes on to the frustum test.
        if ((projected & ProjectorLayerBit(uint32_t(node.m_Layer))) == 0)
            continue;
        if (IntersectAABBFrustum(node.m_RendererData.m_WorldBounds, planes))
            targets.push_back(int32_t(i));
    }
    if (targets.empty())
        return false;

    // Rounds the size up to a multiple of eight: 3 indices need 12 bytes and take 16, while 4 take
    // exactly 16.
    const uint32_t indexBytes = (uint32_t(targets.size()) * uint32_t(sizeof(int32_t)) + 7u) & ~7u;
    int32_t* targetNodes = static_cast<int32_t*>(cursor.Allocate(indexBytes));
    ProjectorNodeData* record = targetNodes != nullptr
        ? static_cast<ProjectorNodeData*>(cursor.Allocate(uint32_t(sizeof(ProjectorNodeData))))
        : nullptr;
    if (record == nullptr)
        return false;
    std::memcpy(targetNodes, targets.data(), targets.size() * sizeof(int32_t));

    // The reference is taken only after the last possible refusal, so no failing path has to
    // release it.
    data.sharedMaterialState = material->AcquireSharedData();
    data.material = material;
    data.subShaderIndex = 0;
    data.passCount = ProjectorSubShaderPassCount(material->GetShader(), 0);
    data.targetCount = int32_t(targets.size());
    data.targetNodes = targetNodes;
    *record = data;

    RenderNode& node = queue.GetNode(index);
    // Clears whatever the slot held, so fields not set below read as zero. It has to come before
    // the assignments.
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    node.m_Layer = renderQueue;
    node.m_RendererWord = kRenderNodeKindProjector;
    node.m_CustomData = record;
    // The callback slot is typed for renderer draws, so the stored pointer must be converted back
    // to this function's own signature before it is called.
    node.m_DrawCallback = ToProjectorNodeSlot(&RenderProjectorNode);
    node.m_CleanupCallback = &ReleaseProjectorNode;
    return true;
}

uint32_t AppendProjectorRenderNodes(RenderNodeQueue& queue, uint32_t nodeCount)
{
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return nodeCount;
    // Makes the queue end exactly at `nodeCount`, so that the slot added next has that index.
    queue.TruncateNodes(nodeCount);
    for (const auto& [renderQueue, projector] : manager->GetProjectors())
    {
        // When the queue cannot grow, the projectors already added stay and the rest get no node.
        if (queue.AddNode() < 0)
            break;
        // The count moves only on success, so a refused projector leaves no gap and the next one
        // reuses its index. Cursor 0 is not shared with the build jobs, which use cursor j + 1.
        if (AddProjectorRenderNode(renderQueue, nodeCount, *projector, queue, queue.GetPageCursor(0)))
            ++nodeCount;
        else
            queue.TruncateNodes(nodeCount);
    }
    return nodeCount;
}

void RenderProjectorNode(const RenderNodeQueue& queue, uint32_t nodeIndex, GlobalShaderState& context)
{
    GfxDevice* device = GetGfxDevice();
    const ProjectorNodeData* data = static_cast<const ProjectorNodeData*>(queue.GetNode(nodeIndex).m_CustomData);
    if (device == nullptr || data == nullptr || data->sharedMaterialState == nullptr)
        return;
    MaterialSharedState& state = *data->sharedMaterialState;
    Shader* shader = state.GetShader();
    const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (form == nullptr || data->subShaderIndex >= form->GetSubShaderCount())
        return;
    const SubShader& passes = form->GetSubShader(data->subShaderIndex);
    // The pass count was recorded when the node was made; taking the smaller one keeps the index
    // valid if the sub-shader now has fewer passes.
    const int32_t passCount = data->passCount < passes.GetPassCount() ? data->passCount : passes.GetPassCount();

    // Built on the first draw that gets this far, then reused by later ones.
    static const ProjectorMatrixSlots s_Slots;
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    for (int32_t t = 0; t < data->targetCount; ++t)
    {
        const uint32_t targetIndex = uint32_t(data->targetNodes[t]);
        const RenderNode& target = queue.GetNode(targetIndex);
        const Matrix4x4f& localToWorld = target.GetWorldMatrix();
        BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
        builtins.SetDirty();
        // The target's matrix applies first, so each product takes object-space positions straight
        // to the projector's space. The products differ per target and are set before its passes
        // are applied.
        builtins.GetWritableMatrixParam(s_Slots.projector) = data->projectorMatrix * localToWorld;
        builtins.GetWritableMatrixParam(s_Slots.distance) = data->distanceMatrix * localToWorld;
        builtins.GetWritableMatrixParam(s_Slots.clip) = data->clipMatrix * localToWorld;
        SetWorldMatrixAndType(localToWorld, target.GetTransformType());
        if (target.m_DrawCallback == nullptr)
            continue;
        const uint32_t firstSubMesh = target.m_RendererData.m_StaticBatchFirstSubMesh;
        const uint32_t subMeshCount = target.m_RendererData.m_StaticBatchSubMeshCount;
        for (int32_t j = 0; j < passCount; ++j)
        {
            // The pass comes from the projector's material; the target's own materials only decide
            // below which slots are skipped.
            const uint32_t channels = state.ApplyPassWithMaterialKeywords(context, shader, passes.GetPass(j), j, true);
            if (channels == kShaderStateNoProgramMask)
                continue;
            for (int32_t k = 0; k < target.m_MaterialCount; ++k)
            {
                const MaterialSharedState* slot = target.m_Materials != nullptr ? target.m_Materials[k].m_SharedState : nullptr;
                if (ProjectorShaderIsIgnored(slot))
                    continue;
                // A statically batched node has one sub-mesh per slot up to its count; later slots
                // draw the last one.
                const uint32_t offset = subMeshCount != 0 && subMeshCount <= uint32_t(k) ? subMeshCount - 1 : uint32_t(k);
                // With first sub-mesh 4 and a count of 2, slots 0, 1 and 2 draw sub-meshes 4, 5
                // and 5. A count of 0 leaves the slot number as the offset.
                target.m_DrawCallback(queue.GetNodes(), targetIndex, channels, int32_t(firstSubMesh + offset));
            }
        }
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    ProjectorNodeData* data = static_cast<ProjectorNodeData*>(node.m_CustomData);
    if (data == nullptr || data->sharedMaterialState == nullptr)
        return;
    data->sharedMaterialState->Release();
    // A cleared pointer makes a second clean-up do nothing and a later draw return early.
    data->sharedMaterialState = nullptr;
}
