#pragma once
// The component that projects its material onto the renderers inside a frustum laid along its
// transform's forward axis, perspective or orthographic (class 119). While it is enabled on an
// active GameObject it sits in the render manager's projector registry under the render queue its
// material had when it joined; every render-node queue built with the projector option then gets
// at most one node of it after the renderers' nodes (ProjectorRenderNode.h). Main thread.
#include <cstdint>

#include "Runtime/Objects/Behaviours/Behaviour.h"

class Material;
class Matrix4x4f;

class Projector : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Projector, Behaviour)

public:
    Projector(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Projector() override;

    /// The behaviour's fields, then "m_NearClipPlane", "m_FarClipPlane", "m_FieldOfView",
    /// "m_AspectRatio", "m_Orthographic" (aligned), "m_OrthographicSize", "m_Material",
    /// "m_IgnoreLayers", version 2.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Near 0.1, far 100, field of view 60, aspect 1, perspective, size 10, no ignored layer; the
    /// material stays.
    void Reset() override;
    /// The behaviour's check, then the clamps that keep the frustum from degenerating.
    void CheckConsistency() override;
    /// Leaves the registry, then joins it under the material's render queue.
    void AddToManager() override;
    void RemoveFromManager() override;

    /// The stored names older data uses for two fields (the class's initialisation).
    static void RegisterFieldRenames();

    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value) { m_NearClipPlane = value; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value) { m_FarClipPlane = value; }
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value) { m_FieldOfView = value; }
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value) { m_AspectRatio = value; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value) { m_OrthographicSize = value; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(uint32_t mask) { m_IgnoreLayers = mask; }
    int32_t GetMaterialID() const { return m_Material; }
    /// Stores the instance ID only: the registry key moves when the projector joins again.
    void SetMaterialID(int32_t instanceID) { m_Material = instanceID; }
    /// The material the reference resolves to (loaded when needed); null for none.
    Material* GetMaterial() const;

    /// The node matrices from the current settings and the transform's world position and
    /// rotation (its scale never takes part; identity placement without a transform): world space
    /// to projected texture space, to distance / far in x, to (distance - near) / (far - near) in
    /// x, and the projector's view-projection that its frustum planes come from.
    void ComputeMatrices(Matrix4x4f& projector, Matrix4x4f& distance, Matrix4x4f& clip, Matrix4x4f& culling) const;

private:
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    uint32_t m_IgnoreLayers = 0;
    int32_t m_Material = 0;
};
