/*
 * Carries a line from its points to a drawn strip. PrepareLineGeometryJobs gives each drawable
 * line a record with its matrices and references to its blocks, and a place in a shared vertex
 * chunk; RunLineGeometryJob then builds the vertices, and FreeLineGeometryJobs gives the batch
 * back. Render nodes draw from the chunk and offset left in the line's geometry record, so
 * preparation has to come first. Separately, the transform update computes the world and local
 * bounds, and registration hooks these functions up for the renderer type.
 */
#include "Runtime/Rendering/Lines/LineRendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Lines/LineGeometryBatch.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Lines/LinePositionsBlock.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
// The casts check nothing, so the caller must have compared GetRendererType with kRendererTypeLine
// first.
LineRenderer& AsLine(RendererInterface& renderer)
{
    return static_cast<LineRenderer&>(static_cast<Renderer&>(renderer));
}

// The frame a plane-facing strip is built in: the transform's axes, its origin out along Z far
// enough that the line's points lie on the camera-facing side (negative work-space z).
Matrix4x4f PlaneFacingOutputFrame(const RendererData& data)
{
    const Matrix4x4f& world = data.m_WorldMatrix;
    const Vector3f& extent = data.m_WorldBounds.m_Extent;
    const float e = std::max({extent.x, extent.y, extent.z});
    Matrix4x4f frame = world;
    for (int r = 0; r < 3; ++r)
    {
        frame.Set(r, 3, world.Get(r, 2) * (1.0f + e));
        // Forces the bottom row to (0, 0, 0, 1), which InvertLineFrame relies on because it never
        // reads that row.
        frame.Set(3, r, 0.0f);
    }
    frame.Set(3, 3, 1.0f);
    return frame;
}

// Eigen-decomposition of a symmetric 3 × 3 matrix by cyclic Jacobi rotations: `a` becomes
// diagonal (the eigenvalues), `v` holds the eigenvectors in its columns.
void JacobiEigen(double a[3][3], double v[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 16; ++sweep)
    {
        // Sum of the squares above the diagonal: below 1e-30 each entry is under 1e-15 and the
        // matrix counts as diagonal. The sweep limit ends the loop should rounding keep the sum
        // above that.
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-30)
            return;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q)
            {
                // An entry this close to 0 needs no rotation, and dividing by it could overflow
                // theta.
                if (std::fabs(a[p][q]) < 1e-300)
                    continue;
                // Picks the rotation that makes a[p][q] zero: t is the smaller root of t² +
                // 2·theta·t - 1 = 0, so the angle stays within 45 degrees. With 2 twice on the
                // diagonal and 1 beside it, theta is 0, t is 1, c and s are about 0.707, and the
                // diagonal becomes 1 and 3.
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                // Turning the columns and then the rows gives JᵀAJ, which keeps the matrix
                // symmetric and its eigenvalues unchanged. Both old values are read before either
                // is overwritten.
                for (int k = 0; k < 3; ++k)
                {
                    const double akp = a[k][p];
                    const double akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k)
                {
                    const double apk = a[p][k];
                    const double aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                // Only columns are turned here, which gathers the product of all rotations, so
                // column j of v belongs to the eigenvalue a[j][j].
                for (int k = 0; k < 3; ++k)
                {
                    const double vkp = v[k][p];
                    const double vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
}

// A⁺ = V Σ⁻² Vᵀ Aᵀ over the eigenvectors of AᵀA, dropping singular values below 1e-6.
void PseudoInverse3x3(const double m[3][3], double out[3][3])
{
    // AᵀA is symmetric, as JacobiEigen needs; after that call its diagonal holds the squared
    // singular values of m.
    double normal[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            normal[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                normal[i][j] += m[k][i] * m[k][j];
        }
    double v[3][3];
    JacobiEigen(normal, v);
    double scaled[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const double lambda = normal[j][j];
            // Rounding can leave an eigenvalue slightly below 0, which the max keeps out of the
            // root. A dropped direction gets 0 instead of a division by almost 0, so a flattened
            // axis contributes nothing.
            const double singular = std::sqrt(std::max(lambda, 0.0));
            scaled[i][j] = singular < 1e-6 ? 0.0 : v[i][j] / lambda;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            double vvt = 0.0;
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
            {
                // (V Σ⁻² Vᵀ Aᵀ)[i][j] = Σ_k (V Σ⁻² Vᵀ)[i][k] A[j][k]
                vvt = 0.0;
                for (int l = 0; l < 3; ++l)
                    vvt += scaled[i][l] * v[k][l];
                sum += vvt * m[j][k];
            }
            out[i][j] = sum;
        }
}

} // namespace

// Inverts the upper 3 × 3 part and still gives an answer for a flat matrix. It first scales the
// matrix to a mean squared column length of 1, then uses cofactors or, near a zero determinant,
// the pseudo-inverse. Scale (2, 2, 0) has mean 8/3 and determinant 0, and comes out as scale (0.5,
// 0.5, 0).
Matrix3x3f InvertLineMatrix3x3(const Matrix4x4f& m)
{
    Matrix3x3f result = Matrix3x3f::zero;
    double columnsSquared = 0.0;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            columnsSquared += double(m.Get(r, c)) * double(m.Get(r, c));
    const double mean = columnsSquared / 3.0;
    // A matrix that is practically zero answers zero, which also keeps the division below finite.
    if (mean < 1e-30)
        return result;
    const double s = 1.0 / std::sqrt(mean);
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = double(m.Get(r, c)) * s;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
        a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    double inverse[3][3];
    // The scaling makes this fixed limit independent of size: a uniform scale of 0.001 has
    // determinant 1e-9, but times s = 1000 it becomes 1 and takes the exact path.
    if (std::fabs(det) > 1e-6)
    {
        const double d = 1.0 / det;
        inverse[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * d;
        inverse[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * d;
        inverse[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * d;
        inverse[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * d;
        inverse[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * d;
        inverse[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * d;
        inverse[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * d;
        inverse[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * d;
        inverse[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * d;
    }
    else
    {
        PseudoInverse3x3(a, inverse);
    }
    // (sA)⁻¹ = A⁻¹ / s, so the scaled inverse times s is A's.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.Get(r, c) = float(inverse[r][c] * s);
    return result;
}

// Inverts an affine frame: with 3 × 3 part R and translation t, a point p goes to R⁻¹p - R⁻¹t. If
// R is zero, its inverse here is zero too and every point lands on the origin.
Matrix4x4f InvertLineFrame(const Matrix4x4f& m)
{
    const Matrix3x3f inverse = InvertLineMatrix3x3(m);
    Matrix4x4f result = Matrix4x4f::identity;
    for (int r = 0; r < 3; ++r)
    {
        float translation = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            result.Set(r, c, inverse.Get(r, c));
            translation += inverse.Get(r, c) * m.Get(c, 3);
        }
        result.Set(r, 3, -translation);
    }
    return result;
}

void PrepareLineGeometryJobs(RendererInterface* const* renderers, int32_t count, const CullingParameters* culling,
    const Matrix4x4f& worldToCamera)
{
    (void)culling;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || renderers == nullptr || count <= 0)
        return;
    const size_t lines = size_t(count);
    TransientGeometryJobData* instances = AllocateLineGeometryBatch(lines, sizeof(LineGeometryJobRecord));
    if (instances == nullptr)
        return;
    LineGeometryBatchRoot& root = GetLineGeometryBatchRoot(instances);
    LineGeometryJobRecord* records = static_cast<LineGeometryJobRecord*>(root.records);

    Matrix4x4f cameraToWorld;
    worldToCamera.InvertAffine(cameraToWorld);

    // The scheduled lines in order, kept to hand each the batch's chunk.
    dynamic_array<LineRenderer*> scheduled(kMemTempAlloc);
    scheduled.reserve(lines);
    uint64_t byteOffset = 0;
    for (size_t i = 0; i < lines; ++i)
    {
        if (renderers[i] == nullptr || renderers[i]->GetRendererType() != kRendererTypeLine)
            continue;
        LineRenderer& line = AsLine(*renderers[i]);
        const int64_t points = line.GetPositionCount();
        if (points < 2)
            continue;
        const LineParameters& parameters = line.GetParameters();
        const int64_t vertices = ComputeLineVertexCount(points, line.GetLoop(), parameters);
        const uint32_t stride = uint32_t(GetLineVertexStride(parameters));
        uint32_t firstByte = 0;
        // The limit is one below the int32 maximum because a closed line stores its points plus
        // one in an int32.
        if (points > std::numeric_limits<int32_t>::max() - 1 || !PlaceLineGeometry(byteOffset, vertices, stride, firstByte))
        {
            ReportWarning("A line renderer has too many points to draw; it is skipped.");
            continue;
        }

        // Skipped lines leave no gap: the record, the instance and the scheduled entry share this
        // index, and RunLineGeometryJob uses it for both arrays.
        const size_t index = scheduled.size();
        LineGeometryJobRecord* record = new (&records[index]) LineGeometryJobRecord();
        // The job's own references, taken before scheduling so that a later edit finds the blocks
        // shared and copies them. RunLineGeometryJob drops them, or FreeLineGeometryJobs if the
        // job never ran.
        line.GetLineParametersSlot()->m_RefCount.fetch_add(1, std::memory_order_relaxed);
        line.GetPositionsBlock()->Retain();
        record->parameters = line.GetLineParametersSlot();
        record->positions = line.GetPositionsBlock();
        // The builder is handed a closed line's points plus one.
        record->pointCount = int32_t(points + (line.GetLoop() ? 1 : 0));
        record->loop = line.GetLoop();
        if (parameters.alignment == 0)
        {
            record->toWork = worldToCamera;
            record->toOutput = cameraToWorld;
        }
        else
        {
            record->toOutput = PlaneFacingOutputFrame(line.GetRendererData());
            record->toWork = InvertLineFrame(record->toOutput);
        }
        // Local points need the world matrix first; standing on the right, it applies before the
        // step into work space. toOutput is left alone, so vertices come out in world space either
        // way.
        if (!line.GetUseWorldSpace())
            record->toWork = record->toWork * line.GetRendererData().m_WorldMatrix;

        TransientGeometryJobData& instance = *new (&instances[index]) TransientGeometryJobData();
        instance.m_VertexCount = uint32_t(vertices);
        instance.m_IndexCount = 0;
        instance.m_VertexStride = stride;

        LineGeometryRecord& geometry = line.GetGeometry();
        // Only the offset and layout are known here; the chunk follows once the whole batch is
        // scheduled.
        geometry.m_VertexByteOffset = firstByte;
        geometry.m_HasNormalsAndTangents = parameters.generateLightingData;
        scheduled.push_back(&line);
    }
    // Set before the batch can run or be freed, because both paths take it as the limit of the
    // constructed records. With no line scheduled it is 0 and the free below touches no record.
    root.recordCount = int32_t(scheduled.size());
    if (scheduled.empty())
    {
        FreeLineGeometryJobs(instances);
        return;
    }
    // The block belongs to the jobs from here on: FreeLineGeometryJobs gives it back.
    const TransientGeometryChunk chunk = ScheduleLineGeometryBatch(*device, &RunLineGeometryJob, &FreeLineGeometryJobs,
        instances, uint32_t(scheduled.size()));
    for (LineRenderer* line : scheduled)
        line->GetGeometry().m_Chunk = chunk;
}

void RunLineGeometryJob(void* jobs, uint32_t index)
{
    const TransientGeometryJobData& instance = static_cast<TransientGeometryJobData*>(jobs)[index];
    const LineGeometryBatchRoot& root = GetLineGeometryBatchRoot(jobs);
    if (int32_t(index) >= root.recordCount)
        return;
    LineGeometryJobRecord& record = static_cast<LineGeometryJobRecord*>(root.records)[index];
    // Without output memory nothing is built, but the references are still dropped below.
    if (instance.m_VertexOutput != nullptr)
        BuildLineGeometry(instance.m_VertexOutput, *record.parameters, record.toWork, record.toOutput,
            record.positions->positions.data(), record.pointCount, record.loop);
    // Released only after the build, which reads both blocks. If the line has since changed or
    // gone, this can be the last reference and frees the block here.
    record.positions->Release();
    record.parameters->Release();
    // Null marks the record as done, so FreeLineGeometryJobs does not release it a second time.
    record.positions = nullptr;
    record.parameters = nullptr;
}

void FreeLineGeometryJobs(void* jobs)
{
    if (jobs == nullptr)
        return;
    LineGeometryBatchRoot& root = GetLineGeometryBatchRoot(jobs);
    // Records whose job never ran (the device scheduled none) still hold their references.
    for (int32_t i = 0; i < root.recordCount; ++i)
    {
        LineGeometryJobRecord& record = static_cast<LineGeometryJobRecord*>(root.records)[i];
        if (record.positions != nullptr)
            record.positions->Release();
        if (record.parameters != nullptr)
            record.parameters->Release();
    }
    FreeLineGeometryBatch(jobs);
}

// The bounds depend on the points, the width multiplier, the world-space flag and the transform,
// and are only as new as the last run of this update.
void UpdateLineRendererTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles, const uint64_t* masks,
    int32_t count)
{
    (void)firstIndex;
    (void)masks;
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* changed = handles[i].hierarchy->transformObjects[handles[i].index];
        GameObject* gameObject = changed != nullptr ? changed->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        auto* line = static_cast<LineRenderer*>(FindComponentOfType(*gameObject, *LineRenderer::GetClassTypeRecord()));
        if (line == nullptr)
            continue;
        Matrix4x4f world;
        changed->ComputeWorldMatrix(world);
        const Vector3f translation = world.GetPosition();

        const dynamic_array<Vector3f>& points = line->GetPositionsBlock()->positions;
        AABB pointBox(translation, Vector3f(0.0f, 0.0f, 0.0f));
        if (!points.empty())
        {
            Vector3f low = points[0];
            Vector3f high = points[0];
            for (const Vector3f& p : points)
            {
                low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            }
            // The width curve is not consulted: half the multiplier on every axis, the flat one too.
            const float grow = line->GetParameters().widthMultiplier * 0.5f;
            // The points (0, 0, 0) and (0, 0, 1) with multiplier 1 give centre (0, 0, 0.5) and
            // extent (0.5, 0.5, 1).
            pointBox.m_Center = (low + high) * 0.5f;
            pointBox.m_Extent = (high - low) * 0.5f + Vector3f(grow, grow, grow);
        }
        AABB worldBox;
        AABB localBox;
        if (line->GetUseWorldSpace())
        {
            worldBox = pointBox;
            // Into the transform's space through the 3 × 3 inverse: a zero scale gives a zero box.
            const Matrix3x3f inverse = InvertLineMatrix3x3(world);
            const Vector3f offset = pointBox.m_Center - translation;
            // The extent goes through the absolute values of the inverse, so the result encloses
            // the turned box and its size cannot be negative. With a uniform scale of 2, an offset
            // of 4 and an extent of 1 on an axis become 2 and 0.5.
            for (int r = 0; r < 3; ++r)
            {
                float centre = 0.0f;
                float extent = 0.0f;
                for (int c = 0; c < 3; ++c)
                {
                    centre += inverse.Get(r, c) * offset[c];
                    extent += std::fabs(inverse.Get(r, c)) * pointBox.m_Extent[c];
                }
                localBox.m_Center[r] = centre;
                localBox.m_Extent[r] = extent;
            }
        }
        else
        {
            localBox = pointBox;
            TransformAABB(pointBox, world, worldBox);
        }
        line->SetTransformInfo(data.m_Stamp, world, uint32_t(changed->ComputeTransformType()), worldBox);
        line->GetRendererData().m_LocalBounds = localBox;
        // A negative scene handle has no entry in the bounds array, and indexing with it would
        // write before the start.
        if (data.m_Bounds != nullptr && line->GetSceneHandle() >= 0)
            data.m_Bounds[line->GetSceneHandle()] = worldBox;
    }
}

void BuildLineRenderNodesMainThread(RenderBatchBuilder& builder)
{
    BuildLineGeometryRenderNodes<LineRenderer, true>(builder);
}

void BuildLineRenderNodesJob(RenderBatchBuilder& builder)
{
    BuildLineGeometryRenderNodes<LineRenderer, false>(builder);
}

// Takes the chunk and offset from the last batch but counts the vertices from the present points
// and settings. A count that is not positive or exceeds the int32 maximum becomes 0.
void LineRenderer::FillRenderNodeData(LineGeometryRecord& record) const
{
    record = m_Geometry;
    const int64_t vertices = ComputeLineVertexCount(GetPositionCount(), m_Loop, *m_Parameters);
    record.m_VertexCount = vertices > 0 && vertices <= std::numeric_limits<int32_t>::max() ? uint32_t(vertices) : 0;
}

uint32_t LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    return AddLineGeometryRenderNode(*this, queue, context);
}

void RegisterLineRendererCallbacks()
{
    RegisterRenderNodeCallbacks(kRendererTypeLine, &BuildLineRenderNodesMainThread, &BuildLineRenderNodesJob);
    RendererUpdateManager* updates = GetRendererUpdateManager();
    // A slot that already holds this function is left alone, so a repeated call does not register
    // it again. The Contains tests below do the same for the culling lists.
    if (updates != nullptr && updates->GetSlot(kRendererTypeLine).m_Change != &UpdateLineRendererTransforms)
        RegisterRendererTypeUpdates(*updates, kRendererTypeLine, &UpdateLineRendererTransforms, &BeginStandardRendererUpdate,
            &BeginStandardSingleRendererUpdate, &EndStandardRendererUpdate);
    CallbackRegistry& callbacks = GetCallbackRegistry();
    // The culled views' list and the single-renderer list of type 7.
    if (!callbacks.visibleRendererCulling[kRendererTypeLine].Contains(&PrepareLineGeometryJobs))
        callbacks.visibleRendererCulling[kRendererTypeLine].Register(&PrepareLineGeometryJobs);
    if (!callbacks.shadowCasterCulling[kRendererTypeLine].Contains(&PrepareLineGeometryJobs))
        callbacks.shadowCasterCulling[kRendererTypeLine].Register(&PrepareLineGeometryJobs);
}

// Takes the preparation off both culling lists, so culling starts no further line batches through
// them.
void UnregisterLineRendererCallbacks()
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.visibleRendererCulling[kRendererTypeLine].Unregister(&PrepareLineGeometryJobs);
    callbacks.shadowCasterCulling[kRendererTypeLine].Unregister(&PrepareLineGeometryJobs);
}
