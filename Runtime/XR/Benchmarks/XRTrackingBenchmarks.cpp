// Input tracking's node update for a frame of 20 reported nodes (the device's copy into the
// slots, then the walk that looks for added, removed, tracked and lost nodes), against a plain
// copy of the same 20 records. Its ratio is printed by XRDeviceBenchmarks.cpp's reporter:
//   "ratio BM_XRTrackingUpdate / BM_XRPlainNodeCopy: R"
#include <benchmark/benchmark.h>

#include <cstring>

#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/Tracking/VRInputTracking.h"
#include "Runtime/XR/Tracking/VRTrackingEvents.h"

namespace
{
QueltVRTrackedObjectInfo s_XRBenchNodes[VRInputTracking::kNodeSlotCount];

void XRBenchFillNodes()
{
    for (int32_t i = 0; i < VRInputTracking::kNodeSlotCount; ++i)
    {
        QueltVRTrackedObjectInfo& node = s_XRBenchNodes[i];
        std::memset(&node, 0, sizeof(node));
        node.nodeType = i < 6 ? i : kQueltVRNodeHardwareTracker;
        node.uniqueID = 1000u + static_cast<uint64_t>(i);
        node.position[0] = 0.01f * static_cast<float>(i);
        node.rotation[3] = 1.0f;
        node.tracked = true;
    }
}

void XRBenchFetchNodes(QueltVRTrackedObjectInfo* slots, int32_t count)
{
    std::memcpy(slots, s_XRBenchNodes, sizeof(QueltVRTrackedObjectInfo) * static_cast<size_t>(count));
}

void XRBenchIgnoreEvent(int32_t, int32_t, uint64_t, bool) {}

void BM_XRTrackingUpdate(benchmark::State& state)
{
    XRBenchFillNodes();
    VRDeviceCallbacks block = {};
    block.copyTrackedNodes = &XRBenchFetchNodes;
    SetVRTrackingEventSink(&XRBenchIgnoreEvent);
    SetVRTrackingEventsEnabled(true);
    {
        VRInputTracking tracking(&block);
        // The first frame announces every node; the frames measured find them known.
        tracking.UpdateNodes();
        for (auto _ : state)
        {
            tracking.UpdateNodes();
            benchmark::DoNotOptimize(tracking.GetNodes().data());
        }
    }
    SetVRTrackingEventsEnabled(false);
    SetVRTrackingEventSink(nullptr);
}

void BM_XRPlainNodeCopy(benchmark::State& state)
{
    XRBenchFillNodes();
    QueltVRTrackedObjectInfo slots[VRInputTracking::kNodeSlotCount];
    for (auto _ : state)
    {
        XRBenchFetchNodes(slots, VRInputTracking::kNodeSlotCount);
        benchmark::DoNotOptimize(slots);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_XRTrackingUpdate)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_XRPlainNodeCopy)->Unit(benchmark::kNanosecond);
