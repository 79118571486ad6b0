/*
 * Draws every prototype's mesh with its billboard materials into one shared atlas texture, seen
 * from the current view angles, using a hidden camera that is driven by hand. The constructor
 * fixes the atlas layout and creates the texture and camera; UpdateImposters then redraws the
 * whole atlas whenever an angle has moved far enough. It turns the camera once, clears once, and
 * lets RenderPrototypeImposter place the camera and viewport for each cell. The global render
 * state is saved before the drawing and restored after it, because this may run in the middle of
 * another camera's work.
 */
#include "Runtime/Terrain/Trees/TreeImposterRenderer.h"

#include <algorithm>
#include <limits>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderStateSnapshot.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

namespace
{
constexpr uint32_t kTreeImposterHideFlags = 61;
/// Degrees a radian, as the float the imposter camera is turned by.
constexpr float kTreeImposterDegreesPerRadian = 57.2957763671875f;
/// Clear modes of the camera: colour and depth, or nothing.
constexpr uint32_t kTreeImposterClearSolid = 2;
constexpr uint32_t kTreeImposterClearNothing = 4;
constexpr int32_t kTreeImposterDepthBits16 = 1;

// Without quality settings this answers false, so soft vegetation passes are skipped.
bool SoftVegetationOn()
{
    const QualitySettings* quality = GetQualitySettingsForReading();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}
} // namespace

// The last angles start at infinity, which counts as never drawn, so the first UpdateImposters
// call does not take the atlas as up to date.
TreeImposterRenderer::TreeImposterRenderer(const TreeDatabase& database)
    : m_Database(database), m_Layout(ComputeTreeImposterAtlasLayout(database.GetPrototypeData())),
      m_LastAngleX(std::numeric_limits<float>::infinity()), m_LastAngleY(std::numeric_limits<float>::infinity())
{
    // Without prototype records there is nothing to draw, and a texture of width 0 cannot exist.
    if (m_Layout.width <= 0)
        return;
    m_Atlas = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    if (m_Atlas != nullptr)
    {
        m_Atlas->SetHideFlags(kTreeImposterHideFlags);
        m_Atlas->SetName("Tree Imposter Texture");
        m_Atlas->SetWidth(m_Layout.width);
        m_Atlas->SetHeight(TreeImposterAtlasLayout::kCellHeight);
        m_Atlas->SetColorFormat(kRTFormatColor8888);
        m_Atlas->SetDepthFormat(kTreeImposterDepthBits16);
        m_Atlas->SetMipMap(true);
        m_Atlas->SetSRGBReadWrite(false);
        m_Atlas->ApplyLoadedState(0);
        // Size, formats and mip setting are given before this call, since the device texture is
        // created from them.
        m_Atlas->Create();
        m_Atlas->SetMipMapBias(-1.0f);
    }

    m_CameraObject = &CreateGameObjectWithHideFlags("Imposter Camera", true, kTreeImposterHideFlags, {"Transform", "Camera"});
    m_Camera = static_cast<Camera*>(FindComponentOfType(*m_CameraObject, *Camera::GetClassTypeRecord()));
    if (m_Camera != nullptr)
    {
        m_Camera->SetTargetTexture(m_Atlas);
        m_Camera->SetClearFlags(kTreeImposterClearSolid);
        // Alpha 0 leaves the texels around a tree transparent in the atlas.
        m_Camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
        m_Camera->SetOrthographic(true);
        // No layer is culled in and the camera stays disabled: it supplies only view, projection
        // and target, while the meshes are drawn explicitly.
        m_Camera->SetCullingMask(0);
        m_Camera->SetEnabled(false);
        m_Camera->SetHDR(false);
    }
    // In play mode the camera object has to outlive scene loads, as this renderer keeps a pointer
    // to it.
    if (IsWorldPlaying())
        if (NativeSceneManager* scenes = GetNativeSceneManager())
            scenes->DontDestroyOnLoad(m_CameraObject);
}

TreeImposterRenderer::~TreeImposterRenderer()
{
    // The camera goes first, while the texture it targets still exists.
    if (m_CameraObject != nullptr)
        DestroyObject(m_CameraObject);
    if (m_Atlas != nullptr)
        DestroyObjectInstance(m_Atlas);
}

// Returns true only when the atlas was redrawn; false covers both unchanged angles and a missing
// camera, transform or device.
bool TreeImposterRenderer::UpdateImposters(float angleX, float angleY)
{
    const bool created = m_Atlas != nullptr && m_Atlas->IsCreated();
    if (!TreeImpostersNeedRendering(created, m_LastAngleX, m_LastAngleY, angleX, angleY))
        return false;
    m_LastAngleX = angleX;
    m_LastAngleY = angleY;
    Transform* transform = m_CameraObject != nullptr ? m_CameraObject->GetTransform() : nullptr;
    GfxDevice* device = GetGfxDevice();
    if (m_Camera == nullptr || transform == nullptr || device == nullptr)
        return false;

    // Opens a frame only when none is running, and remembers that, so that a frame begun by the
    // caller is not ended here.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    transform->SetLocalEulerAngles(
        Vector3f(angleX * kTreeImposterDegreesPerRadian, angleY * kTreeImposterDegreesPerRadian, 0.0f),
        kDefaultRotationOrder);
    // Read after the turn, so that it carries the orientation the imposters are about to be drawn
    // with.
    m_BillboardCameraMatrix = m_Camera->GetCameraToWorldMatrix();

    // The camera being culled goes on rendering after this: its state comes back whole.
    GlobalShaderState& shaderState = GetGlobalShaderState();
    RenderStateSnapshot saved;
    SaveRenderState(saved, shaderState.GetGlobalSheet());
    // The previous update left the viewport on its last cell and clearing switched off. Both are
    // reset so that the clear covers the whole atlas.
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    m_Camera->SetClearFlags(kTreeImposterClearSolid);
    m_Camera->SetupCurrent(shaderState);
    m_Camera->SetupClearColor(false);
    if (const RenderSettings* settings = GetRenderSettings())
        settings->SetupAmbient();

    const dynamic_array<TreePrototypeData>& prototypes = m_Database.GetPrototypeData();
    // The layout dates from construction while the database can rebuild its records later, so the
    // smaller count keeps both lists in range.
    const size_t count = std::min(prototypes.size(), m_Layout.cells.size());
    for (size_t i = 0; i < count; ++i)
        RenderPrototypeImposter(m_Layout.cells[i], prototypes[i]);

    // Must come after the last cell and before the frame ends, as each cell changes the view,
    // projection and material state.
    RestoreRenderState(saved, shaderState.GetGlobalSheet());
    if (beganFrame)
        device->EndFrame();
    return true;
}

// Draws one prototype into its cell and relies on UpdateImposters having turned the camera,
// cleared the atlas and saved the render state. A prototype without billboard materials or a
// resolvable mesh leaves its cell at the clear colour.
void TreeImposterRenderer::RenderPrototypeImposter(const Rectf& cell, const TreePrototypeData& prototype)
{
    if (prototype.billboardMaterials.empty() || m_Camera == nullptr)
        return;
    Mesh* mesh = static_cast<Mesh*>(ResolveReferenceOfClass(prototype.mesh, Mesh::GetClassTypeRecord()));
    Transform* transform = m_CameraObject->GetTransform();
    if (mesh == nullptr || transform == nullptr)
        return;
    // Far enough back along the view that the whole tree lies in front of the near plane.
    transform->SetPosition(Vector3f(0.0f, prototype.billboardTop - prototype.billboardHeight * 0.5f, 0.0f));
    const Vector3f back = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    transform->SetPosition(transform->GetPosition() + back * (2.0f * (prototype.billboardHeight + prototype.billboardWidth)));

    // Clearing again here could wipe the cells already drawn.
    m_Camera->SetClearFlags(kTreeImposterClearNothing);
    m_Camera->SetNormalizedViewportRect(cell);
    m_Camera->SetAspect(std::min(prototype.billboardAspect, 1.0f));
    // The orthographic size is half the visible height. A tree 8 wide and 12 high with aspect
    // 0.667 gets 6, a view 12 high and 8 wide. One 20 wide and 10 high has its aspect capped at 1
    // and gets 10, a 20 by 20 view that still holds its full width.
    m_Camera->SetOrthographicSize(0.5f * std::max(prototype.billboardWidth, prototype.billboardHeight));
    GlobalShaderState& shaderState = GetGlobalShaderState();
    m_Camera->SetupViewProjectionForRendering(shaderState, Camera::kSetupRenderTargets);

    const bool softVegetation = SoftVegetationOn();
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    for (size_t i = 0; i < prototype.billboardMaterials.size(); ++i)
    {
        // The position in this list is also the index handed to DrawMeshNow, so a null entry is
        // skipped in place and the later materials keep their numbers.
        Material* material = prototype.billboardMaterials[i];
        if (material == nullptr)
            continue;
        for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
        {
            const ShaderPass* state = material->GetActiveSubShaderPass(pass);
            if (state != nullptr && (state->GetPassFlags() & kShaderPassFlagSoftVegetation) != 0 && !softVegetation)
                continue;
            const uint32_t channels = material->SetPass(pass, shaderState);
            // Nothing applied: the pass cannot draw.
            if (channels == ~0u)
                continue;
            // Has to follow SetPass directly: it draws with the pass just applied and the vertex
            // channels that pass returned. The tree stands at the origin unrotated, since the
            // camera alone carries the view angle.
            DrawMeshNow(channels, *mesh, int32_t(i), Vector3f(0.0f, 0.0f, 0.0f), identity);
        }
    }
}
