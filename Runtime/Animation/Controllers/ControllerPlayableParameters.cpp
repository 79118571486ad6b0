/*
 * Looks up a controller parameter by ID in the layout and reads or writes its slot in the current
 * value arrays. The typed getters and setters go through Find, which turns the ID into a checked
 * array index and a status, so they touch the arrays only after kParameterDone. Nothing is logged
 * on a failed access; the caller passes the status to ReportParameterError. GetParameters walks
 * the same layout but takes its values from the defaults, not from the current ones.
 */
#include "Runtime/Animation/Controllers/ControllerPlayableParameters.h"

#include <cstdio>

#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Hashing/Crc32.h"

uint32_t ControllerParameterID(const char* name, size_t length)
{
    return Crc32End(Crc32Update(Crc32Begin(), name, length));
}

ControllerPlayableParameters::ControllerPlayableParameters(const ValueArrayConstant* layout, const ValueArray* defaults,
    ValueArray* values, const int32_t* curveBindings, const RuntimeAnimatorController* controller)
    : m_Layout(layout), m_Defaults(defaults), m_Values(values), m_CurveBindings(curveBindings), m_Controller(controller)
{
}

// The first failing check decides the status, so exactly one bit comes back. `index` is written
// only on kParameterDone.
uint32_t ControllerPlayableParameters::Find(uint32_t id, Kind kind, bool setter, uint32_t& index) const
{
    if (!IsValid())
        return kParameterNotInitialized;
    // Two indices are in play: the position in the layout selects the curve binding, while m_Index
    // selects the slot in the array of the value's type. A float at position 2 with m_Index 1
    // checks m_CurveBindings[2] but reads m_Floats[1].
    const int32_t position = FindValueIndex(m_Layout, id);
    if (position < 0)
        return kParameterMissing;
    // Only writes are refused here, so a curve-driven value can still be read. This comes before
    // the type check: SetInteger on a curve-driven float answers 16, not 2.
    if (setter && m_CurveBindings != nullptr && m_CurveBindings[position] != -1)
        return kParameterControlledByCurve;
    const ValueConstant& value = m_Layout->m_ValueArray[uint32_t(position)];
    // Types must match exactly, with no conversion: GetInteger on a float parameter answers
    // kParameterTypeMismatch.
    const bool accepted = kind == Kind::Float ? value.m_Type == kValueTypeFloat
        : kind == Kind::Integer               ? value.m_Type == kValueTypeInt
                                              : (value.m_Type == kValueTypeBool || value.m_Type == kValueTypeTrigger);
    if (!accepted)
        return kParameterTypeMismatch;
    // The layout was validated against the value arrays it made; an index beyond them is a
    // programming error, and answered as a missing parameter rather than written through.
    const uint32_t count = kind == Kind::Float ? m_Values->m_Floats.m_Count
        : kind == Kind::Integer                ? m_Values->m_Ints.m_Count
                                               : m_Values->m_Bools.m_Count;
    if (value.m_Index >= count)
        return kParameterMissing;
    index = value.m_Index;
    return kParameterDone;
}

uint32_t ControllerPlayableParameters::GetFloat(uint32_t id, float& value) const
{
    uint32_t index = 0;
    const uint32_t status = Find(id, Kind::Float, false, index);
    // The output is written on failure too, so the caller gets 0 rather than a stale value.
    value = status == kParameterDone ? m_Values->m_Floats[index] : 0.0f;
    return status;
}

uint32_t ControllerPlayableParameters::SetFloat(uint32_t id, float value)
{
    uint32_t index = 0;
    const uint32_t status = Find(id, Kind::Float, true, index);
    if (status == kParameterDone)
        m_Values->m_Floats[index] = value;
    return status;
}

uint32_t ControllerPlayableParameters::GetInteger(uint32_t id, int32_t& value) const
{
    uint32_t index = 0;
    const uint32_t status = Find(id, Kind::Integer, false, index);
    value = status == kParameterDone ? m_Values->m_Ints[index] : 0;
    return status;
}

uint32_t ControllerPlayableParameters::SetInteger(uint32_t id, int32_t value)
{
    uint32_t index = 0;
    const uint32_t status = Find(id, Kind::Integer, true, index);
    if (status == kParameterDone)
        m_Values->m_Ints[index] = value;
    return status;
}

uint32_t ControllerPlayableParameters::GetBool(uint32_t id, bool& value) const
{
    uint32_t index = 0;
    const uint32_t status = Find(id, Kind::Bool, false, index);
    value = status == kParameterDone && m_Values->m_Bools[index] != 0;
    return status;
}

uint32_t ControllerPlayableParameters::SetBool(uint32_t id, bool value)
{
    uint32_t index = 0;
    const uint32_t status = Find(id, Kind::Bool, true, index);
    if (status == kParameterDone)
        m_Values->m_Bools[index] = value ? 1 : 0;
    return status;
}

// The type plays no part here. The answer is nonzero even for a parameter without a curve
// (kParameterDone is 1), so compare it with kParameterControlledByCurve instead of testing it as a
// bool.
uint32_t ControllerPlayableParameters::IsParameterControlledByCurve(uint32_t id) const
{
    if (!IsValid())
        return kParameterNotInitialized;
    const int32_t position = FindValueIndex(m_Layout, id);
    if (position < 0)
        return kParameterMissing;
    return m_CurveBindings != nullptr && m_CurveBindings[position] != -1 ? kParameterControlledByCurve : kParameterDone;
}

bool ControllerPlayableParameters::HasParameter(uint32_t id) const
{
    // IsValid has to come first, since it keeps a null layout from reaching the lookup.
    return IsValid() && FindValueIndex(m_Layout, id) >= 0;
}

void ControllerPlayableParameters::ReportParameterError(uint32_t status, uint32_t id) const
{
    char name[32];
    // The ID prints as signed, so 0xFFFFFFFF becomes "Hash -1". The longest text, "Hash
    // -2147483648", takes 17 bytes with its terminator and fits.
    std::snprintf(name, sizeof(name), "Hash %d", int32_t(id));
    ReportParameterError(status, name);
}

void ControllerPlayableParameters::ReportParameterError(uint32_t status, const char* name) const
{
    const int32_t context = m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
    const auto warn = [context](const char* format, const char* parameter) {
        char message[512];
        // Without a parameter the format is printed as plain text, so no conversion in it looks
        // for an argument. Text beyond 511 characters is cut off.
        if (parameter != nullptr)
            std::snprintf(message, sizeof(message), format, parameter);
        else
            std::snprintf(message, sizeof(message), "%s", format);
        ReportLogEntry(message, 0, "", 0, kLogModeWarning, context);
    };
    // The bits are tested separately, and kParameterDone matches none of them, so reporting a
    // successful status logs nothing.
    if ((status & kParameterTypeMismatch) != 0)
        warn("Parameter type '%s' does not match.", name);
    if ((status & kParameterMissing) != 0)
        warn("Parameter '%s' does not exist.", name);
    if ((status & kParameterNotInitialized) != 0)
        warn("Animator has not been initialized.", nullptr);
    if ((status & kParameterControlledByCurve) != 0)
        warn("Parameter '%s' is controlled by a curve.", name);
}

dynamic_array<AnimatorControllerParameter> ControllerPlayableParameters::GetParameters() const
{
    dynamic_array<AnimatorControllerParameter> parameters;
    if (!IsValid())
        return parameters;
    const uint32_t count = m_Layout->m_ValueArray.m_Count;
    parameters.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ValueConstant& value = m_Layout->m_ValueArray[i];
        // The record is added before anything can skip the rest of the pass, which keeps record i
        // matched to layout value i.
        AnimatorControllerParameter& parameter = *parameters.emplace_back();
        const char* name = m_Controller != nullptr ? m_Controller->StringFromID(value.m_ID) : nullptr;
        parameter.SetName(name != nullptr ? name : "");
        // The cast is direct, so both enums must number their types alike.
        parameter.SetType(AnimatorControllerParameterType(value.m_Type));
        // A trigger's default stays false; a value of another type keeps all three.
        if (m_Defaults == nullptr)
            continue;
        // An index beyond the defaults leaves the record's own default in place instead of reading
        // past the array.
        if (value.m_Type == kValueTypeFloat && value.m_Index < m_Defaults->m_Floats.m_Count)
            parameter.SetDefaultFloat(m_Defaults->m_Floats[value.m_Index]);
        else if (value.m_Type == kValueTypeInt && value.m_Index < m_Defaults->m_Ints.m_Count)
            parameter.SetDefaultInt(m_Defaults->m_Ints[value.m_Index]);
        else if (value.m_Type == kValueTypeBool && value.m_Index < m_Defaults->m_Bools.m_Count)
            parameter.SetDefaultBool(m_Defaults->m_Bools[value.m_Index] != 0);
    }
    return parameters;
}
