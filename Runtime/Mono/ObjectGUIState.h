#pragma once
// The record the immediate-mode GUI module keeps for one behaviour between its OnGUI passes. The
// behaviour makes it on first need and frees it with itself; only the GUI module reads and writes
// what it holds. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct ObjectGUIState
{
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
};
