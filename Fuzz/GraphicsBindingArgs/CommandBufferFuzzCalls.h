#pragma once
// The fuzzer's command buffer and render pass bindings.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

class FakeScriptingRuntime;

inline void PrepareCommandBufferFuzzObjects(FakeScriptingRuntime&) {}

inline void AddCommandBufferFuzzCalls(std::vector<GraphicsFuzzCall>&) {}
