#pragma once
// The process-wide registry of lens flares: a table of flare slots (one per registered LensFlare,
// and one per flare of a light) and, per registered camera, a table of fade values parallel to the
// slots. Slots are never removed, only freed and reused lowest first, and every change of the slot
// count is applied to every camera's table in the same call. Made on first use under "Renderer",
// freed by the clean-up registered at start-up (the material is an engine object and stays).
// Main thread; the visibility jobs write fade values while the main thread waits for them.
#include <cstdint>
#include <map>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Camera;
class Flare;
class Material;
class Matrix4x4f;
class Transform;

/// One flare slot.
struct FlareEntry
{
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 0.0f};
    /// World position of the owner, or, for a directional flare, its world forward direction;
    /// refreshed at every visibility update.
    Vector3f position{0.0f, 0.0f, 0.0f};
    /// Instance ID of the Flare; 0 = none.
    int32_t flare = 0;
    /// The owner's Transform, by instance ID (0 = none).
    int32_t transform = 0;
    /// The bit of the owner's layer; kept for the owners.
    uint32_t layerMask = ~0u;
    /// Layers whose colliders do not hide the flare.
    uint32_t ignoreLayers = ~0u;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = false;
};

class FlareManager
{
public:
    /// The manager, made on first use.
    static FlareManager& Get();
    /// The manager, or null before its first use and after the clean-up (leaving needs no manager).
    static FlareManager* GetIfCreated();
    /// Frees the manager if it was made (the start-up clean-up; tests).
    static void Destroy();

    /// The first free slot (or a new one), its fade value 0 in every camera's table.
    int32_t AddFlare();
    /// Writes every field of the slot but its position; `flare` may be null.
    void UpdateFlare(int32_t handle, const Flare* flare, const Transform* transform, bool directional,
        const ColorRGBAf& color, float brightness, float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
    /// Frees the slot; it keeps its values until reused.
    void DeleteFlare(int32_t handle);
    /// The camera's table, emptied and refilled with one 0 per slot. `camera` may be null.
    void AddCamera(const Camera* camera);
    void RemoveCamera(const Camera* camera);

    /// Brings the current camera's fade values up to date and draws its flares. `worldToCamera`
    /// is that camera's view matrix.
    void RenderFlares(const Matrix4x4f& worldToCamera);
    /// The fade values of the current camera: screen and ray tests run as jobs of at most ten slots.
    void UpdateVisibility();

    const dynamic_array<FlareEntry>& GetFlares() const { return m_Flares; }
    /// The slots to change in place (an owner without a Transform places its slot itself).
    dynamic_array<FlareEntry>& GetFlares() { return m_Flares; }
    /// The camera's fade table, null when the camera has none.
    const dynamic_array<float>* GetFadeValues(const Camera* camera) const;
    dynamic_array<float>* GetFadeValues(const Camera* camera);
    size_t GetCameraCount() const { return m_Cameras.size(); }
    Material* GetMaterial() const { return m_Material; }

private:
    FlareManager() = default;
    ~FlareManager();

    /// Keyed by the camera's instance ID (0 for a null camera), so the order is the cameras'.
    std::map<int32_t, dynamic_array<float>> m_Cameras;
    dynamic_array<FlareEntry> m_Flares{kMemRenderer};
    Material* m_Material = nullptr;
};
