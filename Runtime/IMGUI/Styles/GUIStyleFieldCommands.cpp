#include "Runtime/IMGUI/Styles/GUIStyleFieldCommands.h"

#include "Runtime/IMGUI/Styles/GUIStyleTransfer.h"
#include "Runtime/Mono/ScriptSerialization/EngineBackedValueCommands.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"

namespace
{
// A style refers to its textures and font: the remap visits them in the style behind the field,
// which keeps its identity. A null field refers to nothing.
void RemapGUIStyleField(const SerializationCommand& command, ScriptTransferContext& context)
{
    void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    GUIStyle* style = field != nullptr ? EngineBackedValues::EngineValueOf<GUIStyle>(LoadScriptReference(field)) : nullptr;
    if (style != nullptr)
        context.GetTransfer<PPtrRemapTransfer>().Transfer(*style, command.fieldName, command.metaFlags);
}

void RemapGUIStyleCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    const ScriptCollectionHolder* holder = context.collection;
    if (holder == nullptr || holder->array == nullptr || holder->count <= 0)
        return;
    PPtrRemapTransfer& transfer = context.GetTransfer<PPtrRemapTransfer>();
    for (int32_t i = 0; i < holder->count; ++i)
    {
        if (GUIStyle* style = EngineBackedValues::EngineValueOf<GUIStyle>(GetScriptingArrayElementObject(holder->array, i)))
            transfer.Transfer(*style, command.fieldName, command.metaFlags);
    }
}
} // namespace

void RegisterGUIStyleFieldCommands()
{
    EngineBackedValues::RegisterEngineValueRow<GUIStyle>(kRowGUIStyle, &RemapGUIStyleField, &RemapGUIStyleCollection);
}
