#pragma once
// The download handler family ("QueltEngine.Networking.DownloadHandler::..." and its subclasses'
// calls, 13 names): the web request module's second registrar. Main thread, when the managed
// runtime starts.

void RegisterDownloadHandlerBindings();
