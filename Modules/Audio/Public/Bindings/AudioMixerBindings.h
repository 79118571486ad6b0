#pragma once
// The internal calls of the mixer, its snapshots and its groups.

/// Registers them with the scripting runtime (the audio module's script-binding callback).
void RegisterAudioMixerBindings();
