#include "Tests/ParticlesGame/Oracle/ParticlesGameOracle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr double kPositionTolerance = 1e-4;
constexpr double kSizeTolerance = 1e-5;

double Length(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

struct Differences
{
    std::string text;

    void Near(const char* what, double actual, double expected, double tolerance)
    {
        if (!(std::fabs(actual - expected) <= tolerance))
            Add(what, actual, expected);
    }
    void Within(const char* what, double actual, double low, double high, double tolerance)
    {
        if (!(actual >= low - tolerance && actual <= high + tolerance))
        {
            char line[160];
            std::snprintf(line, sizeof(line), "%s %.9g outside [%.9g, %.9g]; ", what, actual, low, high);
            text += line;
        }
    }
    void Add(const char* what, double actual, double expected)
    {
        char line[160];
        std::snprintf(line, sizeof(line), "%s %.9g, expected %.9g; ", what, actual, expected);
        text += line;
    }
};

// The gradient of the colour by speed runs from black to white: the byte of a time t is t x 255
// (the time is the speed's place in the range, clamped to [0, 1]).
int ColorBySpeedByte(const ParticlesGameSystem& system, double speed)
{
    const double t = std::clamp((speed - system.speedRange[0]) / (double(system.speedRange[1]) - system.speedRange[0]), 0.0, 1.0);
    return int(std::lround(t * 255.0));
}
} // namespace

ParticlesGameOracleRun ParticlesGameSimulate(const ParticlesGameSystem& system, int steps, float step)
{
    ParticlesGameOracleRun run;
    float carry = 0.0f;
    for (int i = 0; i < steps; ++i)
    {
        const float t0 = run.time;
        const float t1 = t0 + step;
        run.time = t1;
        for (float& age : run.ages)
            age += step;
        const float amount = system.rate * (t1 - t0);
        carry += amount;
        const uint64_t emitted = uint64_t(carry);
        carry -= float(emitted);
        const float spacing = amount >= 0.0001f ? 1.0f / amount : 1.0f;
        for (uint64_t k = 0; k < emitted; ++k)
            run.ages.push_back(std::clamp((float(k) + carry) * spacing, 0.0f, 1.0f) * step);
    }
    return run;
}

std::string ParticlesGameCompareParticle(
    const ParticlesGameSystem& system, const ParticlesGameParticle& particle, double age, double step)
{
    Differences d;
    const double* p = particle.position;
    const double* v = particle.velocity;
    const double c[3] = {0.0, 0.0, 0.0};
    d.Near("age", particle.age, age, kSizeTolerance);
    d.Near("size", particle.size, system.size, kSizeTolerance);
    d.Near("rotation", particle.rotation, 0.0, kSizeTolerance);

    double speed = system.speed;
    const bool limited = system.dampen >= 1.0f && system.limit < system.speed && age >= step - 1e-6;
    if (limited)
        speed = system.limit;
    switch (system.shape)
    {
    case ParticlesGameShape::kBox:
    {
        // The unit box scaled by the shape, emitting along +z.
        d.Near("vx", v[0], 0.0, kPositionTolerance);
        d.Near("vy", v[1], 0.0, kPositionTolerance);
        d.Near("vz", v[2], speed, kPositionTolerance);
        d.Within("px", p[0] - c[0], -0.5 * system.boxScale[0], 0.5 * system.boxScale[0], kPositionTolerance);
        d.Within("py", p[1] - c[1], -0.5 * system.boxScale[1], 0.5 * system.boxScale[1], kPositionTolerance);
        // The travel along z lies between the limited and the start speed over the age.
        const double lowTravel = std::min<double>(system.limit > 0.0f ? system.limit : system.speed, system.speed) * age;
        const double highTravel = double(system.speed) * age;
        d.Within("pz", p[2] - c[2], -0.5 * system.boxScale[2] + lowTravel, 0.5 * system.boxScale[2] + highTravel, kPositionTolerance);
        break;
    }
    case ParticlesGameShape::kLine:
    {
        // A point of the line along x of half-length radius, emitting along +y.
        d.Near("vx", v[0], 0.0, kPositionTolerance);
        d.Near("vy", v[1], speed, kPositionTolerance);
        d.Near("vz", v[2], 0.0, kPositionTolerance);
        d.Within("px", p[0] - c[0], -system.radius, system.radius, kPositionTolerance);
        d.Near("py", p[1] - c[1], speed * age, kPositionTolerance);
        d.Near("pz", p[2] - c[2], 0.0, kPositionTolerance);
        break;
    }
    case ParticlesGameShape::kSphere:
    {
        // Born on the surface (no thickness), flying straight out of the centre.
        const double r[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        const double distance = Length(r);
        d.Near("distance from the centre", distance, system.radius + speed * age, kPositionTolerance);
        d.Near("speed", Length(v), speed, kPositionTolerance);
        if (distance > 0.0)
        {
            d.Near("vx", v[0], speed * r[0] / distance, kPositionTolerance);
            d.Near("vy", v[1], speed * r[1] / distance, kPositionTolerance);
            d.Near("vz", v[2], speed * r[2] / distance, kPositionTolerance);
        }
        break;
    }
    }

    int expected[4] = {255, 255, 255, 255};
    if (system.colorBySpeed)
        expected[0] = expected[1] = expected[2] = ColorBySpeedByte(system, Length(v));
    for (int k = 0; k < 4; ++k)
    {
        if (particle.color[k] != expected[k])
            d.Add("colour channel", particle.color[k], expected[k]);
    }
    return d.text;
}
