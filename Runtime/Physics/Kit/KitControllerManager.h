#pragma once
// The character controllers of one scene: it makes and releases them, finds the controller behind
// a scene actor (so that moves meeting another controller ask the controller filter), and holds
// the overlap recovery switch every controller of the scene follows. Release it before its scene.
// Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class KitActor;
class KitController;
class KitScene;
struct KitCapsuleControllerDesc;

class KitControllerManager
{
public:
    /// Null without a scene.
    static KitControllerManager* Create(KitScene* scene);

    /// Null (reported) for an invalid description or a scene that is stepping.
    KitController* CreateController(const KitCapsuleControllerDesc& desc);
    uint32_t GetNbControllers() const { return static_cast<uint32_t>(m_Controllers.size()); }
    KitController* GetController(uint32_t index) const { return index < m_Controllers.size() ? m_Controllers[index] : nullptr; }
    /// The controller whose capsule is `actor`, or null.
    KitController* FindController(const KitActor& actor) const;

    /// On: a move first pushes its capsule out of what it overlaps, along the deepest contact.
    void SetOverlapRecoveryModule(bool on) { m_OverlapRecovery = on; }
    bool IsOverlapRecoveryEnabled() const { return m_OverlapRecovery; }

    KitScene& GetScene() const { return m_Scene; }
    /// Releases every controller left, then the manager.
    void Release();

private:
    friend class KitController;
    explicit KitControllerManager(KitScene& scene);
    ~KitControllerManager();
    void Forget(KitController& controller);

    KitScene& m_Scene;
    /// Sorted by their capsule's actor.
    dynamic_array<KitController*> m_Controllers;
    bool m_OverlapRecovery = true;
};
