#pragma once
// The internal calls of the webcam texture.

/// Registers them with the scripting runtime (the audio module's script-binding callback).
void RegisterWebCamTextureBindings();
