// Skinned renderers whose bone list is empty take their poses from the skeleton of an Animator
// above them: the mesh's bone name hashes are mapped to skeleton indices once, and a pose job reads
// the poses into the skin record each frame. Main thread, except the pose job.
#include <new>
#include <string>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/AnimatorPoseRequest.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshSkinning.h"

namespace
{
// The request and the module's function that fills it, one "TempJobAlloc" block (request first).
struct SkinnedAnimatorPoseJob
{
    // Must stay the first member: callers hold only a pointer to the request, and
    // ReleaseAnimatorPoseRequest casts it back to the whole job to destroy and free it.
    AnimatorPoseRequest m_Request;
    AnimatorPoseJobFunction m_Function = nullptr;
};

// An Animator clears its bindings with event 3; a destroyed one (event 2) must not stay bound either.
void OnSkinnedAnimatorEvent(void* userData, Object* object, int32_t eventCode)
{
    (void)object;
    if (eventCode == kObjectEventAnimation || eventCode == kObjectEventWillDestroy)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearAnimatorBinding();
}

// The names from below `ancestor` down to `transform`, joined with "/"; false when `ancestor` is
// not above it.
bool BuildSkinnedRelativePath(const Transform& transform, const Transform& ancestor, std::string& out)
{
    out.clear();
    // Climbs from the leaf and puts each parent's name in front: for Mesh under Body under the
    // ancestor, `out` goes from "Mesh" to "Body/Mesh". When both transforms are the same the loop
    // does not run and the path is empty, still with true.
    for (const Transform* node = &transform; node != &ancestor; node = node->GetParent())
    {
        if (node == nullptr)
            return false;
        const std::string name = node->GetName();
        out = out.empty() ? name : name + "/" + out;
    }
    return true;
}
} // namespace

void RunSkinnedAnimatorPoseJob(void* request)
{
    SkinnedAnimatorPoseJob* job = static_cast<SkinnedAnimatorPoseJob*>(request);
    if (job->m_Function != nullptr)
        job->m_Function(&job->m_Request);
    // Runs even without a function, so the job always consumes its request; whoever scheduled it
    // must not touch the request afterwards.
    ReleaseAnimatorPoseRequest(&job->m_Request);
}

void ReleaseAnimatorPoseRequest(AnimatorPoseRequest* request)
{
    if (request == nullptr)
        return;
    // Gives back the reference that CreateAnimatorPoseJob took when it was asked to hold the
    // geometry.
    if (request->sharedGeometry != nullptr)
        static_cast<SharedMeshGeometry*>(request->sharedGeometry)->Release();
    SkinnedAnimatorPoseJob* job = reinterpret_cast<SkinnedAnimatorPoseJob*>(request);
    job->~SkinnedAnimatorPoseJob();
    FreeMemory(job, kMemTempJobAlloc);
}

// Places the pose read between two evaluations of the Animator: it waits for the Animator's
// current job, then its own fence becomes what both the Animator and the deformation wait for.
// Ownership of the request passes to the job.
void ScheduleSkinnedAnimatorPoseJob(AnimatorPoseRequest* request, Object& animator, JobFence& poseFence,
    JobFence& skinFence, JobBatchDispatcher* batch)
{
    // The previous read must be over before its fence is replaced.
    if (!poseFence.IsEmpty())
        SyncFence(poseFence);
    JobFence* animatorFence = GetAnimationModuleInterface().GetAnimatorJobFence(animator);
    // Taken by value because the Animator's fence is overwritten below with the new job's. Without
    // an Animator fence the dependency is empty.
    const JobFence dependency = animatorFence != nullptr ? *animatorFence : JobFence();
    if (batch != nullptr)
        batch->ScheduleJob(poseFence, &RunSkinnedAnimatorPoseJob, request, dependency);
    else
        ScheduleJobDepends(poseFence, &RunSkinnedAnimatorPoseJob, request, dependency);
    // The Animator's next evaluation waits for this read, the deformation for its poses.
    if (animatorFence != nullptr)
        *animatorFence = poseFence;
    skinFence = poseFence;
}

void SkinnedMeshRenderer::ClearAnimatorBinding()
{
    // BindAnimatorSkeleton fills the bone indices only on the way to setting m_BoundAnimator, so
    // with no Animator bound there are none to drop.
    if (m_BoundAnimator == nullptr)
        return;
    m_BoundAnimator->RemoveEventCallback(&OnSkinnedAnimatorEvent, this);
    // A scheduled pose job reads the index array through a raw pointer, so it has to finish before
    // the array is freed below.
    if (!m_AnimatorPoseFence.IsEmpty())
        SyncFence(m_AnimatorPoseFence);
    m_BoneSkeletonIndices.clear();
    m_BoneSkeletonIndices.shrink_to_fit();
    m_BoundAnimator = nullptr;
}

// Finds the nearest Animator at or above this renderer and maps the mesh's bone hashes to its
// skeleton. The binding is recorded last, so an early return leaves the renderer unbound and the
// getters try again on their next call.
void SkinnedMeshRenderer::BindAnimatorSkeleton()
{
    ClearAnimatorBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    if (mesh->GetGeometry().m_BindPoses.size() != hashes.size())
    {
        ReportFixedPlace("Bones do not match bindpose.", kLogModeError, "", 0, mesh->GetInstanceID());
        return;
    }
    AnimationModuleInterface& animation = GetAnimationModuleInterface();
    GameObject* gameObject = GetGameObjectPtr();
    if (!animation.IsModulePresent() || gameObject == nullptr)
        return;
    Transform* own = gameObject->GetTransform();
    Object* animator = nullptr;
    Transform* animatorTransform = nullptr;
    // Starts at the renderer's own object and stops at the first Animator found, so a nearer one
    // wins over those higher up.
    for (Transform* node = own; node != nullptr && animator == nullptr; node = node->GetParent())
    {
        if (GameObject* holder = node->GetGameObjectPtr())
        {
            animator = animation.GetAnimatorOf(*holder);
            animatorTransform = node;
        }
    }
    if (animator == nullptr)
        return;
    // ClearAnimatorBinding returns without waiting when nothing was bound, so the wait is repeated
    // here before the indices are resized.
    if (!m_AnimatorPoseFence.IsEmpty())
        SyncFence(m_AnimatorPoseFence);

    // A renderer on the Animator's own object uses skeleton index 0 as its root, with no lookup.
    if (animatorTransform == own)
        m_RootSkeletonIndex = 0;
    else
    {
        // The mesh's stored hash comes first; a hash of 0 counts as absent and is replaced by the
        // hash of the path from the Animator down to this renderer.
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            std::string path;
            if (!BuildSkinnedRelativePath(*own, *animatorTransform, path))
                return;
            rootHash = Crc32OfText(path.c_str());
        }
        uint16_t rootIndex = 0;
        // Without a root index there is no binding at all, unlike a failed bone mapping below,
        // which still binds the Animator.
        if (rootHash == 0 || !animation.MapNameHashesToSkeletonIndices(*animator, &rootHash, 1, &rootIndex))
            return;
        m_RootSkeletonIndex = rootIndex;
    }

    if (!hashes.empty())
    {
        m_BoneSkeletonIndices.resize_uninitialized(hashes.size());
        if (!animation.MapNameHashesToSkeletonIndices(*animator, hashes.data(), int32_t(hashes.size()),
                m_BoneSkeletonIndices.data()))
        {
            // The indices were resized uninitialised, so after a failed mapping they are dropped
            // rather than left half written. The empty array makes CreateAnimatorPoseJob return
            // null.
            m_BoneSkeletonIndices.clear();
            m_BoneSkeletonIndices.shrink_to_fit();
        }
    }
    m_BoundAnimator = animator;
    animator->AddEventCallback(&OnSkinnedAnimatorEvent, this);
}

Object* SkinnedMeshRenderer::GetBoundAnimator()
{
    if (m_BoundAnimator == nullptr)
        BindAnimatorSkeleton();
    return m_BoundAnimator;
}

// The array stays empty when binding fails, so callers must check its size. A later rebind or
// clear replaces the contents behind the returned reference.
const dynamic_array<uint16_t>& SkinnedMeshRenderer::GetBoneSkeletonIndices()
{
    if (m_BoneSkeletonIndices.empty())
        BindAnimatorSkeleton();
    return m_BoneSkeletonIndices;
}

// Returns null, with nothing allocated, when a pose job cannot be built. Otherwise the caller owns
// the request until it schedules it or passes it to ReleaseAnimatorPoseRequest.
AnimatorPoseRequest* SkinnedMeshRenderer::CreateAnimatorPoseJob(Matrix4x4f* out, int32_t boneCount, bool holdGeometry,
    uint8_t flags)
{
    if (out == nullptr || boneCount <= 0 || m_CachedMesh == nullptr)
        return nullptr;
    if (m_BoneSkeletonIndices.empty())
        BindAnimatorSkeleton();
    // The job reads one skeleton index per bone it writes.
    if (m_BoundAnimator == nullptr || m_BoneSkeletonIndices.empty() || size_t(boneCount) > m_BoneSkeletonIndices.size())
        return nullptr;
    const AnimatorPoseJobFunction function = GetAnimationModuleInterface().GetPoseJobFunction();
    if (function == nullptr)
        return nullptr;
    void* memory = AllocateMemoryForLabel(sizeof(SkinnedAnimatorPoseJob), alignof(SkinnedAnimatorPoseJob), kMemTempJobAlloc,
        __FILE__, __LINE__);
    SkinnedAnimatorPoseJob* job = new (memory) SkinnedAnimatorPoseJob();
    job->m_Function = function;
    AnimatorPoseRequest& request = job->m_Request;
    request.animator = m_BoundAnimator;
    // Points into the member array and is not a copy, which is why clearing or rebinding waits on
    // m_AnimatorPoseFence first.
    request.skeletonIndices = m_BoneSkeletonIndices.data();
    request.rootSkeletonIndex = m_RootSkeletonIndex;
    request.boneCount = boneCount;
    request.sharedGeometry = holdGeometry ? m_CachedMesh->AcquireSharedGeometry() : nullptr;
    request.flags = flags;
    // The job writes through this pointer later, so `out` must stay valid, with room for boneCount
    // matrices, until the job is done.
    request.outputMatrices = out->GetPtr();
    return &request;
}
