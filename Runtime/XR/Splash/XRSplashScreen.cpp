/*
 * Drives the splash through phases that Update steps through, one call per frame: the first call
 * makes the quad and may start the first scene's load with activation held back, later ones show
 * the quad, fade it, hide its root and hand over to the scene. The constructor makes just the
 * camera and the root, so timing starts with the first Update. The phases are told apart by
 * m_Started, m_Visible and times measured from that first call. Scene objects are looked up by
 * instance ID on each use, since any of them may be gone by then.
 */
#include "Runtime/XR/Splash/XRSplashScreen.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/PreloadManagerOperation.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
constexpr uint32_t kXRSplashClearSolidColor = 2;
constexpr KeyCode kXRSplashEscape = 27;
constexpr float kXRSplashRadiansToDegrees = 57.295776f;
// The quad starts in this colour and Fade starts from it too; were the two to differ, the quad
// would jump in brightness on the first fading frame.
const ColorRGBAf kXRSplashQuadColor(0.5f, 0.5f, 0.5f, 0.5f);

double XRSplashDefaultNow()
{
    return GetTimeSinceStartup();
}

AsyncOperation* XRSplashDefaultLoad(bool asynchronous)
{
    return PlayerLoadFirstScene(asynchronous);
}

void XRSplashDefaultUnload()
{
    UnloadUnusedAssets(false);
}

// Blends without clamping, so a u outside 0 to 1 would run past the end colours. Halfway, the
// quad's channels come out as 0.5 + (0 - 0.5) * 0.5 = 0.25.
ColorRGBAf XRSplashLerp(const ColorRGBAf& from, const ColorRGBAf& to, float u)
{
    return ColorRGBAf(from.r + (to.r - from.r) * u, from.g + (to.g - from.g) * u, from.b + (to.b - from.b) * u,
        from.a + (to.a - from.a) * u);
}

// ID 0 stands for no object and skips the lookup. The type is checked before the cast, since an ID
// alone does not say what kind of object it names; the null for a failed lookup is left to the
// callers to test.
GameObject* XRSplashFindGameObject(int32_t id)
{
    Object* object = id != 0 ? FindRegisteredObject(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(*GameObject::GetClassTypeRecord()) ? static_cast<GameObject*>(object)
                                                                                         : nullptr;
}

Camera* XRSplashCameraOf(GameObject* gameObject)
{
    Component* component = gameObject != nullptr ? FindComponentOfType(*gameObject, *Camera::GetClassTypeRecord()) : nullptr;
    return static_cast<Camera*>(component);
}

Transform* XRSplashTransformOf(GameObject* gameObject)
{
    return gameObject != nullptr ? GetTransformOfObject(gameObject) : nullptr;
}

// Looks among the registered objects first and loads the image when it is not there yet, so the
// first caller may pay for a load. No settings, no ID, a failed load or an object that is not a
// texture give null, on which FindSplashImage falls back to the built-in picture.
Texture* XRSplashPlayerSettingsImage()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int32_t id = settings != nullptr ? settings->GetSplashScreenSettings().m_VirtualRealitySplashScreen.m_InstanceID : 0;
    if (id == 0)
        return nullptr;
    Object* object = FindRegisteredObject(id);
    if (object == nullptr)
        object = LoadObjectForInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(*Texture::GetClassTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
}

// Every vertex of the quad's own mesh in one colour.
void XRSplashColorQuad(GameObject& quad, const ColorRGBAf& color)
{
    // Overwrites the colours of whatever mesh the filter refers to, so it must run after MakeQuad
    // has given the quad its own copy. Without a filter or a mesh it does nothing.
    Component* filter = FindComponentOfType(quad, *MeshFilter::GetClassTypeRecord());
    Object* object = filter != nullptr ? FindRegisteredObject(static_cast<MeshFilter*>(filter)->GetSharedMesh()) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(*Mesh::GetClassTypeRecord()))
        return;
    Mesh& mesh = static_cast<Mesh&>(*object);
    dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
    colors.resize_initialized(mesh.GetVertexCount(), color);
    mesh.SetColors(colors.data(), uint32_t(colors.size()));
}
} // namespace

XRSplashScreen::XRSplashScreen(const XRSplashSettings& settings, const XRSplashServices& services)
    : m_Settings(settings), m_Services(services)
{
    // Missing services are filled in one by one, so a caller can replace the clock alone and keep
    // the default loading. After this the three pointers are set, and the other methods call them
    // without a test.
    if (m_Services.now == nullptr)
        m_Services.now = &XRSplashDefaultNow;
    if (m_Services.loadFirstScene == nullptr)
        m_Services.loadFirstScene = &XRSplashDefaultLoad;
    if (m_Services.unloadUnusedAssets == nullptr)
        m_Services.unloadUnusedAssets = &XRSplashDefaultUnload;
    m_WaitForLoad = settings.waitForFirstScene;
    m_DisplayDuration = settings.displayDuration;
    m_FadeDuration = settings.fadeDuration;

    GameObject* cameraObject = &CreateGameObject("camera", {"Transform", "Camera"});
    m_CameraID = cameraObject->GetInstanceID();
    if (Transform* transform = XRSplashTransformOf(cameraObject))
        transform->SetPosition(settings.cameraPosition);
    if (Camera* camera = XRSplashCameraOf(cameraObject))
    {
        camera->SetClearFlags(kXRSplashClearSolidColor);
        // A splash image of the game's own draws on a clear background.
        camera->SetBackgroundColor(XRSplashPlayerSettingsImage() != nullptr ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f)
                                                                            : settings.backgroundColor);
    }
    GameObject* rootObject = &CreateGameObject("SplashRootObject", {"Transform"});
    m_RootID = rootObject->GetInstanceID();
    if (Transform* root = XRSplashTransformOf(rootObject))
    {
        // The root shares the camera's place; the distance to the viewer comes later, as the
        // quad's offset under the root.
        const Transform* camera = XRSplashTransformOf(cameraObject);
        root->SetPosition(camera != nullptr ? camera->GetPosition() : settings.cameraPosition);
    }
    // Modes other than 1 leave the root as it was placed, so the quad stays put while the head
    // turns.
    m_Follow = settings.followMode == 1;
}

// Covers a splash destroyed before it has run to its end. Update clears the pointer after its own
// Release, so the operation is not released twice. The scene objects are not destroyed here.
XRSplashScreen::~XRSplashScreen()
{
    if (m_LoadOperation != nullptr)
        m_LoadOperation->Release();
}

GameObject* XRSplashScreen::GetCamera() const
{
    return XRSplashFindGameObject(m_CameraID);
}

GameObject* XRSplashScreen::GetRoot() const
{
    return XRSplashFindGameObject(m_RootID);
}

GameObject* XRSplashScreen::GetQuad() const
{
    return XRSplashFindGameObject(m_QuadID);
}

double XRSplashScreen::Now() const
{
    return m_Services.now();
}

// Can be asked before a splash exists. The image is looked for only when the engine splash is off,
// and that lookup may load it.
bool XRSplashScreen::GetHasSplash()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && settings->GetSplashScreenSettings().GetShowSplashScreen())
        return true;
    return XRSplashPlayerSettingsImage() != nullptr;
}

// Keeps the picture's proportions: 200 by 100 has aspect 2 and gives 1 by 0.5, while 100 by 200
// gives 0.5 by 1. A width or height of zero or less gives a unit square, which also keeps zero out
// of the division.
Vector2f XRSplashScreen::GetQuadSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return Vector2f(1.0f, 1.0f);
    const float aspect = float(width) / float(height);
    return aspect > 1.0f ? Vector2f(1.0f, 1.0f / aspect) : Vector2f(aspect, 1.0f);
}

Texture* XRSplashScreen::FindSplashImage()
{
    if (Texture* image = XRSplashPlayerSettingsImage())
        return image;
    return static_cast<Texture*>(GetBuiltinResourceByPath(Texture2D::GetClassTypeRecord(), core::string("QueltSplash-cube.png")));
}

// Called once, by the first Update. Without an image it returns before making anything: m_QuadID
// stays 0 and the splash runs its time with the background alone.
void XRSplashScreen::MakeQuad()
{
    Texture* image = FindSplashImage();
    if (image == nullptr)
        return;
    const Vector2f size = GetQuadSize(image->GetWidth(), image->GetHeight());
    const float position[3] = {0.0f, 0.0f, 3.0f};
    const float extent[2] = {size.x, size.y};
    // The device may show the splash itself: then only it does, and the eyes see none.
    const bool deviceShows = GetVRDeviceInterface().ShowDeviceSplash(reinterpret_cast<void*>(image->GetNativeTexturePtr()), position, extent);
    GameObject* quadObject = &CreateGameObject("Quad", {"Transform", "MeshFilter", "MeshRenderer"});
    m_QuadID = quadObject->GetInstanceID();
    Transform* quad = XRSplashTransformOf(quadObject);
    if (quad != nullptr)
    {
        // The quad hangs under the root, so its local offset makes it swing around the viewer when
        // FollowHead turns the root.
        quad->SetParent(XRSplashTransformOf(GetRoot()), Transform::kWorldPositionStays);
        quad->SetLocalPosition(Vector3f(0.0f, 0.0f, m_Settings.distance));
        quad->SetLocalScale(Vector3f(deviceShows ? size.x * 0.5f : size.x, size.y, 1.0f));
    }
    if (deviceShows)
    {
        if (Camera* camera = XRSplashCameraOf(GetCamera()))
            camera->SetStereoTargetEye(0);
    }
    MeshFilter* filter = static_cast<MeshFilter*>(FindComponentOfType(*quadObject, *MeshFilter::GetClassTypeRecord()));
    Mesh* builtin = static_cast<Mesh*>(GetBuiltinResourceByPath(Mesh::GetClassTypeRecord(), core::string("Quad.fbx")));
    if (filter != nullptr && builtin != nullptr)
    {
        // The splash fades its vertex colours: it does so on a copy of its own, never on the
        // built-in quad that every other user shares.
        filter->SetMesh(InstantiateMeshForOwner(builtin, quadObject));
        XRSplashColorQuad(*quadObject, kXRSplashQuadColor);
    }
    MeshRenderer* renderer = static_cast<MeshRenderer*>(FindComponentOfType(*quadObject, *MeshRenderer::GetClassTypeRecord()));
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/Internal-GUITexture")) : nullptr;
    if (renderer != nullptr && shader != nullptr)
    {
        Material* material = Material::CreateMaterial(shader, kMaterialHideFlags);
        material->SetTexture(PropertyNameToId("_MainTex"), image);
        renderer->SetMaterial(material->GetInstanceID(), 0);
    }
}

// Sets the colours for the overall progress u instead of stepping them, so uneven or skipped
// frames do not add up to an error. At 1 both the quad and the background are transparent black.
void XRSplashScreen::Fade(float u)
{
    if (Transform* quad = FindGameObjectByPath("Quad"))
    {
        if (GameObject* gameObject = quad->GetGameObjectPtr())
            XRSplashColorQuad(*gameObject, XRSplashLerp(kXRSplashQuadColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), u));
    }
    if (Camera* camera = XRSplashCameraOf(GetCamera()))
    {
        camera->SetClearFlags(kXRSplashClearSolidColor);
        camera->SetBackgroundColor(XRSplashLerp(m_Settings.backgroundColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), u));
    }
}

// Turns the root lazily after the head. The first call snaps it to the head's direction; later
// calls take a share of the remaining turn, m_FollowBlend, which itself speeds up and slows down
// with the angle between the two.
void XRSplashScreen::FollowHead(double now)
{
    Transform* camera = XRSplashTransformOf(GetCamera());
    Transform* root = XRSplashTransformOf(GetRoot());
    if (camera == nullptr || root == nullptr)
        return;
    const float dt = float(now - m_LastFollowTime);
    m_LastFollowTime = now;
    const Quaternionf cameraRotation = camera->GetRotation();
    const Quaternionf rootRotation = root->GetRotation();
    Quaternionf target = cameraRotation;
    if (!m_FollowStarted)
    {
        m_FollowStarted = true;
    }
    else
    {
        // The angle lies between the two forward directions, so rolling the head alone gives 0.
        // Rounding can push the dot product just past 1, where acos gives NaN; the clamp prevents
        // that.
        const Vector3f forward(0.0f, 0.0f, 1.0f);
        const Vector3f a = RotateVectorByQuat(cameraRotation, forward);
        const Vector3f b = RotateVectorByQuat(rootRotation, forward);
        const float cosine = std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0f, 1.0f);
        const float angle = std::acos(cosine) * kXRSplashRadiansToDegrees;
        // From 7.5 degrees up the speed grows by 0.05 per second; below that it falls by 0.05
        // times the angle, such as 0.2 per second at 4 degrees. At a steady 20 degrees from rest,
        // the speed reaches its limit of 0.05 after one second and the blend its own limit of 0.05
        // about half a second later.
        m_FollowSpeed += (angle < kFollowAngleDegrees ? -kFollowLimit * angle : kFollowLimit) * dt;
        m_FollowSpeed = std::clamp(m_FollowSpeed, -kFollowLimit, kFollowLimit);
        m_FollowBlend += m_FollowSpeed * dt;
        // When the blend has run down to 0 the speed is cleared with it; left negative, it would
        // have to be worked off before the quad could follow again.
        if (m_FollowBlend < 0.0f)
        {
            m_FollowBlend = 0.0f;
            m_FollowSpeed = 0.0f;
        }
        else if (m_FollowBlend > kFollowLimit)
            m_FollowBlend = kFollowLimit;
        // The blend is the share of the turn taken in this call, at most 0.05: rotations 20
        // degrees apart close by 1 degree.
        target = Slerp(rootRotation, cameraRotation, m_FollowBlend);
    }
    // The quad never rolls with the head.
    Vector3f euler = QuaternionToEuler(target, kOrderZXY);
    euler.z = 0.0f;
    const Quaternionf level = EulerToQuaternion(euler, kOrderZXY);
    // The root stays at the head and turns; the quad's own offset keeps it the distance in front.
    // Moving the root that distance as well would push the quad out to twice it at the first
    // follow.
    root->SetLocalPosition(camera->GetPosition());
    root->SetLocalRotation(level);
}

// Forgets the scene objects without destroying them. With the camera's ID at 0, a further Update
// ends at its camera check, so the first scene is not loaded a second time.
void XRSplashScreen::Finish()
{
    m_CameraID = 0;
    m_RootID = 0;
    m_QuadID = 0;
    GetVRDeviceInterface().HideDeviceSplash();
}

bool XRSplashScreen::Update()
{
    // Comes before the phases, so Escape works in each of them, even while a load is awaited. A
    // load operation still held at this point is released by the destructor.
    if (m_Settings.quitOnEscape)
    {
        InputManager* input = GetInputManagerPtr();
        if (input != nullptr && (input->GetKey(kXRSplashEscape) || input->GetKeyDown(kXRSplashEscape)))
        {
            input->quitRequested = true;
            input->quitRequestedSecondary = true;
            return false;
        }
    }
    if (GetCamera() == nullptr)
        return false;
    // Read once, so that the whole frame is judged by one time. It is read before the quad is made
    // and the load is started, so what those take counts towards the display duration.
    const double now = Now();
    if (!m_Started)
    {
        MakeQuad();
        if (m_WaitForLoad)
        {
            // Held back from activating, so that the new scene cannot replace the splash's objects
            // before the splash has had its time.
            m_LoadOperation = m_Services.loadFirstScene(true);
            if (m_LoadOperation != nullptr)
                m_LoadOperation->SetAllowSceneActivation(false);
        }
        m_Started = true;
        m_StartTime = now;
        // The fade lies inside the display time, not after it. Starting at 10 s with 4.5 s of
        // display and 1 s of fade, it begins at 13.5 s and ends at 14.5 s; without a fade both
        // times are 14.5 s.
        m_FadeStart = now + m_DisplayDuration - m_FadeDuration;
        m_EndTime = m_FadeStart + m_FadeDuration;
        m_LastFollowTime = now;
        return true;
    }
    // The head is followed in this phase alone, so the quad stops turning when the fade begins.
    if (now < m_FadeStart)
    {
        if (m_Visible && m_Follow)
            FollowHead(now);
        return true;
    }
    if (m_Visible)
    {
        if (m_FadeDuration > 0.0)
        {
            // Runs from 0 at m_FadeStart to 1 at m_EndTime: with the end at 14.5 s and a 1 s fade,
            // 14.0 s gives 1 - 0.5 / 1 = 0.5. The enclosing test keeps a fade of zero length out
            // of this division.
            const double u = 1.0 - (m_EndTime - now) / m_FadeDuration;
            if (u <= 1.0)
            {
                Fade(float(u));
                return true;
            }
            // The last fading frame came before the end: the splash leaves wholly faded, not
            // with what was left of the fade at that frame.
            Fade(1.0f);
        }
        // A load held back from activation counts as loaded once its preload is performed, without
        // waiting for IsDone, because activation is allowed only after this test has passed. A
        // null operation counts as loaded too.
        const PreloadManagerOperation* preload = dynamic_cast<const PreloadManagerOperation*>(m_LoadOperation);
        const bool loaded = m_LoadOperation == nullptr || m_LoadOperation->IsDone()
            || (preload != nullptr && preload->GetState() == kPreloadOperationPerformed);
        if (!m_WaitForLoad || loaded)
        {
            // The quad goes with its root, while the camera, which is not under the root, stays
            // active. The hand-over follows in the next update.
            if (GameObject* root = GetRoot())
                root->Deactivate(0);
            m_Visible = false;
        }
        return true;
    }
    if (m_WaitForLoad)
    {
        // The held load may now activate its scene, and the splash goes on answering true until
        // the operation is done. With no operation it finishes at once.
        if (m_LoadOperation != nullptr)
        {
            m_LoadOperation->SetAllowSceneActivation(true);
            if (!m_LoadOperation->IsDone())
                return true;
        }
        Finish();
        if (m_LoadOperation != nullptr)
        {
            m_LoadOperation->Release();
            m_LoadOperation = nullptr;
        }
        return false;
    }
    // Without waiting, nothing has been loaded yet: the splash lets go of its objects, unused
    // assets are unloaded, and the first scene then loads synchronously within this call.
    Finish();
    m_Services.unloadUnusedAssets();
    m_Services.loadFirstScene(false);
    return false;
}
