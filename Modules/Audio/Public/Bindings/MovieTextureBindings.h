#pragma once
// The internal calls of the movie texture.

/// Registers them with the scripting runtime (the audio module's script-binding callback).
void RegisterMovieTextureBindings();
