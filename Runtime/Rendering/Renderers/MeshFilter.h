#pragma once
// The component that names a GameObject's mesh (class 33). It owns no geometry: it keeps the
// mesh's instance ID and pushes it into the GameObject's MeshRenderer, and it tells the
// GameObject's components with "OnMeshFilterChanged" each time it states its mesh again. Only
// `GetInstantiatedMesh` dereferences the ID. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/Component.h"

class Mesh;
class MeshRenderer;

class MeshFilter : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(MeshFilter, Component)

public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshFilter() override;

    /// Registers the old field name "m_LodMesh" and the "OnDidAddComponent" handler.
    static void InitializeClass();
    static void CleanupClass();

    /// Component's, then SyncMeshRenderer; the mode is ignored.
    void ApplyLoadedState(int32_t mode) override;
    /// Empties the renderer's mesh before either component goes, then announces it.
    void OnGameObjectDestroying() override;

    /// The component fields, then "m_Mesh" ("PPtr<Mesh>", meta flags 0).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The mesh's instance ID as stored; 0 = none.
    int32_t GetSharedMesh() const { return m_Mesh; }
    /// Stores the ID, gives it to the GameObject's MeshRenderer (even when unchanged) and sends
    /// "OnMeshFilterChanged".
    void SetSharedMesh(int32_t meshInstanceID);
    /// SetSharedMesh with the mesh's ID (0 for null).
    void SetMesh(Mesh* mesh);
    /// The filter's own mesh (a copy made on first use, or a new empty mesh without one); when it
    /// replaces the stored one, the renderer gets it with its static-batch range kept.
    Mesh* GetInstantiatedMesh();
    /// Brings the renderer's mesh ID up to the stored one when they differ, then sends
    /// "OnMeshFilterChanged" (also when nothing differed); nothing without a GameObject.
    void SyncMeshRenderer();

private:
    MeshRenderer* FindMeshRenderer() const;
    void SendMeshFilterChanged();

    int32_t m_Mesh = 0;
};
