#pragma once
// The Ping family ("QueltEngine.Ping::...", 5 names), which the core table's Ping row runs through
// its seam (Runtime/Core/Services/NetworkingScriptServices.h). Main thread, when the managed
// runtime starts.

void RegisterPingBindings();
