#pragma once
// The job that turns a shadow record into what its shadow map is drawn with: the caster parts and
// sub-meshes of the finished caster queue and their bounds, then by light type the six cube face
// cameras of a point light, the camera of a spot light, or the cascade cameras of a directional
// light laid out in the cascade atlas, with their texel snapping, split spheres and world-to-shadow
// matrices. It reads only the record (its copies of the light and camera values), the light's
// shared data and the caster nodes with their materials and shaders, and writes only the record:
// one worker, between PrepareShadowMapData and the wait on the record's set-up fence.
#include <cstdint>

struct ShadowMapData;
struct Vector3f;

/// The job function: `data` is the ShadowMapData.
void ShadowMapSetupJob(void* data);

/// The steps of the job, callable one by one where the caster list is made by other means.
/// Copies the light's values into the record and makes the caster parts, entries and bounds.
void CollectShadowCasters(ShadowMapData& data);
/// The light-type matrices from the casters already in the record (nothing without casters).
void SetupShadowMapMatrices(ShadowMapData& data);

/// The sphere a stable-fit cascade is fitted to for the slice `corners` (near face 0-3, far face
/// 4-7): centred on the line from the near-face centre to the far-face centre, through the far
/// corners where that holds the near corners too, else grown until it does.
void CalculateStableCascadeSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);
