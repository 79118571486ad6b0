#pragma once
// The seeds of the renderer read fuzz target: mesh renderers (plain, statically batched, with a
// stored range past any small mesh, with several materials and a lightmap) and mesh filters, each
// as the classes' own binary write stores them, behind the target's selector byte for the binary
// and the type-checked read. Test programs and tools only; main thread.
#include <string>

/// Writes the seeds into `folder`. False with `error` set when a file could not be written.
bool WriteRendererFuzzSeeds(const std::string& folder, std::string& error);
