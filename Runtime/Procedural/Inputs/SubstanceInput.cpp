/*
 * Turns a requested value into one the input may hold and reports whether to treat it as changed.
 * At most one of three adjustments applies (enumeration list, integer rounding or float range),
 * then the input's type selects the texture, string or scalars to store. The component count
 * derived from the kit's type bounds the scalar loops and the compare, so scalars past it are
 * never stored. Lookups return pointers into the caller's array, valid only until it reallocates.
 */
#include "Runtime/Procedural/Inputs/SubstanceInput.h"

#include <cmath>
#include <cstring>

#include "Runtime/Json/Transfer/JsonIntegerConversion.h"

namespace
{
// The integer kinds keep integers as floats. Values outside int32 (the default range's bounds
// ±3.4028235e38 among them) or NaN have no integer in C++: they saturate.
int32_t TruncateInput(float value)
{
    return SaturatingDoubleToInteger<int32_t>(double(value));
}

int32_t RoundInput(float value)
{
    // The sum is taken in double because in float 0.49999997 + 0.5 would already round up to 1.
    return SaturatingDoubleToInteger<int32_t>(double(value) + 0.5);
}
}

uint32_t GetSubstanceInputComponents(int32_t internalType)
{
    switch (internalType)
    {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 4: return 1;
        case 8: return 2;
        case 9: return 3;
        case 10: return 4;
        default: return 0;
    }
}

bool IsSubstanceIntegerInput(int32_t internalType)
{
    return internalType == 4 || internalType == 8 || internalType == 9 || internalType == 10;
}

const SubstanceInput* FindSubstanceInput(const dynamic_array<SubstanceInput>& inputs, const char* name)
{
    for (const SubstanceInput& input : inputs)
        if (input.name == name)
            return &input;
    // A second pass, so a name match anywhere in the array wins over an earlier label match.
    for (const SubstanceInput& input : inputs)
        if (input.label == name)
            return &input;
    return nullptr;
}

SubstanceInput* FindSubstanceInput(dynamic_array<SubstanceInput>& inputs, const char* name)
{
    // The cast to const picks the other overload; without it this function would call itself.
    return const_cast<SubstanceInput*>(FindSubstanceInput(static_cast<const dynamic_array<SubstanceInput>&>(inputs), name));
}

bool StoreSubstanceInputValue(SubstanceInput& input, const SubstanceValue& value)
{
    float v[4] = {value.scalar[0], value.scalar[1], value.scalar[2], value.scalar[3]};
    const uint32_t n = GetSubstanceInputComponents(input.internalType);
    if (input.type == kSubstanceInputTypeEnum && !input.enumValues.empty())
    {
        bool listed = false;
        for (const SubstanceEnumItem& item : input.enumValues)
            listed = listed || item.value == TruncateInput(v[0]);
        // With items 3 and 5, a request of 4 becomes 3; the input's range plays no part.
        if (!listed)
            v[0] = float(input.enumValues[0].value);
    }
    else if (IsSubstanceIntegerInput(input.internalType))
    {
        const bool clamp = (input.flags & kSubstanceInputClamp) != 0;
        const int32_t lo = TruncateInput(input.minimum);
        const int32_t hi = TruncateInput(input.maximum);
        for (uint32_t c = 0; c < n; ++c)
        {
            const int32_t rounded = RoundInput(v[c]);
            // The lower bound is tested first, so it wins if the bounds cross. With bounds 0 and
            // 10, 12.4 rounds to 12 and becomes 10.
            v[c] = float(clamp ? (lo > rounded ? lo : (rounded < hi ? rounded : hi)) : rounded);
        }
    }
    else if ((input.flags & kSubstanceInputClamp) != 0)
    {
        for (uint32_t c = 0; c < n; ++c)
            v[c] = input.minimum > v[c] ? input.minimum : (input.maximum < v[c] ? input.maximum : v[c]);
    }

    switch (input.type)
    {
        case kSubstanceInputTypeTexture:
            input.value.texture = value.texture;
            return true;
        case kSubstanceInputTypeString:
            if (input.value.stringvalue.size() == value.stringvalue.size()
                && std::memcmp(input.value.stringvalue.data(), value.stringvalue.data(), value.stringvalue.size()) == 0)
                return false;
            input.value.stringvalue.assign(value.stringvalue);
            return true;
        default:
            // Compares bytes, so 0.0 and -0.0 count as different while an identical NaN counts as
            // unchanged.
            if (n == 0 || std::memcmp(input.value.scalar, v, n * sizeof(float)) == 0)
                return false;
            std::memcpy(input.value.scalar, v, n * sizeof(float));
            return true;
    }
}
