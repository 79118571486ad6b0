#pragma once
// The light read target's seeds: a light of every stored version 1 to 8 in its own layout, a Skybox
// and a HaloLayer.
#include <string>

/// Writes the seeds into `folder`; false with `error` set when a file cannot be written.
bool WriteLightFuzzSeeds(const std::string& folder, std::string& error);
