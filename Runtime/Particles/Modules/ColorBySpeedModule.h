#pragma once
// Colour by speed: the length of a particle's total velocity mapped through "range" to a time of
// the gradient. Like the colour over lifetime (and after it) it tints the render colour buffer and
// one particle's current colour, never the stored colour.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleRecord;

/// The per-particle random constant of the colour by speed.
constexpr uint32_t kParticleRandomColorBySpeed = 1089181156u;

/// The gradient time of a speed for a range's scale and offset, in [0, 1]. A range with equal ends
/// (only a script or an animation can set one) is a step at that speed; a NaN time becomes 0, so
/// no lookup ever sees one.
float ColorBySpeedTime(float speed, float scale, float offset, const Vector2f& range);

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule();
    /// Every setting back to its default (switched off, the white default gradient over speeds 0 to 1).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    MinMaxGradient gradient;
    /// The speeds that map to the gradient's times 0 and 1.
    Vector2f range = Vector2f(0.0f, 1.0f);

    /// Keeps range.x at most range.y - 0.001 (a NaN end leaves it).
    void CheckConsistency();

    /// Multiplies `colors` (the count rounded up to 4) by the gradient at each particle's speed time.
    /// The groups below `sourceEnd` (a multiple of 4) multiply `source`'s colours into the buffer
    /// instead of the buffer's own.
    void UpdateBlock(const ParticleSystemParticles& particles, ColorRGBA32* colors, const ColorRGBA32* source = nullptr,
        size_t sourceEnd = 0) const;
    /// Scales one colour by the gradient at the record's speed time ((c × (m + 1)) >> 8).
    void ApplyCurrentColor(const ParticleRecord& particle, ColorRGBA32& color) const;

    static constexpr uint32_t kAnimatedPropertyCount = 11;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    /// Stores unchecked: the range may then be reversed or empty until the next load.
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    /// "enabled", then "gradient", "range".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
