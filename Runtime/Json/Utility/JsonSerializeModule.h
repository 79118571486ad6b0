#pragma once
// The JSON serialization module's entries: registered from its slot among the optional modules, it
// binds the script API's internal calls, and at initialisation puts the JSON tables' build on the
// list that runs after every assembly load (the tables of all kinds are freed at the start of a
// load); clean-up takes it off again. Main thread.

void RegisterJSONSerializeCallbacks();
void InitializeJsonSerializeModule();
void CleanupJsonSerializeModule();
