#include "Runtime/Particles/Modules/CustomDataModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include <cstdio>
#include <emmintrin.h>  // streaming stores of the written streams
#include <string>

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
// The names in index order, built once: the module, then per stream and component the scalar and
// minScalar, then per stream the min and max colours' channels.
struct CustomDataPropertyNames
{
    std::string storage[CustomDataModule::kAnimatedPropertyCount];
    const char* names[CustomDataModule::kAnimatedPropertyCount];
    bool isBoolean[CustomDataModule::kAnimatedPropertyCount] = {true};

    CustomDataPropertyNames()
    {
        int n = 0;
        storage[n++] = "CustomDataModule.enabled";
        char text[64];
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 4; ++c)
            {
                std::snprintf(text, sizeof(text), "CustomDataModule.vector%d_%d.", s, c);
                storage[n++] = std::string(text) + "scalar";
                storage[n++] = std::string(text) + "minScalar";
            }
        for (int s = 0; s < 2; ++s)
            for (const char* color : {"minColor", "maxColor"})
                for (const char* channel : {"r", "g", "b", "a"})
                {
                    std::snprintf(text, sizeof(text), "CustomDataModule.color%d.%s.%s", s, color, channel);
                    storage[n++] = text;
                }
        for (int i = 0; i < n; ++i)
            names[i] = storage[i].c_str();
    }
};

// One kind of key (colour: r, g, b of the slots; alpha: their a) at stored time T.
float KeyValue(const ColorRGBAf& key, int channel)
{
    return channel == 0 ? key.r : (channel == 1 ? key.g : (channel == 2 ? key.b : key.a));
}

void EvaluateKind(const Gradient& g, const uint16_t* times, int count, float x, const int* channels, int channelCount, float* out)
{
    if (count < 2)
    {
        for (int k = 0; k < channelCount; ++k)
            out[k] = 1.0f;
        return;
    }
    if (count > Gradient::kMaxKeys)
        count = Gradient::kMaxKeys;
    float t = x * 65535.0f;
    const float first = float(times[0]);
    const float last = float(times[count - 1]);
    t = t < first ? first : (t > last ? last : t);
    if (!(t == t))
        t = first;  // a NaN time reads the first key, never past the slots
    if (g.m_Mode == kGradientModeBlend)
    {
        int i = 1;
        while (i < count - 1 && float(times[i]) < t)
            ++i;
        const float width = float(times[i]) - float(times[i - 1]);
        float f = (t - float(times[i - 1])) / (width > 1e-6f ? width : 1e-6f);
        f = f > 1.0f ? 1.0f : f;
        for (int k = 0; k < channelCount; ++k)
        {
            const float a = KeyValue(g.m_Keys[i - 1], channels[k]);
            const float b = KeyValue(g.m_Keys[i], channels[k]);
            out[k] = a + (b - a) * f;
        }
        return;
    }
    int i = 0;
    while (i < count - 1 && float(times[i]) < t)
        ++i;
    for (int k = 0; k < channelCount; ++k)
        out[k] = KeyValue(g.m_Keys[i], channels[k]);
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float r)
{
    return ColorRGBAf(a.r + (b.r - a.r) * r, a.g + (b.g - a.g) * r, a.b + (b.b - a.b) * r, a.a + (b.a - a.a) * r);
}

ColorRGBAf EvaluateStreamColor(const MinMaxGradient& color, float t, float r)
{
    const Gradient* hi = color.GetMaxGradient();
    const Gradient* lo = color.GetMinGradient();
    switch (color.GetMode())
    {
    case kMinMaxGradientColor:
        return color.GetMaxColor();
    case kMinMaxGradientGradient:
        return hi != nullptr ? EvaluateCustomDataGradient(*hi, t) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    case kMinMaxGradientTwoColors:
        return Lerp(color.GetMinColor(), color.GetMaxColor(), r);
    case kMinMaxGradientTwoGradients:
        if (hi == nullptr || lo == nullptr)
            return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        return Lerp(EvaluateCustomDataGradient(*lo, t), EvaluateCustomDataGradient(*hi, t), r);
    default:
        return hi != nullptr ? EvaluateCustomDataGradient(*hi, r) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

void Stream4(float* destination, const float values[4])
{
    _mm_stream_ps(destination, _mm_loadu_ps(values));
}

// One component from a curve's closed form, its coefficients held in registers for the whole run
// (the streamed stores could alias the curve): the operations of OptimizedPolyCurve::Evaluate4.
void WriteClosedFormStream(const OptimizedPolyCurve& curve, const float* ages, float* destination, size_t begin, size_t end)
{
    const __m128 split = _mm_set1_ps(curve.split);
    const __m128 a0 = _mm_set1_ps(curve.segments[0].a), b0 = _mm_set1_ps(curve.segments[0].b);
    const __m128 c0 = _mm_set1_ps(curve.segments[0].c), d0 = _mm_set1_ps(curve.segments[0].d);
    const __m128 a1 = _mm_set1_ps(curve.segments[1].a), b1 = _mm_set1_ps(curve.segments[1].b);
    const __m128 c1 = _mm_set1_ps(curve.segments[1].c), d1 = _mm_set1_ps(curve.segments[1].d);
    const __m128 percent = _mm_set1_ps(0.01f);
    for (size_t first = begin; first < end; first += 4)
    {
        const __m128 time = _mm_mul_ps(_mm_loadu_ps(ages + first), percent);
        const __m128 local = _mm_sub_ps(time, split);
        __m128 v0 = _mm_add_ps(_mm_mul_ps(a0, time), b0);
        v0 = _mm_add_ps(_mm_mul_ps(v0, time), c0);
        v0 = _mm_add_ps(_mm_mul_ps(v0, time), d0);
        __m128 v1 = _mm_add_ps(_mm_mul_ps(a1, local), b1);
        v1 = _mm_add_ps(_mm_mul_ps(v1, local), c1);
        v1 = _mm_add_ps(_mm_mul_ps(v1, local), d1);
        const __m128 after = _mm_cmpgt_ps(time, split);
        _mm_stream_ps(destination + first, _mm_or_ps(_mm_and_ps(after, v1), _mm_andnot_ps(after, v0)));
    }
    _mm_sfence();
}
} // namespace

ColorRGBAf EvaluateCustomDataGradient(const Gradient& gradient, float x)
{
    float rgb[3];
    float alpha[1];
    const int colorChannels[3] = {0, 1, 2};
    const int alphaChannel[1] = {3};
    EvaluateKind(gradient, gradient.m_ColorTimes, gradient.m_NumColorKeys, x, colorChannels, 3, rgb);
    EvaluateKind(gradient, gradient.m_AlphaTimes, gradient.m_NumAlphaKeys, x, alphaChannel, 1, alpha);
    return ColorRGBAf(rgb[0], rgb[1], rgb[2], alpha[0]);
}

CustomDataModule::CustomDataModule() : ParticleSystemModule(kParticleModuleCustomData)
{
    Reset();
}

void CustomDataModule::Reset()
{
    SetEnabled(false);
    for (int32_t stream = 0; stream < 2; ++stream)
    {
        mode[stream] = 0;
        vectorComponentCount[stream] = 4;
    }
    vector0X.Reset(kMinMaxCurveScalar, 0.0f);
    vector0Y.Reset(kMinMaxCurveScalar, 0.0f);
    vector0Z.Reset(kMinMaxCurveScalar, 0.0f);
    vector0W.Reset(kMinMaxCurveScalar, 0.0f);
    vector1X.Reset(kMinMaxCurveScalar, 0.0f);
    vector1Y.Reset(kMinMaxCurveScalar, 0.0f);
    vector1Z.Reset(kMinMaxCurveScalar, 0.0f);
    vector1W.Reset(kMinMaxCurveScalar, 0.0f);
    color0.Reset(kMinMaxGradientColor);
    color1.Reset(kMinMaxGradientColor);
    NotifyReset();
}

void CustomDataModule::CheckConsistency()
{
    for (int32_t& count : vectorComponentCount)
        count = count < 1 ? 1 : (count > 4 ? 4 : count);
}

const MinMaxCurve& CustomDataModule::GetVector(int32_t stream, int32_t component) const
{
    const MinMaxCurve* curves[8] = {&vector0X, &vector0Y, &vector0Z, &vector0W, &vector1X, &vector1Y, &vector1Z, &vector1W};
    return *curves[(stream & 1) * 4 + (component & 3)];
}

MinMaxCurve& CustomDataModule::EditVector(int32_t stream, int32_t component)
{
    return const_cast<MinMaxCurve&>(static_cast<const CustomDataModule*>(this)->GetVector(stream, component));
}

void CustomDataModule::Update(ParticleSystemParticles& p, size_t begin, size_t end) const
{
    if (begin >= end)
        return;
    const MinMaxGradient* colors[2] = {&color0, &color1};
    for (int32_t s = 0; s < 2; ++s)
    {
        if (!p.UsesCustomData(s))
            continue;
        ParticleFloat4Arrays& out = p.customData[s];
        float* components[4] = {out.x.data(), out.y.data(), out.z.data(), out.w.data()};
        if (mode[s] == kCustomDataVector)
        {
            const int32_t n = vectorComponentCount[s] > 4 ? 4 : vectorComponentCount[s];
            for (int32_t c = 0; c < n; ++c)
            {
                const MinMaxCurve& curve = GetVector(s, c);
                const uint32_t property = kParticleRandomCustomVector + 4u * uint32_t(s) + uint32_t(c);
                const int16_t curveMode = curve.GetMode();
                const bool picks = curveMode == kMinMaxCurveTwoScalars || curveMode == kMinMaxCurveTwoCurves;
                // The common forms without the general call: a constant, one curve's closed form.
                const bool constant = curveMode == kMinMaxCurveScalar;
                const OptimizedPolyCurve* closed =
                    curveMode == kMinMaxCurveCurve && curve.IsOptimized() && curve.GetMaxCurve() != nullptr ? &curve.GetMaxCurve()->optimized : nullptr;
                const __m128 scalar = _mm_set1_ps(curve.GetScalar());
                if (closed != nullptr)
                {
                    WriteClosedFormStream(*closed, p.agePercent.data(), components[c], begin, end);
                    continue;
                }
                for (size_t first = begin; first < end; first += 4)
                {
                    if (constant)
                    {
                        _mm_stream_ps(components[c] + first, scalar);
                        continue;
                    }
                    float t[4];
                    _mm_storeu_ps(t, _mm_mul_ps(_mm_loadu_ps(&p.agePercent[first]), _mm_set1_ps(0.01f)));
                    float values[4];
                    if (closed != nullptr)
                        closed->Evaluate4(t, values);
                    else
                    {
                        float r[4] = {};
                        if (picks)
                        {
                            for (int lane = 0; lane < 4; ++lane)
                                r[lane] = GetParticleRandomValue(p.randomSeed[first + lane], property);
                        }
                        curve.Evaluate4(t, r, values);
                    }
                    Stream4(components[c] + first, values);
                }
                _mm_sfence();
            }
        }
        else if (mode[s] == kCustomDataColor)
        {
            const uint32_t property = kParticleRandomCustomColor - uint32_t(s);
            for (size_t first = begin; first < end; first += 4)
            {
                float channels[4][4];
                for (int lane = 0; lane < 4; ++lane)
                {
                    const size_t i = first + lane;
                    const ColorRGBAf c = EvaluateStreamColor(*colors[s], p.agePercent[i] * 0.01f, GetParticleRandomValue(p.randomSeed[i], property));
                    channels[0][lane] = c.r;
                    channels[1][lane] = c.g;
                    channels[2][lane] = c.b;
                    channels[3][lane] = c.a;
                }
                for (int c = 0; c < 4; ++c)
                    Stream4(components[c] + first, channels[c]);
            }
            _mm_sfence();
        }
    }
}

void CustomDataModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    static const CustomDataPropertyNames names;
    AppendAnimatedProperties(self, entries, names.names, int32_t(kAnimatedPropertyCount), names.isBoolean);
}

float CustomDataModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const CustomDataModule& m = system.GetModules().customData;
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    if (index <= 16)
    {
        const MinMaxCurve& curve = m.GetVector(int32_t((index - 1) / 8), int32_t(((index - 1) / 2) % 4));
        return (index - 1) % 2 == 0 ? curve.GetScalar() : curve.GetMinScalar();
    }
    if (index < kAnimatedPropertyCount)
        return GetGradientColorChannel(index <= 24 ? m.color0 : m.color1, (index - 17) % 8);
    return 0.0f;
}

void CustomDataModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    if (index >= kAnimatedPropertyCount)
        return;
    system.SyncJobs(true);
    CustomDataModule& m = system.GetModules().customData;
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else if (index <= 16)
    {
        MinMaxCurve& curve = m.EditVector(int32_t((index - 1) / 8), int32_t(((index - 1) / 2) % 4));
        if ((index - 1) % 2 == 0)
        {
            curve.SetScalar(value);
            curve.RefreshOptimizedFlag();
        }
        else
            curve.SetMinScalar(value);
    }
    else
        SetGradientColorChannel(index <= 24 ? m.color0 : m.color1, (index - 17) % 8, value);
}

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode[0], "mode0");
    transfer.Transfer(vectorComponentCount[0], "vectorComponentCount0");
    transfer.Transfer(color0, "color0");
    transfer.Transfer(vector0X, "vector0_0");
    transfer.Transfer(vector0Y, "vector0_1");
    transfer.Transfer(vector0Z, "vector0_2");
    transfer.Transfer(vector0W, "vector0_3");
    transfer.Transfer(mode[1], "mode1");
    transfer.Transfer(vectorComponentCount[1], "vectorComponentCount1");
    transfer.Transfer(color1, "color1");
    transfer.Transfer(vector1X, "vector1_0");
    transfer.Transfer(vector1Y, "vector1_1");
    transfer.Transfer(vector1Z, "vector1_2");
    transfer.Transfer(vector1W, "vector1_3");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(CustomDataModule)
