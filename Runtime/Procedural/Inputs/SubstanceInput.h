#pragma once
// One parameter of a procedural material's graph: its value, range, flags and the kit's
// identifiers for it. The records live in the material's data and travel as copies to the
// processing thread; each copy belongs to the thread that holds it.
#include <cfloat>
#include <cstdint>
#include <type_traits>  // the input records relocate by bytes

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// "flags" of an input.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputCached = 0x4,
    kSubstanceInputPush = 0x8,
    kSubstanceInputClamp = 0x10,
};

/// "type" values the setters tell apart; the others are number kinds.
constexpr int32_t kSubstanceInputTypeEnum = 7;
constexpr int32_t kSubstanceInputTypeTexture = 8;
constexpr int32_t kSubstanceInputTypeString = 9;
/// The kit's "internalType" of image inputs.
constexpr int32_t kSubstanceInternalImage = 5;

struct SubstanceValue
{
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    /// The texture's instance ID.
    int32_t texture = 0;
    core::string stringvalue{kMemSubstance};
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    core::string text{kMemSubstance};
};

template<>
struct IsByteRelocatable<SubstanceEnumItem> : std::true_type
{
};

struct SubstanceInput
{
    core::string name{kMemSubstance};
    core::string label{kMemSubstance};
    core::string group{kMemSubstance};
    core::string visibleIf{kMemSubstance};
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    int32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedUID = 0;
    dynamic_array<core::string> componentLabels{kMemSubstance};
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0.0f;
    uint32_t flags = kSubstanceInputPush;
    /// Sorted, no duplicates.
    dynamic_array<uint32_t> alteredTexturesUID{kMemSubstance};
    dynamic_array<SubstanceEnumItem> enumValues{kMemSubstance};
};

template<>
struct IsByteRelocatable<SubstanceInput> : std::true_type
{
};

/// Components of a kit input type: 1-4 for the float types 0-3, 1 for 4, 2-4 for 8-10, else 0.
uint32_t GetSubstanceInputComponents(int32_t internalType);
/// The integer kinds: 4, 8, 9 and 10.
bool IsSubstanceIntegerInput(int32_t internalType);

/// The input named `name`, else the first labelled so; null when none.
const SubstanceInput* FindSubstanceInput(const dynamic_array<SubstanceInput>& inputs, const char* name);
SubstanceInput* FindSubstanceInput(dynamic_array<SubstanceInput>& inputs, const char* name);

/// Applies a new value to one input as a script setter does: an enumeration keeps a listed
/// choice or falls back to its first item; numbers are clamped (flag 0x10) and integer kinds
/// rounded; the value is stored when it differs. Returns whether the input changed; the caller
/// then sets the changed flag and the material's consequences. Main thread.
bool StoreSubstanceInputValue(SubstanceInput& input, const SubstanceValue& value);
