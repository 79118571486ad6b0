#pragma once
// Seam: how the transfers reach the object model and the stored-object manager for references.
// Transfers keep a reference as its instance ID; under the option kTransferFileReferences the
// stored form is a file reference (file ID, path ID), converted by the manager. Dependency
// collection needs to find (or load) the object of an ID and run its reference-remap operation.
// The object model installs these services at start-up; with nothing installed, no object exists,
// instance IDs convert to the file reference (0, 0) and every file reference to the ID 0.
#include <cstdint>

class PPtrRemapTransfer;

/// The object-model side of references.
struct ObjectReferenceServices
{
    /// The stored file reference of an instance ID.
    void (*InstanceIDToFileReference)(int32_t instanceID, uint32_t options, int32_t& fileID, int64_t& pathID);
    /// The instance ID of a stored file reference (the options tell whether a load is under way).
    int32_t (*FileReferenceToInstanceID)(int32_t fileID, int64_t pathID, uint32_t options);
    /// True when the object of the ID exists, found in the instance-ID map or loaded.
    bool (*FindOrLoadObject)(int32_t instanceID);
    /// Runs the reference-remap operation of the object of the ID (which exists) on `transfer`.
    void (*RemapObjectReferences)(int32_t instanceID, PPtrRemapTransfer& transfer);
};

/// Installs the services (null restores the defaults); the installer keeps them alive.
void SetObjectReferenceServices(const ObjectReferenceServices* services);
/// The installed services, or the built-in defaults described above. Never null.
const ObjectReferenceServices& GetObjectReferenceServices();
