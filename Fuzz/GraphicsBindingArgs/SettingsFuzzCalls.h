#pragma once
// The quality, screen, graphics settings, spherical harmonics and GI bindings the graphics binding fuzz target calls, the array-taking ones first.
#include <vector>

#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"

/// Appends this family's calls.
inline void AddSettingsFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    (void)calls;
}

/// Makes the live engine objects this family's calls use as receivers; once, before the first input.
inline void PrepareSettingsFuzzObjects(FakeScriptingRuntime& runtime)
{
    (void)runtime;
}
