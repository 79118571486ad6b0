#pragma once
// Level0's drawn floor: the top of the floor's box collider from z = -5 to its far edge, in the
// lit fixture shader "Sample/Lit" of one colour, lit by the directional light "Sun" and by the
// sparks' lights the camera keeps (with no ambient light), on a layer of its own, and drawn before
// the particles, which the particle shader then draws over it without a depth test. What the
// writer stores and what the harness lights by its own forward lighting formula.
#include <cstdint>
#include <string>

#include "Tests/ParticlesGame/ParticlesGameTable.h"

struct SerializedFileFixture;
class GameFileObjects;

/// The drawn rectangle (x from 0 to 1, z from 0 to 1 of these) at the height of the box collider's
/// top: the box's width, from z = -5 (in front of the camera, so that every corner has a positive
/// view depth) to the box's far edge.
constexpr float kParticlesGameFloorHeight = kParticlesGameFloorCentre[1] + 0.5f * kParticlesGameFloorSize[1];
constexpr float kParticlesGameFloorMinimum[2] = {kParticlesGameFloorCentre[0] - 0.5f * kParticlesGameFloorSize[0], -5.0f};
constexpr float kParticlesGameFloorMaximum[2] = {kParticlesGameFloorCentre[0] + 0.5f * kParticlesGameFloorSize[0],
    kParticlesGameFloorCentre[2] + 0.5f * kParticlesGameFloorSize[2]};
static_assert(kParticlesGameFloorMinimum[1] > kParticlesGameCameraPosition[2], "the drawn floor starts in front of the camera");
/// The material's "_Color" on a white texture.
constexpr float kParticlesGameFloorColor[3] = {0.7f, 0.5f, 0.3f};
constexpr uint32_t kParticlesGameFloorLayer = 8;
/// The directional light: its rotation (x, y, z, w), colour and intensity.
constexpr float kParticlesGameSunRotation[4] = {0.5f, 0.0f, 0.0f, 0.8660254f};
constexpr float kParticlesGameSunColor[3] = {1.0f, 1.0f, 1.0f};
constexpr float kParticlesGameSunIntensity = 1.0f;

/// Adds the level's render settings (flat ambient light, black), the lit shader at `shaderPathID`
/// (mapped from `shaderStandIn`), the floor's mesh, material and node; false with `error` when the
/// shader cannot be encoded.
bool AddParticlesGameFloor(GameFileObjects& objects, SerializedFileFixture& fixture, int64_t shaderPathID, int32_t shaderStandIn,
    std::string& error);
