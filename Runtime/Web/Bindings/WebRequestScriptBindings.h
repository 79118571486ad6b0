#pragma once
// The web request module's script bindings: its three registrars (upload handlers, download
// handlers, requests, in that order) and the managed redirect resolution. The module's
// after-class-registration entry. Main thread, when the managed runtime starts.

void RegisterWebRequestScriptBindings();
