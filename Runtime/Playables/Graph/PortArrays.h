#pragma once
// A playable's input and output ports, kept in pooled records of five size classes so that
// building and tearing down graphs reuses memory (PortArrayPool).
#include <cstdint>

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Playable;

struct PlayablePort
{
    float m_Weight;
    Playable* m_Playable;
};

/// Classes 0 to 4 hold 4 << class ports per array without reallocating.
constexpr int32_t kPortArraySizeClassCount = 5;
constexpr int32_t PortArrayCapacityOfClass(int32_t sizeClass) { return 4 << sizeClass; }

struct PortArrays
{
    /// First: the pool's free lists push the record itself.
    AtomicNode m_Node{};
    dynamic_array<PlayablePort> m_Inputs;
    dynamic_array<PlayablePort> m_Outputs;
    int32_t m_SizeClass = 0;
};
