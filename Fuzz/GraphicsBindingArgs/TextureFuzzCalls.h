#pragma once
// The fuzzer's texture and texture kind bindings.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

class FakeScriptingRuntime;

inline void PrepareTextureFuzzObjects(FakeScriptingRuntime&) {}

inline void AddTextureFuzzCalls(std::vector<GraphicsFuzzCall>&) {}
