#pragma once
// The per-camera geometry of the visible particle systems of one batch: one job per system that
// draws billboards, writing its quads straight into the device's transient chunk (in the default
// layout, or in the renderer's custom stream layout), plus one job
// that fills the quad index list the billboard systems share. Each entry is a frozen copy of what
// its generator reads and a counted reference on the system's particle storage (which keeps the
// module block alive too), so the main thread may simulate on, or destroy the system, while the
// jobs run. Scheduling is main-thread only; the jobs run on the workers.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Geometry/ParticleBillboards.h"
#include "Runtime/Particles/Geometry/ParticleMeshGeometry.h"
#include "Runtime/Particles/Geometry/ParticleTrailGeometry.h"
#include "Runtime/Particles/Streams/ParticleVertexStreams.h"

class ParticleSystem;
class ParticleSystemModules;
class ParticleSystemParticles;
struct ColorRGBA32;
class ParticleSystemRenderer;
class RendererInterface;
struct CullingParameters;

/// What the scheduler knows of the camera beyond its view matrix.
struct ParticleCameraParameters
{
    bool orthographic = false;
    /// The camera's size factor and its far plane: the screen-size limits scale with them. A
    /// factor of 0 leaves the sizes unlimited.
    float projectionPlaneDistance = 0.0f;
    float farPlane = 1.0f;
    /// The camera's own world-space velocity (stretched particles take its share off).
    Vector3f velocity{0.0f, 0.0f, 0.0f};
};

/// One scheduled system (or, with null particles, the quad index item).
struct ParticleSystemGeometryJob
{
    ParticleBillboardJob billboard;
    Matrix4x4f simulationToView;
    uint16_t renderMode = 0;
    uint16_t sortMode = 0;
    uint32_t vertexStride = 0;
    /// Custom streams: the active list and the bytes of its per-particle row.
    bool customStreams = false;
    uint16_t rowBytes = 0;
    uint8_t streams[kParticleVertexStreamListBytes];
    /// One reference held until the job releases it.
    ParticleSystemParticles* particles = nullptr;
    /// The system's modules, alive as long as the storage: the colour modules tint in the job.
    const ParticleSystemModules* modules = nullptr;
    /// Mesh particles: the planned meshes and ranges (one reference on each mesh's geometry until
    /// the job ends) and what the generators read; no meshes: billboards.
    ParticleMeshList meshList;
    ParticleMeshJob mesh;
};

/// Whether the render colours differ from the stored ones: a colour module is on.
bool ParticleRenderColorsTinted(const ParticleSystemModules& modules);
/// The render colours: each particle's own colour (the count rounded up to 4, the padding from the
/// last particle), multiplied by the colour over lifetime, then by the colour by speed, where on.
/// The stored colours never change. Any thread (the geometry jobs).
void FillParticleRenderColors(const ParticleSystemParticles& particles, const ParticleSystemModules& modules, ColorRGBA32* colors);

/// Fills `entry` for `renderer`'s system seen through `viewMatrix`: matrices, alignment, size
/// limits, normal bending, texture sheet and stretching; the texture sheet module prepares its
/// sprite frames (and the renderer's "_MainTex") first. Main thread, the system's jobs synced.
void SetupParticleGeometryJob(ParticleSystemRenderer& renderer, ParticleSystem& system,
    const ParticleCameraParameters& camera, const Matrix4x4f& viewMatrix, ParticleSystemGeometryJob& entry);

/// The mesh generators' part of `entry` (its stride and custom switch already set): the camera,
/// emitter rotation and scale, alignment, pivot and texture sets of `layout`. Main thread.
void SetupMeshParticleJob(const ParticleSystemRenderer& renderer, const ParticleSystem& system, const Matrix4x4f& viewMatrix,
    const struct ParticleVertexStreamLayout& layout, ParticleSystemGeometryJob& entry);

/// Schedules the batch's geometry and rewrites each renderer's ParticleRenderData (count 0 for a
/// renderer that draws nothing this batch). Renderers of another type are skipped.
void ScheduleParticleGeometryJobs(RendererInterface* const* renderers, int32_t count, const ParticleCameraParameters& camera,
    const Matrix4x4f& viewMatrix);
/// The visible-renderer callback of type 8: the camera parameters read off the culling record.
void ScheduleParticleGeometryJobsForView(RendererInterface* const* renderers, int32_t count, const CullingParameters* culling,
    const Matrix4x4f& viewMatrix);

/// One scheduled system of a trail group: what its trails are drawn from, and one reference on
/// its storage until the job releases it.
struct ParticleSystemTrailGeometryJob
{
    ParticleTrailJob trail;
    ParticleSystemParticles* particles = nullptr;
    const ParticleSystemModules* modules = nullptr;
};

/// Job of item `index` of a trail group, and the group's completion.
void ParticleTrailGeometryJob(void* records, uint32_t index);
void FreeParticleTrailJobBlock(void* records);
/// Keeps the trail group's fence in the manager's second slot.
void StoreTrailGeometryJobFence(void* fence);

/// Job of item `index` of a particle group (`records`: the group's device records).
void ParticleGeometryJob(void* records, uint32_t index);
/// The group's completion: releases what jobs that never ran still hold and frees the block.
void FreeParticleGeometryJobBlock(void* records);
/// Keeps the group's fence in the manager, so the next simulation waits for it.
void StoreParticleGeometryJobFence(void* fence);
/// Waits for the last groups: the device's CPU fence, then the jobs.
void SyncParticleGeometryJobs();

/// Bytes below which a job's scratch (draw order, default quads, stream rows) lives on its stack.
constexpr uint32_t kParticleScratchStackBytes = 2000;
