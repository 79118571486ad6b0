#pragma once
// The stored form of a reference to an object of one class ("PPtr<Component>",
// "PPtr<GameObject>", "PPtr<Transform>"): the referred object's instance ID, which every transfer
// kind moves with its reference operation ("m_FileID" and "m_PathID" in files). A field list
// copies its links into such references to transfer them and, when reading or remapping with
// write-back, resolves them again through ResolveReferenceOfClass, which keeps only objects of
// the expected class.
#include <cstddef>
#include <cstdint>

class Object;
struct TypeRecord;

/// A reference whose type name `Names::kTypeString` gives.
template<class Names>
struct StoredReference
{
    int32_t m_InstanceID = 0;

    static const char* GetTypeString() { return Names::kTypeString; }
    /// A file ID and a path ID.
    static constexpr size_t kTransferMinimumBytes = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferObjectReference(m_InstanceID);
    }
};

struct ComponentReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Component>";
};
struct GameObjectReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<GameObject>";
};
struct TransformReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Transform>";
};
struct Texture2DReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};
/// A stored reference to a texture (instance ID, 0 = none).
using Texture2DReference = StoredReference<Texture2DReferenceNames>;

/// The object of `instanceID` (0: null) when its class is `type` or derives from it; null for any
/// other class, an unnumbered `type` or an ID that does not resolve. `fromAnyThread` selects the
/// stored-object manager's thread-safe resolve.
Object* ResolveReferenceOfClass(int32_t instanceID, const TypeRecord* type, bool fromAnyThread = false);

/// The instance ID of `object`, 0 for null.
int32_t InstanceIDOrZero(const Object* object);

/// After a reading transfer of one field: false when the type-checked read found it absent (the
/// value keeps what it had), true for every other kind.
template<class TransferFunction>
bool WasFieldRead(const TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastField(); })
        return transfer.DidReadLastField();
    else
        return true;
}
