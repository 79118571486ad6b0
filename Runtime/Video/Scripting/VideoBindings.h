#pragma once
// The video module's script API: the internal calls of QueltEngine.Video.VideoPlayer and
// QueltEngine.Video.VideoClip, registered when the scripting runtime starts.

/// The player's 74 calls, then the clip's 12, each table in its own order.
void RegisterVideoScriptBindings();
void RegisterVideoPlayerBindings();
void RegisterVideoClipBindings();
