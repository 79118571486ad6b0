#pragma once
// The rotation of each face of a cube map seen from its centre, as the three rows of the face's
// world-to-view rotation: +x, -x, +y, -y, +z, -z. Point-light shadow faces and the culling planes
// of their casters use the same faces, so a caster culled for a face is one the face draws.
#include <cstdint>

inline constexpr int32_t kCubeFaceCount = 6;

inline constexpr float CubeFaceViewAxes[kCubeFaceCount][3][3] = {
    {{0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}},
    {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
    {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
    {{-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
};
