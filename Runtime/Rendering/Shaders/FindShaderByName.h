#pragma once
// Finding a fallback or dependency shader by its name. With `baked` the shaders of `dependencies`
// alone are searched (each parsed first when it waits for it), by their shader name byte for byte
// or, for an old built-in name, by its current one; otherwise the shader name registry answers (its
// own legacy rename included) and the found shader's instance ID is appended to `dependencies` when
// absent. A found shader waiting for its parse is parsed first; one being parsed is returned as it
// is, without a parsed form. Main thread.
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Shaders/Serialized/ShaderStoredForm.h" // ShaderReference

class Shader;
using ShaderDependencyList = dynamic_array<ShaderReference>;

/// The shader or null.
Shader* FindShaderByName(const core::string& name, ShaderDependencyList& dependencies, bool baked);
