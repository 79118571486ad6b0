#pragma once
// Test, benchmark and harness helper: the process-wide message table made ready for the renderer
// classes as the player's start-up does it: cleared, laid out over the type registry, and the mesh
// filter's and mesh renderer's class set-up run (their handlers, flatten and update entries). The
// caller may register handlers of its own, then builds the table. Main thread.
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

inline MessageHandlerTable& PrepareRendererClassesMessageTable()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Clear();
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    MeshFilter::InitializeClass();
    MeshRenderer::InitializeClass();
    return table;
}
