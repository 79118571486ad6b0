#pragma once
// The particles game as a data folder the real player runs: level0 holds a camera, a directional
// light, a lit floor drawn on the top of a box collider, a sphere rigid body falling from rest under
// it, a 2D area (a box and a circle collider) and the game's stored particle systems (below), each
// playing on awake from a fixed seed with `autoRandomSeed` off; the script "ParticleMilestone"
// fixes the frame time, logs the systems' particles at the check frames, takes the screenshot and
// loads level1, the legacy emitter of LegacyParticlesGame.h, whose own script quits. The systems
// and the settings the references rebuild them from are the table of ParticlesGameTable.h
// (level1's: LegacyParticlesGameTable.h).
//
//     std::string error;
//     if (!WriteParticlesGame("/tmp/x/QueltPlayer_Data", &error)) ...
//
// The engine core must be running with every class registered: the writer makes engine objects to
// write them.
#include <string>

/// Creates the data folder (and its parents) and writes the game into it; false with the reason
/// in `error` (when given) when a file cannot be written.
bool WriteParticlesGame(const std::string& dataFolder, std::string* error);
