#pragma once
// What primitive creation needs of the subsystems above the player that own meshes, colliders and
// materials: giving a mesh filter its mesh, a capsule collider its height, a renderer a material,
// and the built-in default material. The mesh, physics and materials subsystems install their
// object at start-up; until then the neutral answers below hold (no default material, every step
// does nothing), so a primitive is made with its components but without mesh or material. Main
// thread.
#include <cstdint>

class Component;

class PrimitiveServices
{
public:
    constexpr PrimitiveServices() = default;
    constexpr virtual ~PrimitiveServices() = default;

    /// Makes the mesh of instance ID `meshID` (0: none) the filter's shared mesh.
    virtual void SetSharedMesh(Component& meshFilter, int32_t meshID) { (void)meshFilter, (void)meshID; }
    /// Sets a capsule collider's height, through the physics module.
    virtual void SetCapsuleHeight(Component& capsuleCollider, float height) { (void)capsuleCollider, (void)height; }
    /// The instance ID of the built-in default material; 0 when there is none.
    virtual int32_t GetBuiltinStandardMaterial() { return 0; }
    /// Sets material `index` of a renderer to the material of `materialID` (0: none).
    virtual void SetMaterial(Component& renderer, int32_t materialID, int32_t index)
    {
        (void)renderer, (void)materialID, (void)index;
    }
};

/// Installs the services; null restores the neutral ones. Start-up.
void SetPrimitiveServices(PrimitiveServices* services);
/// The installed services, or the neutral ones.
PrimitiveServices& GetPrimitiveServices();
