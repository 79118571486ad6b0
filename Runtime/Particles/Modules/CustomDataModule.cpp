/*
 * Fills the particles' two custom data streams, four floats each, from curves or from a colour
 * evaluated per particle. Constants and single closed-form curves share one pass, in eight lanes
 * where the processor has AVX2, while the other curves and the colours have loops of their own.
 * These paths write with streaming stores, which need aligned destinations and a fence after them.
 * Work goes in whole blocks of four, so the arrays need room up to the next multiple of four.
 * Animated properties follow one index layout that the name table, the getter and the setter must
 * share.
 */
#include "Runtime/Particles/Modules/CustomDataModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include <cstdio>
#include <immintrin.h>  // streaming stores of the written streams, four or eight lanes
#include <string>

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Curves/OptimizedPolyCurveLanes.h"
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
    // Owns the text that `names` points into, so the object must stay where it was built: in a
    // copy, the pointers would still lead to the first object's strings.
    std::string storage[CustomDataModule::kAnimatedPropertyCount];
    const char* names[CustomDataModule::kAnimatedPropertyCount];
    bool isBoolean[CustomDataModule::kAnimatedPropertyCount] = {true};

    CustomDataPropertyNames()
    {
        // The loops give 1 + 16 + 16 = 33 names. A vector's scalar is at 1 + 8s + 2c and its
        // minScalar one later, so vector1_2.minScalar is 14. A colour channel is at 17 + 8s + 4
        // for the max colour + channel, so color1.maxColor.g is 30.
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
        // Pointers are taken once the strings have their final text, as assigning to a string can
        // move its buffer.
        for (int i = 0; i < n; ++i)
            names[i] = storage[i].c_str();
    }
};

// One kind of key (colour: r, g, b of the slots; alpha: their a) at stored time T.
float KeyValue(const ColorRGBAf& key, int channel)
{
    return channel == 0 ? key.r : (channel == 1 ? key.g : (channel == 2 ? key.b : key.a));
}

// Evaluates the listed channels at time x, 0 to 1, against keys stored with 16-bit times. The
// caller passes the colour or the alpha keys, which have separate times and counts.
void EvaluateKind(const Gradient& g, const uint16_t* times, int count, float x, const int* channels, int channelCount, float* out)
{
    // Fewer than two keys count as no gradient: the channels read 1, white or opaque.
    if (count < 2)
    {
        for (int k = 0; k < channelCount; ++k)
            out[k] = 1.0f;
        return;
    }
    // Keeps the walk inside the key slots even if the stored count is too large.
    if (count > Gradient::kMaxKeys)
        count = Gradient::kMaxKeys;
    float t = x * 65535.0f;
    const float first = float(times[0]);
    const float last = float(times[count - 1]);
    // Times outside the keys hold the first or last key's value. A NaN fails both comparisons and
    // passes through to the next test.
    t = t < first ? first : (t > last ? last : t);
    if (!(t == t))
        t = first;  // a NaN time reads the first key, never past the slots
    if (g.m_Mode == kGradientModeBlend)
    {
        int i = 1;
        // Stops at the first key at or after t, so t lies between keys i - 1 and i. Starting at 1
        // keeps i - 1 valid.
        while (i < count - 1 && float(times[i]) < t)
            ++i;
        // The floor avoids 0 / 0 when the first two keys share a time: f is then 0 and the first
        // key wins. f is not negative, because t is at or after key i - 1. With keys at 0 and
        // 65535 and x = 0.25, t is 16383.75 and f is 0.25, so values 0.2 and 0.6 give 0.3.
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
    // Stepped keys: each holds from just after the previous key's time up to its own. With times
    // 0, 20000 and 65535, t = 20000 reads the second key and 20001 the third.
    while (i < count - 1 && float(times[i]) < t)
        ++i;
    for (int k = 0; k < channelCount; ++k)
        out[k] = KeyValue(g.m_Keys[i], channels[k]);
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float r)
{
    return ColorRGBAf(a.r + (b.r - a.r) * r, a.g + (b.g - a.g) * r, a.b + (b.b - a.b) * r, a.a + (b.a - a.a) * r);
}

// Picks the colour for age t and random value r. A gradient that is needed but null gives white,
// and the two-gradient mode needs both.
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
        // The remaining mode uses the random value as the gradient time, so a particle's colour
        // does not change with its age.
        return hi != nullptr ? EvaluateCustomDataGradient(*hi, r) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

void Stream4(float* destination, const float values[4])
{
    // The destination must be 16-byte aligned or the store faults; the values may lie anywhere.
    // Streaming stores are weakly ordered, so the caller fences after its loop.
    _mm_stream_ps(destination, _mm_loadu_ps(values));
}

// The components a stream writes without the general curve call: a constant, or one curve's closed
// form. They are written in one walk over the ages, which the pass brings from memory once instead
// of once per component; the forms are copies, so that the streamed stores cannot alias them and
// their coefficients stay out of the loop.
struct FastComponents
{
    // Entry k has either its constant or its form filled in, as closed[k] tells. Neither Add
    // method checks for room, so a caller may add at most four.
    float* destinations[4];
    OptimizedPolyCurve forms[4];
    float constants[4];
    bool closed[4];
    int count = 0;

    void AddConstant(float* destination, float value)
    {
        destinations[count] = destination;
        constants[count] = value;
        closed[count++] = false;
    }
    void AddClosedForm(float* destination, const OptimizedPolyCurve& form)
    {
        destinations[count] = destination;
        forms[count] = form;
        closed[count++] = true;
    }
};

// Blocks of four from `first` to `end`, with the operations of OptimizedPolyCurve::Evaluate4.
void WriteFastComponents4(const FastComponents& components, const float* ages, size_t first, size_t end)
{
    BroadcastPolyCurve forms[4];
    __m128 constants[4];
    for (int k = 0; k < components.count; ++k)
    {
        forms[k].Set(components.forms[k]);
        constants[k] = _mm_set1_ps(components.constants[k]);
    }
    const __m128 percent = _mm_set1_ps(0.01f);
    // Needs `first` on a block boundary. If `end` is not one, the last block still writes all four
    // lanes, up to three past it.
    for (; first < end; first += 4)
    {
        // Ages are stored in percent, while the curves take 0 to 1.
        const __m128 time = _mm_mul_ps(_mm_loadu_ps(ages + first), percent);
        for (int k = 0; k < components.count; ++k)
            _mm_stream_ps(components.destinations[k] + first, components.closed[k] ? forms[k].Evaluate(time) : constants[k]);
    }
}

// Streams eight values; an array whose blocks are not 32-byte aligned takes them as two halves.
__attribute__((always_inline, target("avx2"))) inline void Stream8(float* destination, bool aligned, __m256 value)
{
    if (aligned)
        _mm256_stream_ps(destination, value);
    else
    {
        _mm_stream_ps(destination, _mm256_castps256_ps128(value));
        _mm_stream_ps(destination + 4, _mm256_extractf128_ps(value, 1));
    }
}

// Two blocks at a time in eight lanes, each lane with the four-lane operations in their order. The
// particles go in runs short enough for their ages to stay in the first-level cache, each component
// over the whole run in turn: its coefficients stay in registers and its blocks do not wait on one
// another. Returns where the four-lane pass takes over (a last lone block).
__attribute__((target("avx2"))) size_t WriteFastComponents8(const FastComponents& components, const float* ages, size_t begin, size_t end)
{
    // Being a multiple of 8, it keeps the later runs at the same alignment as the first, so the
    // test made once at `begin` holds for them all.
    constexpr size_t kRun = 512;  // 2 KB of ages
    SegmentSelectingPolyCurve8 forms[4];
    bool aligned[4];
    const int count = components.count;
    for (int k = 0; k < count; ++k)
    {
        forms[k].Set(components.forms[k]);
        aligned[k] = (reinterpret_cast<uintptr_t>(components.destinations[k] + begin) & 31u) == 0;
    }
    const __m256 percent = _mm256_set1_ps(0.01f);
    size_t runBegin = begin;
    size_t next = begin;
    for (; runBegin < end; runBegin += kRun)
    {
        const size_t runEnd = end - runBegin > kRun ? runBegin + kRun : end;
        for (int k = 0; k < count; ++k)
        {
            float* const destination = components.destinations[k];
            const bool whole = aligned[k];
            size_t first = runBegin;
            if (components.closed[k])
            {
                const SegmentSelectingPolyCurve8 form = forms[k];
                // Takes a pair of blocks while more than four particles remain, so it does not
                // write past `end` rounded up to four. With 13 particles it writes 0 to 15 and
                // returns 16; with 12 it stops at 8 and leaves the last block to the four-lane
                // pass.
                for (; first + 4 < runEnd; first += 8)
                    Stream8(destination + first, whole, form.Evaluate(_mm256_mul_ps(_mm256_loadu_ps(ages + first), percent)));
            }
            else
            {
                const __m256 constant = _mm256_set1_ps(components.constants[k]);
                for (; first + 4 < runEnd; first += 8)
                    Stream8(destination + first, whole, constant);
            }
            // The bounds are the same for each component, so they all stop at the same place, and
            // the last run's value is the one returned.
            next = first;
        }
    }
    return next;
}

// One curve's closed form where the curve has one (else null).
const OptimizedPolyCurve* SingleClosedForm(const MinMaxCurve& curve)
{
    // The result points into the curve itself, so it is good only while that curve is neither
    // changed nor destroyed.
    return curve.GetMode() == kMinMaxCurveCurve && curve.IsOptimized() && curve.GetMaxCurve() != nullptr ? &curve.GetMaxCurve()->optimized : nullptr;
}

void WriteFastComponents(const FastComponents& components, const float* ages, size_t begin, size_t end)
{
    if (components.count == 0)
        return;
    size_t first = begin;
    // Without AVX2 `first` stays at `begin` and the four-lane pass does all the work; with it,
    // that pass has at most one block left.
    if (ParticleProcessorHasAvx2())
        first = WriteFastComponents8(components, ages, first, end);
    WriteFastComponents4(components, ages, first, end);
    // Orders the streamed stores before any later store, such as one that tells another thread the
    // data is ready.
    _mm_sfence();
}
} // namespace

ColorRGBAf EvaluateCustomDataGradient(const Gradient& gradient, float x)
{
    float rgb[3];
    float alpha[1];
    const int colorChannels[3] = {0, 1, 2};
    const int alphaChannel[1] = {3};
    // Colour and alpha are looked up separately, so a gradient with too few alpha keys still gives
    // its colours, with alpha 1.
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
    // 0 becomes 1 and 9 becomes 4. A count set after this check is not clamped until the next one,
    // so Update caps the upper end for itself.
    for (int32_t& count : vectorComponentCount)
        count = count < 1 ? 1 : (count > 4 ? 4 : count);
}

const MinMaxCurve& CustomDataModule::GetVector(int32_t stream, int32_t component) const
{
    const MinMaxCurve* curves[8] = {&vector0X, &vector0Y, &vector0Z, &vector0W, &vector1X, &vector1Y, &vector1Z, &vector1W};
    // The masks wrap an index that is out of range instead of reading past the table. Stream 1,
    // component 2 is entry 6, vector1Z.
    return *curves[(stream & 1) * 4 + (component & 3)];
}

MinMaxCurve& CustomDataModule::EditVector(int32_t stream, int32_t component)
{
    // Casting const away is allowed here because this method runs on a non-const module.
    return const_cast<MinMaxCurve&>(static_cast<const CustomDataModule*>(this)->GetVector(stream, component));
}

// Writes particles `begin` to `end` - 1 in blocks of four. `begin` must be a multiple of four, for
// the aligned stores and so that neighbouring ranges do not write the same block.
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
            // Components from n up are not written and keep what they held.
            const int32_t n = vectorComponentCount[s] > 4 ? 4 : vectorComponentCount[s];
            FastComponents fast;
            for (int32_t c = 0; c < n; ++c)
            {
                const MinMaxCurve& curve = GetVector(s, c);
                const int16_t curveMode = curve.GetMode();
                // First pass: collects the components that need no random value, so that they
                // share one walk over the ages.
                if (curveMode == kMinMaxCurveScalar)
                    fast.AddConstant(components[c], curve.GetScalar());
                else if (const OptimizedPolyCurve* closed = SingleClosedForm(curve))
                    fast.AddClosedForm(components[c], *closed);
            }
            WriteFastComponents(fast, p.agePercent.data(), begin, end);
            for (int32_t c = 0; c < n; ++c)
            {
                const MinMaxCurve& curve = GetVector(s, c);
                const int16_t curveMode = curve.GetMode();
                // Must match the test that collected the fast components. If the two differ, a
                // component is either left unwritten or written twice.
                if (curveMode == kMinMaxCurveScalar || SingleClosedForm(curve) != nullptr)
                    continue;
                // Each component has its own random constant, so their draws differ: stream 1,
                // component 2 adds 6 to the base.
                const uint32_t property = kParticleRandomCustomVector + 4u * uint32_t(s) + uint32_t(c);
                // Just the two modes that mix a pair of values use r; the others skip the hashing
                // and pass zeros.
                const bool picks = curveMode == kMinMaxCurveTwoScalars || curveMode == kMinMaxCurveTwoCurves;
                for (size_t first = begin; first < end; first += 4)
                {
                    float t[4];
                    _mm_storeu_ps(t, _mm_mul_ps(_mm_loadu_ps(&p.agePercent[first]), _mm_set1_ps(0.01f)));
                    float r[4] = {};
                    if (picks)
                    {
                        for (int lane = 0; lane < 4; ++lane)
                            r[lane] = GetParticleRandomValue(p.randomSeed[first + lane], property);
                    }
                    float values[4];
                    curve.Evaluate4(t, r, values);
                    Stream4(components[c] + first, values);
                }
                _mm_sfence();
            }
        }
        else if (mode[s] == kCustomDataColor)
        {
            // Stream 1 takes the constant one below stream 0's, which gives the two streams
            // separate draws.
            const uint32_t property = kParticleRandomCustomColor - uint32_t(s);
            for (size_t first = begin; first < end; first += 4)
            {
                // Colours come one particle at a time but each channel has its own array, so four
                // particles are turned into rows by channel before storing. All four channels are
                // written, whatever the component count says.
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
    // Built on the first call and kept until the program ends, so the name pointers in the entries
    // stay valid.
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
        // Index 14 less 1 is 13: 13 / 8 is stream 1, 13 / 2 % 4 is component 2, and the odd
        // remainder picks the minScalar.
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
    // Update reads these curves and colours, so running jobs have to finish before one is changed.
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
            // The flag depends on the scalar and has to follow it, as SingleClosedForm relies on
            // IsOptimized to choose the fast pass.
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
    // The names are the stored field names: vector0X is saved as "vector0_0". Renaming a member is
    // free, but changing a string loses the link to saved data.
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
