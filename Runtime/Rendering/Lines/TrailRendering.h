#pragma once
// The per-frame side of trail renderers: expiry (and the autodestruct) at each camera's
// preparation, one geometry batch per camera drawing from the object's position through the
// recorded points newest to oldest, the recording of moves before the renderer update, the bounds
// of moved trails and the render nodes. Preparation, collection and node building run on the main
// thread; the jobs on workers.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

class Renderer;
class RendererInterface;
class RendererRegistry;
class RenderBatchBuilder;
struct CullingParameters;
struct LineParameters;
struct TrailPointsBlock;
struct TransformHandle;

/// One scheduled trail of a camera's batch.
struct alignas(16) TrailGeometryJobRecord
{
    LineParameters* parameters = nullptr;
    Matrix4x4f toWork;
    Matrix4x4f toOutput;
    /// The live points plus the head.
    int32_t pointCount = 0;
    /// The oldest slot and the ring's slot count at scheduling.
    int32_t tail = 0;
    int32_t slotCount = 0;
    TrailPointsBlock* points = nullptr;
    Vector3f head;
};

/// The per-camera callback of type 6: expires each visible trail's points (the autodestruct may
/// fire here), then schedules the strips of those with points left in one batch.
void PrepareTrailGeometryJobs(RendererInterface* const* renderers, int32_t count, const CullingParameters* culling,
    const Matrix4x4f& worldToCamera);
void RunTrailGeometryJob(void* jobs, uint32_t index);
void FreeTrailGeometryJobs(void* jobs);

/// The renderer update's state callbacks of type 6: the moves reported for the trail system are
/// recorded first (all of them, or the one renderer's), then the standard state is made.
void* CollectChangedTrailTransforms(RendererRegistry& scene, MemLabelIdentifier label);
void* CollectTrailTransform(RendererRegistry& scene, Renderer& renderer, MemLabelIdentifier label);
/// The transform update of type 6: the point box with the object's position, grown by half the
/// width multiplier.
void UpdateTrailRendererTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles, const uint64_t* masks,
    int32_t count);
void BuildTrailRenderNodesMainThread(RenderBatchBuilder& builder);
void BuildTrailRenderNodesJob(RenderBatchBuilder& builder);

void RegisterTrailRendererCallbacks();
void UnregisterTrailRendererCallbacks();
