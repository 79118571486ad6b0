#pragma once
// The particle scene tests' own model of the particle system's random values and curves, written
// with no engine particle code: the xorshift128 generators seeded by the chain x, x·1812433253 + 1,
// ..., a particle's own value for a property (its seed plus the property's key) and the curve
// modes the set-up table names, in double precision.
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
    double Evaluate(double t, double r) const
    {
        switch (mode)
        {
            case kConstant: return scalar;
            case kCurve: return Line(maxKeys, t) * scalar;
            case kCurves:
            {
                const double a = Line(minKeys, t) * scalar, b = Line(maxKeys, t) * scalar;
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
        const auto keys = [&out](const std::vector<std::pair<double, double>>& list) {
            for (const auto& key : list)
                out << " " << key.first << " " << key.second;
        };
        switch (mode)
        {
            case kConstant: out << "constant " << scalar; break;
            case kConstants: out << "constants " << minScalar << " " << scalar; break;
            case kCurve:
                out << "curve " << scalar;
                keys(maxKeys);
                break;
            case kCurves:
                out << "curves " << scalar << " " << minKeys.size();
                keys(minKeys);
                keys(maxKeys);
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
} // namespace gfx_scene_particle_model
