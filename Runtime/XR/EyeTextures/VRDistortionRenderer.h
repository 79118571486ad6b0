#pragma once
// The lens distortion view of a device that does not correct its lenses itself: each eye's grid
// from the device becomes a mesh ("DistortMesh") that covers that eye's half of the window, and
// the device view draws both eye textures through those meshes with the built-in shader
// "Hidden/VR/Internal-VRDistortion". One renderer belongs to the eye texture manager; the meshes
// are built once and again only when the device says its grid changed.
//
// The grid comes from device code: its size is held to 2..256 a side and every index is checked
// against the grid's points. Main thread.
#include <cstdint>

class Mesh;
class Material;
class RenderTexture;
struct VRDeviceCallbacks;

class VRDistortionRenderer
{
public:
    static constexpr int32_t kDefaultGridSide = 40;
    static constexpr int32_t kMinGridSide = 2;
    static constexpr int32_t kMaxGridSide = 256;
    static constexpr uint32_t kMeshHideFlags = 61;
    static constexpr uint32_t kMaterialHideFlags = 125;

    VRDistortionRenderer() = default;
    ~VRDistortionRenderer() { Release(); }
    VRDistortionRenderer(const VRDistortionRenderer&) = delete;
    VRDistortionRenderer& operator=(const VRDistortionRenderer&) = delete;

    /// The grid's columns and rows: 40 for 0, else held to 2..256.
    static void GetGridSize(const VRDeviceCallbacks& block, int32_t& columns, int32_t& rows);

    /// Finds the shader and makes the material when they are missing; builds the meshes that are
    /// missing, or both again when the device reports a changed grid.
    void UpdateMeshes(const VRDeviceCallbacks& block);
    /// Draws the two eye textures through their meshes into `target` (null: the window).
    void Draw(RenderTexture* left, RenderTexture* right, RenderTexture* target);

    /// Destroys the meshes and the material (made again by the next UpdateMeshes).
    void Release();

    /// The eye's mesh, or null (also once something else destroyed it).
    Mesh* GetMesh(int32_t eye) const;
    Material* GetMaterial() const;

private:
    void BuildMesh(const VRDeviceCallbacks& block, int32_t eye, Mesh& mesh) const;
    static Mesh* CreateMesh();

    // Objects by instance ID: the engine's clean-up deletes every remaining object before the
    // device, and with it this renderer, goes.
    int32_t m_ShaderID = 0;
    int32_t m_MaterialID = 0;
    int32_t m_MeshIDs[2] = {0, 0};
};
