#pragma once
// The seeds of the shader build fuzz target: groups of the fixture's shader records, each group
// with a ScriptMapper record that registers its shaders under their names (one also under an old
// built-in name's current one), behind the target's flag byte, with and without the error shader
// and the baked flag. Test programs and tools only; main thread.
#include <string>

/// Writes the seeds into `folder`. False with `error` set when a file could not be written.
bool WriteShaderBuildFuzzSeeds(const std::string& folder, std::string& error);
