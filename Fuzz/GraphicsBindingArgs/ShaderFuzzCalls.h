#pragma once
// The shader, variant collection and property block bindings the graphics binding fuzz target calls, the array-taking ones first.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

/// Appends this family's calls.
inline void AddShaderFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    (void)calls;
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareShaderFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
}
