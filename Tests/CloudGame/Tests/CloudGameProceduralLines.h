#pragma once
// The cloud game's procedural materials, judged from what the player logged and wrote: the refused
// archive's pack error and its ungenerated outputs, and every pixel of the computed material's
// outputs against the test's own double-precision evaluation of the graph the writer stored.
#include <cstdint>
#include <string>
#include <vector>

/// The three outputs (diffuse, normal, mask) as RGBA8 bytes, rows from the bottom, each output
/// without an alpha source taking its alpha from its own red, as the kit's README gives them.
std::vector<std::vector<uint8_t>> CloudGameProceduralReference();

/// Adds a test failure for every procedural line of `log` that is wrong or missing, and for every
/// output pixel the game wrote into `dataFolder` more than 1 a channel from the reference.
void ExpectCloudGameProceduralLines(const std::string& log, const std::string& dataFolder);
