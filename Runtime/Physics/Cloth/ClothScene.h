#pragma once
// The cloth scene: the one place the cloths of the player simulate. Each kit cloth steps in a
// world of its own, so the scene is the list of cloths that take part and the gravity they were
// created under (the physics settings' gravity when the scene was made). Made by the first cloth
// that asks, released with its last one. Main thread; the cloth job walks the list while the main
// thread leaves it alone.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class KitCloth;

class ClothScene
{
public:
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity) { m_Gravity = gravity; }

    /// Adds a cloth once (a second add changes nothing).
    void AddCloth(KitCloth& cloth);
    /// Takes a cloth out (nothing when it is not in).
    void RemoveCloth(KitCloth& cloth);
    bool Contains(const KitCloth& cloth) const;
    uint32_t GetNbCloths() const { return static_cast<uint32_t>(m_Cloths.size()); }
    KitCloth* GetCloth(uint32_t index) const { return index < m_Cloths.size() ? m_Cloths[index] : nullptr; }

private:
    friend ClothScene* GetOrCreateClothScene();
    friend void ReleaseClothScene();
    ClothScene();
    ~ClothScene() = default;

    dynamic_array<KitCloth*> m_Cloths;
    Vector3f m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
};

/// The scene, made when there is none (its gravity from the physics settings).
ClothScene* GetOrCreateClothScene();
/// The scene or null.
ClothScene* GetClothScene();
/// Frees the scene (the cloths in it must have been released or taken out).
void ReleaseClothScene();
