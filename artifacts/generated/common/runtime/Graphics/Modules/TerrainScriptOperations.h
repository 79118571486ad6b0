#pragma once
// What the Terrain script calls ask of the terrain component: its flag that lets the terrain's
// renderer free the rendering resources it does not use (one byte on the component). The bindings
// install the operations over the terrain component together with the terrain module's binding
// entry (tests install their own). Main thread.

class Object;

class TerrainScriptOperations
{
public:
    virtual ~TerrainScriptOperations();

    virtual bool GetFreeUnusedRenderingResources(const Object& terrain) = 0;
    virtual void SetFreeUnusedRenderingResources(Object& terrain, bool value) = 0;
};

/// The installed operations, or null.
TerrainScriptOperations* GetTerrainScriptOperations();
/// Installs `operations` (null removes them); the caller keeps ownership.
void SetTerrainScriptOperations(TerrainScriptOperations* operations);
