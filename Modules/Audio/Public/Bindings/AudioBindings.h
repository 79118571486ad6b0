#pragma once
// The audio script API's registrar ("QueltEngine.AudioSettings::...", "QueltEngine.AudioSource::..."
// and the rest of AudioBindings.bindings): the first that the audio module's script-binding entry
// runs when the managed runtime starts. Main thread.

void RegisterAudioBindings();
