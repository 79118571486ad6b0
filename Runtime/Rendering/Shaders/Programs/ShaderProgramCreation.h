#pragma once
// Program variants made from a shader's stored sub-programs: each record becomes a ShaderProgram
// ready for the device (its code from the shader's program blob entry when the record names one,
// else the record's own tables), and one stage's records become a ShaderProgramSet. Variants the
// running device cannot use (another hardware tier, missing features, a program type it does not
// run, more textures or random-write targets than it allows) are left out. Runs on the thread
// that builds the shader's runtime form; the device it tells about constant buffers is that
// thread's.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class GpuProgramParameters;
class PropertyNameSet;
class SerializedSubProgram;
class ShaderProgram;
class ShaderProgramSet;
struct ShaderProgramOwner;
struct ValueParameter;

/// The variant of one record, or null when the device cannot use it. `usedNames` (may be null)
/// receives every property name the variant reads.
ShaderProgram* CreateShaderProgram(const SerializedSubProgram& record, PropertyNameSet* usedNames, const ShaderProgramOwner& owner);

/// A new set (label "Shader", one reference) of stage `programKind` holding the variants of the
/// records the device can use, in record order; the first of them has its device program made
/// at once. Never null; it may hold no variant.
ShaderProgramSet* CreateShaderProgramSet(const dynamic_array<SerializedSubProgram>& records, int32_t programKind,
    int32_t gpuProgramID, PropertyNameSet* usedNames, const ShaderProgramOwner& owner);

/// Adds the vectors and then the matrices (four columns) to `params`, in constant buffer
/// `constantBuffer` (-1: the loose values).
void AddVectorAndMatrixParams(GpuProgramParameters& params, const dynamic_array<ValueParameter>& matrices,
    const dynamic_array<ValueParameter>& vectors, int32_t constantBuffer, PropertyNameSet* usedNames);
