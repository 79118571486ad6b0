/*
 * Tints colours by how fast particles move: the length of velocity plus module velocity becomes a
 * gradient time, and the gradient's colour at that time multiplies the particle's colour. The
 * block path and the one-particle path share the speed mapping and the random constant, but the
 * first reads tables built for the call and the second evaluates the gradient directly. Both read
 * the settings afresh, so an edit needs no rebuild step. The animated setter waits for the
 * system's jobs before it changes those settings.
 */
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"

#include <cmath>

#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Curves/ParticleColorBlocks.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
// The position in this table is the property index that the getter and setter decode, so the order
// here and their index tests must change together.
const char* const kColorBySpeedPropertyNames[ColorBySpeedModule::kAnimatedPropertyCount] = {"ColorBySpeedModule.enabled",
    "ColorBySpeedModule.gradient.minColor.r", "ColorBySpeedModule.gradient.minColor.g",
    "ColorBySpeedModule.gradient.minColor.b", "ColorBySpeedModule.gradient.minColor.a",
    "ColorBySpeedModule.gradient.maxColor.r", "ColorBySpeedModule.gradient.maxColor.g",
    "ColorBySpeedModule.gradient.maxColor.b", "ColorBySpeedModule.gradient.maxColor.a", "ColorBySpeedModule.range.x",
    "ColorBySpeedModule.range.y"};
// Just the first entry, the enabled flag, is true; the initializer leaves the rest false.
const bool kColorBySpeedPropertyIsBoolean[ColorBySpeedModule::kAnimatedPropertyCount] = {true};

struct SpeedMapping
{
    float scale;
    float offset;
};

// Solves time = speed × scale + offset for time 0 at range.x and 1 at range.y. Equal ends divide
// by zero here, which is harmless because ColorBySpeedTime then ignores both results.
SpeedMapping GetSpeedMapping(const Vector2f& range)
{
    const float scale = 1.0f / (range.y - range.x);
    return SpeedMapping{scale, -range.x * scale};
}

float Speed(float sx, float sy, float sz)
{
    return std::sqrt((sx * sx + sy * sy) + sz * sz);
}
} // namespace

float ColorBySpeedTime(float speed, float scale, float offset, const Vector2f& range)
{
    // Equal ends give an infinite scale and ∞ − ∞ in the offset: a step at the speed instead.
    if (range.x == range.y)
        return speed >= range.x ? 1.0f : 0.0f;
    // With a range of 2 to 6 the scale is 0.25 and the offset -0.5, so speed 3 gives 0.25. A
    // reversed range of 6 to 2 gives 0.75 for the same speed: the gradient runs backwards.
    const float u = speed * scale + offset;
    return std::fmin(1.0f, std::fmax(0.0f, u));
}

ColorBySpeedModule::ColorBySpeedModule() : ParticleSystemModule(kParticleModuleColorBySpeed)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    SetEnabled(false);
    gradient.Reset(kMinMaxGradientGradient);
    range = Vector2f(0.0f, 1.0f);
    NotifyReset();
}

void ColorBySpeedModule::CheckConsistency()
{
    // One float subtraction: the range stays at least that wide after a load.
    const float upper = range.y - 0.001f;
    // The lower end gives way and the upper one stays: 1 to 1 becomes 0.999 to 1.
    if (upper < range.x)
        range.x = upper;
}

void ColorBySpeedModule::UpdateBlock(const ParticleSystemParticles& p, ColorRGBA32* colors, const ColorRGBA32* source,
    size_t sourceEnd) const
{
    const SpeedMapping mapping = GetSpeedMapping(range);
    OptimizedGradient forms[2];
    gradient.BuildOptimizedGradients(forms[0], forms[1]);
    const size_t count = p.GetParticleCount();
    if (count == 0)
        return;
    const Vector2f ends = range;
    // The callback supplies the times of four particles starting at `first`. It does not test the
    // count, so the velocity arrays must be readable up to the next multiple of four.
    UpdateColorsFromGradient(count, p.randomSeed.data(), colors, gradient, forms,
        [&p, mapping, ends](size_t first, float t[4]) {
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = first + lane;
                const float speed = Speed(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i],
                    p.velocity.z[i] + p.moduleVelocity.z[i]);
                t[lane] = ColorBySpeedTime(speed, mapping.scale, mapping.offset, ends);
            }
        },
        kParticleRandomColorBySpeed, source, sourceEnd);
}

void ColorBySpeedModule::ApplyCurrentColor(const ParticleRecord& particle, ColorRGBA32& color) const
{
    const SpeedMapping mapping = GetSpeedMapping(range);
    const float speed = Speed(particle.velocity[0] + particle.moduleVelocity[0], particle.velocity[1] + particle.moduleVelocity[1],
        particle.velocity[2] + particle.moduleVelocity[2]);
    const float t = ColorBySpeedTime(speed, mapping.scale, mapping.offset, range);
    // Same seed and constant as the block path, so a particle keeps its own random draw in both.
    const float r = GetParticleRandomValue(particle.randomSeed, kParticleRandomColorBySpeed);
    color = ScaleColorBytes(color, EvaluateParticleColor(gradient, t, r));
}

void ColorBySpeedModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kColorBySpeedPropertyNames, int32_t(kAnimatedPropertyCount), kColorBySpeedPropertyIsBoolean);
}

float ColorBySpeedModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const ColorBySpeedModule& m = system.GetModules().colorBySpeed;
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    // Indices 1 to 8 are the min then the max colour's channels: 5 becomes channel 4, the max
    // colour's red.
    if (index <= 8)
        return GetGradientColorChannel(m.gradient, index - 1);
    if (index == 9)
        return m.range.x;
    if (index == 10)
        return m.range.y;
    return 0.0f;
}

void ColorBySpeedModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    if (index >= kAnimatedPropertyCount)
        return;
    // Must come before the write, as a running job may be reading the gradient or the range.
    system.SyncJobs(true);
    ColorBySpeedModule& m = system.GetModules().colorBySpeed;
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else if (index <= 8)
        SetGradientColorChannel(m.gradient, index - 1, value);
    else if (index == 9)
        m.range.x = value;
    else
        m.range.y = value;
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
}
// Transfer is a template whose body is in this source file, so its instantiations have to be made
// here.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ColorBySpeedModule)
