/*
 * Transfers one shader pass as a fixed sequence of fields, converting its name table at either
 * end. A write rebuilds the table from the programs before the first field, and a read fills the
 * programs from it after the last.
 */
#include "Runtime/Rendering/Shaders/Serialized/SerializedPass.h"

#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"

PassProgramSlots SerializedPass::GetProgramSlots()
{
    PassProgramSlots slots;
    // The spans view the programs' own lists without copying, so they hold only until a list is
    // resized.
    for (int slot = 0; slot < kSerializedProgramSlotCount; ++slot)
        slots[slot] = std::span<SerializedSubProgram>(m_Programs[slot].m_SubPrograms.data(), m_Programs[slot].m_SubPrograms.size());
    return slots;
}

void SerializedPass::BuildNameIndices()
{
    BuildPassNameIndices(m_NameIndices, m_ProgramMask, GetProgramSlots());
}

void SerializedPass::ResolveNameIndices()
{
    ResolvePassNameIndices(m_NameIndices, m_ProgramMask, GetProgramSlots());
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsWriting)
        BuildNameIndices();
    TransferMapWithoutPadding(transfer, m_NameIndices, "m_NameIndices");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    // The five stages are transferred whatever the mask says: a mask of 0x6, vertex and fragment,
    // still stores three more programs.
    transfer.Transfer(m_Programs[1], "progVertex");
    transfer.Transfer(m_Programs[2], "progFragment");
    transfer.Transfer(m_Programs[3], "progGeometry");
    transfer.Transfer(m_Programs[4], "progHull");
    transfer.Transfer(m_Programs[5], "progDomain");
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
    transfer.Align();
    transfer.Transfer(m_UseName, "m_UseName");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_TextureName, "m_TextureName");
    transfer.Transfer(m_Tags, "m_Tags");
    // Has to come last, as it needs the table, the mask and the programs together.
    if constexpr (TransferFunction::kIsReading)
        ResolveNameIndices();
}

QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedPass)
