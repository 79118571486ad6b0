#pragma once
// A stored shader pass ("SerializedPass"): its name table, kind, render state, the stage mask and
// five stored program stages, the instancing flag, the use-pass, pass and grab-texture names and
// its own tags. Slot 0 of the six program slots is never stored. The readers finish a pass by
// filling the programs' names and keyword bits from the name table, and the writer rebuilds the
// table from the programs first. Plain value; one thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Shaders/Programs/PassNameIndices.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShaderState.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedTagMap.h"

/// Pass kinds ("m_Type"); any other kind is kept as stored and passed over when the shader is built.
enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

/// Program slots by stage: 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain; 0 is never stored.
constexpr int kSerializedProgramSlotCount = kPassProgramSlotCount;

struct SerializedPass
{
    PassNameIndexMap m_NameIndices;
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    /// Bit n: program slot n is present.
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kSerializedProgramSlotCount];
    bool m_HasInstancingVariant = false;
    core::string m_UseName {kMemString};
    core::string m_Name {kMemString};
    core::string m_TextureName {kMemString};
    SerializedTagMap m_Tags;

    static const char* GetTypeString() { return "SerializedPass"; }
    static constexpr size_t kTransferMinimumBytes = 764;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// The sub-programs of every slot, for the name table's walks.
    PassProgramSlots GetProgramSlots();
    /// Rebuilds m_NameIndices from the programs (the writer runs it before writing).
    void BuildNameIndices();
    /// Fills the programs' names and keyword bits from m_NameIndices (the readers run it last).
    void ResolveNameIndices();
};
