#pragma once
// A counted reference to an asset by instance ID: while any handle holds an ID, the asset
// reference storage keeps the asset through UnloadUnusedAssets. ID 0 holds nothing. Main thread.
#include <cstdint>

class AssetReferenceHandle
{
public:
    /// Holds nothing.
    AssetReferenceHandle() = default;
    /// Holds the asset (nothing for 0).
    explicit AssetReferenceHandle(int32_t instanceID);
    AssetReferenceHandle(const AssetReferenceHandle& other);
    /// Nothing changes when both hold the same ID (self-assignment included).
    AssetReferenceHandle& operator=(const AssetReferenceHandle& other);
    ~AssetReferenceHandle();

    int32_t GetInstanceID() const { return m_InstanceID; }

private:
    int32_t m_InstanceID = 0;
};
