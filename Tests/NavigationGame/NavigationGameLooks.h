#pragma once
// What the navigation game draws, everything unlit: the floor's checker (one texel a metre, the
// cell at grid (x, z) light when x + z is even), the wall, the gate and the agents' capsules in one
// colour each, seen from "Camera" (the main camera) at this pose, pitched down about its x axis,
// clearing to the background colour.
#include <cstdint>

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
