#pragma once
// Custom data streams written over lifetime: four curves and a colour per stream, recomputed
// every pass from the particle's age and seed alone, for shaders and scripts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;

/// The stream modes.
enum CustomDataMode : int32_t
{
    kCustomDataDisabled = 0,
    kCustomDataVector = 1,
    kCustomDataColor = 2,
};

/// The random constants: a vector component's base (plus 4 × stream + component), a colour's (minus the stream).
constexpr uint32_t kParticleRandomCustomVector = 1940387771u;
constexpr uint32_t kParticleRandomCustomColor = 1940387770u;

/// A gradient at normalised time x as floats, each kind of key on its own: fewer than two keys
/// give 1, the time is clamped to the keys, blend mode interpolates (never dividing by a zero
/// width), fixed mode takes the first key at or after the time.
ColorRGBAf EvaluateCustomDataGradient(const Gradient& gradient, float x);

class CustomDataModule : public ParticleSystemModule
{
public:
    CustomDataModule();
    /// Every setting back to its default (switched off, both streams unused, four components of 0, white).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(vector0X);
        visit(vector0Y);
        visit(vector0Z);
        visit(vector0W);
        visit(vector1X);
        visit(vector1Y);
        visit(vector1Z);
        visit(vector1W);
    }

    /// Per stream: 0 nothing, 1 the vector curves, 2 the colour.
    int32_t mode[2] = {};
    /// Per stream: how many of the vector curves are written, 1 to 4 after a load.
    int32_t vectorComponentCount[2] = {4, 4};
    MinMaxCurve vector0X;
    MinMaxCurve vector0Y;
    MinMaxCurve vector0Z;
    MinMaxCurve vector0W;
    MinMaxCurve vector1X;
    MinMaxCurve vector1Y;
    MinMaxCurve vector1Z;
    MinMaxCurve vector1W;
    MinMaxGradient color0;
    MinMaxGradient color1;

    /// Each stream's component count into 1..4.
    void CheckConsistency();

    /// The stream's curve of component c (0 to 3).
    const MinMaxCurve& GetVector(int32_t stream, int32_t component) const;
    MinMaxCurve& EditVector(int32_t stream, int32_t component);

    /// Writes both streams of particles [begin, end) by their modes, four at a time from `begin`
    /// (a multiple of 4; the last block runs into the padding), with streaming stores and one fence
    /// per colour stream, per stream's constants and closed forms (written in one walk) and per
    /// other component. A count outside 1..4 (a script may store one) writes at most
    /// four components, none for 0 or less; a stream whose arrays do not exist is left alone.
    void Update(ParticleSystemParticles& particles, size_t begin, size_t end) const;

    static constexpr uint32_t kAnimatedPropertyCount = 33;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    static const char* GetTypeString() { return "CustomDataModule"; }
    /// "enabled", then per stream ("mode%d", "vectorComponentCount%d", "color%d", "vector%d_0" to "vector%d_3"), stream 0 first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
