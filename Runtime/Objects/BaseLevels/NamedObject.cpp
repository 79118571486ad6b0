#include "Runtime/Objects/BaseLevels/NamedObject.h"

#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(NamedObject, 130)

NamedObject::NamedObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
{
    m_Name.Clear();
}

NamedObject::~NamedObject()
{
    m_Name.Release();
}

void NamedObject::SetName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    if (std::strcmp(m_Name.c_str(), text) == 0)
        return;
    m_Name.AssignText(text, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The string field views the current name: nothing is copied to write it, and a read that
    // finds no stored name leaves it as it was.
    const char* current = m_Name.c_str();
    core::string name = core::string::CreateReference(current, std::strlen(current), kMemString);
    transfer.Transfer(name, "m_Name", kTransferMetaHidden);
    if constexpr (TransferFunction::kIsReading)
        m_Name.AssignText(name.c_str(), kMemString);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(NamedObject)
