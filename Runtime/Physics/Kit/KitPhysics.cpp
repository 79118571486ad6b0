/*
 * Creates the kit's objects under one global lock and keeps the single physics object that the
 * rest of the layer reaches through Get. Objects are built by placement new in engine memory, so
 * each is ended by an explicit destructor call and FreeMemory. A material is either in the indexed
 * list or, once released while shapes still refer to it, in a linked chain; Release empties both.
 * Shapes are only counted, and actors and scenes are not recorded here, so their owners must
 * release them.
 */
#include "Runtime/Physics/Kit/KitPhysics.h"

#include <new>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitContactMaterials.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
KitPhysics* s_KitPhysics = nullptr;

void* KitBulletAllocate(size_t size, int alignment)
{
    // Bullet may ask for a smaller alignment; 16 is the least it gets.
    return AllocateMemory(size, alignment > 16 ? static_cast<size_t>(alignment) : 16, kMemPhysics);
}

void KitBulletFree(void* pointer)
{
    FreeMemory(pointer, kMemPhysics);
}

// Bullet calls this pair around its profiled sections; empty functions make those calls do
// nothing.
void KitNoProfileZone(const char*) {}
void KitNoProfileZoneLeave() {}

// Installed once, at the first creation, and never taken back: a block Bullet allocated under the
// engine's allocator must be freed by it, whichever world (the layer's or one made directly) frees
// it later.
void InstallKitBulletHooks()
{
    // A plain flag is enough because Create, the only caller, holds the kit lock.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    btAlignedAllocSetCustomAligned(&KitBulletAllocate, &KitBulletFree);
    btSetCustomEnterProfileZoneFunc(&KitNoProfileZone);
    btSetCustomLeaveProfileZoneFunc(&KitNoProfileZoneLeave);
    InstallKitContactMaterialCallback();
}

} // namespace

template<typename T, typename... Arguments>
T* KitPhysics::NewObject(Arguments&&... arguments)
{
    void* memory = AllocateMemory(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemPhysics);
    return new (memory) T(static_cast<Arguments&&>(arguments)...);
}

Mutex& KitLock()
{
    // Allocated once and never deleted, so the lock still works for code that runs during static
    // destruction.
    static Mutex* lock = new Mutex();
    return *lock;
}

KitPhysics* KitPhysics::Create(uint32_t version, const KitToleranceScale& scale, KitErrorCallback* errors)
{
    MutexAutoLock lock(KitLock());
    const char* refusal = nullptr;
    if (version != kKitVersion)
        refusal = "KitPhysics::Create: the requested version is not the one this layer provides";
    else if (!(scale.length > 0.0f && scale.speed > 0.0f && scale.mass > 0.0f))
        refusal = "KitPhysics::Create: the tolerance scale must be positive";
    else if (s_KitPhysics != nullptr)
        refusal = "KitPhysics::Create: a physics object exists already";
    if (refusal != nullptr)
    {
        // Goes straight to the caller's callback: no object was made here, and one that exists
        // already has its own callback and mask.
        if (errors != nullptr)
            errors->ReportError(kKitErrorInvalidParameter, refusal, __FILE__, __LINE__);
        return nullptr;
    }
    // Has to come before the first Bullet allocation, the sphere below; otherwise that block would
    // come from Bullet's default allocator and be freed by the engine's.
    InstallKitBulletHooks();
    s_KitPhysics = NewObject<KitPhysics>(scale, errors);
    s_KitPhysics->m_EmptyShape = new btSphereShape(0.001f);
    return s_KitPhysics;
}

KitPhysics* KitPhysics::Get()
{
    return s_KitPhysics;
}

void KitPhysics::Release()
{
    MutexAutoLock lock(KitLock());
    // This only reports; everything below is freed all the same, so shapes have to be released
    // before this call.
    if (m_ShapeCount != 0)
        ReportError(kKitErrorInvalidOperation, "KitPhysics::Release: shapes still exist and are lost", __FILE__, __LINE__);
    // ReleaseMaterial takes a material out of this list before chaining it, so none is destroyed
    // by both loops.
    for (uint32_t i = 0; i < m_MaterialCount; ++i)
    {
        m_Materials[i]->~KitMaterial();
        FreeMemory(m_Materials[i], kMemPhysics);
    }
    FreeMemory(m_Materials, kMemPhysics);
    delete m_EmptyShape;
    while (m_ReleasedMaterials != nullptr)
    {
        // The link is stored inside the material, so it is read before the destructor runs.
        KitMaterial* next = m_ReleasedMaterials->m_NextReleased;
        m_ReleasedMaterials->~KitMaterial();
        FreeMemory(m_ReleasedMaterials, kMemPhysics);
        m_ReleasedMaterials = next;
    }
    // Cleared before the object goes, so Get does not return freed memory and Create can succeed
    // again.
    if (s_KitPhysics == this)
        s_KitPhysics = nullptr;
    this->~KitPhysics();
    FreeMemory(this, kMemPhysics);
}

void KitPhysics::ReportError(int32_t code, const char* message, const char* file, int32_t line)
{
    // The code doubles as a bit mask: an error passes when it shares at least one bit with
    // m_ErrorMask.
    if ((static_cast<uint32_t>(code) & m_ErrorMask) == 0 || m_Errors == nullptr)
        return;
    m_Errors->ReportError(code, message, file, line);
}

KitMaterial* KitPhysics::CreateMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    MutexAutoLock lock(KitLock());
    // The negated group refuses NaN in any of the three values; infinity would pass the friction
    // bounds, so those two are tested again.
    if (!(staticFriction >= 0.0f && dynamicFriction >= 0.0f && restitution >= 0.0f && restitution <= 1.0f) ||
        !std::isfinite(staticFriction) || !std::isfinite(dynamicFriction))
    {
        ReportError(kKitErrorInvalidParameter, "KitPhysics::CreateMaterial: invalid friction or restitution", __FILE__, __LINE__);
        return nullptr;
    }
    if (m_MaterialCount == m_MaterialCapacity)
    {
        // Room grows 8, 16, 32 and so on. The result stays in a local until it is known to be
        // good, so a failure leaves the list and its capacity unchanged.
        const uint32_t capacity = m_MaterialCapacity == 0 ? 8 : m_MaterialCapacity * 2;
        void* grown = ReallocateMemory(m_Materials, capacity * sizeof(KitMaterial*), 16, kMemPhysics,
            kAllocateOptionReturnNullIfOutOfMemory);
        if (grown == nullptr)
        {
            ReportError(kKitErrorOutOfMemory, "KitPhysics::CreateMaterial: out of memory", __FILE__, __LINE__);
            return nullptr;
        }
        m_Materials = static_cast<KitMaterial**>(grown);
        m_MaterialCapacity = capacity;
    }
    KitMaterial* material = NewObject<KitMaterial>(*this, staticFriction, dynamicFriction, restitution);
    m_Materials[m_MaterialCount++] = material;
    return material;
}

bool KitPhysics::HasMaterialWithTwoFrictions() const
{
    // The comparison is exact, and released materials do not count because they have left the
    // list.
    for (uint32_t i = 0; i < m_MaterialCount; ++i)
        if (m_Materials[i]->GetStaticFriction() != m_Materials[i]->GetDynamicFriction())
            return true;
    return false;
}

void KitPhysics::ReleaseMaterial(KitMaterial* material)
{
    MutexAutoLock lock(KitLock());
    // Shapes that named it fall back to the first material.
    NoteMaterialChange();
    // A material that is no longer listed matches nothing, so releasing it again while shapes keep
    // it alive does not chain it twice.
    for (uint32_t i = 0; i < m_MaterialCount; ++i)
    {
        if (m_Materials[i] != material)
            continue;
        // Shapes may still name the material; they fall back to the first one from now on, so the
        // object stays readable until the physics object goes: only the first is never released.
        if (i == 0)
        {
            ReportError(kKitErrorInvalidOperation, "KitMaterial::Release: the first material stays while the physics object lives", __FILE__, __LINE__);
            return;
        }
        // Later entries move down one place, which keeps the order and leaves the first material,
        // the fallback, at index 0.
        for (uint32_t j = i + 1; j < m_MaterialCount; ++j)
            m_Materials[j - 1] = m_Materials[j];
        --m_MaterialCount;
        material->m_Released = true;
        // With no shape left to wait for it is freed now; otherwise it waits in the chain until
        // RemoveShapeReference drops the last reference.
        if (material->m_ShapeReferences == 0)
        {
            material->~KitMaterial();
            FreeMemory(material, kMemPhysics);
            return;
        }
        material->m_NextReleased = m_ReleasedMaterials;
        m_ReleasedMaterials = material;
        return;
    }
}

void KitPhysics::FreeReleasedMaterial(KitMaterial* material)
{
    MutexAutoLock lock(KitLock());
    // Walking the links instead of the materials lets the head of the chain be removed like any
    // other entry.
    for (KitMaterial** link = &m_ReleasedMaterials; *link != nullptr; link = &(*link)->m_NextReleased)
    {
        if (*link == material)
        {
            *link = material->m_NextReleased;
            // Safe to destroy only now that the line above has read its link and taken it out of
            // the chain.
            material->~KitMaterial();
            FreeMemory(material, kMemPhysics);
            return;
        }
    }
}

KitShape* KitPhysics::CreateShape(const KitGeometry& geometry, KitMaterial& material, uint8_t flags)
{
    MutexAutoLock lock(KitLock());
    KitShape* shape = NewObject<KitShape>(*this, geometry, material, flags);
    // The constructor cannot return a failure, so a missing Bullet shape is the sign of one. Such
    // a shape is destroyed before it enters the count that Release checks.
    if (shape->m_BulletShape == nullptr)
    {
        shape->Destroy();
        return nullptr;
    }
    ++m_ShapeCount;
    return shape;
}

KitRigidStatic* KitPhysics::CreateRigidStatic(const KitTransform& pose)
{
    MutexAutoLock lock(KitLock());
    // The pose is passed on without a check here.
    return NewObject<KitRigidStatic>(*this, pose);
}

KitRigidDynamic* KitPhysics::CreateRigidDynamic(const KitTransform& pose)
{
    MutexAutoLock lock(KitLock());
    return NewObject<KitRigidDynamic>(*this, pose);
}

KitScene* KitPhysics::CreateScene(const KitSceneDesc& desc)
{
    MutexAutoLock lock(KitLock());
    if (!desc.IsValid())
    {
        ReportError(kKitErrorInvalidParameter, "KitPhysics::CreateScene: invalid scene description", __FILE__, __LINE__);
        return nullptr;
    }
    // The description is checked before anything is allocated, so a refusal leaves nothing to
    // undo.
    return NewObject<KitScene>(*this, desc);
}
