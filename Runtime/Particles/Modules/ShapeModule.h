#pragma once
// Where new particles start and in which direction they leave. Switched off, particles start at
// the emitter and leave along +Z.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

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

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();
    /// Every setting back to its default (switched off, a cone of 25 degrees and radius 1).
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

    Rand4 random;
    /// The running positions of the radius and arc modes.
    float runningValues[4] = {};

    /// Reseeds the draws from the system's seed and restarts the running values.
    void OnPlay(uint32_t seed);

    /// Brings loaded values into range, in this order: the type 0..17, the placement 0..2, the
    /// angle 0..90, the radius at least 0.01 and its spread 0..1, the radius thickness and the box
    /// thicknesses 0..1, the length and the scales not below 0, the arc 0..360 and its spread
    /// 0..1, the donut radius at least 0.01, the direction amounts 0..1 and the position amount
    /// not below 0. NaN takes the lower bound.
    void CheckConsistency();

    /// The procedural bounds' box for this shape: replaced by the shape's own extent, scaled by
    /// "m_Scale" and `emitterScale`, then widened along the directions the shape emits in by
    /// `farDistance` (the lifetime times the largest start speed). A mesh shape's extent is the
    /// empty box at the origin while no mesh is sampled; an obsolete type keeps the box.
    void ExpandBounds(MinMaxAABB& box, const Vector3f& emitterScale, float nearDistance, float farDistance) const;

    static const char* GetTypeString() { return "ShapeModule"; }
    /// "enabled", then the settings in the order above ("m_Position", "m_Rotation", "m_Scale",
    /// "m_Mesh" ... "m_UseMeshColors" with the "m_" prefix), the three flags aligned.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
