/*
 * Turns a handle's lifetime into one retain and a matching release on the global storage. Both
 * helpers skip ID 0 and a null storage, so a handle can still be destroyed after clean-up.
 */
#include "Runtime/Player/Unloading/AssetReferenceHandle.h"

#include "Runtime/Player/Unloading/AssetReferenceStorage.h"

namespace
{
void RetainAssetReference(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    if (AssetReferenceStorage* storage = GetAssetReferenceStorage())
        storage->Retain(instanceID);
}

void ReleaseAssetReference(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    if (AssetReferenceStorage* storage = GetAssetReferenceStorage())
        storage->Release(instanceID);
}
} // namespace

AssetReferenceHandle::AssetReferenceHandle(int32_t instanceID)
    : m_InstanceID(instanceID)
{
    RetainAssetReference(m_InstanceID);
}

AssetReferenceHandle::AssetReferenceHandle(const AssetReferenceHandle& other)
    : m_InstanceID(other.m_InstanceID)
{
    RetainAssetReference(m_InstanceID);
}

AssetReferenceHandle& AssetReferenceHandle::operator=(const AssetReferenceHandle& other)
{
    // Equal IDs leave early: releasing first could drop the count from 1 to 0 and delete the
    // entry, only for the retain to insert it again.
    if (this == &other || m_InstanceID == other.m_InstanceID)
        return *this;
    ReleaseAssetReference(m_InstanceID);
    m_InstanceID = other.m_InstanceID;
    RetainAssetReference(m_InstanceID);
    return *this;
}

AssetReferenceHandle::~AssetReferenceHandle()
{
    ReleaseAssetReference(m_InstanceID);
}
