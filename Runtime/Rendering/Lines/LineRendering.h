#pragma once
// The per-frame side of line renderers: bounds and world matrices of moved lines, one geometry
// batch per camera (every line it sees writes its strip into one shared chunk of the device's
// transient geometry, each in a job of its own) and the render nodes that draw those ranges.
// Preparation, node building and drawing run on the main thread; the jobs on workers, each
// reading only its record and the blocks it holds references to.
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class RendererInterface;
class RenderBatchBuilder;
struct CullingParameters;
struct LineParameters;
struct LinePositionsBlock;
struct TransformHandle;

/// One scheduled line of a camera's batch.
struct alignas(16) LineGeometryJobRecord
{
    LineParameters* parameters = nullptr;
    LinePositionsBlock* positions = nullptr;
    Matrix4x4f toWork;
    Matrix4x4f toOutput;
    /// The points plus one for a closed line (the builder's convention).
    int32_t pointCount = 0;
    bool loop = false;
};

/// The inverse of the 3 × 3 part of `m` with its columns scaled to a mean squared length of 1
/// first (the scale then undone): the adjugate over the determinant while that is above 1e-6 in
/// magnitude, else the pseudo-inverse, singular values below 1e-6 giving 0; zero when the mean
/// squared column length is below 1e-30.
Matrix3x3f InvertLineMatrix3x3(const Matrix4x4f& m);
/// `m`'s inverse built from InvertLineMatrix3x3: translation -(inverse × translation).
Matrix4x4f InvertLineFrame(const Matrix4x4f& m);

/// The per-camera callback of type 7: schedules the vertices of the visible lines with two or more
/// points in one batch, storing each line's place in it.
void PrepareLineGeometryJobs(RendererInterface* const* renderers, int32_t count, const CullingParameters* culling,
    const Matrix4x4f& worldToCamera);
/// The job of line `index` of a batch (`jobs`: the batch's instance array).
void RunLineGeometryJob(void* jobs, uint32_t index);
/// Frees a batch's block once its jobs ran (or at once when none was scheduled).
void FreeLineGeometryJobs(void* jobs);

/// The transform update of type 7: bounds from the points grown by half the width multiplier.
void UpdateLineRendererTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles, const uint64_t* masks,
    int32_t count);
/// The node builders of type 7 (main thread with shared materials, jobs without).
void BuildLineRenderNodesMainThread(RenderBatchBuilder& builder);
void BuildLineRenderNodesJob(RenderBatchBuilder& builder);

/// Class initialisation and clean-up of the line renderer: node callbacks, transform update and
/// the per-camera preparation.
void RegisterLineRendererCallbacks();
void UnregisterLineRendererCallbacks();
