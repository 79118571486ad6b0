#include "Runtime/Rendering/GUI/GUIElement.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(GUIElement, 133)

GUIElement::GUIElement(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

GUIElement::~GUIElement() = default;

// No GUI layer draws elements yet, so there is no registry to queue the element in.
void GUIElement::AddToManager() {}

void GUIElement::RemoveFromManager() {}

template<class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(GUIElement)
