#pragma once
// Which of the two managed runtime flavours the player runs: 0 the legacy runtime ("Mono",
// "libmono.so"), 1 the latest ("MonoBleedingEdge", "libmonobdwgc-2.0.so"). Written once by
// ParseScriptingRuntimeVersion on the main thread before the runtime is loaded; read anywhere.
#include <cstdint>

inline constexpr int32_t kScriptingRuntimeLegacy = 0;
inline constexpr int32_t kScriptingRuntimeLatest = 1;

void SetScriptingRuntimeVersion(int32_t version);
int32_t GetScriptingRuntimeVersion();
/// "4.5" for the latest runtime, "2.0" otherwise.
const char* GetScriptingFrameworkVersionText();

/// Reads the boot option "scripting-runtime-version" ("legacy" or "latest", ASCII case ignored);
/// any other value is reported and keeps the legacy runtime. Main thread.
void ParseScriptingRuntimeVersion();
