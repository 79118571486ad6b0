#pragma once
// One parameter of a controller as scripts see it: name, type and the default of that type, and
// the controller it belongs to. The checked accessors keep the default consistent with the type
// and tell the controller's users of every change (none without a controller). Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

class RuntimeAnimatorController;

enum AnimatorControllerParameterType : int32_t
{
    kAnimatorControllerParameterTypeFloat = 1,
    kAnimatorControllerParameterTypeInt = 3,
    kAnimatorControllerParameterTypeBool = 4,
    kAnimatorControllerParameterTypeTrigger = 9,
};

/// The managed record's fields in their order.
struct AnimatorControllerParameterScriptRecord
{
    ScriptingStringPtr name;
    int32_t type;
    float defaultFloat;
    int32_t defaultInt;
    uint8_t defaultBool;
};

class AnimatorControllerParameter
{
public:
    /// A float parameter with default 0, without a name or controller.
    AnimatorControllerParameter() = default;

    /// The record with the name as a new managed string.
    void ToScript(AnimatorControllerParameterScriptRecord& record) const;
    /// Name (null: empty), type and the three defaults from `record`; nobody is notified.
    void FromScript(const AnimatorControllerParameterScriptRecord& record);

    const char* GetName() const { return m_Name.c_str(); }
    const core::string& GetNameString() const { return m_Name; }
    void SetName(const char* name);
    AnimatorControllerParameterType GetType() const { return m_Type; }
    void SetType(AnimatorControllerParameterType type);

    /// The default of a float parameter; another type reports an error and gives 0.
    float GetDefaultFloat() const;
    /// Refused with an error for any other type; an equal value notifies nobody (NaN never equals).
    void SetDefaultFloat(float value);
    int32_t GetDefaultInt() const;
    void SetDefaultInt(int32_t value);
    /// Bool and trigger parameters.
    bool GetDefaultBool() const;
    void SetDefaultBool(bool value);

    /// The owning controller (loaded when needed), or null.
    RuntimeAnimatorController* GetController() const;
    /// Stores the controller's instance ID (0 for none); tells nobody.
    void SetController(const RuntimeAnimatorController* controller);
    int32_t GetControllerInstanceID() const { return m_Controller; }

private:
    void NotifyController() const;

    core::string m_Name;
    AnimatorControllerParameterType m_Type = kAnimatorControllerParameterTypeFloat;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
    int32_t m_Controller = 0;
};

// Parameter lists move their records by byte copies: the name allows that.
template<>
struct IsByteRelocatable<AnimatorControllerParameter> : std::true_type
{
};
