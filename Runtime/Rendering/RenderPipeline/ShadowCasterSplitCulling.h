#pragma once
// Which splits of a light's shadow (its cascades, or the one split of a spot light or cube face)
// each of the light's collected casters must be drawn into: by the split spheres seen along the
// light, with each caster's shadow extruded along the light to where it leaves the camera's
// frustum, then by the split's planes. Runs in the caster-collection job of a pipeline's shadow
// draws and writes only the masks of the casters it is given.
#include <cstddef>
#include <cstdint>

class Matrix4x4f;
struct Plane;
struct ShadowCasterPart;
struct ShadowSplitData;
struct Vector3f;

/// The most splits one group of shadow draws culls for: one bit of a caster's mask each.
inline constexpr int32_t kMaxShadowCasterSplits = 32;

/// Writes every part's cascade mask: bit i set when the caster must be drawn into split i.
/// `lightMatrix` is the light's local-to-world without scale (right, up, forward, position);
/// `cameraPlanes` the six planes of the camera's frustum. Without split spheres (the first split's
/// radius not above 0) only the planes decide; splits beyond kMaxShadowCasterSplits are ignored.
void CullShadowCasterSplits(ShadowCasterPart* parts, size_t partCount, const Matrix4x4f& lightMatrix,
    const ShadowSplitData* splits, int32_t splitCount, const Plane* cameraPlanes);

/// The nearest plane of `planes` that a ray from `origin` along `direction` meets in front of it,
/// among those it enters from their inner side: the distance along the ray (at most 1e-6 of a
/// glancing direction counts as parallel), or -1 and a plane index of -1 when it meets none.
float IntersectRayPlanes(const Vector3f& origin, const Vector3f& direction, const Plane* planes, int32_t planeCount,
    int32_t& outPlane);
