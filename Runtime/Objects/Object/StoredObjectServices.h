#pragma once
// Seam: what the instance-ID registry needs of the stored-object manager, which sits above the
// object model and maps instance IDs to objects in serialized files. The manager installs these
// services at start-up; until then nothing is stored: no ID loads, none is available, none has a
// file location, and forgetting an ID does nothing.
//
// Services shape: the installer keeps the object alive while it is installed.
#include <cstdint>

class Object;

/// A serialized file location of an instance ID; empty (zeroes) for none.
struct StoredObjectPathLocation
{
    /// Path of the serialized file; null for none.
    const char* filePath;
    int64_t localPathID;
};

struct StoredObjectServices
{
    /// The registered object of the ID, else the object read from its file on the calling (main)
    /// thread and registered; null when it cannot be had.
    Object* (*loadObject)(int32_t instanceID);
    /// True when the ID maps to an object present in its loaded serialized file.
    bool (*isObjectAvailable)(int32_t instanceID);
    /// The file location of an ID; its path stays valid on the calling thread until that thread's
    /// next call.
    void (*instanceIDToLocation)(int32_t instanceID, StoredObjectPathLocation& location);
    /// The instance ID of a stored reference read from the file being loaded.
    int32_t (*resolveFileReference)(int32_t fileID, int64_t pathID);
    /// Any thread: the registered, pending or produced object of the ID; null when none.
    Object* (*resolveInstanceIDThreadSafe)(int32_t instanceID);
    /// The object a loading thread has read for the ID and not yet handed over, or the registered
    /// one when it was handed over since the caller looked in the instance-ID map; null otherwise.
    Object* (*findPendingObject)(int32_t instanceID);
    /// Forgets the ID's file mapping (mode 1 first drops its stream entry).
    void (*forgetInstanceID)(int32_t instanceID, int32_t mode);
};

/// Installs the services (null puts the default back). Main thread, start-up.
void SetStoredObjectServices(const StoredObjectServices* services);
/// The installed services, or null while no stored-object manager is up. Any thread.
const StoredObjectServices* GetStoredObjectServices();
