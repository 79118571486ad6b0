#include "Tests/ParticlesGame/Oracle/ParticlesGameCollision2D.h"

#include <algorithm>
#include <cmath>

namespace
{
// A static 2D collider as the time of impact sees it: its points and its radius (a box's skin).
struct Collider2D
{
    bool circle = false;
    // A box: its corners counter-clockwise from the lower left; a circle: its centre in [0].
    double points[4][2] = {};
    int count = 0;
    double radius = 0.0;
};

double Dot2(const double a[2], const double b[2])
{
    return a[0] * b[0] + a[1] * b[1];
}

// The nearest feature of the collider to a point: the distance (without radii), the witness on
// the collider, and the corners of the face it lies on (a face: two, a corner or a circle's
// centre: one). Answers 0 for a point inside the box.
double Nearest2D(const Collider2D& shape, const double p[2], double witness[2], int feature[2], int& features)
{
    if (shape.circle)
    {
        witness[0] = shape.points[0][0];
        witness[1] = shape.points[0][1];
        feature[0] = 0;
        features = 1;
        return std::hypot(p[0] - witness[0], p[1] - witness[1]);
    }
    const double low[2] = {shape.points[0][0], shape.points[0][1]}, high[2] = {shape.points[2][0], shape.points[2][1]};
    const bool clampedX = p[0] < low[0] || p[0] > high[0], clampedY = p[1] < low[1] || p[1] > high[1];
    witness[0] = std::clamp(p[0], low[0], high[0]);
    witness[1] = std::clamp(p[1], low[1], high[1]);
    if (!clampedX && !clampedY)
        return 0.0;
    const bool right = p[0] > high[0], top = p[1] > high[1];
    if (clampedX && clampedY)
    {
        feature[0] = right ? (top ? 2 : 1) : (top ? 3 : 0);
        features = 1;
    }
    else if (clampedY)
    {
        // The bottom face runs 0 to 1, the top 2 to 3.
        feature[0] = top ? 2 : 0;
        feature[1] = top ? 3 : 1;
        features = 2;
    }
    else
    {
        feature[0] = right ? 1 : 3;
        feature[1] = right ? 2 : 0;
        features = 2;
    }
    return std::hypot(p[0] - witness[0], p[1] - witness[1]);
}

// The time of impact of the moving circle (centre from `start` to `end` over the fraction 0..1,
// `radius`) with the collider, searched up to `limit`; true (touching or overlapped) with the
// fraction in `t`.
bool TimeOfImpact2D(const Collider2D& shape, const double start[2], const double end[2], double radius, double limit, double& t)
{
    const auto at = [&](double f, double p[2]) {
        p[0] = start[0] + (end[0] - start[0]) * f;
        p[1] = start[1] + (end[1] - start[1]) * f;
    };
    const double target = std::max(0.005, radius + shape.radius - 0.015);
    const double tolerance = 0.00125;
    double t1 = 0.0;
    for (int iteration = 0; iteration < 20; ++iteration)
    {
        double p[2], witness[2];
        int feature[2] = {}, features = 0;
        at(t1, p);
        const double distance = Nearest2D(shape, p, witness, feature, features);
        if (distance <= 0.0)
        {
            t = 0.0;
            return true;
        }
        if (distance < target + tolerance)
        {
            t = t1;
            return true;
        }
        // The separating axis: from the particle's centre towards the witness for a point, the
        // face's outward normal for a face.
        double axis[2], anchor[2];
        const bool face = features == 2;
        if (face)
        {
            const double* a = shape.points[feature[0]];
            const double* b = shape.points[feature[1]];
            const double direction[2] = {b[0] - a[0], b[1] - a[1]};
            const double length = std::hypot(direction[0], direction[1]);
            axis[0] = direction[1] / length;
            axis[1] = -direction[0] / length;
            anchor[0] = 0.5 * (a[0] + b[0]);
            anchor[1] = 0.5 * (a[1] + b[1]);
            const double behind[2] = {p[0] - anchor[0], p[1] - anchor[1]};
            if (Dot2(behind, axis) < 0.0)
            {
                axis[0] = -axis[0];
                axis[1] = -axis[1];
            }
        }
        else
        {
            const double length = std::hypot(witness[0] - p[0], witness[1] - p[1]);
            axis[0] = (witness[0] - p[0]) / length;
            axis[1] = (witness[1] - p[1]) / length;
        }
        // The collider's support against the axis, for a point axis.
        double support[2] = {witness[0], witness[1]};
        if (!face && !shape.circle)
        {
            double best = -1e300;
            for (int i = 0; i < shape.count; ++i)
            {
                const double value = -Dot2(shape.points[i], axis);
                if (value > best)
                {
                    best = value;
                    support[0] = shape.points[i][0];
                    support[1] = shape.points[i][1];
                }
            }
        }
        const auto separation = [&](double f) {
            double q[2];
            at(f, q);
            if (face)
            {
                const double d[2] = {q[0] - anchor[0], q[1] - anchor[1]};
                return Dot2(d, axis);
            }
            const double d[2] = {support[0] - q[0], support[1] - q[1]};
            return Dot2(d, axis);
        };
        // Without an advance the next iteration repeats this one; the last gives up.
        double t2 = limit;
        for (int push = 0; push < 8; ++push)
        {
            double s2 = separation(t2);
            if (s2 > target + tolerance)
                return false;
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }
            double s1 = separation(t1);
            if (s1 < target - tolerance)
                return false;
            if (s1 <= target + tolerance)
            {
                t = t1;
                return true;
            }
            double a1 = t1, a2 = t2;
            for (int root = 0; root < 50; ++root)
            {
                const double f = (root & 1) != 0 ? a1 + (target - s1) * (a2 - a1) / (s2 - s1) : 0.5 * (a1 + a2);
                const double s = separation(f);
                if (std::fabs(s - target) < tolerance)
                {
                    t2 = f;
                    break;
                }
                if (s > target)
                {
                    a1 = f;
                    s1 = s;
                }
                else
                {
                    a2 = f;
                    s2 = s;
                }
            }
        }
    }
    return false;
}

// The contact of the circle at `c` with the collider: the normal from the collider towards the
// particle and the separation (radii included); false when they do not touch.
bool Contact2D(const Collider2D& shape, const double c[2], double radius, double normal[2], double& separation)
{
    const double total = radius + shape.radius;
    if (shape.circle)
    {
        const double d[2] = {c[0] - shape.points[0][0], c[1] - shape.points[0][1]};
        const double length = std::hypot(d[0], d[1]);
        if (length * length > total * total)
            return false;
        normal[0] = length * length > 1.4210855e-14 ? d[0] / length : 1.0;
        normal[1] = length * length > 1.4210855e-14 ? d[1] / length : 0.0;
        separation = length - total;
        return true;
    }
    // The face the centre lies farthest in front of, then its corner regions.
    static const double kNormals[4][2] = {{0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}};
    int face = 0;
    double most = -3.4028235e38;
    for (int i = 0; i < 4; ++i)
    {
        const double d[2] = {c[0] - shape.points[i][0], c[1] - shape.points[i][1]};
        const double s = Dot2(kNormals[i], d);
        if (s > total)
            return false;
        if (s > most)
        {
            most = s;
            face = i;
        }
    }
    const double* p1 = shape.points[face];
    const double* p2 = shape.points[(face + 1) % 4];
    const double mid[2] = {0.5 * (p1[0] + p2[0]), 0.5 * (p1[1] + p2[1])};
    const double toMid[2] = {c[0] - mid[0], c[1] - mid[1]};
    if (most < 1.1920929e-7)
    {
        normal[0] = kNormals[face][0];
        normal[1] = kNormals[face][1];
        separation = Dot2(toMid, normal) - total;
        return true;
    }
    const double e12[2] = {p2[0] - p1[0], p2[1] - p1[1]}, e21[2] = {p1[0] - p2[0], p1[1] - p2[1]};
    const double c1[2] = {c[0] - p1[0], c[1] - p1[1]}, c2[2] = {c[0] - p2[0], c[1] - p2[1]};
    const double* corner = Dot2(c1, e12) <= 0.0 ? p1 : (Dot2(c2, e21) <= 0.0 ? p2 : nullptr);
    if (corner != nullptr)
    {
        const double d[2] = {c[0] - corner[0], c[1] - corner[1]};
        const double length = std::hypot(d[0], d[1]);
        if (length > total)
            return false;
        normal[0] = d[0] / length;
        normal[1] = d[1] / length;
        separation = length - total;
        return true;
    }
    normal[0] = kNormals[face][0];
    normal[1] = kNormals[face][1];
    separation = Dot2(toMid, normal) - total;
    return !(separation + total > total);
}

} // namespace

ParticlesGameCollider ParticlesGameCollideWith2D(const ParticlesGameSystem& system, double radius, const double before[3], const double motion[3],
    const double animated[3], double place[3], double velocity[3])
{
    Collider2D shapes[2];
    const double low[2] = {double(system.box2DCentre[0]) - 0.5 * system.box2DSize[0], double(system.box2DCentre[1]) - 0.5 * system.box2DSize[1]};
    const double high[2] = {double(system.box2DCentre[0]) + 0.5 * system.box2DSize[0], double(system.box2DCentre[1]) + 0.5 * system.box2DSize[1]};
    const double corners[4][2] = {{low[0], low[1]}, {high[0], low[1]}, {high[0], high[1]}, {low[0], high[1]}};
    for (int i = 0; i < 4; ++i)
    {
        shapes[0].points[i][0] = corners[i][0];
        shapes[0].points[i][1] = corners[i][1];
    }
    shapes[0].count = 4;
    shapes[0].radius = system.box2DSkin;
    shapes[1].circle = true;
    shapes[1].points[0][0] = system.circle2DCentre[0];
    shapes[1].points[0][1] = system.circle2DCentre[1];
    shapes[1].count = 1;
    shapes[1].radius = system.circle2DRadius;
    if (!(radius > 1e-4))
        return ParticlesGameCollider::kNone;
    // In the world: the emitter is not turned.
    const double start[2] = {before[0] + system.position[0], before[1] + system.position[1]};
    const double end[2] = {place[0] + system.position[0], place[1] + system.position[1]};
    double best = 1.0;
    int hit = -1;
    for (int i = 0; i < 2; ++i)
    {
        double t = 0.0;
        if (TimeOfImpact2D(shapes[i], start, end, radius, best, t) && t <= best)
        {
            best = t;
            hit = i;
        }
    }
    if (hit < 0)
        return ParticlesGameCollider::kNone;
    double c[2] = {(1.0 - best) * start[0] + best * end[0], (1.0 - best) * start[1] + best * end[1]};
    double n[2], separation = 0.0;
    if (!Contact2D(shapes[hit], c, radius, n, separation))
        return ParticlesGameCollider::kNone;
    if (separation < 1.1920929e-6)
    {
        const double push = std::min(0.2, std::max(0.0, -(separation + 0.005) * 0.2));
        c[0] += n[0] * push;
        c[1] += n[1] * push;
    }
    const double contact[3] = {c[0] - system.position[0], c[1] - system.position[1], before[2]};
    const double normal[3] = {n[0], n[1], 0.0};
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = place[k] - contact[k];
    const double dn = d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2];
    const double vn = motion[0] * normal[0] + motion[1] * normal[1] + motion[2] * normal[2];
    for (int k = 0; k < 3; ++k)
    {
        place[k] = contact[k] + (d[k] - dn * normal[k]) - system.bounce2D * dn * normal[k];
        velocity[k] = (motion[k] - vn * normal[k]) - system.bounce2D * vn * normal[k] - animated[k];
    }
    return hit == 0 ? ParticlesGameCollider::kBox2D : ParticlesGameCollider::kCircle2D;
}
