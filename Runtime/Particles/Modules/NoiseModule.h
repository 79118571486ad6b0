#pragma once
// Turbulence over position, rotation and size: a gradient-noise field sampled at every particle
// (Noise/) pushes it through its module velocity, turns it and scales its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;

class Texture2D;
class NoiseModule : public ParticleSystemModule
{
public:
    NoiseModule();
    /// Every setting back to its default (switched off, strength 1 at frequency 0.5, remaps from -1 to 1).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(strength);
        visit(strengthY);
        visit(strengthZ);
        visit(scrollSpeed);
        visit(remapX);
        visit(remapY);
        visit(remapZ);
        visit(positionAmount);
        visit(rotationAmount);
        visit(sizeAmount);
    }

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    bool separateAxes = false;
    float frequency = 0.5f;
    bool damping = true;
    int32_t octaves = 1;
    float octaveMultiplier = 0.5f;
    float octaveScale = 2.0f;
    /// Dimensions of the field: 0 one, 1 two, 2 three.
    int32_t quality = 2;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remapX;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled = false;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;
    /// The scroll position (how far the field has moved along its last coordinate); not stored.
    float runningValue = 0.0f;

    /// Restarts the scroll.
    void OnPlay() { runningValue = 0.0f; }

    /// One step over particles [first, last): with `advanceScroll` the scroll moves on by the
    /// scroll speed at the normalised system time (`systemTime` / `lengthInSec`, the upper value
    /// of a random speed) times `deltaTime`; then the field's jobs run and are waited for. A
    /// "quality" outside 0..2 (a script stores it unchecked) reports an error and moves nothing.
    void Update(float lengthInSec, uint32_t randomSeed, ParticleSystemParticles& particles, size_t first, size_t last,
        float deltaTime, float systemTime, bool advanceScroll);
    /// Draws the field as the settings make it into `texture` (Noise/NoisePreview.h); a size the
    /// bands cannot cover is refused with an error and nothing is written.
    void GeneratePreviewTexture(Texture2D& texture) const;
    /// The size stage: current sizes scaled by the noise vectors of the last update, when
    /// "sizeAmount" has a scalar other than 0 and the storage keeps the vectors.
    void UpdateSize(ParticleSystemParticles& particles, bool sizeAlreadySet, size_t first, size_t last) const;

    /// "NoiseModule.enabled", the strengths' scalars, "frequency", "damping", the octave factors,
    /// the scroll speed's, the remaps' and the amounts' scalars (25 in all).
    static constexpr uint32_t kAnimatedPropertyCount = 25;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    /// Strength, scroll and remap scalars into [-100000, 100000], "frequency" [0.0001, 100000], "octaves" 1..4, "octaveMultiplier" [0, 1], "octaveScale" [1, 4], "quality" 0..2.
    void CheckConsistency();

    static const char* GetTypeString() { return "NoiseModule"; }
    /// "enabled", then the three strengths, "separateAxes" (aligned), "frequency", "damping" (aligned), "octaves", "octaveMultiplier", "octaveScale", "quality", "scrollSpeed", "remap", "remapY", "remapZ", "remapEnabled" (aligned), the three amounts.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
