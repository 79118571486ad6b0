#pragma once
// The audio settings family ("QueltEngine.AudioSettings::...", 2 names). The audio module's
// script-binding entry runs it once when the managed runtime starts. Main thread.

void RegisterAudioSettingsBindings();
