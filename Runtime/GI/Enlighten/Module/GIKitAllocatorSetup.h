#pragma once
// The GI kit's allocator over the C heap, made under the label GI and installed by the GI
// module's start before anything of the kit is used; at the module's shutdown, once the runtime
// manager is gone, null is installed and the allocator freed. Main thread.
namespace Geo
{
class MemoryAllocator;
}

/// Creates and installs the allocator; nothing when one of this unit is installed already.
void InstallGIKitAllocator();
/// Takes this unit's allocator away (one a tool installed in its place stays) and frees it.
void RemoveGIKitAllocator();
/// The allocator installed at start-up, or null before it and after shutdown.
Geo::MemoryAllocator* GetGIKitStartupAllocator();
