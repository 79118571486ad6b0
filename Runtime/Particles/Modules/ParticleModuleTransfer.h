#pragma once
// What a module's stored form needs besides its own fields: every transfer kind, the stored
// references of the modules that point at scene objects, and one line that compiles a module's
// field list for all kinds in the module's own source file.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

/// Moves an instance ID through the stored reference form of `Names` ("m_FileID", "m_PathID").
template<class Names, class TransferFunction>
void TransferParticleReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    StoredReference<Names> reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    instanceID = reference.m_InstanceID;
}

struct MeshReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Mesh>";
};
struct MeshRendererReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<MeshRenderer>";
};
struct SkinnedMeshRendererReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<SkinnedMeshRenderer>";
};
struct LightReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Light>";
};
struct ParticleSystemReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<ParticleSystem>";
};
struct ObjectReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Object>";
};

/// Compiles Class::Transfer for the binary kinds, their byte-swapped twins, the reference remap,
/// the type tree and the type-checked read.
#define QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(Class) \
    QUELT_INSTANTIATE_STREAM_TRANSFERS(Class) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, TypeTreeBuildTransfer) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, TypeCheckedReadTransfer)
