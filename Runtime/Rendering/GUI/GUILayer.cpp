/*
 * Draws the registered GUI elements over a camera and finds the one under a screen point. Class
 * start-up creates the registry and installs a services object that forwards rectangle and hit
 * queries here. Render is the step that brings the registry up to date; HitTest then searches the
 * set as the last Render left it. Both resolve instance IDs to objects on each call and share the
 * same layer and depth helpers, so picking follows what is drawn on top.
 */
#include "Runtime/Rendering/GUI/GUILayer.h"

#include <algorithm>
#include <limits>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/GUI/GUIElement.h"
#include "Runtime/Rendering/GUI/GUIElementRegistry.h"
#include "Runtime/Rendering/GUI/GUILayerServices.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(GUILayer, 92, &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass)

namespace
{
// The ignore-raycast layer: drawn, never hit.
constexpr uint32_t kGUILayerIgnoreRaycastBit = 1u << 2;

// The registry holds IDs, not pointers, so an ID may no longer resolve; both callers skip a null
// result.
GUIElement* ResolveGUIElement(int32_t instanceID)
{
    return static_cast<GUIElement*>(ResolveReferenceOfClass(instanceID, GUIElement::GetClassTypeRecord()));
}

// An element without a GameObject counts as layer 0. A layer of 32 or more yields no bit, since
// shifting a 32-bit value that far is undefined, and so matches no mask.
uint32_t GUIElementLayerBit(const GUIElement& element)
{
    const GameObject* gameObject = element.GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    return layer < 32 ? 1u << layer : 0u;
}

// Reads the local position, so a parent's z does not shift the order. Without a Transform the
// depth is 0.
float GUIElementDepth(const GUIElement& element)
{
    const GameObject* gameObject = element.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

class InstalledGUILayerServices final : public GUILayerServices
{
public:
    Rectf GetScreenRect(const GUIElement& element, const Rectf& view) override
    {
        // The element's GetScreenRect is not a const method, while this interface passes a const
        // element; the cast bridges the two.
        return const_cast<GUIElement&>(element).GetScreenRect(view);
    }
    GUIElement* HitTest(const Camera& camera, const Vector2f& position) override
    {
        const GameObject* gameObject = camera.GetGameObjectPtr();
        const auto* layer = gameObject != nullptr
            ? static_cast<const GUILayer*>(FindComponentOfType(*gameObject, *GUILayer::GetClassTypeRecord()))
            : nullptr;
        return layer != nullptr ? layer->HitTest(position) : nullptr;
    }
};

InstalledGUILayerServices s_GUILayerServices;
} // namespace

GUILayer::GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

GUILayer::~GUILayer() = default;

void GUILayer::InitializeClass()
{
    GUIElementRegistry::Create();
    SetGUILayerServices(&s_GUILayerServices);
}

void GUILayer::CleanupClass()
{
    // The reverse of start-up: the services are withdrawn before the registry they search is
    // deleted.
    SetGUILayerServices(nullptr);
    GUIElementRegistry::Destroy();
}

void GUILayer::Render(const Camera& camera, uint32_t cullingMask, GlobalShaderState& context, const Rectf& cameraRect)
{
    (void)camera;
    GUIElementRegistry* registry = GUIElementRegistry::Get();
    if (registry == nullptr)
        return;
    // Must come before the IDs are read, or elements enabled since the last render would be
    // missing from this one and disabled ones still drawn.
    registry->ApplyPendingChanges();
    const dynamic_array<int32_t>& ids = registry->GetElementIDs();
    if (ids.empty())
        return;
    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    elements.reserve(ids.size());
    for (const int32_t id : ids)
        if (GUIElement* element = ResolveGUIElement(id))
            elements.push_back(element);
    std::sort(elements.begin(), elements.end(),
        [](const GUIElement* a, const GUIElement* b) { return GUIElementDepth(*a) < GUIElementDepth(*b); });

    GfxDevice* device = GetGfxDevice();
    // The flag is device state that outlives this call, so its old value is kept for the restore
    // after the loop.
    const bool sRGBWrite = device != nullptr && device->GetSRGBWrite();
    if (device != nullptr)
        device->SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if ((GUIElementLayerBit(*element) & cullingMask) != 0)
            element->Render(cameraRect, context);
    if (device != nullptr)
        device->SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const auto* camera = gameObject != nullptr
        ? static_cast<const Camera*>(FindComponentOfType(*gameObject, *Camera::GetClassTypeRecord()))
        : nullptr;
    const GUIElementRegistry* registry = GUIElementRegistry::Get();
    if (camera == nullptr || registry == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, camera->GetNear()));
    // Written as a negated "inside" test so that a NaN coordinate also counts as outside.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera->GetPixelRect();
    const FrameScreenServices& screen = GetFrameScreenServices();
    const Vector2f point(viewport.x * float(screen.GetScreenWidth()), viewport.y * float(screen.GetScreenHeight()));
    // A culling mask of binary 111 becomes 011: layer 2 is still drawn by Render but cannot be
    // picked.
    const uint32_t mask = camera->GetCullingMask() & ~kGUILayerIgnoreRaycastBit;
    GUIElement* hit = nullptr;
    float hitDepth = -std::numeric_limits<float>::infinity();
    for (const int32_t id : registry->GetElementIDs())
    {
        GUIElement* element = ResolveGUIElement(id);
        if (element == nullptr || (GUIElementLayerBit(*element) & mask) == 0 || !element->HitTest(point, cameraRect))
            continue;
        const float depth = GUIElementDepth(*element);
        // The null test lets the first match in whatever its depth; after that only a strictly
        // greater depth replaces it. Depths 1, 3, 3 select the second element.
        if (hit == nullptr || depth > hitDepth)
        {
            hit = element;
            hitDepth = depth;
        }
    }
    return hit;
}

template<class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(GUILayer)
