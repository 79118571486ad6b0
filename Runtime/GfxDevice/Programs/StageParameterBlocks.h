#pragma once
// The per-stage parameter blocks of a pass application for a device that applies them off the
// main thread: each stage with a program writes its values into one buffer, and each block then
// points into the buffer where its stage began. Thread of the pass application.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct BuiltinShaderParamValues;
class ShaderParameterSheet;
struct PreparedShaderValues;
struct ShaderStagePrograms;

/// Appends the value stream of every stage of `stages` that has a program and parameters to
/// `buffer` (local, global and built-in lookup as WriteValues), in stage order; `outBlocks` gets
/// each such stage's block and size, taken after all writes since the buffer may move. Stages
/// without a program keep a null block.
void PrepareStageParameterBlocks(dynamic_array<uint8_t>& buffer, const ShaderStagePrograms& stages,
    const ShaderParameterSheet* local, const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins,
    PreparedShaderValues& outBlocks);
