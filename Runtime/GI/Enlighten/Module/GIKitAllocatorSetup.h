#pragma once
// The GI kit's allocator over the C heap, made under the label GI and installed at runtime
// initialisation before anything of the kit is used; at shutdown null is installed and the
// allocator freed. Main thread.
namespace Geo
{
class MemoryAllocator;
}

/// The allocator installed at start-up, or null before it and after shutdown.
Geo::MemoryAllocator* GetGIKitStartupAllocator();
