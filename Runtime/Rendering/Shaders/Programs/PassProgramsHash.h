#pragma once
// A hash of what a pass's programs would read for one keyword set: the pass's identity, the
// keywords, and the values the chosen variant of every stage takes from the material's sheet and
// the global sheet. Materials key their shadow-caster state by it. Choosing the variants may make
// device programs. Any thread that may apply passes.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"

class GlobalShaderState;
class ShaderParameterSheet;
class ShaderProgramSet;

/// Stage slots of a pass.
constexpr int32_t kPassProgramStageCount = 6;

/// XXH32 (seed 0x8F37154B) of the pass address, the 32 keyword bytes and, for each stage set in
/// slot order that yields a variant, that variant's prepared values. `stageSets` holds six
/// entries, null for an empty slot; `materialSheet` may be null.
uint32_t ComputePassProgramsHash(const void* pass, ShaderProgramSet* const* stageSets, const ShaderKeywordBits& keywords,
    const ShaderParameterSheet* materialSheet, const GlobalShaderState& context);
