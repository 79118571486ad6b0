#pragma once
// The upload handler family ("QueltEngine.Networking.UploadHandler::..." and
// "QueltEngine.Networking.UploadHandlerRaw::...", 6 names): the web request module's first
// registrar. Main thread, when the managed runtime starts.

void RegisterUploadHandlerBindings();
