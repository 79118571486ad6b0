#pragma once
// The one Vulkan context the benchmark programs share, made on first use, and the objects they keep
// on it until their shutdown. The library's first load puts its unload on the C library's exit
// list; exit runs that list and the destructors of function-local statics together, newest first,
// so a static made before the load would be destroyed after the unload and call into an emptied
// function table. The benchmarks hand their device objects here instead: they are destroyed, newest
// first, and then the context, by a shutdown step the program's main runs before it returns
// (BenchmarkShutdown.h). Not by an exit handler alone: the driver and the layers make statics of
// their own while the benchmarks run (the shader compiler's among them), after any handler
// registered with the context, so exit destroys those first and the device's last submission and
// destruction would run on freed memory. The handler registered after the load stays as the
// backstop of a program that leaves through exit(); after the step it finds nothing to do.
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"

namespace benchmarkdevice
{
struct KeptObject
{
    void* object;
    void (*destroy)(void*);
};

inline std::vector<KeptObject>& KeptObjects()
{
    // Never destroyed itself: the shutdown step empties it.
    static std::vector<KeptObject>* objects = new std::vector<KeptObject>();
    return *objects;
}

inline void DestroyKeptObjectsAndContext()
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

/// The shared context, created by the first call through `make`; null when the machine has no
/// usable device (every later call answers the same, whatever it passes). A benchmark of the
/// engine's device passes a maker that creates the device as the player does and answers the
/// context the device made.
inline VKContext* GetBenchmarkVulkanContext(VKContext* (*make)() = &CreateVulkanContext)
{
    static VKContext* const context = [make] {
        VKContext* made = make();
        if (made != nullptr)
        {
            AddBenchmarkShutdownStep(&benchmarkdevice::DestroyKeptObjectsAndContext);
            std::atexit(&benchmarkdevice::DestroyKeptObjectsAndContext);
        }
        return made;
    }();
    return context;
}

/// Takes ownership of a benchmark's device objects: deleted at the program's shutdown, before the
/// context.
template<class T>
T* KeepUntilBenchmarkExit(T* object)
{
    benchmarkdevice::KeptObjects().push_back({object, [](void* kept) { delete static_cast<T*>(kept); }});
    return object;
}

