/*
 * Checks the colour-over-lifetime and colour-by-speed modules against a second implementation of
 * their arithmetic written in this file. The fixture makes particle storage from a fixed number
 * sequence and module sets that live until teardown, where the particle memory must be back at its
 * starting level. Tests run a module's block update or the whole render-colour pass into a buffer
 * rounded up to groups of four, then compare it byte for byte with the oracle or with a copy
 * tinted in place. Others cover odd speed ranges, single records and a PNG strip read back from
 * disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <png.h>
#include <string>
#include <vector>

#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// The test's own generator's first float for seed + property (x = seed, y, z, w by 1812433253·v + 1).
float FirstDraw(uint32_t seed)
{
    // Only x and w enter the first draw; y and z are worked out because w is chained from them.
    uint32_t x = seed, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    (void)y;
    (void)z;
    const uint32_t t = x ^ (x << 11);
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    // Read as a float this is just above 2^-23, which brings the 23 masked bits into 0 to 1. The
    // largest value, 0x7FFFFF, rounds to exactly 1, so the upper end can occur.
    const uint32_t bits = 0x34000001u;
    float factor;
    std::memcpy(&factor, &bits, 4);
    return float(w & 0x7FFFFFu) * factor;
}

// The oracle's 8-bit arithmetic and table lookups, written from their definitions.
uint8_t Product(uint8_t c, uint8_t m)
{
    // Gives c * m / 255 rounded to nearest without a division. For 255 and 255: 65025 + 128 =
    // 65153, plus 254 is 65407, and shifted by 8 that is 255, so white leaves a colour unchanged.
    const uint32_t x = uint32_t(c) * m + 128u;
    return uint8_t((x + (x >> 8)) >> 8);
}
ColorRGBA32 Product(ColorRGBA32 c, ColorRGBA32 m)
{
    return ColorRGBA32(Product(c.r, m.r), Product(c.g, m.g), Product(c.b, m.b), Product(c.a, m.a));
}
ColorRGBA32 Lerp(ColorRGBA32 a, ColorRGBA32 b, int64_t f)
{
    // The weight f runs from 0 to 255 but the shift divides by 256, so a wide step stops just
    // short of its end: from 0 to 255 at f = 255 gives 254. The difference is signed and the shift
    // rounds down, so 255 to 0 gives 1.
    const auto one = [f](uint8_t x, uint8_t y) { return uint8_t((int64_t(x) + (((int64_t(y) - x) * f + 128) >> 8)) & 0xFF); };
    return ColorRGBA32(one(a.r, b.r), one(a.g, b.g), one(a.b, b.b), one(a.a, b.a));
}
ColorRGBA32 Stepped(const OptimizedGradient& form, float t)
{
    // Each time is the end of its step: a time equal to times[k] already belongs to the next
    // colour. Times past the last key, and NaN, fall through to the last colour.
    for (int k = 0; k < form.count; ++k)
        if (t < form.times[k])
            return ColorRGBA32::FromPacked(form.colors[k]);
    return ColorRGBA32::FromPacked(form.colors[form.count - 1]);
}
ColorRGBA32 Interpolated(const OptimizedGradient& form, float t)
{
    // Entry k closes the interval and k - 1 opens it, so the form needs at least two entries. The
    // search stops at the last entry, which also serves times beyond it.
    int k = 1;
    while (k < form.count - 1 && !(t < form.times[k]))
        ++k;
    const ColorRGBA32 a = ColorRGBA32::FromPacked(form.colors[k - 1]);
    const ColorRGBA32 b = ColorRGBA32::FromPacked(form.colors[k]);
    // Between equal colours the inverse interval is not used at all.
    if (a == b)
        return a;
    const float into = std::fmin(1.0f, std::fmax(0.0f, t - form.times[k - 1]));
    // The weight is truncated, not rounded: 0.25 into an interval of length 0.5 is 0.25 * 2 * 255
    // = 127.5, which becomes 127.
    return Lerp(a, b, int64_t(into * form.inverseIntervals[k] * 255.0f));
}

void SetKeys(Gradient& gradient, int32_t mode, float shift)
{
    // The shift moves the middle colour key later and the second alpha key earlier: 0 puts them at
    // 0.3 and 0.8, 0.1 at about 0.4 and 0.7, and 0.25 brings both to about 0.55.
    const GradientColorKey colors[3] = {{ColorRGBAf{1.0f, 0.2f, 0.0f, 1.0f}, 0.0f}, {ColorRGBAf{0.1f, 0.9f, 0.4f, 1.0f}, 0.3f + shift},
        {ColorRGBAf{0.2f, 0.1f, 1.0f, 1.0f}, 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.3f, 0.8f - shift}};
    gradient.SetKeys(colors, 3, alphas, 2);
    gradient.m_Mode = mode;
}

// The module colour of one particle at time t and random value r as the block pass defines it.
ColorRGBA32 OracleModuleColor(const MinMaxGradient& g, float t, float r)
{
    OptimizedGradient hi;
    OptimizedGradient lo;
    // The gradient supplies the mode and the optimized form supplies the keys, so the two
    // gradients of a pair can be looked up in different modes.
    const auto lookup = [](const Gradient& gradient, const OptimizedGradient& form, float time) {
        return gradient.m_Mode == kGradientModeBlend ? Interpolated(form, time) : Stepped(form, time);
    };
    switch (g.GetMode())
    {
    case kMinMaxGradientGradient:
        g.GetMaxGradient()->InitializeOptimized(hi);
        return lookup(*g.GetMaxGradient(), hi, t);
    case kMinMaxGradientTwoGradients:
        g.GetMaxGradient()->InitializeOptimized(hi);
        g.GetMinGradient()->InitializeOptimized(lo);
        // Both gradients are read at the same time t, and the random value then mixes from minimum
        // to maximum; r = 0.5 gives weight 127.
        return Lerp(lookup(*g.GetMinGradient(), lo, t), lookup(*g.GetMaxGradient(), hi, t), int64_t(r * 255.0f));
    case kMinMaxGradientColor:
        return ParticleColorToBytes(g.GetMaxColor());
    case kMinMaxGradientTwoColors:
        return Lerp(ParticleColorToBytes(g.GetMinColor()), ParticleColorToBytes(g.GetMaxColor()), int64_t(r * 255.0f));
    default:
    {
        // This mode reads the gradient at the random value instead of the time. The evaluator
        // works on four times at once, so all four are the same and the first result is taken. The
        // lookup here is the engine's own, not the oracle's.
        const float times[4] = {r, r, r, r};
        ColorRGBA32 out[4];
        EvaluateGradient4(*g.GetMaxGradient(), times, out);
        return out[0];
    }
    }
}

class ColorModulesTest : public testing::Test
{
protected:
    void SetUp() override { m_ParticleBytes = GetMemoryLabelLiveBytes(kMemParticles); }
    void TearDown() override
    {
        // Modules and storage must be gone before the byte count is compared, or memory still in
        // use would look like a leak.
        m_Modules.clear();
        for (ParticleSystemParticles* p : m_Storage)
            p->Release();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_ParticleBytes);
    }
    ParticleSystemParticles& Make(size_t count)
    {
        ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
        m_Storage.push_back(p);
        p->ReserveForCount(count);
        p->Resize(count);
        // The state restarts with every call, so two storages of the same count hold the same
        // particles and a failure can be repeated.
        uint32_t state = 12345u;
        const auto next = [&state]() {
            state = state * 1664525u + 1013904223u;
            return state;
        };
        for (size_t i = 0; i < count; ++i)
        {
            p->randomSeed[i] = next();
            // Ages cover 0 to 100 in steps of 0.01. The velocity axes below run from -4 to 4, and
            // the module velocity adds up to 1 either way on x only.
            p->agePercent[i] = float(next() % 10001) * 0.01f;
            p->velocity.x[i] = float(int(next() % 2001) - 1000) * 0.004f;
            p->velocity.y[i] = float(int(next() % 2001) - 1000) * 0.004f;
            p->velocity.z[i] = float(int(next() % 2001) - 1000) * 0.004f;
            p->moduleVelocity.x[i] = float(int(next() % 201) - 100) * 0.01f;
            p->moduleVelocity.y[i] = p->moduleVelocity.z[i] = 0.0f;
            p->color[i] = ColorRGBA32::FromPacked(next() | 0x80000000u);
        }
        // Runs after the live values are set; tests that change particles afterwards call it again
        // before the update.
        p->FillTail();
        return *p;
    }
    ParticleSystemModules& Modules()
    {
        // Each set is allocated on its own, so references handed out earlier stay valid when the
        // vector grows.
        m_Modules.push_back(std::make_unique<ParticleSystemModules>());
        return *m_Modules.back();
    }
    static std::vector<ColorRGBA32> Buffer(const ParticleSystemParticles& p)
    {
        // Rounded up to whole groups of four, since the block updates write full groups: 10001
        // particles need 10004 slots.
        std::vector<ColorRGBA32> colors((p.GetParticleCount() + 3) / 4 * 4);
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = p.color[i];
        return colors;
    }
    static float SpeedTime(const ParticleSystemParticles& p, size_t i, const Vector2f& range)
    {
        const float sx = p.velocity.x[i] + p.moduleVelocity.x[i];
        const float sy = p.velocity.y[i] + p.moduleVelocity.y[i];
        const float sz = p.velocity.z[i] + p.moduleVelocity.z[i];
        const float speed = std::sqrt((sx * sx + sy * sy) + sz * sz);
        const float scale = 1.0f / (range.y - range.x);
        // Written as a product plus an offset because the comparison is byte for byte and another
        // form could round differently. With range 0.5 to 3.5, speed 2 gives 2/3 - 1/6 = 0.5.
        const float u = speed * scale + (-range.x * scale);
        return u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    }

    std::vector<ParticleSystemParticles*> m_Storage;
    std::vector<std::unique_ptr<ParticleSystemModules>> m_Modules;
    int64_t m_ParticleBytes = 0;
};

// Every mode and both gradient modes, lifetime and speed, against the oracle byte for byte over a
// live count that is not a multiple of 4 (the padding lanes run too).
TEST_F(ColorModulesTest, BlockUpdatesEqualTheOracleInEveryMode)
{
    const size_t count = 10001;
    const struct
    {
        const char* name;
        int16_t mode;
        int32_t maxMode;
        int32_t minMode;
    } rows[] = {
        {"gradient, blend", kMinMaxGradientGradient, 0, 0},
        {"gradient, fixed", kMinMaxGradientGradient, 1, 0},
        {"two gradients, blend and blend", kMinMaxGradientTwoGradients, 0, 0},
        {"two gradients, fixed max, blend min", kMinMaxGradientTwoGradients, 1, 0},
        {"two gradients, blend max, fixed min", kMinMaxGradientTwoGradients, 0, 1},
        {"two gradients, fixed and fixed", kMinMaxGradientTwoGradients, 1, 1},
        {"colour", kMinMaxGradientColor, 0, 0},
        {"two colours", kMinMaxGradientTwoColors, 0, 0},
        {"random colour of a blend gradient", kMinMaxGradientRandomColor, 0, 0},
        {"random colour of a fixed gradient", kMinMaxGradientRandomColor, 1, 0},
    };
    for (const auto& row : rows)
    {
        for (bool bySpeed : {false, true})
        {
            SCOPED_TRACE(std::string(row.name) + (bySpeed ? ", by speed" : ", over lifetime"));
            ParticleSystemModules& modules = Modules();
            MinMaxGradient& g = bySpeed ? modules.colorBySpeed.gradient : modules.color.gradient;
            g.Reset(row.mode);
            g.SetMinColor(ColorRGBAf(0.1f, 0.5f, 0.9f, 0.4f));
            g.SetMaxColor(ColorRGBAf(0.8f, 0.3f, 1.2f, 1.0f));
            // Modes made of plain colours may hold no gradient, hence the null tests. The two
            // colours are set in every mode, though only the colour modes of the oracle read them.
            if (g.GetMaxGradient() != nullptr)
                SetKeys(*g.GetMaxGradient(), row.maxMode, 0.0f);
            // The shift gives the minimum gradient other key times than the maximum, so mixing up
            // the two would show in the result.
            if (g.GetMinGradient() != nullptr)
                SetKeys(*g.GetMinGradient(), row.minMode, 0.25f);
            const Vector2f range(0.5f, 3.5f);
            modules.colorBySpeed.range = range;
            const ParticleSystemParticles& p = Make(count);
            std::vector<ColorRGBA32> colors = Buffer(p);
            if (bySpeed)
                modules.colorBySpeed.UpdateBlock(p, colors.data());
            else
                modules.color.UpdateBlock(p, colors.data());
            int bad = 0;
            // Stops after five mismatches, so that one broken mode does not flood the log with
            // thousands of lines.
            for (size_t i = 0; i < count && bad < 5; ++i)
            {
                const float t = bySpeed ? SpeedTime(p, i, range) : p.agePercent[i] * 0.01f;
                // The two modules add different constants to the seed, so one particle gets
                // separate draws for lifetime and speed. These numbers must match the ones the
                // modules use.
                const float r = FirstDraw(p.randomSeed[i] + (bySpeed ? 1089181156u : 1494990940u));
                const ColorRGBA32 expected = Product(p.color[i], OracleModuleColor(g, t, r));
                if (!(colors[i] == expected))
                {
                    ++bad;
                    ADD_FAILURE() << "particle " << i << " at " << t << ": " << colors[i].ToPacked() << " against " << expected.ToPacked();
                }
            }
        }
    }
}

TEST_F(ColorModulesTest, SpeedTimesDegenerateRangesAndTheCurrentColours)
{
    // Range (2, 4): speed 3 is halfway, speed 1 the start, speed 10 the end; opposite velocities add to 0.
    const Vector2f range(2.0f, 4.0f);
    // Here scale is 0.5 and offset is -1, so speed 3 gives 1.5 - 1 = 0.5, speed 1 gives -0.5,
    // clamped to 0, and speed 10 gives 4, clamped to 1.
    const float scale = 1.0f / (range.y - range.x);
    const float offset = -range.x * scale;
    EXPECT_EQ(ColorBySpeedTime(3.0f, scale, offset, range), 0.5f);
    EXPECT_EQ(ColorBySpeedTime(1.0f, scale, offset, range), 0.0f);
    EXPECT_EQ(ColorBySpeedTime(10.0f, scale, offset, range), 1.0f);
    // An empty range is a step at its speed; NaN speeds and ranges give a time inside [0, 1].
    const Vector2f empty(3.0f, 3.0f);
    // The division by zero gives infinity, and speed * inf - inf is NaN, so the linear formula
    // cannot tell the two sides apart. The expected step at speed 3 therefore has to come from the
    // range itself.
    const float inf = 1.0f / (empty.y - empty.x);
    EXPECT_EQ(ColorBySpeedTime(2.9f, inf, -empty.x * inf, empty), 0.0f);
    EXPECT_EQ(ColorBySpeedTime(3.0f, inf, -empty.x * inf, empty), 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ColorBySpeedTime(nan, scale, offset, range), 0.0f);
    const Vector2f broken(nan, 1.0f);
    EXPECT_EQ(ColorBySpeedTime(2.0f, nan, nan, broken), 0.0f);

    // A system with an empty range, NaN velocities and a gradient with many keys: colours stay
    // inside the gradient's own, nothing is read outside the tables (the sanitizer watches).
    ParticleSystemModules& modules = Modules();
    modules.colorBySpeed.range = empty;
    modules.colorBySpeed.gradient.Reset(kMinMaxGradientGradient);
    SetKeys(*modules.colorBySpeed.gradient.GetMaxGradient(), 0, 0.0f);
    // Seven particles make one full group and one with a single padding slot, which is why the
    // buffer has eight entries.
    ParticleSystemParticles& p = Make(7);
    p.velocity.x[0] = nan;
    p.velocity.x[1] = std::numeric_limits<float>::infinity();
    p.FillTail();
    // Starting from white, the product is the module colour itself, so the results can be compared
    // directly with the gradient's keys.
    std::vector<ColorRGBA32> colors(8, ColorRGBA32(255, 255, 255, 255));
    modules.colorBySpeed.UpdateBlock(p, colors.data());
    OptimizedGradient form;
    modules.colorBySpeed.gradient.GetMaxGradient()->InitializeOptimized(form);
    EXPECT_EQ(colors[0], ColorRGBA32::FromPacked(form.colors[0])) << "a NaN speed reads the gradient's start";
    EXPECT_EQ(colors[1], ColorRGBA32::FromPacked(form.colors[form.count - 1]));

    // The current colours: the record's colour, then lifetime, then speed, by the 8-bit scale.
    ParticleSystemModules& current = Modules();
    current.color.gradient.Reset(kMinMaxGradientColor);
    // This scale multiplies by the byte plus one and drops the remainder, unlike the rounded
    // Product above, which would make 8 of 10 and 200. Blue meets a zero byte: 77 * 1 >> 8 = 0.
    current.color.gradient.SetMaxColor(ColorRGBAf(200.0f / 255.0f, 1.0f, 0.0f, 1.0f));
    current.colorBySpeed.gradient.Reset(kMinMaxGradientColor);
    current.colorBySpeed.gradient.SetMaxColor(ColorRGBAf(1.0f, 12.0f / 255.0f, 1.0f, 1.0f));
    ParticleRecord record = {};
    record.color = ColorRGBA32(10, 138, 77, 255).ToPacked();
    record.startLifetime = 0.0f;  // age 0, never a division by zero
    record.remainingLifetime = 1.0f;
    ColorRGBA32 c = ColorRGBA32::FromPacked(record.color);
    current.color.ApplyCurrentColor(record, c);
    current.colorBySpeed.ApplyCurrentColor(record, c);
    EXPECT_EQ(c, ColorRGBA32(7, 7, 0, 255)) << "(10·201)>>8 = 7, then (138·256)>>8·13>>8 = 7";
}

// The render-colour pass lets its first module read the stored colours itself; every slot,
// the last group's padding included, must be what a copy of the stored colours (padded with the
// last one) multiplied in place gives, for each set of modules on.
TEST_F(ColorModulesTest, TheRenderColourPassEqualsACopyTintedInPlace)
{
    // 1001 is 250 full groups and one particle over, so the last group has three padding slots.
    const size_t count = 1001;
    const struct
    {
        const char* name;
        bool overLifetime;
        bool bySpeed;
    } rows[] = {
        {"over lifetime", true, false},
        {"by speed", false, true},
        {"over lifetime then by speed", true, true},
        {"neither", false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemModules& modules = Modules();
        modules.color.SetEnabled(row.overLifetime);
        SetKeys(*modules.color.gradient.GetMaxGradient(), 0, 0.0f);
        modules.colorBySpeed.SetEnabled(row.bySpeed);
        // Fixed mode and shifted keys make this gradient differ from the lifetime one, so running
        // the wrong module gives other colours.
        SetKeys(*modules.colorBySpeed.gradient.GetMaxGradient(), 1, 0.1f);
        modules.colorBySpeed.range = Vector2f(0.5f, 3.5f);
        ParticleSystemParticles& p = Make(count);
        // Padding that differs from the last colour: the pass must not read it.
        for (size_t i = count; i < (count + 3) / 4 * 4; ++i)
            p.color[i] = ColorRGBA32(1, 2, 3, 4);
        std::vector<ColorRGBA32> expected((count + 3) / 4 * 4);
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = p.color[i < count ? i : count - 1];
        // Lifetime tints before speed, as in the pass being tested; each step rounds to bytes, so
        // the order can change the result.
        if (row.overLifetime)
            modules.color.UpdateBlock(p, expected.data());
        if (row.bySpeed)
            modules.colorBySpeed.UpdateBlock(p, expected.data());
        // Filled with a marker colour, so a slot the pass fails to write does not pass for a
        // correct one by chance.
        std::vector<ColorRGBA32> colors(expected.size(), ColorRGBA32(7, 7, 7, 7));
        FillParticleRenderColors(p, modules, colors.data());
        size_t differing = 0;
        for (size_t i = 0; i < colors.size(); ++i)
            differing += !(colors[i] == expected[i]);
        EXPECT_EQ(differing, 0u);
    }
}

// The colour strip for review: 1,000 particles aged along the strip and sped up along it, tinted
// over their lifetime then by their speed as the geometry job does; the bytes equal the oracle's.
TEST_F(ColorModulesTest, ColourStripOfLifetimeThenSpeedIsWrittenForReview)
{
    const size_t count = 1000;
    ParticleSystemModules& modules = Modules();
    modules.color.SetEnabled(true);
    SetKeys(*modules.color.gradient.GetMaxGradient(), 0, 0.0f);
    modules.colorBySpeed.SetEnabled(true);
    // In this mode the random value does the mixing, so each particle gets its own grey between
    // white and 0.2, whatever its speed.
    modules.colorBySpeed.gradient.Reset(kMinMaxGradientTwoColors);
    modules.colorBySpeed.gradient.SetMinColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    modules.colorBySpeed.gradient.SetMaxColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    modules.colorBySpeed.range = Vector2f(0.0f, 10.0f);
    ParticleSystemParticles& p = Make(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Age climbs once across the strip, from 0 at the first particle to 100 at the last. Speed
        // climbs from 0 to 10 in every run of 100 particles, so it sweeps ten times.
        p.agePercent[i] = 100.0f * float(i) / float(count - 1);
        p.velocity.x[i] = 10.0f * float(i % 100) / 99.0f;
        p.velocity.y[i] = p.velocity.z[i] = 0.0f;
        p.moduleVelocity.x[i] = 0.0f;
        p.color[i] = ColorRGBA32(255, 255, 255, 255);
    }
    p.FillTail();
    // Kept from before the pass, to show below that the pass writes only to its output.
    const std::vector<ColorRGBA32> stored = Buffer(p);
    std::vector<ColorRGBA32> colors(stored.size());
    FillParticleRenderColors(p, modules, colors.data());
    for (size_t i = 0; i < count; ++i)
    {
        const ColorRGBA32 life = Product(p.color[i], OracleModuleColor(modules.color.gradient, p.agePercent[i] * 0.01f,
                                                          FirstDraw(p.randomSeed[i] + 1494990940u)));
        // The speed tint takes the already rounded lifetime result as its input, which a single
        // combined product would not reproduce byte for byte.
        const ColorRGBA32 expected = Product(life, OracleModuleColor(modules.colorBySpeed.gradient, SpeedTime(p, i, Vector2f(0.0f, 10.0f)),
                                                        FirstDraw(p.randomSeed[i] + 1089181156u)));
        ASSERT_EQ(colors[i], expected) << i;
        ASSERT_EQ(p.color[i], stored[i]) << "the stored colours never change";
    }
    // 1,000 × 16 pixels, each column one particle.
    const int height = 16;
    std::vector<uint8_t> pixels(count * height * 4);
    // Every row is the same copy of the colours. Copying them raw relies on their four bytes lying
    // in memory as red, green, blue, alpha, the order PNG_FORMAT_RGBA names.
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(y) * count * 4], colors.data(), count * 4);
    png_image image;
    // libpng's simplified interface expects a cleared structure with the version set before its
    // first call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(count);
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    const std::string path = testing::TempDir() + "particle-colour-strip.png";
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0) << image.message;
    std::printf("colour strip written to %s\n", path.c_str());

    png_image back;
    std::memset(&back, 0, sizeof(back));
    back.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&back, path.c_str()), 0);
    // The format is set after the header is read, because that call fills in the file's own
    // format. PNG_IMAGE_SIZE depends on it, so the buffer is sized afterwards.
    back.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(back));
    ASSERT_NE(png_image_finish_read(&back, nullptr, read.data(), 0, nullptr), 0);
    // PNG is lossless and both sides use the same 8-bit format, so the pixels must come back
    // identical.
    EXPECT_EQ(read, pixels);

    // No colour module on: the job draws the stored colours.
    EXPECT_TRUE(ParticleRenderColorsTinted(modules));
    // The question was first asked with both modules on, so the false answer below comes from
    // switching them off.
    modules.color.SetEnabled(false);
    modules.colorBySpeed.SetEnabled(false);
    EXPECT_FALSE(ParticleRenderColorsTinted(modules));
}
} // namespace
