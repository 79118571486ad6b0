/*
 * Carries the script class GUI's calls over to the current GUI state, which is looked up anew on
 * each call and raises a managed null reference when there is none. Controls copy their managed
 * content into a temporary native GUIContent and then pass it on with the state and the style.
 * Both kinds of window go through DoGUIWindowBinding, which packs the arguments into one
 * declaration. Colours, flags and depth are plain fields of the state, so a change affects
 * whatever reads them later in the same pass.
 */
#include "Runtime/IMGUI/Scripting/GUIBindings.h"

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindowState.h"
#include "Runtime/IMGUI/Skin/GUIMaterials.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIControls.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Materials/Material.h"

namespace
{
// The reference belongs to the state that is current now, so callers fetch it per call and do not
// keep it.
GUIState& GUIStateOrRaise()
{
    GUIState* state = GetCurrentGUIState();
    if (state == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *state;
}

// Turns a null style into a managed exception at the binding, so the native controls can take a
// reference.
const GUIStyle& StyleOrRaise(const GUIStyle* style)
{
    if (style == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *style;
}

// A field of a managed object by name; null when the class has none.
template <class Value>
Value* ManagedFieldOf(ScriptingObjectPtr object, const char* name)
{
    // Looks the field up by name on every call and adds its byte offset to the object's address.
    // The result points into the managed object itself, and Value must match the field's real
    // type, as nothing here checks it.
    ScriptingFieldPtr field = GetScriptingClassFieldByName(GetManagedObjectClass(object), name);
    if (field == nullptr)
        return nullptr;
    return reinterpret_cast<Value*>(reinterpret_cast<char*>(object) + GetScriptingFieldOffset(field));
}

ScriptingObjectPtr MaterialWrapper(Material* material)
{
    // A missing material becomes a null reference in the script instead of a wrapper with nothing
    // behind it.
    return material != nullptr ? GetOrCreateManagedWrapper(static_cast<Object*>(material)) : nullptr;
}

void GUI_INTERNAL_get_color(ColorRGBAf* value) { *value = GUIStateOrRaise().m_Color; }
void GUI_INTERNAL_set_color(const ColorRGBAf* value) { GUIStateOrRaise().m_Color = *value; }
void GUI_INTERNAL_get_backgroundColor(ColorRGBAf* value) { *value = GUIStateOrRaise().m_BackgroundColor; }
void GUI_INTERNAL_set_backgroundColor(const ColorRGBAf* value) { GUIStateOrRaise().m_BackgroundColor = *value; }
void GUI_INTERNAL_get_contentColor(ColorRGBAf* value) { *value = GUIStateOrRaise().m_ContentColor; }
void GUI_INTERNAL_set_contentColor(const ColorRGBAf* value) { GUIStateOrRaise().m_ContentColor = *value; }
// The state holds its flags as numbers: any non-zero value reads as true, and the setters write
// exactly 0 or 1.
bool GUI_get_changed() { return GUIStateOrRaise().m_Changed != 0; }
void GUI_set_changed(bool value) { GUIStateOrRaise().m_Changed = value ? 1 : 0; }
bool GUI_get_enabled() { return GUIStateOrRaise().m_Enabled != 0; }
void GUI_set_enabled(bool value) { GUIStateOrRaise().m_Enabled = value ? 1 : 0; }
int32_t GUI_get_depth() { return GUIStateOrRaise().m_Depth; }
void GUI_set_depth(int32_t value) { GUIStateOrRaise().m_Depth = value; }

ScriptingStringPtr GUI_Internal_GetTooltip()
{
    const UTF16String* tooltip = GUIStateOrRaise().GetTooltip();
    // Without a tooltip the script receives null, not an empty string.
    return tooltip != nullptr ? tooltip->ToScriptingString() : nullptr;
}

ScriptingStringPtr GUI_Internal_GetMouseTooltip()
{
    const UTF16String* tooltip = GUIStateOrRaise().GetMouseTooltip();
    return tooltip != nullptr ? tooltip->ToScriptingString() : nullptr;
}

void GUI_Internal_SetTooltip(ScriptingStringPtr value)
{
    UTF16String text(kMemUTF16String);
    text.AssignScriptingString(value);
    GUIStateOrRaise().SetTooltip(text);
}

void GUI_INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObjectPtr content, const GUIStyle* style)
{
    // The temporary is reached by reference and refilled by the next control, so its content is
    // good for this call only. The conversion assigns text, tooltip and image each time a content
    // object is given, so nothing of the previous control shows through.
    GUIContent& native = GetTemporaryGUIContent();
    GUIContentFromScripting(content, native);
    DoGUILabel(GUIStateOrRaise(), *position, native, StyleOrRaise(style));
}

bool GUI_INTERNAL_CALL_DoButton(const Rectf* position, ScriptingObjectPtr content, const GUIStyle* style)
{
    GUIContent& native = GetTemporaryGUIContent();
    GUIContentFromScripting(content, native);
    return DoGUIButton(GUIStateOrRaise(), *position, native, StyleOrRaise(style));
}

// The control ID and the present value come from the caller and the resulting value is returned;
// the binding stores neither. Label and button pass no ID at all.
bool GUI_INTERNAL_CALL_DoToggle(const Rectf* position, int32_t id, bool value, ScriptingObjectPtr content, const GUIStyle* style)
{
    GUIContent& native = GetTemporaryGUIContent();
    GUIContentFromScripting(content, native);
    return DoGUIToggle(GUIStateOrRaise(), *position, id, value, native, StyleOrRaise(style));
}

void GUI_InitializeGUIClipTexture() { EnsureGUIClipTexture(); }
ScriptingObjectPtr GUI_get_blendMaterial() { return MaterialWrapper(GetGUITextureClipMaterial()); }
ScriptingObjectPtr GUI_get_blitMaterial() { return MaterialWrapper(GetGUITextureBlitMaterial()); }
ScriptingObjectPtr GUI_get_roundedRectMaterial() { return MaterialWrapper(GetGUIRoundedRectMaterial()); }

void GUI_SetNextControlName(ScriptingStringPtr name) { GUIStateOrRaise().SetNextControlName(ScriptingStringToUTF8(name)); }
ScriptingStringPtr GUI_GetNameOfFocusedControl() { return EngineStringToScriptingString(GUIStateOrRaise().GetNameOfFocusedControl()); }
void GUI_FocusControl(ScriptingStringPtr name) { GUIStateOrRaise().FocusNamedControl(ScriptingStringToUTF8(name)); }

// The player's scroll views always page; there is no editor window to repaint.
bool GUI_get_usePageScrollbars() { return true; }
void GUI_InternalRepaintEditorWindow() {}

// Shared by ordinary and modal windows, which differ only in the last two flags. Callback, style
// and skin travel on as managed references, while title and style are also made available in
// native form.
Rectf DoGUIWindowBinding(int32_t id, int32_t instanceID, const Rectf* clientRect, ScriptingObjectPtr func, ScriptingObjectPtr title,
    ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect, bool isModal)
{
    // Fetched first, so a call without a current GUI state raises before any content is converted.
    GUIState& state = GUIStateOrRaise();
    GUIContent& native = GetTemporaryGUIContent();
    GUIContentFromScripting(title, native);
    GUIWindowDeclaration declaration;
    declaration.id = id;
    declaration.instanceID = instanceID;
    // Copied by value, so the caller may let its result pointer refer to the same rectangle: that
    // is written only after DoWindow has returned.
    declaration.rect = *clientRect;
    declaration.func = func;
    // Points at the shared temporary, so the declaration may be used during this DoWindow call but
    // not kept with its title.
    declaration.title = &native;
    declaration.style = style;
    // Unlike the label and button bindings, a null style does not raise here; the declaration then
    // carries null for both forms of the style.
    declaration.nativeStyle = style != nullptr ? static_cast<const GUIStyle*>(GetWrapperNativePointer(style)) : nullptr;
    declaration.skin = skin;
    declaration.forceRect = forceRect;
    declaration.isModal = isModal;
    return GUIWindowState::DoWindow(state, declaration);
}

void GUI_INTERNAL_CALL_Internal_DoWindow(int32_t id, int32_t instanceID, const Rectf* clientRect, ScriptingObjectPtr func,
    ScriptingObjectPtr title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect, Rectf* value)
{
    *value = DoGUIWindowBinding(id, instanceID, clientRect, func, title, style, skin, forceRect, false);
}

// A modal window always has its rectangle forced, so the script has no say in it; for an ordinary
// window forceRect comes from the caller and isModal is false.
void GUI_INTERNAL_CALL_Internal_DoModalWindow(int32_t id, int32_t instanceID, const Rectf* clientRect, ScriptingObjectPtr func,
    ScriptingObjectPtr content, ScriptingObjectPtr style, ScriptingObjectPtr skin, Rectf* value)
{
    *value = DoGUIWindowBinding(id, instanceID, clientRect, func, content, style, skin, true, true);
}

void GUI_INTERNAL_CALL_DragWindow(const Rectf* position) { GUIWindowState::DragWindow(GUIStateOrRaise(), *position); }

void GUI_BringWindowToFront(int32_t id)
{
    // A state that has no window record has nothing to reorder, so the request is dropped without
    // an error. The other order and focus calls below do the same.
    if (GUIWindowState* windows = GUIStateOrRaise().GetWindowState())
        windows->BringWindowToFront(id);
}

void GUI_BringWindowToBack(int32_t id)
{
    if (GUIWindowState* windows = GUIStateOrRaise().GetWindowState())
        windows->BringWindowToBack(id);
}

void GUI_FocusWindow(int32_t id)
{
    if (GUIWindowState* windows = GUIStateOrRaise().GetWindowState())
        windows->FocusWindow(id);
}

void GUI_UnfocusWindow()
{
    // Removing the focus is a focus request for ID -1, so it takes the same path as focusing a
    // window.
    if (GUIWindowState* windows = GUIStateOrRaise().GetWindowState())
        windows->FocusWindow(-1);
}

void GUI_Internal_BeginWindows() { GUIWindowState::BeginWindows(GUIStateOrRaise(), false, true); }
void GUI_Internal_EndWindows() { GUIWindowState::EndWindows(GUIStateOrRaise(), true); }
} // namespace

// Fills the native content from the managed object's three fields, found by name. A null object is
// reported and the field copying is skipped, so content is then whatever ReportNullGUIContent
// leaves in it.
void GUIContentFromScripting(MonoObject* managedContent, GUIContent& content)
{
    if (managedContent == nullptr)
    {
        ReportNullGUIContent(content);
        return;
    }
    ScriptingStringPtr* text = ManagedFieldOf<ScriptingStringPtr>(managedContent, "m_Text");
    ScriptingStringPtr* tooltip = ManagedFieldOf<ScriptingStringPtr>(managedContent, "m_Tooltip");
    ScriptingObjectPtr* image = ManagedFieldOf<ScriptingObjectPtr>(managedContent, "m_Image");
    // A field the class lacks is treated like one that holds null, and the assignment still takes
    // place so that old text is replaced.
    content.text.AssignScriptingString(text != nullptr ? *text : nullptr);
    content.tooltip.AssignScriptingString(tooltip != nullptr ? *tooltip : nullptr);
    // A destroyed texture wrapper has no native object: no image, and nothing to report.
    const Object* texture = image != nullptr && *image != nullptr ? static_cast<const Object*>(GetWrapperNativePointer(*image)) : nullptr;
    // Only the instance ID is kept, with 0 for no image, so the content holds no pointer that
    // could outlive the texture.
    content.image = texture != nullptr ? texture->GetInstanceID() : 0;
}

#include "GUIBindings.gen.h"
