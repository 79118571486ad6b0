// Placeholder until the material's stored form lands: only the named-object part is transferred.
// The stored-form work replaces this file.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Materials/Material.h"

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Material)
