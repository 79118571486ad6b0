#pragma once
// The director family ("QueltEngine.Playables.PlayableDirector::...", 26 names). The director
// module's script-binding entry runs it once when the managed runtime starts. Main thread.

void RegisterPlayableDirectorBindings();
