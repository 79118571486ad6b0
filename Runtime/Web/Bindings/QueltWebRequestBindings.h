#pragma once
// The request family ("QueltEngine.Networking.QueltWebRequest::...", 39 names): the web request
// module's third registrar. Main thread, when the managed runtime starts.

void RegisterQueltWebRequestBindings();
