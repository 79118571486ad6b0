#pragma once
// The fuzzer's mesh and compute bindings.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

class FakeScriptingRuntime;

inline void PrepareMeshComputeFuzzObjects(FakeScriptingRuntime&) {}

inline void AddMeshComputeFuzzCalls(std::vector<GraphicsFuzzCall>&) {}
