#include "Runtime/Bundles/Tests/BundleTestAssets.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(BundleTestTextAsset, 49)
QUELT_IMPLEMENT_CATALOGUE_CLASS(BundleTestScript, 115)

template<class TransferFunction>
void BundleTestTextAsset::Transfer(TransferFunction& transfer)
{
    // The base fields go first, so the script text follows them in the stored data.
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(BundleTestTextAsset)

void BundleTestTextAsset::ApplyLoadedStateThreaded()
{
    m_ReadOnMainThread = CurrentThread::IsMainThread();
}
