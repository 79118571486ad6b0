/*
 * Registers the text asset under class ID 49 and transfers the base class's fields followed by the
 * text.
 */
#include "Runtime/Player/Resources/TextAsset.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(TextAsset, 49)

TextAsset::TextAsset(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Script(kMemTextAsset)
{
}

TextAsset::~TextAsset() = default;

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    // The text can have any length, so padding follows it to bring the next data back to an
    // aligned position.
    transfer.Align();
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(TextAsset)
