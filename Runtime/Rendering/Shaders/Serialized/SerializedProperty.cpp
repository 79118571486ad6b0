/*
 * Stores and reads a shader's declared properties by nesting: the list hands over its entries, and
 * each entry ends with its default texture. Binary reads take fields purely in call order, so
 * reordering calls changes the stored layout.
 */
#include "Runtime/Rendering/Shaders/Serialized/SerializedProperty.h"

#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DefaultName, "m_DefaultName");
    transfer.Transfer(m_TexDim, "m_TexDim");
}

template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Description, "m_Description");
    transfer.Transfer(m_Attributes, "m_Attributes");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Flags, "m_Flags");
    // Four separately named floats, so no element count is stored. They add 16 bytes to the
    // 44-byte minimum: 12 for three empty lengths, 8 for type and flags, 16 here, 8 for the
    // texture.
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    transfer.Transfer(m_DefTexture, "m_DefTexture");
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Props, "m_Props");
}

// The template bodies exist only in this file, so other files can link only against the kinds
// instantiated here.
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedTextureProperty)
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedProperty)
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedProperties)
