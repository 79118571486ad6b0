#pragma once
// Test support: the tests' own quaternion and vector arithmetic in double precision, the
// independent reference the float solvers are checked against. Quaternions are (x, y, z, w);
// Mul(a, b) is the Hamilton product, b applied first.
#include <cmath>

namespace DoubleTransforms
{
struct DV
{
    double x, y, z;
};
struct DQ
{
    double x, y, z, w;
};

inline DQ Mul(const DQ& a, const DQ& b)
{
    return DQ{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline DQ Conj(const DQ& q)
{
    return DQ{-q.x, -q.y, -q.z, q.w};
}
inline DQ Unit(const DQ& q)
{
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return DQ{q.x / n, q.y / n, q.z / n, q.w / n};
}
inline DV Rotate(const DQ& q, const DV& v)
{
    const DQ r = Mul(Mul(q, DQ{v.x, v.y, v.z, 0.0}), Conj(q));
    return DV{r.x, r.y, r.z};
}
inline DV Add(const DV& a, const DV& b)
{
    return DV{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline DV Sub(const DV& a, const DV& b)
{
    return DV{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline DV Scale(const DV& a, double k)
{
    return DV{a.x * k, a.y * k, a.z * k};
}
inline double Dot(const DV& a, const DV& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double Length(const DV& a)
{
    return std::sqrt(Dot(a, a));
}
} // namespace DoubleTransforms
