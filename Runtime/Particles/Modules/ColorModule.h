#pragma once
// Colour over lifetime. The module never changes a particle's stored colour: it tints the render
// colour buffer when the geometry is prepared (four particles at a time through the gradients'
// breakpoint tables) and the current colour of one particle on demand (through the keys).
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;
struct ParticleRecord;

/// The per-particle random constant of the colour over lifetime.
constexpr uint32_t kParticleRandomColor = 1494990940u;

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule();
    /// Every setting back to its default (switched off, the white default gradient).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    MinMaxGradient gradient;

    /// Multiplies `colors` (one per particle, the count rounded up to 4, filled with the particles'
    /// own colours) by the gradient at each particle's age, in 8-bit products. Any thread.
    /// The groups below `sourceEnd` (a multiple of 4) multiply `source`'s colours into the buffer
    /// instead of the buffer's own.
    void UpdateBlock(const ParticleSystemParticles& particles, ColorRGBA32* colors, const ColorRGBA32* source = nullptr,
        size_t sourceEnd = 0) const;
    /// Scales one colour by the gradient at the record's age ((c × (m + 1)) >> 8). Any thread.
    void ApplyCurrentColor(const ParticleRecord& particle, ColorRGBA32& color) const;

    static constexpr uint32_t kAnimatedPropertyCount = 9;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "ColorModule"; }
    /// "enabled", then "gradient".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The colour channels the animated properties of a gradient's two colours reach: index 0 to 3
/// the min colour's r, g, b, a, 4 to 7 the max colour's.
float GetGradientColorChannel(const MinMaxGradient& gradient, uint32_t index);
void SetGradientColorChannel(MinMaxGradient& gradient, uint32_t index, float value);
