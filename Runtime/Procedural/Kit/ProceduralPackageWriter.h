#pragma once
// Writes a graph as a package of this kit ("QPK1", README.md): the form archives carry, written by
// tests and by the game writers. Any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Procedural/Kit/KitGraph.h"

/// The package bytes of `graph` (its outputs' linked-form fields are not written); false only when
/// memory ran out.
bool WriteProceduralPackage(const KitGraph& graph, dynamic_array<uint8_t>& bytes);
