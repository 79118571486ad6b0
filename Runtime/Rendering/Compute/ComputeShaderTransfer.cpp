#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ComputeShader)
