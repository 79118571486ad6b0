#pragma once
// The JsonUtility family ("QueltEngine.JsonUtility::...", 3 names): the JSON serialization
// module's registrar. Main thread, when the managed runtime starts.

void RegisterJsonUtilityBindings();
