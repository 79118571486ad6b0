#pragma once
// What the skinning and drawing of skinned renderers share between their files and with tests:
// the render node's draw entries, the device-run CPU skinning job, the
// stream-0 width rule, and the Animator pose job's record and entry.
#include <cstdint>

class JobBatchDispatcher;
class Mesh;
class SkinnedMeshRenderer;
class Object;
struct AnimatorPoseRequest;
struct JobFence;
struct RenderNode;
struct SkinMeshInfo;

/// The draw entry of a skinned node: the sub-mesh from the node's skinned buffer (stream 0).
void DrawSkinnedRenderNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
/// The previous-vertices draw entry: as DrawSkinnedRenderNode, with last frame's skinned buffer as
/// an extra stream when the node has one.
void DrawSkinnedRenderNodeWithPrevious(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask,
    int32_t subMeshIndex);

/// One device-run CPU skinning job ("TempJobAlloc"): the device writes the mapped address into
/// m_Output (first, so the job's argument is the record), the job deforms into it and frees itself.
struct SkinGeometryJob;
/// The job function handed to GfxDevice::ScheduleGeometryJobs for SkinGeometryJob records.
void RunSkinGeometryJob(void* output);

/// Hands the record's deformed vertices (normals and tangents inside them when present) to `cloth`.
void HandSkinnedVerticesToCloth(Object& cloth, const SkinMeshInfo& info, bool setUp);

/// Whether the mesh's stream 0 fits the deformation (at most kSkinMaxVertexStride bytes).
bool SkinnedMeshHasSkinnableStride(const Mesh& mesh);
/// The warning for a renderer whose mesh is too wide to skin, once per renderer (`reported`).
void ReportWideSkinnedStrideOnce(const SkinnedMeshRenderer& renderer, const Mesh& mesh, bool& reported);

/// The pose job entry: runs the animation module's pose function on the request, then releases it.
void RunSkinnedAnimatorPoseJob(void* request);
/// Drops the request's geometry reference and frees it. Null is ignored. Any thread.
void ReleaseAnimatorPoseRequest(AnimatorPoseRequest* request);
/// Schedules the pose job of `request` after the Animator's own fence, into `batch` when given,
/// with `poseFence` as its fence (waited first when still set), and makes the Animator's fence and
/// `skinFence` that fence. Main thread.
void ScheduleSkinnedAnimatorPoseJob(AnimatorPoseRequest* request, Object& animator, JobFence& poseFence,
    JobFence& skinFence, JobBatchDispatcher* batch);
