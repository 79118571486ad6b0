// The internal calls of the managed SortingLayer class: the tag manager's sorting layers by ID,
// name and value. Without a tag manager every answer is the neutral one (no layers, 0, the empty
// name, invalid).
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Tags/TagManager.h"

namespace
{
// Sorting layer questions from scripts are answered by asking the tag manager afresh on each call,
// so nothing is cached here. IDs are unsigned on the native side and signed in scripts; the casts
// keep the bits, so an ID above 2147483647 shows as negative and still finds its layer when passed
// back. The full ID list is gathered in index order in a temporary array first, which gives the
// managed array its exact length. With no layers that array is empty and not null.
ScriptingArrayPtr SortingLayer_GetSortingLayerIDsInternal()
{
    const TagManager* tags = GetTagManager();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    const size_t count = tags != nullptr ? tags->GetSortingLayerCount() : 0;
    for (size_t i = 0; i < count; ++i)
        ids.push_back(static_cast<int32_t>(tags->GetSortingLayerUniqueID(i)));
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().int32, sizeof(int32_t), static_cast<uint32_t>(ids.size()));
    if (!ids.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(int32_t)), ids.data(), ids.size() * sizeof(int32_t));
    return array;
}

int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->SortingLayerIDToValue(static_cast<uint32_t>(id)) : 0;
}

int32_t SortingLayer_GetLayerValueFromName(ScriptingStringPtr name)
{
    const TagManager* tags = GetTagManager();
    if (tags == nullptr)
        return 0;
    return tags->SortingLayerNameToValue(ScriptingStringToUTF8(name));
}

int32_t SortingLayer_NameToID(ScriptingStringPtr name)
{
    const TagManager* tags = GetTagManager();
    if (tags == nullptr)
        return 0;
    // The same bit-keeping cast as in the ID list, so both calls give a layer the same number.
    return static_cast<int32_t>(tags->SortingLayerNameToID(ScriptingStringToUTF8(name)));
}

ScriptingStringPtr SortingLayer_IDToName(int32_t id)
{
    const TagManager* tags = GetTagManager();
    if (tags == nullptr)
        return ScriptingStringFromUTF8("");
    const core::string name = tags->SortingLayerIDToName(static_cast<uint32_t>(id));
    // The name is passed with its length, so its end does not depend on a terminating zero byte.
    return ScriptingStringFromUTF8Length(name.c_str(), static_cast<uint32_t>(name.size()));
}

bool SortingLayer_IsValid(int32_t id)
{
    const TagManager* tags = GetTagManager();
    // The null test comes first and stops the lookup, so without a tag manager no ID is valid.
    return tags != nullptr && tags->IsValidSortingLayerID(static_cast<uint32_t>(id));
}
} // namespace

#include "SortingLayerBindings.gen.h"
