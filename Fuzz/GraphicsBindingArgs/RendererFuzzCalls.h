#pragma once
// The renderer, mesh filter and mesh renderer bindings the graphics binding fuzz target calls, the array-taking ones first.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

/// Appends this family's calls.
inline void AddRendererFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    (void)calls;
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareRendererFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
}
