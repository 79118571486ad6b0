/*
 * Forwards script clip calls to the clip state held by the current GUI state. Calls that alter the
 * stack or its matrix pass that state's event along with their arguments, while the queries read
 * the clip state alone and write structs through an out pointer. Every call looks the state up
 * anew, so nothing is cached between calls. The generated header included last shares this
 * translation unit, which lets it reach the functions of the unnamed namespace.
 */
#include "Runtime/IMGUI/Scripting/GUIClipBindings.h"

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/ManagedExceptions.h"

namespace
{
// Turns a missing current state into a managed null reference exception. The dereference after it
// relies on the raise not returning.
GUIState& ClipGUIStateOrRaise()
{
    GUIState* state = GetCurrentGUIState();
    if (state == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *state;
}

void GUIClip_INTERNAL_CALL_Internal_Push(const Rectf* screenRect, Vector2f* scrollOffset, const Vector2f* renderOffset, bool resetOffset)
{
    GUIState& state = ClipGUIStateOrRaise();
    // Clip state and event come from one lookup, so both belong to the same display's state.
    state.GetClipState().Push(state.GetEvent(), *screenRect, *scrollOffset, *renderOffset, resetOffset);
}

void GUIClip_Internal_Pop()
{
    GUIState& state = ClipGUIStateOrRaise();
    // Takes the event as Push does; a pop is meant to match an earlier push on the same state.
    state.GetClipState().Pop(state.GetEvent());
}

int32_t GUIClip_Internal_GetCount()
{
    return ClipGUIStateOrRaise().GetClipState().GetCount();
}

void GUIClip_INTERNAL_CALL_GetTopRect(Rectf* value)
{
    *value = ClipGUIStateOrRaise().GetClipState().GetTopRect();
}

bool GUIClip_get_enabled()
{
    return ClipGUIStateOrRaise().GetClipState().GetEnabled();
}

void GUIClip_INTERNAL_CALL_Clip_Vector2(const Vector2f* point, Vector2f* value)
{
    *value = ClipGUIStateOrRaise().GetClipState().ClipPoint(*point);
}

void GUIClip_INTERNAL_CALL_Internal_Clip_Rect(const Rectf* rect, Rectf* value)
{
    *value = ClipGUIStateOrRaise().GetClipState().ClipRect(*rect);
}

void GUIClip_INTERNAL_CALL_Unclip_Vector2(const Vector2f* point, Vector2f* value)
{
    *value = ClipGUIStateOrRaise().GetClipState().UnclipPoint(*point);
}

void GUIClip_INTERNAL_CALL_Unclip_Rect(const Rectf* rect, Rectf* value)
{
    *value = ClipGUIStateOrRaise().GetClipState().UnclipRect(*rect);
}

void GUIClip_INTERNAL_get_topmostRect(Rectf* value)
{
    *value = ClipGUIStateOrRaise().GetClipState().GetTopmostRect();
}

void GUIClip_Reapply()
{
    GUIState& state = ClipGUIStateOrRaise();
    state.GetClipState().Reapply(state.GetEvent());
}

void GUIClip_INTERNAL_CALL_GetMatrix(Matrix4x4f* value)
{
    *value = ClipGUIStateOrRaise().GetClipState().GetMatrix();
}

void GUIClip_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix)
{
    GUIState& state = ClipGUIStateOrRaise();
    state.GetClipState().SetMatrix(state.GetEvent(), *matrix);
}

void GUIClip_INTERNAL_CALL_SetTransform(const Matrix4x4f* transform, const Rectf* clipRect)
{
    GUIState& state = ClipGUIStateOrRaise();
    // Matrix and clip rectangle go down in one call, unlike SetMatrix, which passes a matrix only.
    state.GetClipState().SetTransform(state.GetEvent(), *transform, *clipRect);
}

void GUIClip_INTERNAL_get_visibleRect(Rectf* value)
{
    *value = ClipGUIStateOrRaise().GetClipState().GetVisibleRect();
}

void GUIClip_Internal_GetAbsoluteMousePosition(Vector2f* value)
{
    *value = ClipGUIStateOrRaise().GetClipState().GetAbsoluteMousePosition();
}
} // namespace

#include "GUIClipBindings.gen.h"
