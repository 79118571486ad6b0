#pragma once
// The script-made clip family ("QueltEngine.AudioClip::...", 2 names). The audio module's
// script-binding entry runs it once when the managed runtime starts. Main thread.

void RegisterAudioClipBindings();
