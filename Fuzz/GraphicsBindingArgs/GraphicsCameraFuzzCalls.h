#pragma once
// The fuzzer's Graphics, render buffer and camera rendering bindings.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

class FakeScriptingRuntime;

inline void PrepareGraphicsCameraFuzzObjects(FakeScriptingRuntime&) {}

inline void AddGraphicsCameraFuzzCalls(std::vector<GraphicsFuzzCall>&) {}
