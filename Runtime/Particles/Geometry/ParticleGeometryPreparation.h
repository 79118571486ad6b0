#pragma once
// What a particle geometry job computes before its generator runs: the draw order of a sorted
// system, the per-camera limits of a particle's size on screen, the billboard axes and the bending
// of billboard normals. Each function reads only what it is handed, so a job worker may call it
// on its own copies.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystemParticles;

/// One particle of the draw order: its index and its key's 32 bits.
struct ParticleSortEntry
{
    uint32_t index;
    uint32_t key;
};

/// Sort modes that order particles: by distance, youngest first, oldest first.
constexpr uint16_t kParticleSortByDistance = 1;
constexpr uint16_t kParticleSortYoungestFirst = 2;
constexpr uint16_t kParticleSortOldestFirst = 3;

/// The draw order of `particles` for `sortMode`, written to `out` (room for the count rounded up to
/// 4) in descending order of the keys' bits read unsigned, padded to a multiple of 4 by repeating
/// the last entry. Answers the entries written; 0 for any mode but 1 to 3 (drawn unsorted).
/// `systemViewMatrix` takes the system's space to the camera's.
uint32_t SortParticlesForDrawing(const ParticleSystemParticles& particles, const Matrix4x4f& systemViewMatrix,
    uint16_t sortMode, ParticleSortEntry* out);

/// Size factors of one camera: only the pair of the camera's kind is set, the other stays (0, 0).
struct ParticleSizeLimits
{
    Vector2f perspective{0.0f, 0.0f};
    Vector2f orthographic{0.0f, 0.0f};
};
/// `k` is the camera's size factor and `divisor` its projection divisor; a limit that comes out
/// non-finite becomes 0 (minimum) or -1 (maximum).
ParticleSizeLimits ComputeParticleSizeLimits(bool orthographic, float k, float divisor, float minSize, float maxSize);

/// Billboard axes in camera space, and the bend that blends rounded normals towards flat ones.
struct ParticleBillboardFrame
{
    Vector3f axisA;
    Vector3f axisB;
    float normalBendScale = 0.0f;
    Vector3f normalBendDirection;
};
/// For `renderMode` (3 lays the billboard on the ground plane) and `normalDirection` in [0, 1]:
/// 1 gives flat normals facing the camera, 0 fully rounded ones.
ParticleBillboardFrame ComputeParticleBillboardFrame(uint16_t renderMode, float normalDirection,
    const Matrix4x4f& viewMatrix, const Matrix4x4f& inverseViewMatrix);
