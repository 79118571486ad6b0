/*
 * Tints colours by age: the share of its lifetime a particle has used is the gradient time, and
 * the gradient's colour multiplies the particle's own. The block path offers the particles to an
 * eight-lane routine when one gradient is set, and a general routine continues from where that
 * stopped. The one-particle path works the age out from the record's lifetimes instead of the
 * stored percentage. The gradient channel helpers also serve the animated properties of the colour
 * by speed and custom data modules.
 */
#include "Runtime/Particles/Modules/ColorModule.h"

#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Curves/ParticleColorBlocks.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
const char* const kColorPropertyNames[ColorModule::kAnimatedPropertyCount] = {"ColorModule.enabled",
    "ColorModule.gradient.minColor.r", "ColorModule.gradient.minColor.g", "ColorModule.gradient.minColor.b",
    "ColorModule.gradient.minColor.a", "ColorModule.gradient.maxColor.r", "ColorModule.gradient.maxColor.g",
    "ColorModule.gradient.maxColor.b", "ColorModule.gradient.maxColor.a"};
const bool kColorPropertyIsBoolean[ColorModule::kAnimatedPropertyCount] = {true};

// Returns a reference so that one switch serves both reading and writing. A channel other than 0
// to 2 means alpha.
float& Channel(ColorRGBAf& color, uint32_t channel)
{
    switch (channel)
    {
    case 0:
        return color.r;
    case 1:
        return color.g;
    case 2:
        return color.b;
    default:
        return color.a;
    }
}
} // namespace

float GetGradientColorChannel(const MinMaxGradient& gradient, uint32_t index)
{
    // Index 6 is the max colour's blue: 6 is not below 4, and 6 % 4 is 2.
    ColorRGBAf color = index < 4 ? gradient.GetMinColor() : gradient.GetMaxColor();
    return Channel(color, index % 4);
}

void SetGradientColorChannel(MinMaxGradient& gradient, uint32_t index, float value)
{
    // Edits a copy and stores it whole through the gradient's setter, which keeps the other three
    // channels as they were.
    ColorRGBAf color = index < 4 ? gradient.GetMinColor() : gradient.GetMaxColor();
    Channel(color, index % 4) = value;
    if (index < 4)
        gradient.SetMinColor(color);
    else
        gradient.SetMaxColor(color);
}

ColorModule::ColorModule() : ParticleSystemModule(kParticleModuleColor)
{
    Reset();
}

void ColorModule::Reset()
{
    SetEnabled(false);
    gradient.Reset(kMinMaxGradientGradient);
    NotifyReset();
}

void ColorModule::UpdateBlock(const ParticleSystemParticles& p, ColorRGBA32* colors, const ColorRGBA32* source, size_t sourceEnd) const
{
    const size_t count = p.GetParticleCount();
    if (count == 0)
        return;
    // The tables live on the stack for this call: an edit of the gradient shows at the next frame.
    OptimizedGradient forms[2];
    gradient.BuildOptimizedGradients(forms[0], forms[1]);
    const float* ages = p.agePercent.data();
    // One gradient (the usual set-up) takes eight lanes where it can; the rest, four.
    size_t done = 0;
    const Gradient* table = gradient.GetMaxGradient();
    // The eight-lane routine handles one gradient with a table present; its second argument tells
    // blended keys from stepped ones. Its result is the number of particles it has finished,
    // counted from the front.
    if (gradient.GetMode() == kMinMaxGradientGradient && table != nullptr)
        done = MultiplyGradientColors8(forms[0], table->m_Mode == kGradientModeBlend, ages, 0.01f, count, source, sourceEnd, colors);
    // Also guards the subtraction below, which is unsigned and would wrap if `done` were past the
    // count.
    if (done >= count)
        return;
    // The general routine counts from 0 again, so seeds, colours, ages and source all move on by
    // `done`, and `sourceEnd` shrinks with them. With `sourceEnd` 16, a `done` of 8 leaves 8 and a
    // `done` of 24 leaves 0. Forgetting one of them would pair particles with another's data.
    UpdateColorsFromGradient(count - done, p.randomSeed.data() + done, colors + done, gradient, forms,
        [ages = ages + done](size_t first, float t[4]) { _mm_storeu_ps(t, _mm_mul_ps(_mm_loadu_ps(ages + first), _mm_set1_ps(0.01f))); },
        kParticleRandomColor, source != nullptr ? source + done : nullptr, sourceEnd > done ? sourceEnd - done : 0);
}

void ColorModule::ApplyCurrentColor(const ParticleRecord& particle, ColorRGBA32& color) const
{
    // A start lifetime of 5 with 4 remaining gives 0.2. A zero lifetime would divide by zero, so
    // it reads the gradient's start.
    const float t = particle.startLifetime == 0.0f ? 0.0f : (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime;
    const float r = GetParticleRandomValue(particle.randomSeed, kParticleRandomColor);
    color = ScaleColorBytes(color, EvaluateParticleColor(gradient, t, r));
}

void ColorModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kColorPropertyNames, int32_t(kAnimatedPropertyCount), kColorPropertyIsBoolean);
}

float ColorModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const ColorModule& m = system.GetModules().color;
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    if (index < kAnimatedPropertyCount)
        return GetGradientColorChannel(m.gradient, index - 1);
    return 0.0f;
}

void ColorModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    if (index >= kAnimatedPropertyCount)
        return;
    // Waits for the jobs first, since they may be reading this gradient.
    system.SyncJobs(true);
    ColorModule& m = system.GetModules().color;
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else
        SetGradientColorChannel(m.gradient, index - 1, value);
}

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ColorModule)
