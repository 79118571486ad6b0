#pragma once
// The audio clip and movie texture download handlers' internal calls. Main thread, when the
// managed runtime starts.

void RegisterDownloadHandlerAudioBindings();
