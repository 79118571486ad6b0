#pragma once
// What the navigation game draws, everything unlit: the floor's checker (one cell a metre, the
// cell at grid (x, z) from the floor's -x, -z corner light when x + z is even; sampled bilinear
// with repeat, each cell a square of texels so that only the texels at a cell's border blend), the
// wall, the gate and the agents' capsules in one
// colour each, seen from "Camera" (the main camera) at this pose, pitched down about its x axis,
// clearing to the background colour.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Tests/NavigationGame/NavigationGame.h"

constexpr int kNavigationGameCheckerTexelsPerCell = 8;
constexpr float kNavigationGameCameraPosition[3] = {0.0f, 24.0f, -20.0f};
constexpr float kNavigationGameCameraPitchDegrees = 50.0f;
constexpr float kNavigationGameCameraFieldOfView = 60.0f;
constexpr float kNavigationGameCameraNear = 0.3f;
constexpr float kNavigationGameCameraFar = 100.0f;
constexpr float kNavigationGameBackground[4] = {0.25f, 0.375f, 0.5f, 1.0f};
constexpr uint8_t kNavigationGameCheckerLight[4] = {224, 224, 224, 255};
constexpr uint8_t kNavigationGameCheckerDark[4] = {96, 96, 112, 255};
constexpr uint8_t kNavigationGameWallColor[4] = {140, 90, 60, 255};
constexpr uint8_t kNavigationGameGateColor[4] = {200, 40, 40, 255};
constexpr uint8_t kNavigationGameAgentColor[4] = {40, 90, 220, 255};

/// The checker's side in texels.
inline int NavigationGameCheckerSide()
{
    return int(kNavigationGameFloor.size[0]) * kNavigationGameCheckerTexelsPerCell;
}

/// The checker's RGBA texels, rows bottom first (row 0 at the floor's -z edge, column 0 at -x).
inline std::vector<uint8_t> NavigationGameCheckerTexels()
{
    const int side = NavigationGameCheckerSide();
    std::vector<uint8_t> texels(size_t(4 * side * side));
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
        {
            const bool light = (column / kNavigationGameCheckerTexelsPerCell + row / kNavigationGameCheckerTexelsPerCell) % 2 == 0;
            std::memcpy(&texels[size_t(4 * (row * side + column))], light ? kNavigationGameCheckerLight : kNavigationGameCheckerDark, 4);
        }
    return texels;
}
