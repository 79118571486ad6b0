#pragma once
// The particle scene tests' own model of the particle system's random values and curves, written
// with no engine particle code: the xorshift128 generators seeded by the chain x, x·1812433253 + 1,
// ..., a particle's own value for a property (its seed plus the property's key) and the curve
// modes the set-up table names, in double precision.
#include <array>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gfx_scene_particle_model
{
constexpr double kModelPi = 3.14159265358979323846;
constexpr uint32_t kModelStartSpeedKey = 2527743459u;
constexpr uint32_t kModelRotationSignKey = 4281053604u;
constexpr uint32_t kModelGravityKey = 3803694019u;

// xorshift128 over four words, seeded by the chain of the particle system.
struct ModelRandom
{
    uint32_t x = 0, y = 0, z = 0, w = 0;

    explicit ModelRandom(uint32_t seed = 0)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // The low 23 bits times the float 0x34000001: 0 and 1 both reachable.
    static float ToFloat(uint32_t word)
    {
        uint32_t bits = 0x34000001u;
        float scale;
        std::memcpy(&scale, &bits, sizeof(scale));
        return float(double(word & 0x7FFFFFu) * double(scale));
    }
    float NextFloat() { return ToFloat(Next()); }
};

// A particle's own value for a property: the first float of a generator seeded by its seed plus the key.
inline double ParticleValue(uint32_t seed, uint32_t key)
{
    return ModelRandom(seed + key).NextFloat();
}

struct ModelCurve
{
    enum Mode
    {
        kConstant,
        kCurve,
        kCurves,
        kConstants
    } mode = kConstant;
    double scalar = 1;
    double minScalar = 0;
    std::vector<std::pair<double, double>> minKeys, maxKeys;
    // Each key's slope (in and out alike) when the curve is smooth; empty when its keys are joined
    // by straight segments.
    std::vector<double> minSlopes, maxSlopes;

    static double Line(const std::vector<std::pair<double, double>>& keys, double t)
    {
        if (t <= keys.front().first)
            return keys.front().second;
        for (size_t k = 1; k < keys.size(); ++k)
            if (t <= keys[k].first)
                return keys[k - 1].second +
                    (keys[k].second - keys[k - 1].second) * (t - keys[k - 1].first) / (keys[k].first - keys[k - 1].first);
        return keys.back().second;
    }
    // The cubic through two keys with their slopes at its ends, held at the first and last key
    // outside them.
    static double Smooth(const std::vector<std::pair<double, double>>& keys, const std::vector<double>& slopes, double t)
    {
        if (t <= keys.front().first)
            return keys.front().second;
        if (t >= keys.back().first)
            return keys.back().second;
        size_t k = 1;
        while (t > keys[k].first)
            ++k;
        const double dt = keys[k].first - keys[k - 1].first, dv = keys[k].second - keys[k - 1].second;
        const double s0 = slopes[k - 1], s1 = slopes[k];
        const double a = (dt * s0 + dt * s1 - 2 * dv) / (dt * dt * dt), b = (3 * dv - 2 * dt * s0 - dt * s1) / (dt * dt);
        const double u = t - keys[k - 1].first;
        return ((a * u + b) * u + s0) * u + keys[k - 1].second;
    }
    static double Along(const std::vector<std::pair<double, double>>& keys, const std::vector<double>& slopes, double t)
    {
        return slopes.empty() ? Line(keys, t) : Smooth(keys, slopes, t);
    }
    double Evaluate(double t, double r) const
    {
        switch (mode)
        {
            case kConstant: return scalar;
            case kCurve: return Along(maxKeys, maxSlopes, t) * scalar;
            case kCurves:
            {
                const double a = Along(minKeys, minSlopes, t) * scalar, b = Along(maxKeys, maxSlopes, t) * scalar;
                return a + (b - a) * r;
            }
            case kConstants: return minScalar + (scalar - minScalar) * r;
        }
        return 0;
    }
    std::string Text() const
    {
        std::ostringstream out;
        out.precision(17);
        const auto keys = [&out](const std::vector<std::pair<double, double>>& list, const std::vector<double>& slopes) {
            for (size_t k = 0; k < list.size(); ++k)
            {
                out << " " << list[k].first << " " << list[k].second;
                if (!slopes.empty())
                    out << " " << slopes[k];
            }
        };
        const bool smooth = !maxSlopes.empty();
        switch (mode)
        {
            case kConstant: out << "constant " << scalar; break;
            case kConstants: out << "constants " << minScalar << " " << scalar; break;
            case kCurve:
                out << (smooth ? "smooth " : "curve ") << scalar;
                keys(maxKeys, maxSlopes);
                break;
            case kCurves:
                out << (smooth ? "smooths " : "curves ") << scalar << " " << minKeys.size();
                keys(minKeys, minSlopes);
                keys(maxKeys, maxSlopes);
                break;
        }
        return out.str();
    }
};

inline ModelCurve Constant(double v)
{
    ModelCurve c;
    c.scalar = v;
    return c;
}
inline ModelCurve Constants(double lo, double hi)
{
    ModelCurve c;
    c.mode = ModelCurve::kConstants;
    c.minScalar = lo;
    c.scalar = hi;
    return c;
}
inline ModelCurve Curve(double scalar, std::vector<std::pair<double, double>> keys)
{
    ModelCurve c;
    c.mode = ModelCurve::kCurve;
    c.scalar = scalar;
    c.maxKeys = std::move(keys);
    return c;
}
inline ModelCurve Curves(double scalar, std::vector<std::pair<double, double>> lower, std::vector<std::pair<double, double>> upper)
{
    ModelCurve c;
    c.mode = ModelCurve::kCurves;
    c.scalar = scalar;
    c.minKeys = std::move(lower);
    c.maxKeys = std::move(upper);
    return c;
}
// Keys of (time, value, slope): a smooth curve, each key's slope its in and out slope.
using ModelSmoothKeys = std::vector<std::array<double, 3>>;
inline void SplitSmoothKeys(const ModelSmoothKeys& given, std::vector<std::pair<double, double>>& keys, std::vector<double>& slopes)
{
    for (const auto& key : given)
    {
        keys.emplace_back(key[0], key[1]);
        slopes.push_back(key[2]);
    }
}
inline ModelCurve Smooth(double scalar, const ModelSmoothKeys& keys)
{
    ModelCurve c;
    c.mode = ModelCurve::kCurve;
    c.scalar = scalar;
    SplitSmoothKeys(keys, c.maxKeys, c.maxSlopes);
    return c;
}
inline ModelCurve Smooths(double scalar, const ModelSmoothKeys& lower, const ModelSmoothKeys& upper)
{
    ModelCurve c;
    c.mode = ModelCurve::kCurves;
    c.scalar = scalar;
    SplitSmoothKeys(lower, c.minKeys, c.minSlopes);
    SplitSmoothKeys(upper, c.maxKeys, c.maxSlopes);
    return c;
}
} // namespace gfx_scene_particle_model
