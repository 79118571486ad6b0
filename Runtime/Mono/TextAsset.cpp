/*
 * Holds a named text and passes it through each kind of transfer with one template, so writing,
 * reading and the type tree agree on the fields.
 */
#include "Runtime/Mono/TextAsset.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(TextAsset, 49)

namespace
{
// The text field's meta flags: hidden, and marked as the asset's text.
constexpr uint32_t kTextAssetScriptMetaFlags = 0x4000001;
}

TextAsset::TextAsset(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

TextAsset::~TextAsset() = default;

void TextAsset::SetScript(const core::string& text)
{
    if (&text != &m_Script)
        m_Script = text;
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    // The base's fields go first; the stored order depends on it.
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", kTextAssetScriptMetaFlags);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TextAsset)
