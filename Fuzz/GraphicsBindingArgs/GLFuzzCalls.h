#pragma once
// The immediate-mode, render-state, gizmo and splash-screen bindings the graphics binding fuzz target calls, the array-taking ones first.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

/// Appends this family's calls.
inline void AddGLFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    (void)calls;
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareGLFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
}
