/*
 * Registers the component as class 125 and instantiates its transfer for the serializers; the
 * transfer passes on the base class's fields and adds none of its own.
 */
#include "Runtime/Rendering/Lighting/Sky/HaloLayer.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(HaloLayer, 125)

HaloLayer::HaloLayer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

HaloLayer::~HaloLayer() = default;

template<class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(HaloLayer)
