#pragma once
// The one Vulkan context this folder's benchmarks share, made on first use, and the objects they
// make on it. The library's first load puts its unload on the C library's exit list; exit runs
// that list and the destructors of function-local statics together, newest first, so a static
// made before the load would be destroyed after the unload and call into an emptied function
// table. The benchmarks hand their device objects here instead: an exit handler registered after
// the load (so it runs before the unload) destroys them, newest first, and then the context.
//
//     BenchObjects& Bench()
//     {
//         static BenchObjects* objects = KeepUntilBenchmarkExit(new BenchObjects());
//         return *objects;
//     }
//     ... in BenchObjects::Ready: context = GetBenchmarkVulkanContext(); null: no device ...
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/vulkan/VKContext.h"

namespace benchmarkdevice
{
struct KeptObject
{
    void* object;
    void (*destroy)(void*);
};

inline std::vector<KeptObject>& KeptObjects()
{
    // Never destroyed itself: the exit handler empties it.
    static std::vector<KeptObject>* objects = new std::vector<KeptObject>();
    return *objects;
}

inline void DestroyAtExit()
{
    VKContext& context = GetVulkanContext();
    if (context.device != VK_NULL_HANDLE)
        vkDeviceWaitIdle(context.device);
    std::vector<KeptObject>& objects = KeptObjects();
    while (!objects.empty())
    {
        const KeptObject kept = objects.back();
        objects.pop_back();
        kept.destroy(kept.object);
    }
    DestroyVulkanContext();
}
} // namespace benchmarkdevice

/// The shared context, created by the first call; null when the machine has no usable device
/// (every later call answers the same).
inline VKContext* GetBenchmarkVulkanContext()
{
    static VKContext* const context = [] {
        VKContext* made = CreateVulkanContext();
        if (made != nullptr)
            std::atexit(&benchmarkdevice::DestroyAtExit);
        return made;
    }();
    return context;
}

/// Takes ownership of a benchmark's device objects: deleted at exit, before the context.
template<class T>
T* KeepUntilBenchmarkExit(T* object)
{
    benchmarkdevice::KeptObjects().push_back({object, [](void* kept) { delete static_cast<T*>(kept); }});
    return object;
}
