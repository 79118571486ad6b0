#pragma once
// What the physics fuzz targets share: the world an input runs in, an object read from the
// fuzzer's bytes (binary or type-checked under the current layout, the defaults for none) and the
// finite-pose promise a stepped GameObject keeps.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"

/// Physics started and a fresh physics manager installed at its defaults, for one input or one set
/// of seeds; EndPhysicsFuzzWorld takes both down again.
inline PhysicsManager& BeginPhysicsFuzzWorld()
{
    InitializePhysics();
    PhysicsManager* manager = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(manager != nullptr && SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, manager),
        "the physics manager could not be installed");
    manager->Reset();
    return *manager;
}

inline void EndPhysicsFuzzWorld(PhysicsManager& manager)
{
    SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr);
    DestroyObjectInstance(&manager);
    CleanupPhysics();
}

/// The object's fields from the bytes (the defaults for none); false when the reader refused them.
template<class T>
bool ReadPhysicsFuzzObject(T& object, const char* rootName, bool typeChecked, const uint8_t* data, size_t size)
{
    object.Reset();
    if (size == 0)
        return true;
    if (typeChecked)
        return ReadTypeCheckedFuzzRoot(FuzzDefaultLayout<T>(rootName), object, rootName, data, size, 0);
    return ReadFuzzRoot(object, rootName, data, size);
}

inline void CheckFinitePose(const GameObject& gameObject)
{
    const Transform* transform = gameObject.GetTransform();
    const Vector3f p = transform->GetPosition();
    const Quaternionf q = transform->GetRotation();
    QUELT_FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a stepped position is not finite");
    QUELT_FUZZ_CHECK(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w),
        "a stepped rotation is not finite");
}
