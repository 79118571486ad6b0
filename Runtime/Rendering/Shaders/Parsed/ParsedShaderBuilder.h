#pragma once
// Builds a shader's run-time form from its stored form and program blob: the default property
// sheet, the sub-shaders with their normal, use and grab passes, each normal pass's render state
// and stage programs, then the fallback's sub-shaders and the dependency check. A shader left
// without a usable sub-shader yields none (with its console message unless the stored form
// silences it). Main thread.
#include <cstdint>

#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h" // ShaderDependencyList

class PropertyNameSet;
class ShaderPass;
class ShaderState;
struct SerializedPass;
struct SerializedShaderState;
struct SerializedSubShader;
struct ShaderProgramOwner;

/// With `baked` clear `dependencies` is emptied first and gathers every shader found by name.
/// `shader` names the shader in messages and gives the program blob (none: no variants).
ParsedShader* BuildParsedShader(const SerializedShader& source, ShaderDependencyList& dependencies, bool baked, Shader* shader);
/// None when a use pass finds nothing.
SubShader* BuildSubShader(const SerializedSubShader& source, ShaderDependencyList& dependencies, bool baked, Shader* shader);
/// None for a deferred pass on a device without deferred shading.
ShaderPass* BuildNormalPass(const SerializedPass& source, Shader* shader);
ShaderPass* BuildGrabPass(const SerializedPass& source);
/// Fills `state` from the stored render state; a stencil reference bound to a shader property goes
/// into `usedNames`. Ends with the device states of key 0.
void ConvertSerializedState(ShaderState& state, const SerializedShaderState& source, PropertyNameSet& usedNames);

/// Lookups of other shaders (fallbacks, use passes, dependencies) allowed inside one another: each
/// parses the shader it finds, whose build may look up the next.
constexpr int32_t kMaxNestedShaderBuildLookups = 64;
/// FindShaderByName for a shader being built. Past kMaxNestedShaderBuildLookups lookups inside one
/// another the lookup is refused (null, `outRefused` set, nothing parsed), so that a long chain of
/// fallbacks or use passes in the data cannot exhaust the stack. Main thread.
Shader* FindShaderWhileBuilding(const core::string& name, ShaderDependencyList& dependencies, bool baked, bool& outRefused);

/// What variant creation needs of `shader`: its name for messages (its object name, else its
/// reported name; "<unknown shader>" without one), its instance ID and its program blob.
ShaderProgramOwner MakeShaderProgramOwner(Shader* shader);
