#pragma once
// The seeds of the light probe read fuzz target: probe sets on small lattices (with and without
// probe sets and occlusion), a single cell, an empty asset, and one whose cells name a probe past
// the set, each as the class's own binary write stores it, behind the target's selector byte for
// the binary and the type-checked read. Test programs and tools only; main thread.
#include <string>

/// Writes the seeds into `folder`. False with `error` set when a file could not be written.
bool WriteLightProbesFuzzSeeds(const std::string& folder, std::string& error);
