#pragma once
// The fixed names of the animation graph's plugs (and some values of the animation set), in a
// fixed order, each with its identifier, the CRC-32 of its name: code names a plug by its position
// and stores the identifier in value layouts. Built once on first use, whichever threads ask
// first; read-only afterwards.
#include <cstdint>

struct GraphPlugName
{
    uint32_t id;
    const char* name;
};

constexpr uint32_t kGraphPlugNameCount = 103;
/// Positions code refers to.
constexpr uint32_t kGraphPlugGravityWeight = 43;

/// The identifier of the entry at `position` (below kGraphPlugNameCount; not checked).
uint32_t GetGraphPlugId(uint32_t position);
/// All kGraphPlugNameCount entries.
const GraphPlugName* GetGraphPlugNameTable();
