#pragma once
// The particles game's level1: the camera of level0 over a box collider "Legacy Floor" and the
// legacy emitter "Legacy" of LegacyParticlesGameTable.h (an ellipsoid emitter with its animator, a
// billboard particle renderer and a world particle collider sending its messages), with the script
// that logs its particles and quits.
#include <cstddef>
#include <cstdint>
#include <vector>

struct GameScriptSet;

/// Level1's file, whose scripts are `scripts` (mapped from the scripts' file, external 1):
/// `milestoneScript` logs and quits, `counterScript` counts the floor's collision messages. Empty
/// when the particle shader cannot be encoded.
std::vector<uint8_t> WriteLegacyParticlesGameLevel(const GameScriptSet& scripts, size_t milestoneScript, size_t counterScript);
