#pragma once
// The fuzzer's render texture, custom render texture and skinned mesh renderer bindings.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

class FakeScriptingRuntime;

inline void PrepareRenderTextureSkinFuzzObjects(FakeScriptingRuntime&) {}

inline void AddRenderTextureSkinFuzzCalls(std::vector<GraphicsFuzzCall>&) {}
