#pragma once
// The job that turns a shadow record into what its shadow map is drawn with: the caster parts and
// sub-meshes of the finished caster queue and their bounds, then by light type the six cube face
// cameras of a point light, the camera of a spot light, or the cascade cameras of a directional
// light laid out in the cascade atlas, with their texel snapping, split spheres and world-to-shadow
// matrices. It reads only the record (its copies of the light and camera values), the light's
// shared data and the caster nodes with their materials and shaders, and writes only the record:
// one worker, between PrepareShadowMapData and the wait on the record's set-up fence.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct MinMaxAABB;
struct ShadowCullingContext;
struct ShadowMapData;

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

/// The pieces of a light's shadow cameras, shared by the render loops' shadow maps and the
/// shadows a scriptable pipeline asks for, so that both draw a light's shadow the same way.

/// A light's right, up and forward directions, normalised (the world's axes where its matrix has none).
struct ShadowLightAxes
{
    Vector3f right;
    Vector3f up;
    Vector3f forward;
};
ShadowLightAxes GetShadowLightAxes(const Matrix4x4f& lightToWorld);

/// A spot or point light's shadow near plane: min(0.1, range / 100), or the light's own when farther.
float ShadowLocalNearPlane(float range, float lightNearPlane);
/// The world-to-view matrix of cube face `face` (0 to 5) seen from `position`.
Matrix4x4f ShadowCubeFaceView(int32_t face, const Vector3f& position);

/// How far along the camera's range (0 at the projection's near, 1 at its far distance) a
/// stable-fit light shadows: the shadow distance reaches farther along the frustum's far corner
/// ray than along the view axis. `cameraProjection` is the camera's clip matrix in camera space.
float StableFitShadowedFraction(const Matrix4x4f& cameraProjection, const ShadowCullingContext& camera);
/// Whether a cascade over that fraction of the camera's range shadows anything at all.
bool IsShadowedCascadeFraction(float shadowedFraction);
/// The camera-space sphere of a stable-fit cascade over [nearFraction, farFraction] of the frustum.
void StableCascadeSliceSphere(const Matrix4x4f& cameraProjection, float nearFraction, float farFraction, Vector3f& outCenter,
    float& outRadius);

/// Where a cascade's light camera space starts: the light's axes, placed behind the casters'
/// centre along the light by 1.2 times half their diagonal.
Matrix4x4f CascadeLightOrigin(const MinMaxAABB& casterBounds, const ShadowLightAxes& axes);

/// A cascade's light camera.
struct CascadeLightCamera
{
    Matrix4x4f lightToWorld;
    Matrix4x4f view;
    Matrix4x4f projection;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};
/// Fits the light camera to `box` (in the space of `origin`, a CascadeLightOrigin) on a tile of
/// the given texels, ten texels wider on each axis with `border`, snapped across the light in
/// whole texels, its near plane pulled towards the light by ten times `nearPlaneOffset` (taken as 0
/// when negative or not finite); false when the view cannot be inverted.
bool FitCascadeLightCamera(const MinMaxAABB& box, const Matrix4x4f& origin, const ShadowLightAxes& axes, float tileWidth,
    float tileHeight, bool border, float nearPlaneOffset, CascadeLightCamera& out);
