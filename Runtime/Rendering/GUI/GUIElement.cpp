/*
 * Links a GUI element to the element registry and answers point tests. Enabling and disabling only
 * queue the instance ID; the rectangle itself comes from the derived class's GetScreenRect.
 */
#include "Runtime/Rendering/GUI/GUIElement.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/GUI/GUIElementRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(GUIElement, 133)

GUIElement::GUIElement(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

GUIElement::~GUIElement() = default;

void GUIElement::AddToManager()
{
    // Without a registry the request is dropped, not kept for later.
    if (GUIElementRegistry* registry = GUIElementRegistry::Get())
        registry->QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (GUIElementRegistry* registry = GUIElementRegistry::Get())
        registry->QueueRemove(GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    // A rectangle at x 10 of width 5 takes 10 but not 15, so a neighbour starting at 15 claims
    // that edge alone.
    const Rectf rect = GetScreenRect(cameraRect);
    // Every comparison with a NaN is false: such a point or rectangle misses.
    return rect.x <= point.x && point.x < rect.x + rect.width && rect.y <= point.y && point.y < rect.y + rect.height;
}

template<class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(GUIElement)
