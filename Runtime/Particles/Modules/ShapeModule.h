#pragma once
// Where new particles start and in which direction they leave. Switched off, particles start at
// the emitter and leave along +Z. The samplers are in Shape/ (ShapeEmission.cpp); the mesh shapes
// sample the mesh source (Shape/ShapeMeshSource.h) the system prepares before each emission.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Modules/Shape/ShapeMeshSource.h"

/// An extent of the shape (its radius or its arc) and how emission moves along it: "mode" 0
/// places at random, 1 loops, 2 ping-pongs, 3 spreads a burst; "spread" quantises the positions
/// (0: continuous); "speed" advances the loop over the system's normalised time.
struct ParticleMultiModeParameter
{
    float value = 0.0f;
    int32_t mode = 0;
    float spread = 0.0f;
    MinMaxCurve speed;

    void Reset(float defaultValue);

    static const char* GetTypeString() { return "MultiModeParameter"; }
    /// "value", "mode", "spread", "speed".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;

/// When the new particles of one emission were born within the step: particle k of the call at
/// the fraction clamp((k + offset) × step, 0, 1) of the step before its end (0: the newest).
struct ShapeEmissionTiming
{
    float step = 0.0f;
    float offset = 0.0f;
};

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();
    /// Every setting back to its default (switched on, a cone of 25 degrees and radius 1).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(radius.speed);
        visit(arc.speed);
    }

    /// The shape types; the odd ones below 12 are obsolete.
    static constexpr int32_t kShapeSphere = 0;
    static constexpr int32_t kShapeHemisphere = 2;
    static constexpr int32_t kShapeCone = 4;
    static constexpr int32_t kShapeBox = 5;
    static constexpr int32_t kShapeMesh = 6;
    static constexpr int32_t kShapeConeVolume = 8;
    static constexpr int32_t kShapeCircle = 10;
    static constexpr int32_t kShapeLine = 12;
    static constexpr int32_t kShapeMeshRenderer = 13;
    static constexpr int32_t kShapeSkinnedMeshRenderer = 14;
    static constexpr int32_t kShapeBoxShell = 15;
    static constexpr int32_t kShapeBoxEdge = 16;
    static constexpr int32_t kShapeDonut = 17;
    static constexpr int32_t kLastShapeType = 17;

    /// "placementMode" of the mesh shapes: a vertex, a point on a triangle's edges or inside it.
    static constexpr int32_t kPlacementVertex = 0;
    static constexpr int32_t kPlacementEdge = 1;
    static constexpr int32_t kPlacementTriangle = 2;

    int32_t type = kShapeCone;
    float angle = 25.0f;
    float length = 5.0f;
    Vector3f boxThickness{0.0f, 0.0f, 0.0f};
    float radiusThickness = 1.0f;
    float donutRadius = 0.2f;
    Vector3f position{0.0f, 0.0f, 0.0f};
    /// Euler angles in degrees.
    Vector3f rotation{0.0f, 0.0f, 0.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
    int32_t placementMode = 0;
    /// Instance IDs (0 for none) of the sampled mesh and renderers.
    int32_t mesh = 0;
    int32_t meshRenderer = 0;
    int32_t skinnedMeshRenderer = 0;
    int32_t meshMaterialIndex = 0;
    float meshNormalOffset = 0.0f;
    bool useMeshMaterialIndex = false;
    bool useMeshColors = true;
    bool alignToDirection = false;
    float randomDirectionAmount = 0.0f;
    float sphericalDirectionAmount = 0.0f;
    float randomPositionAmount = 0.0f;
    ParticleMultiModeParameter radius;
    /// Degrees.
    ParticleMultiModeParameter arc;

    /// The module's own emission stream; every emission continues where the last one stopped.
    Rand4 random;
    /// The loop positions of the radius and the arc, after and before the current update (not
    /// wrapped: the loop and ping-pong evaluations wrap them).
    static constexpr int kRadiusPosition = 0;
    static constexpr int kRadiusPrevPosition = 1;
    static constexpr int kArcPosition = 2;
    static constexpr int kArcPrevPosition = 3;
    float runningValues[4] = {};
    /// The mesh of the mesh shapes and its tables (run time, never stored).
    ShapeMeshSource meshSource;

    /// Reseeds the draws from the system's seed (lanes s, s + 367, s + 734, s + 1101) and
    /// restarts the loop positions.
    void OnPlay(uint32_t seed);

    /// Once per update step, before emission: each loop position moves on by its speed at the
    /// normalised system time `t` (the upper value of a random speed) times `deltaTime`.
    void UpdateSpeedPositions(float t, float deltaTime);

    /// Brings loaded values into range, in this order: the type 0..17, the placement 0..2, the
    /// angle 0..90, the radius at least 0.01 and its spread 0..1, the radius thickness and the box
    /// thicknesses 0..1, the length not below 0, the arc 0..360 and its spread 0..1, the donut
    /// radius at least 0.01, the direction amounts 0..1, the position amount and the scales not
    /// below 0. NaN takes the lower bound. The material index waits for a resolved mesh.
    void CheckConsistency();

    /// The procedural bounds' box for this shape: replaced by the shape's own extent, scaled by
    /// "m_Scale" and `emitterScale`, then widened along the directions the shape emits in by the
    /// travel distances (`nearDistance`, `farDistance`; the lifetime times the smallest and the
    /// largest start speed). A mesh shape's extent is the empty box at the origin while no mesh
    /// is sampled; an obsolete type keeps the box.
    void ExpandBounds(MinMaxAABB& box, const Vector3f& emitterScale, float nearDistance, float farDistance) const;

    /// Places the particles from `first` to the storage's count: each gets the shape's offset
    /// (through the shape matrix, then the 3x3 of `emitter`) added to its position and its unit
    /// emission direction (through the same matrices) as its velocity; with "alignToDirection"
    /// its x and y rotations turn towards the direction, and with `setAxis` its rotation axis is
    /// chosen. `emittedCount` is the emission's size (the burst spread divides the arc by it).
    /// Obsolete and unknown types change nothing, and so do the mesh types while the mesh source
    /// holds no geometry.
    void PlaceNewParticles(ParticleSystemParticles& particles, const Vector3f& shapeScale, const ShapeEmissionTiming& timing,
        const Matrix4x4f& emitter, size_t first, bool setAxis, int32_t emittedCount);

    /// The 32 animated properties: "ShapeModule.enabled", the radius value, spread and speed
    /// scalars, the thickness, angle, length, box thicknesses, the arc's four, the mesh material
    /// index and normal offset, the alignment, the three direction and position amounts, the two
    /// mesh flags, then position, rotation and scale per axis. Stored unclamped.
    static constexpr uint32_t kAnimatedPropertyCount = 32;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "ShapeModule"; }
    /// "enabled", then the settings in the order above ("m_Position", "m_Rotation", "m_Scale",
    /// "m_Mesh" ... "m_UseMeshColors" with the "m_" prefix), the three flags aligned; version 5.
    /// The type-checked read takes older data too: the box size or the mesh scale of version 4 and
    /// older into "m_Scale", the obsolete surface types as their volumes with no thickness, the
    /// plain radius and arc floats of version 3 and older, the "randomDirection" switch of version 2.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
