#pragma once
// Plane sets laid out four planes at a time (structure of arrays), so the culling tests can
// evaluate four planes per step with four-lane arithmetic. Convert a plane set once with
// ConvertPlanesToSoA, then test any number of boxes or spheres against the blocks
// (IntersectAABBPlanesSoA, IntersectSpherePlanesSoA in Intersection.h).
// Pure functions without state, no allocation: any thread.

struct Plane;

/// Four planes as four lanes: normal x of planes 4k..4k+3, then normal y, normal z and distance.
/// 64 bytes, 16-byte aligned so each row loads as one vector.
struct alignas(16) SoAPlaneBlock
{
    float m_NormalX[4];
    float m_NormalY[4];
    float m_NormalZ[4];
    float m_Distance[4];
};

static_assert(sizeof(SoAPlaneBlock) == 64, "a block is four rows of four floats");

/// Number of blocks that hold `count` planes: ceil(count / 4), 0 when count <= 0.
constexpr int GetSoAPlaneBlockCount(int count) { return count <= 0 ? 0 : ((count - 1) >> 2) + 1; }

/// Writes ceil(count / 4) blocks of `planes` into `outBlocks`; the spare lanes of a partial last
/// block repeat the last plane, which changes no test result. Returns the padded plane count
/// ((count - 1) / 4) * 4 + 4, or 0 (writing nothing) when count <= 0.
int ConvertPlanesToSoA(const Plane* planes, int count, SoAPlaneBlock* outBlocks);
/// The same as the three-argument form; the last argument, which some callers pass, is ignored.
int ConvertPlanesToSoA(const Plane* planes, int count, SoAPlaneBlock* outBlocks, int ignored);
