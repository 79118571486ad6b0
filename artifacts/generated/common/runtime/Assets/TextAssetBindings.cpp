// The internal calls of the managed TextAsset class: its text (up to the first NUL), its bytes
// (all of them) and the native asset made for a TextAsset constructed by a script.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
ScriptingStringPtr TextAsset_get_text(ScriptingObjectPtr self)
{
    const TextAsset& asset = NativeOrRaise<TextAsset>(self);
    return ScriptingStringFromUTF8(asset.GetScript().c_str());
}

ScriptingArrayPtr TextAsset_get_bytes(ScriptingObjectPtr self)
{
    const core::string& text = NativeOrRaise<TextAsset>(self).GetScript();
    ScriptingArrayPtr bytes = NewScriptingArray(GetCommonScriptingClasses().byte, 1, static_cast<uint32_t>(text.size()));
    if (!text.empty())
        std::memcpy(GetScriptingArrayElementPtr(bytes, 0, 1), text.data(), text.size());
    return bytes;
}

void TextAsset_Internal_CreateTextAsset(ScriptingObjectPtr mono)
{
    Object* asset = CreateObjectOfType(TextAsset::GetClassTypeRecord());
    if (asset == nullptr)
        return;
    asset->Reset();
    asset->ApplyLoadedState(0);
    CreateManagedWrapperOfClass(mono, asset);
}
} // namespace

#include "TextAssetBindings.gen.h"
