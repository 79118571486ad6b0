#pragma once
// The fuzzer's LOD group, culling group and light bindings.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

class FakeScriptingRuntime;

inline void PrepareCullingLightFuzzObjects(FakeScriptingRuntime&) {}

inline void AddCullingLightFuzzCalls(std::vector<GraphicsFuzzCall>&) {}
