#pragma once
// The root object of the kit layer: the factory of materials, shapes, actors and the scene, and the
// one place where the layer's errors are reported. Bullet's memory goes through the engine's
// allocator under the label "Physics" from the first creation on. At most one exists at a time.
//
// Debian's Bullet is not thread-safe: every operation of the layer takes the process-wide kit lock
// (KitLock), so main-thread calls and the stepping job never meet inside Bullet.
#include <cstdint>

#include "Runtime/Physics/Kit/KitTypes.h"

class KitMaterial;
class btCollisionShape;
class KitRigidDynamic;
class KitRigidStatic;
class KitScene;
class KitShape;
struct KitSceneDesc;

/// Where the layer's errors go. Called on whichever thread met the error.
class KitErrorCallback
{
public:
    virtual void ReportError(int32_t code, const char* message, const char* file, int32_t line) = 0;

protected:
    ~KitErrorCallback() = default;
};

class KitPhysics
{
public:
    /// Null when the version is not kKitVersion, the scale is not positive or a physics object
    /// already exists (each reported to `errors` as an invalid-parameter error).
    static KitPhysics* Create(uint32_t version, const KitToleranceScale& scale, KitErrorCallback* errors);
    /// The live object, or null.
    static KitPhysics* Get();
    /// Frees every material; scenes, actors and shapes must have been released before.
    void Release();

    /// Codes whose bit is clear are dropped before the callback (all pass at creation).
    void SetErrorMask(uint32_t mask) { m_ErrorMask = mask; }
    uint32_t GetErrorMask() const { return m_ErrorMask; }
    /// Passes an error to the callback unless the mask drops it. Any thread.
    void ReportError(int32_t code, const char* message, const char* file, int32_t line);

    const KitToleranceScale& GetToleranceScale() const { return m_Scale; }

    /// A material with the combine modes average; null after an invalid parameter.
    KitMaterial* CreateMaterial(float staticFriction, float dynamicFriction, float restitution);
    /// Materials in creation order; the first is the one shapes fall back to.
    uint32_t GetNbMaterials() const { return m_MaterialCount; }
    KitMaterial* GetMaterial(uint32_t index) const { return index < m_MaterialCount ? m_Materials[index] : nullptr; }

    /// Counts the changes of materials and of shapes' materials, so that contacts made before one
    /// take the new values at the next step.
    void NoteMaterialChange() { ++m_MaterialGeneration; }
    uint32_t GetMaterialGeneration() const { return m_MaterialGeneration; }
    /// Whether a material's friction depends on the sliding speed (its two frictions differ).
    bool HasMaterialWithTwoFrictions() const;

    /// An exclusive shape (attach it to one actor); null for an invalid geometry.
    KitShape* CreateShape(const KitGeometry& geometry, KitMaterial& material, uint8_t flags);
    /// Shapes that exist (created and not yet released).
    uint32_t GetNbShapes() const { return m_ShapeCount; }

    KitRigidStatic* CreateRigidStatic(const KitTransform& pose);
    KitRigidDynamic* CreateRigidDynamic(const KitTransform& pose);
    /// Null when the description is invalid (reported).
    KitScene* CreateScene(const KitSceneDesc& desc);

private:
    friend class KitMaterial;
    friend class KitShape;
    friend class KitActor;
    friend class KitRigidStatic;
    friend class KitRigidDynamic;
    KitPhysics(const KitToleranceScale& scale, KitErrorCallback* errors) : m_Scale(scale), m_Errors(errors) {}
    ~KitPhysics() = default;
    void ReleaseMaterial(KitMaterial* material);
    /// Frees a released material that no shape names any more.
    void FreeReleasedMaterial(KitMaterial* material);
    /// Kit objects live under "Physics"; their constructors are private to the layer.
    template<typename T, typename... Arguments>
    static T* NewObject(Arguments&&... arguments);

    KitToleranceScale m_Scale;
    KitErrorCallback* m_Errors;
    uint32_t m_ErrorMask = 0xFFFFFFFFu;
    KitMaterial** m_Materials = nullptr;
    uint32_t m_MaterialCount = 0;
    uint32_t m_MaterialCapacity = 0;
    /// Released materials that shapes still name: readable until the last such shape goes.
    KitMaterial* m_ReleasedMaterials = nullptr;
    uint32_t m_ShapeCount = 0;
    uint32_t m_MaterialGeneration = 0;
    /// What an actor without shapes hands Bullet (the filter refuses its pairs).
    btCollisionShape* m_EmptyShape = nullptr;
};

class Mutex;
/// The process-wide lock around every Bullet call (recursive). Any thread.
Mutex& KitLock();
