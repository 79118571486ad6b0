/*
 * Computes world and skin matrices for a skinned renderer's bones on three paths. When the
 * renderer has no bones of its own but its mesh has bind poses, the animation module supplies
 * them; with a valid hierarchy record, one forward pass over its nodes does it; otherwise each
 * bone is looked up by instance ID. CalculateSkinMatrices multiplies the record's nodes directly
 * and goes through CalculateBoneWorldMatrices for the other two paths.
 */
#include "Runtime/Core/Services/AnimatorPoseRequest.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Skinning/SkinnedHierarchyRecord.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateState.h"

namespace
{
Matrix4x4f SkinnedLocalMatrix(const TransformTRS& pose)
{
    Matrix4x4f local;
    local.SetTRS(pose.position, pose.rotation, pose.scale);
    return local;
}

// The slot's valid record, or null (no slot, stale, none built).
const SkinnedHierarchyRecord* GetSkinnedValidRecord(const SkinnedMeshRenderer& renderer)
{
    const int32_t slot = GetSkinnedUpdateSlot(renderer);
    SkinnedMeshUpdateSystem::State* state = GetSkinnedUpdateState();
    // The slot is tested first: without one there is no stale bit to read.
    if (slot == -1 || SkinnedMeshUpdateSystem::State::Test(state->m_Stale, slot))
        return nullptr;
    return state->m_Records[slot];
}

bool SkinnedBonesFromAnimator(const SkinnedMeshRenderer& renderer)
{
    const Mesh* mesh = renderer.GetCachedMesh();
    return renderer.GetBones().empty() && mesh != nullptr && !mesh->GetGeometry().m_BindPoses.empty();
}
} // namespace

// Walks up to the top, putting each parent on the left: slot 5 under 2 under 0 gives L0 * L2 * L5.
void ComputeSkinnedSlotWorldMatrix(const TransformHierarchy& hierarchy, int32_t slot, Matrix4x4f& out)
{
    out = SkinnedLocalMatrix(hierarchy.localTRS[slot]);
    for (int32_t parent = hierarchy.parentIndex[slot]; parent != -1; parent = hierarchy.parentIndex[parent])
        out = SkinnedLocalMatrix(hierarchy.localTRS[parent]) * out;
}

void ComputeSkinnedNodeMatrices(const SkinnedHierarchyRecord& record, const Matrix4x4f& space, Matrix4x4f* nodes)
{
    // Parents precede children in the list, so nodes[parent] is ready when it is used. Starting
    // from space puts it in front of every chain.
    nodes[0] = space;
    for (int32_t node = 1; node < record.nodeCount; ++node)
        nodes[node] = nodes[record.nodeParents[node]] * SkinnedLocalMatrix(record.hierarchy->localTRS[record.nodeTransforms[node]]);
}

bool SkinnedMeshUpdateSystem::CalculateBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count)
{
    if (count < 0)
        return false;
    if (SkinnedBonesFromAnimator(renderer))
    {
        AnimatorPoseRequest* request = renderer.CreateAnimatorPoseJob(out, count, false, 0);
        if (request == nullptr)
            return false;
        GetAnimationModuleInterface().ProvideSkinMatrices(*request);
        FreeMemory(request, kMemTempJobAlloc);
        return true;
    }
    if (const SkinnedHierarchyRecord* record = GetSkinnedValidRecord(renderer))
    {
        if (record->boneCount < count)
            return false;
        SkinnedUpdateScratch<Matrix4x4f> nodes(static_cast<size_t>(record->nodeCount));
        if (nodes.Data() == nullptr)
            return false;
        ComputeSkinnedNodeMatrices(*record, Matrix4x4f::identity, nodes.Data());
        // A bone that was not found has node 0 and so gets the identity, the same as in the lookup
        // below.
        for (int32_t k = 0; k < count; ++k)
            out[k] = nodes.Data()[record->boneNodes[k]];
        // False when no bone was found at all, although out has been filled.
        return record->anyBoneResolved != 0;
    }
    const dynamic_array<int32_t>& bones = renderer.m_Bones;
    if (bones.size() < static_cast<size_t>(count))
        return false;
    bool anyFound = false;
    for (int32_t k = 0; k < count; ++k)
    {
        Object* object = bones[k] != 0 ? ResolveInstanceID(bones[k]) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        {
            out[k].SetIdentity();
            continue;
        }
        static_cast<Transform*>(object)->ComputeWorldMatrix(out[k]);
        anyFound = true;
    }
    return anyFound;
}

bool SkinnedMeshUpdateSystem::CalculateSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& space,
    const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count)
{
    if (count < 0)
        return false;
    const SkinnedHierarchyRecord* record = GetSkinnedValidRecord(renderer);
    if (record == nullptr || SkinnedBonesFromAnimator(renderer))
    {
        if (!CalculateBoneWorldMatrices(renderer, out, count))
            return false;
        // out serves as input and output: each world matrix is replaced in place. A bone that was
        // not found is the identity here, which gives space * bindPose.
        for (int32_t k = 0; k < count; ++k)
            out[k] = space * out[k] * bindPoses[k];
        return true;
    }
    if (record->boneCount < count)
        return false;
    SkinnedUpdateScratch<Matrix4x4f> nodes(static_cast<size_t>(record->nodeCount));
    if (nodes.Data() == nullptr)
        return false;
    ComputeSkinnedNodeMatrices(*record, space, nodes.Data());
    // space is already in the nodes, so only the bind pose is left to apply; a bone on node 0
    // gives space * bindPose, as in the branch above.
    for (int32_t k = 0; k < count; ++k)
        out[k] = nodes.Data()[record->boneNodes[k]] * bindPoses[k];
    return record->anyBoneResolved != 0;
}
