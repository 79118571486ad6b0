#pragma once
// A process-wide material of one of the graphics settings' built-in shaders (the legacy deferred
// lighting, the motion vectors), made on first use and kept by instance ID so that a material
// destroyed elsewhere is never used. Main thread.
#include <cstdint>

class Material;

class BuiltinShaderMaterialSlot
{
public:
    constexpr BuiltinShaderMaterialSlot(int32_t kind, int32_t requiredPassCount)
        : m_Kind(kind), m_RequiredPassCount(requiredPassCount)
    {
    }

    /// The material, when the setting of the slot's kind is enabled and its shader resolves with
    /// an active sub-shader of the required passes; null otherwise.
    Material* Get();
    /// Destroys the material (tests; the player keeps it to the end).
    void Release();
    /// Forgets the material without touching it (shut-down, when the objects go).
    void Forget() { m_MaterialID = 0; }
    /// Forget as a clean-up callback of the slot `slot`: register it at start-up with the slot as
    /// the user data.
    static void ForgetSlot(void* slot) { static_cast<BuiltinShaderMaterialSlot*>(slot)->Forget(); }

private:
    Material* Cached() const;

    int32_t m_Kind;
    int32_t m_RequiredPassCount;
    int32_t m_MaterialID = 0;
};
