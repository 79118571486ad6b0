#pragma once
// The internal calls of the audio playables and the audio playable output.

/// The four registrars below, in order.
void RegisterAudioPlayableBindings();
void RegisterAudioMixerPlayableBindings();
void RegisterAudioClipPlayableBindings();
void RegisterAudioPlayableGraphExtensionsBindings();
void RegisterAudioPlayableOutputBindings();
