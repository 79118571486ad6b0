/*
 * Draws trail renderers by turning their recorded points into line geometry. For each camera,
 * preparation expires old points, fills one job record per trail that still has some, and
 * schedules the records as a single batch; the jobs then write the vertices and drop the
 * references that kept the points and parameters alive. Separately, the renderer update collects
 * transform moves and recomputes bounds, and the node builders emit the geometry that preparation
 * stored on each trail. Registration ties these steps to the engine's callback tables.
 */
#include "Runtime/Rendering/Lines/TrailRendering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Lines/LineGeometryBatch.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Lines/LineRendering.h"
#include "Runtime/Rendering/Lines/TrailPointsBlock.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
// Up to this many points a job's point array stays on the stack.
constexpr int32_t kTrailStackPoints = 167;

// Valid only for a renderer whose type is kRendererTypeTrail, because static_cast checks nothing
// at run time; the preparation loop tests the type first. The cast goes through Renderer, so each
// step follows the class hierarchy.
TrailRenderer& AsTrail(RendererInterface& renderer)
{
    return static_cast<TrailRenderer&>(static_cast<Renderer&>(renderer));
}

// With sign 1 this matches a minimum corner at positive infinity, with sign -1 a maximum corner at
// negative infinity: the inverted box that holds no point. All three components must match.
bool IsEmptyBound(const Vector3f& v, float sign)
{
    const float infinity = sign * std::numeric_limits<float>::infinity();
    return v.x == infinity && v.y == infinity && v.z == infinity;
}

// The trail's frame for plane-facing strips: the transform's axes, the origin out along Z by the
// point box's largest half-extent so that the points lie on the camera-facing side.
Matrix4x4f TrailPlaneFacingFrame(const TrailRenderer& trail)
{
    const Matrix4x4f& world = trail.GetRendererData().m_WorldMatrix;
    const Vector3f half = (trail.GetBoundsMax() - trail.GetBoundsMin()) * 0.5f;
    // Half-extents of (1, 3, 2) give e = 3, so the frame's origin column becomes the world Z axis
    // times 4. The world matrix's own translation is overwritten and does not enter the frame.
    const float e = std::max({half.x, half.y, half.z});
    Matrix4x4f frame = world;
    for (int r = 0; r < 3; ++r)
    {
        frame.Set(r, 3, world.Get(r, 2) * (1.0f + e));
        frame.Set(3, r, 0.0f);
    }
    frame.Set(3, 3, 1.0f);
    return frame;
}

// Clearing the pointers makes a second call harmless. That matters because a job releases its own
// record and FreeTrailGeometryJobs later walks every record again.
void ReleaseTrailRecord(TrailGeometryJobRecord& record)
{
    if (record.points != nullptr)
        record.points->Release();
    if (record.parameters != nullptr)
        record.parameters->Release();
    record.points = nullptr;
    record.parameters = nullptr;
}
} // namespace

void PrepareTrailGeometryJobs(RendererInterface* const* renderers, int32_t count, const CullingParameters* culling,
    const Matrix4x4f& worldToCamera)
{
    (void)culling;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || renderers == nullptr || count <= 0)
        return;
    // Sized for the worst case, in which every renderer passed in gets scheduled; the number
    // really used is stored in recordCount below.
    TransientGeometryJobData* instances = AllocateLineGeometryBatch(size_t(count), sizeof(TrailGeometryJobRecord));
    if (instances == nullptr)
        return;
    LineGeometryBatchRoot& root = GetLineGeometryBatchRoot(instances);
    auto* records = static_cast<TrailGeometryJobRecord*>(root.records);
    Matrix4x4f cameraToWorld;
    worldToCamera.InvertAffine(cameraToWorld);

    dynamic_array<TrailRenderer*> scheduled(kMemTempAlloc);
    scheduled.reserve(size_t(count));
    uint64_t byteOffset = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (renderers[i] == nullptr || renderers[i]->GetRendererType() != kRendererTypeTrail)
            continue;
        TrailRenderer& trail = AsTrail(*renderers[i]);
        // Expiry happens here, where a trail that ran out of points may destroy its GameObject.
        trail.RemoveExpiredPositions(true);
        // Read after the expiry, so that the vertex count and the record describe the points that
        // are left.
        const int32_t points = trail.GetPositionCount();
        if (points == 0)
            continue;
        const LineParameters& parameters = trail.GetParameters();
        // The extra point is the object's current position, so 3 recorded points make a strip of
        // 4. Widening to 64 bits first keeps the addition from overflowing.
        const int64_t vertices = ComputeLineVertexCount(int64_t(points) + 1, false, parameters);
        const uint32_t stride = uint32_t(GetLineVertexStride(parameters));
        uint32_t firstByte = 0;
        // byteOffset is shared by all the trails of the batch, and firstByte is this trail's own
        // start in it. A trail that doesn't fit is skipped before any reference is taken, so there
        // is nothing to undo.
        if (!PlaceLineGeometry(byteOffset, vertices, stride, firstByte))
        {
            ReportWarning("A trail renderer has too many points to draw; it is skipped.");
            continue;
        }
        // The index counts scheduled trails, not renderers, so skipped ones leave no gaps.
        // Instance, record and job share this index: if renderers 0 and 2 qualify, they become
        // jobs 0 and 1.
        const size_t index = scheduled.size();
        TrailGeometryJobRecord* record = new (&records[index]) TrailGeometryJobRecord();
        // The job gets its own references to the parameters and the point block, since it runs on
        // a worker and may outlast the trail's hold on them. Relaxed order is enough for an
        // increment made while the trail still holds a reference.
        trail.GetLineParametersSlot()->m_RefCount.fetch_add(1, std::memory_order_relaxed);
        trail.GetPointsBlock()->Retain();
        record->parameters = trail.GetLineParametersSlot();
        record->points = trail.GetPointsBlock();
        record->pointCount = points + 1;
        record->tail = trail.GetTail();
        record->slotCount = int32_t(trail.GetPointsBlock()->slots.size());
        record->head = trail.GetRendererData().m_WorldMatrix.GetPosition();
        // Alignment 0 builds the strip in camera space and converts it back to world space. Other
        // values work in the trail's own frame, where toWork is the inverse of toOutput.
        if (parameters.alignment == 0)
        {
            record->toWork = worldToCamera;
            record->toOutput = cameraToWorld;
        }
        else
        {
            record->toOutput = TrailPlaneFacingFrame(trail);
            record->toWork = InvertLineFrame(record->toOutput);
        }
        TransientGeometryJobData& instance = *new (&instances[index]) TransientGeometryJobData();
        instance.m_VertexCount = uint32_t(vertices);
        instance.m_IndexCount = 0;
        instance.m_VertexStride = stride;
        trail.GetGeometry().m_VertexByteOffset = firstByte;
        trail.GetGeometry().m_HasNormalsAndTangents = parameters.generateLightingData;
        scheduled.push_back(&trail);
    }
    // Must be set before the batch is freed or scheduled: FreeTrailGeometryJobs releases this many
    // records, and RunTrailGeometryJob ignores indices at or beyond it.
    root.recordCount = int32_t(scheduled.size());
    if (scheduled.empty())
    {
        FreeTrailGeometryJobs(instances);
        return;
    }
    const TransientGeometryChunk chunk = ScheduleLineGeometryBatch(*device, &RunTrailGeometryJob, &FreeTrailGeometryJobs,
        instances, uint32_t(scheduled.size()));
    // The chunk is known only once the batch is scheduled, hence the second pass over the trails.
    // Together with the byte offset stored earlier it locates each trail's vertices.
    for (TrailRenderer* trail : scheduled)
        trail->GetGeometry().m_Chunk = chunk;
}

void RunTrailGeometryJob(void* jobs, uint32_t index)
{
    const TransientGeometryJobData& instance = static_cast<TransientGeometryJobData*>(jobs)[index];
    const LineGeometryBatchRoot& root = GetLineGeometryBatchRoot(jobs);
    if (int32_t(index) >= root.recordCount)
        return;
    TrailGeometryJobRecord& record = static_cast<TrailGeometryJobRecord*>(root.records)[index];
    // The object's position, then the points from the newest to the oldest.
    Vector3f stackPoints[kTrailStackPoints];
    dynamic_array<Vector3f> heapPoints(kMemTempAlloc);
    Vector3f* points = stackPoints;
    // If the heap array can't be allocated, points becomes null and the strip isn't built, but the
    // record is still released at the end.
    if (record.pointCount > kTrailStackPoints)
        points = heapPoints.resize_uninitialized(size_t(record.pointCount)) ? heapPoints.data() : nullptr;
    if (instance.m_VertexOutput != nullptr && record.slotCount > 0 && points != nullptr)
    {
        points[0] = record.head;
        const dynamic_array<TrailPoint>& slots = record.points->slots;
        // Walks the ring from the oldest slot while filling the array from its end. With
        // pointCount 4, tail 5 and slotCount 6, slots 5, 0 and 1 land in points[3], points[2] and
        // points[1], behind the head in points[0].
        for (int32_t k = 0; k + 1 < record.pointCount; ++k)
            points[record.pointCount - 1 - k] = slots[size_t((record.tail + k) % record.slotCount)].position;
        BuildLineGeometry(instance.m_VertexOutput, *record.parameters, record.toWork, record.toOutput, points,
            record.pointCount, false);
    }
    ReleaseTrailRecord(record);
}

// Also serves the preparation when nothing was scheduled. The references have to go before the
// batch does, because the records are reached through the batch's root.
void FreeTrailGeometryJobs(void* jobs)
{
    if (jobs == nullptr)
        return;
    LineGeometryBatchRoot& root = GetLineGeometryBatchRoot(jobs);
    // Records whose job never ran still hold their references.
    for (int32_t i = 0; i < root.recordCount; ++i)
        ReleaseTrailRecord(static_cast<TrailGeometryJobRecord*>(root.records)[i]);
    FreeLineGeometryBatch(jobs);
}

void* CollectChangedTrailTransforms(RendererRegistry& scene, MemLabelIdentifier label)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Without a dispatcher or a registered trail system there are no moves to collect, yet the
    // standard update still has to begin.
    if (dispatch != nullptr && TrailRenderer::GetTransformSystem() >= 0)
    {
        dynamic_array<TransformHandle> changed(kMemTempAlloc);
        dispatch->GetChangedTransformHandles(TrailRenderer::GetTransformSystem(), changed);
        CollectTrailPositions(changed.data(), int32_t(changed.size()));
    }
    return BeginStandardRendererUpdate(scene, label);
}

void* CollectTrailTransform(RendererRegistry& scene, Renderer& renderer, MemLabelIdentifier label)
{
    const Transform* placing = renderer.GetBatchRootTransform();
    if (placing != nullptr && placing->GetHierarchy() != nullptr && TrailRenderer::GetTransformSystem() >= 0)
    {
        const TransformHandle handle = placing->GetTransformAccess();
        // Records a point only if the trail system has an interest in this transform; otherwise
        // the single-renderer update goes straight on.
        if (TransformChangeDispatch::IsSystemInterested(handle.hierarchy, handle.index, TrailRenderer::GetTransformSystem()))
            CollectTrailPositions(&handle, 1);
    }
    return BeginStandardSingleRendererUpdate(scene, renderer, label);
}

void UpdateTrailRendererTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles, const uint64_t* masks,
    int32_t count)
{
    (void)firstIndex;
    (void)masks;
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (int32_t i = 0; i < count; ++i)
    {
        // Handles address a transform by hierarchy and index. Entries without a transform, a
        // GameObject or a trail component are passed over.
        const Transform* changed = handles[i].hierarchy->transformObjects[handles[i].index];
        GameObject* gameObject = changed != nullptr ? changed->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        auto* trail = static_cast<TrailRenderer*>(FindComponentOfType(*gameObject, *TrailRenderer::GetClassTypeRecord()));
        if (trail == nullptr)
            continue;
        Matrix4x4f world;
        changed->ComputeWorldMatrix(world);
        const Vector3f position = world.GetPosition();
        Vector3f low = trail->GetBoundsMin();
        Vector3f high = trail->GetBoundsMax();
        if (IsEmptyBound(low, 1.0f) || IsEmptyBound(high, -1.0f))
            low = high = Vector3f(0.0f, 0.0f, 0.0f);
        low = Vector3f(std::min(low.x, position.x), std::min(low.y, position.y), std::min(low.z, position.z));
        high = Vector3f(std::max(high.x, position.x), std::max(high.y, position.y), std::max(high.z, position.z));
        // Half the width goes on each side, so a multiplier of 2 widens the box by 1 in every
        // direction.
        const float grow = trail->GetParameters().widthMultiplier * 0.5f;
        const AABB worldBox((low + high) * 0.5f, (high - low) * 0.5f + Vector3f(grow, grow, grow));
        AABB localBox;
        // The 3x3 inverse carries no translation, which is why the centre is first made relative
        // to the object's position.
        const Matrix3x3f inverse = InvertLineMatrix3x3(world);
        const Vector3f offset = worldBox.m_Center - position;
        for (int r = 0; r < 3; ++r)
        {
            float centre = 0.0f;
            float extent = 0.0f;
            for (int c = 0; c < 3; ++c)
            {
                centre += inverse.Get(r, c) * offset[c];
                // Absolute values keep the extent non-negative and make the local box enclose the
                // rotated world box. Under a uniform scale of 2 the inverse holds 0.5, so a world
                // extent of 4 becomes 2.
                extent += std::fabs(inverse.Get(r, c)) * worldBox.m_Extent[c];
            }
            localBox.m_Center[r] = centre;
            localBox.m_Extent[r] = extent;
        }
        trail->SetTransformInfo(data.m_Stamp, world, uint32_t(changed->ComputeTransformType()), worldBox);
        trail->GetRendererData().m_LocalBounds = localBox;
        // A negative scene handle has no entry in the bounds array, so it must not be used as an
        // index.
        if (data.m_Bounds != nullptr && trail->GetSceneHandle() >= 0)
            data.m_Bounds[trail->GetSceneHandle()] = worldBox;
    }
}

void BuildTrailRenderNodesMainThread(RenderBatchBuilder& builder)
{
    BuildLineGeometryRenderNodes<TrailRenderer, true>(builder);
}

void BuildTrailRenderNodesJob(RenderBatchBuilder& builder)
{
    BuildLineGeometryRenderNodes<TrailRenderer, false>(builder);
}

void TrailRenderer::FillRenderNodeData(LineGeometryRecord& record) const
{
    record = m_Geometry;
    const int64_t vertices = ComputeLineVertexCount(int64_t(m_Count) + 1, false, *m_Parameters);
    // The count is worked out again from the current points. Zero, negative or beyond the int32_t
    // range all become 0, so the narrowing cast can't wrap.
    record.m_VertexCount = vertices > 0 && vertices <= std::numeric_limits<int32_t>::max() ? uint32_t(vertices) : 0;
}

uint32_t TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    return AddLineGeometryRenderNode(*this, queue, context);
}

// Can be called repeatedly: the update slot is compared and the culling lists are searched before
// anything is added. One preparation function serves both visible and shadow-caster culling.
void RegisterTrailRendererCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererTypeTrail, &BuildTrailRenderNodesMainThread, &BuildTrailRenderNodesJob);
    RendererUpdateManager* updates = GetRendererUpdateManager();
    if (updates != nullptr && updates->GetSlot(kRendererTypeTrail).m_Change != &UpdateTrailRendererTransforms)
        RegisterRendererTypeUpdates(*updates, kRendererTypeTrail, &UpdateTrailRendererTransforms,
            &CollectChangedTrailTransforms, &CollectTrailTransform, &EndStandardRendererUpdate);
    CallbackRegistry& callbacks = GetCallbackRegistry();
    if (!callbacks.visibleRendererCulling[kRendererTypeTrail].Contains(&PrepareTrailGeometryJobs))
        callbacks.visibleRendererCulling[kRendererTypeTrail].Register(&PrepareTrailGeometryJobs);
    if (!callbacks.shadowCasterCulling[kRendererTypeTrail].Contains(&PrepareTrailGeometryJobs))
        callbacks.shadowCasterCulling[kRendererTypeTrail].Register(&PrepareTrailGeometryJobs);
}

// Removes just the two culling callbacks. The render node callbacks and the update slot stay set,
// and a later registration finds that slot already filled.
void UnregisterTrailRendererCallbacks()
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.visibleRendererCulling[kRendererTypeTrail].Unregister(&PrepareTrailGeometryJobs);
    callbacks.shadowCasterCulling[kRendererTypeTrail].Unregister(&PrepareTrailGeometryJobs);
}
