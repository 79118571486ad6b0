/*
 * Finds the GUI's fallback skin and fonts on demand and keeps them as instance IDs in file
 * statics, where 0 means that nothing is remembered. Both getters that load share one pattern:
 * resolve the remembered ID, look the resource up by path if that fails, store the new ID and
 * resolve it again. The skin's chosen font is only stored here, and its ID is not checked.
 */
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
constexpr int32_t kGUIBuiltinSkinCount = 3;
int32_t s_GUIBuiltinSkins[kGUIBuiltinSkinCount] = {};
int32_t s_GUIBuiltinDefaultFont = 0;
int32_t s_GUISkinDefaultFont = 0;
} // namespace

Object* ResolveGUIObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindRegisteredObject(instanceID))
        return object;
    return LoadObjectForInstanceID(instanceID);
}

Object* GetDefaultSkin()
{
    // A failed look-up stores 0, so the next request tries again.
    if (ResolveGUIObject(s_GUIBuiltinSkins[0]) == nullptr)
    {
        Object* skin = GetBuiltinResourceByPath(MonoBehaviour::GetClassTypeRecord(), core::string("GameSkin/GameSkin.guiskin"));
        s_GUIBuiltinSkins[0] = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    return ResolveGUIObject(s_GUIBuiltinSkins[0]);
}

Object* GetBuiltinSkin(int32_t index)
{
    if (index < 0 || index >= kGUIBuiltinSkinCount)
        return nullptr;
    // Fills slot 0 only. Index 1 passes the range check, but its slot still holds 0 and resolves
    // to null.
    GetDefaultSkin();
    return ResolveGUIObject(s_GUIBuiltinSkins[index]);
}

Object* GetBuiltinDefaultFont()
{
    if (Object* font = ResolveGUIObject(s_GUIBuiltinDefaultFont))
        return font;
    // The font class belongs to the text module, which the GUI reaches only by name.
    const TypeRecord* fontType = FindTypeByName("Font");
    Object* font = fontType != nullptr ? GetBuiltinResourceByPath(fontType, core::string("Arial.ttf")) : nullptr;
    s_GUIBuiltinDefaultFont = font != nullptr ? font->GetInstanceID() : 0;
    font = ResolveGUIObject(s_GUIBuiltinDefaultFont);
    // The failure is not remembered, so each further request repeats the look-up and logs again.
    if (font == nullptr)
        ReportLogEntry("Couldn't load default font or font material!", 0, "", 0, kLogModeLog);
    return font;
}

void SetGUISkinDefaultFont(int32_t fontInstanceID)
{
    s_GUISkinDefaultFont = fontInstanceID;
}

int32_t GetGUISkinDefaultFont()
{
    return s_GUISkinDefaultFont;
}

void ForgetGUIDefaultResources()
{
    for (int32_t& skin : s_GUIBuiltinSkins)
        skin = 0;
    s_GUIBuiltinDefaultFont = 0;
    s_GUISkinDefaultFont = 0;
}
