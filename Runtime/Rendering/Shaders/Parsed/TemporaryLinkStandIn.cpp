// LOCAL ONLY, never committed: lets the runner link until the shader lookup lands.
#include "Runtime/Rendering/Shaders/FindShaderByName.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"
ShaderState::~ShaderState() {}
bool ShaderState::HasShadowVariants() const { return false; }
// The arguments are unnamed and untouched: nothing is written to the program array or the global
// state, and the result is 0 each time.
uint32_t ShaderState::Apply(int32_t, const ShaderParameterSheet*, GlobalShaderState&, Shader*, ShaderPass*, ShaderProgram**, const RenderStateOverride*) { return 0; }
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/LegacyShaderNames.h"
// The null is read from a volatile static, so it has to be loaded on each call and callers cannot
// be optimised on the knowledge that it is null.
ShaderProgramSet* CreateShaderProgramSet(const dynamic_array<SerializedSubProgram>&, int32_t, int32_t, PropertyNameSet*, const ShaderProgramOwner&) { static ShaderProgramSet* volatile s_None = nullptr; return s_None; }
void ShaderState::SetStageProgram(int32_t, ShaderProgramSet*, Shader*) {}
void ShaderState::PurgeRemovedVariants(Shader*) {}
void ShaderProgramSet::Release() {}
