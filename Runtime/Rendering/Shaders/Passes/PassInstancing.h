#pragma once
// The GPU-instanced form of a shader pass: the keywords that pick a pass's instanced and
// procedural-instanced variants, and the instancing layout of the programs that applying the
// instanced variant bound. The command buffers' instanced draws and the forward loop's instanced
// runs share it. The thread that renders the pass.
#include <cstdint>

class InstancingProps;
class ShaderProgram;

/// The program slots a pass application hands out.
constexpr int32_t kPassProgramSlots = 6;

/// The keyword index of "INSTANCING_ON", registered on first use.
int32_t GetInstancingKeywordIndex();
/// The keyword index of "PROCEDURAL_INSTANCING_ON", registered on first use.
int32_t GetProceduralInstancingKeywordIndex();

/// The layout of the programs an application of the pass bound (null slots for absent stages); a
/// maximum instance count of 0 afterwards means the programs read no per-instance data.
void BuildPassInstancing(InstancingProps& layout, ShaderProgram* const (&programs)[kPassProgramSlots]);
