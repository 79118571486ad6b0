#pragma once
// The parameters of a running controller as its playable reads and writes them: by parameter ID
// (the CRC-32 of the name) in the controller's value layout, against the playable's current
// values, each access answering one status bit; the warnings a caller reports for a status other
// than done; and the parameter list scripts see, with the defaults of the controller's constant.
// Main thread; not while the graph prepares the playable.
#include <cstdint>

#include "Runtime/Animation/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class RuntimeAnimatorController;
struct ValueArray;
struct ValueArrayConstant;

enum ControllerParameterStatus : uint32_t
{
    kParameterDone = 1,
    kParameterTypeMismatch = 2,
    kParameterMissing = 4,
    kParameterNotInitialized = 8,
    kParameterControlledByCurve = 16,
};

/// The parameter ID of a name: the CRC-32 of its bytes.
uint32_t ControllerParameterID(const char* name, size_t length);

class ControllerPlayableParameters
{
public:
    /// Not valid (every access answers 8) while `layout` or `values` is null. `curveBindings`,
    /// one entry per value of the layout (−1: no curve), is null until an Animator allocated the
    /// playable's evaluation memory. `controller` names the warnings' context and the names.
    ControllerPlayableParameters(const ValueArrayConstant* layout, const ValueArray* defaults, ValueArray* values,
        const int32_t* curveBindings, const RuntimeAnimatorController* controller);

    bool IsValid() const { return m_Layout != nullptr && m_Values != nullptr; }

    uint32_t GetFloat(uint32_t id, float& value) const;
    uint32_t SetFloat(uint32_t id, float value);
    uint32_t GetInteger(uint32_t id, int32_t& value) const;
    uint32_t SetInteger(uint32_t id, int32_t value);
    /// Bools and triggers alike.
    uint32_t GetBool(uint32_t id, bool& value) const;
    uint32_t SetBool(uint32_t id, bool value);
    uint32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }
    uint32_t SetTrigger(uint32_t id) { return SetBool(id, true); }

    uint32_t IsParameterControlledByCurve(uint32_t id) const;
    bool HasParameter(uint32_t id) const;

    /// One warning per status bit set (2, 4, 8, 16 in that order), naming the parameter "Hash %d".
    void ReportParameterError(uint32_t status, uint32_t id) const;
    /// The same naming the parameter by `name`.
    void ReportParameterError(uint32_t status, const char* name) const;

    /// A record per value of the layout, in order, with its name and default; empty when not valid.
    dynamic_array<AnimatorControllerParameter> GetParameters() const;

private:
    enum class Kind
    {
        Float,
        Integer,
        Bool,
    };
    /// The status of an access of `kind`; `index` the value's index in its array when done.
    uint32_t Find(uint32_t id, Kind kind, bool setter, uint32_t& index) const;

    const ValueArrayConstant* m_Layout;
    const ValueArray* m_Defaults;
    ValueArray* m_Values;
    const int32_t* m_CurveBindings;
    const RuntimeAnimatorController* m_Controller;
};
