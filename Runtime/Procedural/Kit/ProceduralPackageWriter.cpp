/*
 * Serialises a graph by calling WriteKitGraph with the package form.
 */
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"

bool WriteProceduralPackage(const KitGraph& graph, dynamic_array<uint8_t>& bytes)
{
    return WriteKitGraph(graph, KitGraphForm::kPackage, bytes);
}
