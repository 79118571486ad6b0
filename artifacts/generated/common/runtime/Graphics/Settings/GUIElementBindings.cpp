// The internal calls of RectOffset and of the legacy screen-space GUI components.
//
// A managed RectOffset owns one native RectOffset, made zeroed by Init and freed by Cleanup, whose
// address it keeps in its first field; every other offset call raises NullReferenceException
// "GetRef" when that address is missing. The components are engine-object wrappers: a missing
// receiver raises an empty NullReferenceException. Where an element sits on the screen, and which
// element a camera's GUI layer finds under a point, is the GUI layer's answer (GUILayerServices);
// the view an element is placed in and the edge rule of the element hit test are decided here.
#include <cstdint>
#include <new>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/GUI/GUIElement.h"
#include "Runtime/Rendering/GUI/GUILayerServices.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
RectOffset& RectOffsetGetRef(ScriptingObjectPtr self)
{
    return NativeRefOrRaise<RectOffset>(self);
}

void RectOffset_Init(ScriptingObjectPtr self)
{
    void* block = AllocateMemory(sizeof(RectOffset), alignof(RectOffset), kMemNewDelete);
    ConnectWrapperToNative(self, new (block) RectOffset());
}

void RectOffset_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    RectOffset* offset = static_cast<RectOffset*>(GetWrapperNativePointer(self));
    if (offset == nullptr)
        return;
    FreeMemory(offset, kMemNewDelete);
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
}

int32_t RectOffset_get_left(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).left;
}
void RectOffset_set_left(ScriptingObjectPtr self, int32_t value)
{
    RectOffsetGetRef(self).left = value;
}
int32_t RectOffset_get_right(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).right;
}
void RectOffset_set_right(ScriptingObjectPtr self, int32_t value)
{
    RectOffsetGetRef(self).right = value;
}
int32_t RectOffset_get_top(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).top;
}
void RectOffset_set_top(ScriptingObjectPtr self, int32_t value)
{
    RectOffsetGetRef(self).top = value;
}
int32_t RectOffset_get_bottom(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).bottom;
}
void RectOffset_set_bottom(ScriptingObjectPtr self, int32_t value)
{
    RectOffsetGetRef(self).bottom = value;
}
int32_t RectOffset_get_horizontal(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).GetHorizontal();
}
int32_t RectOffset_get_vertical(ScriptingObjectPtr self)
{
    return RectOffsetGetRef(self).GetVertical();
}

void RectOffset_INTERNAL_CALL_Add(ScriptingObjectPtr self, const Rectf* rect, Rectf* value)
{
    *value = RectOffsetGetRef(self).Add(*rect);
}
void RectOffset_INTERNAL_CALL_Remove(ScriptingObjectPtr self, const Rectf* rect, Rectf* value)
{
    *value = RectOffsetGetRef(self).Remove(*rect);
}

// The rectangle an element is placed in: the camera's pixel rectangle, or the whole screen when no
// camera (or a destroyed one) is given.
Rectf GUIElementViewRect(ScriptingObjectPtr camera)
{
    if (const Camera* native = NativeOrNull<Camera>(camera))
        return native->GetPixelRect();
    const ScriptPlatformServices& platform = GetScriptPlatformServices();
    return Rectf(0.0f, 0.0f, float(platform.GetScreenWidth()), float(platform.GetScreenHeight()));
}

// The view is taken before the receiver is looked at, so a destroyed element still asks for it.
bool GUIElement_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* screenPosition, ScriptingObjectPtr camera)
{
    const Rectf view = GUIElementViewRect(camera);
    const GUIElement& element = NativeOrRaise<GUIElement>(self);
    // Left and bottom edges belong to the element, right and top edges do not.
    return GetGUILayerServices().GetScreenRect(element, view).Contains(Vector2f(screenPosition->x, screenPosition->y));
}

void GUIElement_INTERNAL_CALL_GetScreenRect(ScriptingObjectPtr self, ScriptingObjectPtr camera, Rectf* value)
{
    const GUIElement& element = NativeOrRaise<GUIElement>(self);
    *value = GetGUILayerServices().GetScreenRect(element, GUIElementViewRect(camera));
}

GUITexture& GUITextureOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<GUITexture>(self);
}

void GUITexture_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = GUITextureOrRaise(self).GetColor();
}

void GUITexture_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    GUITexture& texture = GUITextureOrRaise(self);
    texture.SetColor(*value);
    texture.RefreshPropertySheet();
}

ScriptingObjectPtr GUITexture_get_texture(ScriptingObjectPtr self)
{
    // Only a texture comes back: a stored reference to an object of another class reads as none.
    return GetOrCreateManagedWrapper(GUITextureOrRaise(self).GetTexture());
}

void GUITexture_set_texture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    GUITextureOrRaise(self).SetTexture(NativeOrNull<Texture>(texture));
}

void GUITexture_INTERNAL_get_pixelInset(ScriptingObjectPtr self, Rectf* value)
{
    *value = GUITextureOrRaise(self).GetPixelInset();
}

void GUITexture_INTERNAL_set_pixelInset(ScriptingObjectPtr self, const Rectf* value)
{
    GUITextureOrRaise(self).SetPixelInset(*value);
}

// A copy: changing the offset leaves the element's borders until it is assigned back.
ScriptingObjectPtr GUITexture_get_border(ScriptingObjectPtr self)
{
    GUITextureOrRaise(self);
    // The managed object comes first, so that nothing native is held while the runtime allocates
    // (and may collect); the receiver is then looked up again.
    ScriptingObjectPtr offset = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreRowRectOffset));
    if (offset == nullptr)
        return nullptr;
    const GUITexture& texture = GUITextureOrRaise(self);
    RectOffset* borders = new (AllocateMemory(sizeof(RectOffset), alignof(RectOffset), kMemNewDelete)) RectOffset();
    borders->left = texture.GetLeftBorder();
    borders->right = texture.GetRightBorder();
    borders->top = texture.GetTopBorder();
    borders->bottom = texture.GetBottomBorder();
    ConnectWrapperToNative(offset, borders);
    return offset;
}

// The offset is checked before the receiver.
void GUITexture_set_border(ScriptingObjectPtr self, ScriptingObjectPtr offset)
{
    const RectOffset& borders = RectOffsetGetRef(offset);
    GUITextureOrRaise(self).SetBorders(borders.left, borders.right, borders.top, borders.bottom);
}

// No native GUI layer class exists yet: the receiver is taken as the component it is, and the
// camera beside it answers through the GUI layer's services.
ScriptingObjectPtr GUILayer_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f* screenPosition)
{
    const Component& layer = NativeOrRaise<Component>(self);
    const GameObject* gameObject = layer.GetGameObjectPtr();
    const Camera* camera = gameObject != nullptr
        ? static_cast<const Camera*>(FindComponentOfType(*gameObject, *Camera::GetClassTypeRecord()))
        : nullptr;
    if (camera == nullptr)
        return nullptr;
    return GetOrCreateManagedWrapper(GetGUILayerServices().HitTest(*camera, Vector2f(screenPosition->x, screenPosition->y)));
}
} // namespace

#include "GUIElementBindings.gen.h"
