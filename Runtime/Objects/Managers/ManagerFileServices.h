#pragma once
// Seam: what loading the global managers needs of the stored-object manager and the preload
// data, which sit above the object model. The stored-object manager installs these services at
// start-up; until then no file location maps to an object, no file loads and no preload data
// exists, so loading the managers fails with its own messages.
//
// Services shape: the installer keeps the object alive while it is installed. The instance IDs
// the services answer are resolved through the instance-ID registry (ResolveInstanceID), which
// loads unregistered ones through StoredObjectServices.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class Object;

struct ManagerFileServices
{
    /// The instance ID mapped to (file path relative to the data folder, local ID), mapping it
    /// when new; the object itself is not read.
    int32_t (*instanceIDForPathAndLocalID)(const char* path, int64_t localID);
    /// Reads every listed object that is not loaded yet, in list order.
    void (*loadObjects)(const int32_t* instanceIDs, size_t count);
    /// Reads every object of the file that is not loaded yet; false when the path has no file or
    /// the file cannot be opened.
    bool (*loadFileCompletely)(const char* path);
    /// Copies a PreloadData's list of asset instance IDs into `instanceIDs` (resized to it).
    void (*getPreloadAssetInstanceIDs)(Object& preloadData, dynamic_array<int32_t>& instanceIDs);
    /// Why the file of the path cannot be opened, as the stored-object manager reports it (for a
    /// damaged file, the check that failed and the object it was made on); empty when it opens.
    core::string (*describeFileLoadFailure)(const char* path);
};

/// Installs the services (null puts the default back). Main thread, start-up.
void SetManagerFileServices(const ManagerFileServices* services);
/// The installed services, or null while none are. Main thread.
const ManagerFileServices* GetManagerFileServices();
