#pragma once
// The shader system's process-wide values.
//
// The global maximum LOD, which a shader whose own maximum is -1 uses to choose its active
// sub-shader. InitShaderGlobalsOnce sets it once per shader-system life (engine initialisation
// through the shader-lookup step; the first shader made calls it too); ResetShaderGlobalsOnce (the
// error shader's release) lets the next life set it again.
//
// Two start-up strings, created in the start-up step of order 0 and destroyed at shutdown. The
// second is the global render pipeline name: a sub-shader tagged "RenderPipeline" takes part only
// when its tag equals it byte for byte. The first has no reader. Outside start-up and shutdown
// neither exists: the getters answer null and the render pipeline name reads as empty.
//
// Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

void InitShaderGlobalsOnce();
void ResetShaderGlobalsOnce();
int32_t GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int32_t lod);

/// The start-up strings; null before start-up and after shutdown.
core::string* GetStartupString1();
core::string* GetStartupString2();

/// The global render pipeline name (the second start-up string); empty at start, and empty when
/// the string does not exist.
const core::string& GlobalRenderPipelineName();
/// Assigns the global render pipeline name when it differs from `name`; true when it changed
/// (the caller then makes every loaded shader choose its active sub-shader again). False, with
/// nothing changed, when the string does not exist.
bool SetGlobalRenderPipelineName(const core::string& name);

/// The shader runtime's start-up step (order -1, before the property names and the start-up
/// strings of order 0): creates the keyword registry, then the tag registry.
void InitializeShaderRuntime(void* userData);
/// Its shutdown step: destroys the keyword registry, then the tag registry.
void CleanupShaderRuntime(void* userData);
