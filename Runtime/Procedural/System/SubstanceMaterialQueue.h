#pragma once
// What a procedural material asks of the processing system: its computations and links queued,
// the waits, the animated list and the holder's user count. The processing system installs
// itself at class start-up; without one nothing is queued or waited for (a material then keeps
// the textures it has). Main thread.
#include <cstdint>

class ProceduralMaterial;
struct KitHandle;

class SubstanceMaterialQueue
{
public:
    virtual ~SubstanceMaterialQueue() = default;
    /// A computation of the material; `force` computes even what the cache holds. Broken or
    /// frozen materials are not queued.
    virtual void QueueSubstance(ProceduralMaterial& material, bool force) = 0;
    /// A link of the material; true when a link request for it was already pending.
    virtual bool QueueLink(ProceduralMaterial& material) = 0;
    virtual void WaitForMaterial(ProceduralMaterial& material) = 0;
    virtual void WaitForAll() = 0;
    /// Keeps the material only when it is animated (flag 0x4).
    virtual void AddAnimatedMaterial(ProceduralMaterial& material) = 0;
    virtual void RemoveAnimatedMaterial(int32_t materialID) = 0;
    virtual void RemoveHandleUser(KitHandle* handle, int32_t materialID) = 0;
};

/// Null removes it.
void SetSubstanceMaterialQueue(SubstanceMaterialQueue* queue);
SubstanceMaterialQueue* GetSubstanceMaterialQueue();
