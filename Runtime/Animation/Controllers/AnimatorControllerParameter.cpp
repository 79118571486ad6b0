/*
 * Converts a parameter to and from its script record and lets the checked accessors reach only the
 * default that fits the current type. The setters compare first, store second and notify last, so
 * that a user told of a change already finds the new value. The owning controller is kept as an
 * instance ID and resolved at each use, which lets a parameter outlive its controller: an ID that
 * no longer resolves just means that nobody is told.
 */
#include "Runtime/Animation/Controllers/AnimatorControllerParameter.h"

#include <cstring>

#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The messages name no object: a parameter is not one.
void ReportParameterError(const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError, 0);
}

// A trigger has no default field of its own: it shares m_DefaultBool with bool parameters, so both
// types pass the check of the bool accessors.
bool IsBoolLike(AnimatorControllerParameterType type)
{
    return type == kAnimatorControllerParameterTypeBool || type == kAnimatorControllerParameterTypeTrigger;
}
} // namespace

void AnimatorControllerParameter::ToScript(AnimatorControllerParameterScriptRecord& record) const
{
    record.name = ScriptingStringFromUTF8Length(m_Name.c_str(), uint32_t(m_Name.size()));
    record.type = m_Type;
    // The fields are read directly because all three defaults go into the record whatever the type
    // is; the checked getters would report an error for those that do not fit it.
    record.defaultFloat = m_DefaultFloat;
    record.defaultInt = m_DefaultInt;
    record.defaultBool = m_DefaultBool ? 1 : 0;
}

void AnimatorControllerParameter::FromScript(const AnimatorControllerParameterScriptRecord& record)
{
    if (record.name != nullptr)
        ScriptingStringToUTF8(record.name, m_Name);
    else
        m_Name.clear();
    m_Type = AnimatorControllerParameterType(record.type);
    m_DefaultFloat = record.defaultFloat;
    m_DefaultInt = record.defaultInt;
    // Any nonzero byte counts as true, and ToScript writes 1 for it: a record holding 2 comes back
    // as 1.
    m_DefaultBool = record.defaultBool != 0;
}

void AnimatorControllerParameter::SetName(const char* name)
{
    // Null is taken as the empty name before the comparison, so null on a parameter without a name
    // changes nothing and notifies nobody.
    const char* text = name != nullptr ? name : "";
    if (m_Name == text)
        return;
    m_Name = text;
    NotifyController();
}

void AnimatorControllerParameter::SetType(AnimatorControllerParameterType type)
{
    if (m_Type == type)
        return;
    // The stored defaults are left alone: a float parameter with default 0.5 that is switched to
    // int and back to float gives 0.5 again.
    m_Type = type;
    NotifyController();
}

float AnimatorControllerParameter::GetDefaultFloat() const
{
    if (m_Type != kAnimatorControllerParameterTypeFloat)
    {
        ReportParameterError("Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
        return 0.0f;
    }
    return m_DefaultFloat;
}

void AnimatorControllerParameter::SetDefaultFloat(float value)
{
    if (m_Type != kAnimatorControllerParameterTypeFloat)
    {
        ReportParameterError("Can't set DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
        return;
    }
    if (m_DefaultFloat == value)
        return;
    m_DefaultFloat = value;
    NotifyController();
}

int32_t AnimatorControllerParameter::GetDefaultInt() const
{
    if (m_Type != kAnimatorControllerParameterTypeInt)
    {
        ReportParameterError("Can't get DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
        return 0;
    }
    return m_DefaultInt;
}

void AnimatorControllerParameter::SetDefaultInt(int32_t value)
{
    if (m_Type != kAnimatorControllerParameterTypeInt)
    {
        ReportParameterError("Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
        return;
    }
    if (m_DefaultInt == value)
        return;
    m_DefaultInt = value;
    NotifyController();
}

bool AnimatorControllerParameter::GetDefaultBool() const
{
    if (!IsBoolLike(m_Type))
    {
        ReportParameterError("Can't get DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool "
                             "or AnimatorControllerParameterTypeTrigger");
        return false;
    }
    return m_DefaultBool;
}

void AnimatorControllerParameter::SetDefaultBool(bool value)
{
    if (!IsBoolLike(m_Type))
    {
        ReportParameterError("Can't set DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool "
                             "or AnimatorControllerParameterTypeTrigger");
        return;
    }
    if (m_DefaultBool == value)
        return;
    m_DefaultBool = value;
    NotifyController();
}

RuntimeAnimatorController* AnimatorControllerParameter::GetController() const
{
    if (m_Controller == 0)
        return nullptr;
    Object* object = ResolveInstanceID(m_Controller);
    // The ID may come from stored data: only a controller is taken for one.
    if (object == nullptr || !object->IsDerivedFrom(*RuntimeAnimatorController::GetClassTypeRecord()))
        return nullptr;
    return static_cast<RuntimeAnimatorController*>(object);
}

void AnimatorControllerParameter::SetController(const RuntimeAnimatorController* controller)
{
    m_Controller = controller != nullptr ? controller->GetInstanceID() : 0;
}

void AnimatorControllerParameter::NotifyController() const
{
    // Called by the setters after the new value is stored. GetController gives null for ID 0, for
    // an object that is gone and for one that is no controller; the change then stays silent.
    if (RuntimeAnimatorController* controller = GetController())
        controller->NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
}
