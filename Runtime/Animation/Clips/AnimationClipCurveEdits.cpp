// Run-time curve edits of legacy clips: a property name becomes a component of a Transform's
// vector record or a float curve of its own.
#include <cstring>
#include <utility>

#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Curves/RotationCurveConversions.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
enum class TransformProperty
{
    None,
    Rotation,
    Euler,
    Position,
    Scale,
};

// One row per Transform property: how FindTransformProperty recognises it, and what SetCurve needs
// to edit or remove it.
struct PropertyNames
{
    TransformProperty property;
    // Both spellings serve as prefixes when a property is looked up, but SetCurve removes a curve
    // only when the attribute equals one of them exactly.
    const char* stored;
    const char* script;
    /// True when classes derived from Transform qualify, false when only Transform does.
    bool derived;
    uint32_t components;
    // Fills the vector handed to CopyIntoComponent beside the edited component: 1 for scale, the
    // neutral factor, and 0 for position and Euler. The rotation row's number is not read, because
    // that branch passes a zero quaternion.
    float missing;
    // A format string whose single %s receives the rejected attribute.
    const char* removalMessage;
};

// In the order the names are tested.
const PropertyNames kTransformProperties[] = {
    {TransformProperty::Rotation, "m_LocalRotation", "localRotation", true, 4, 0.0f,
        "Can't remove individual animation rotation curve %s you must remove the entire animation curve with m_LocalRotation."},
    {TransformProperty::Euler, "m_LocalEuler", "localEuler", true, 3, 0.0f,
        "Can't remove individual rotation animation curve %s you must remove the entire animation curve with m_LocalEuler."},
    {TransformProperty::Position, "m_LocalPosition", "localPosition", false, 3, 0.0f,
        "Can't remove individual position animation curve %s you must remove the entire animation curve with m_LocalPosition."},
    {TransformProperty::Scale, "m_LocalScale", "localScale", true, 3, 1.0f,
        "Can't remove individual scale animation curve %s you must remove the entire animation curve with m_LocalScale."},
};

bool StartsWith(const core::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && std::memcmp(text.c_str(), prefix, length) == 0;
}

// Matches by prefix, so "m_LocalPosition.x" and "localPosition.x" both find the position row. Null
// means that the attribute is handled as an ordinary float curve.
const PropertyNames* FindTransformProperty(const TypeRecord& type, const core::string& attribute)
{
    const TypeRecord& transform = *Transform::GetClassTypeRecord();
    for (const PropertyNames& names : kTransformProperties)
    {
        // Position demands Transform itself: "m_LocalPosition.x" on a derived class matches no row
        // and becomes a float curve, while rotation, Euler and scale of that class still go to the
        // vector records.
        const bool classFits = names.derived ? type.IsDerivedFrom(transform) : &type == &transform;
        if (classFits && (StartsWith(attribute, names.stored) || StartsWith(attribute, names.script)))
            return &names;
    }
    return nullptr;
}

/// 0 to 3 for a last character x, y, z, w (w only with four components); −1 otherwise.
int ComponentOf(const core::string& attribute, uint32_t components)
{
    if (attribute.empty())
        return -1;
    // Only the last character counts: "m_LocalRotation.w" gives 3 with four components, but a
    // final w gives −1 with three.
    const char last = attribute.c_str()[attribute.size() - 1];
    const char* const letters = "xyzw";
    for (uint32_t i = 0; i < components; ++i)
    {
        if (letters[i] == last)
            return int(i);
    }
    return -1;
}

void LogEditError(const core::string& message)
{
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError);
}

template<class Record>
Record* FindByPath(dynamic_array<Record>& records, const core::string& path)
{
    for (Record& record : records)
    {
        if (record.path == path)
            return &record;
    }
    return nullptr;
}

// Moves the record to the end by swapping neighbours, then pops it, so the others keep their
// order. Erasing index 1 of 4 swaps 1 with 2 and 2 with 3. The pointer must point into this same
// array; pointers to later records name different records afterwards.
template<class Record>
void EraseRecord(dynamic_array<Record>& records, Record* record)
{
    const size_t index = size_t(record - records.begin());
    for (size_t i = index; i + 1 < records.size(); ++i)
        std::swap(records[i], records[i + 1]);
    records.pop_back();
}

bool SameFloatProperty(const FloatCurve& curve, const core::string& path, const TypeRecord* type, int32_t script,
    const core::string& attribute)
{
    // All four parts make up the key, so the same attribute at the same path stays a separate
    // curve for each script. Classes are compared by the address of their type record.
    return curve.classID == type && curve.path == path && curve.attribute == attribute && curve.script == script;
}

void CopyCurve(const AnimationCurveFloat& from, AnimationCurveFloat& to)
{
    to.m_Curve = from.m_Curve;
    to.m_PreInfinity = from.m_PreInfinity;
    to.m_PostInfinity = from.m_PostInfinity;
    to.m_RotationOrder = from.m_RotationOrder;
    // The keys were just replaced, so whatever the target cached from its former keys must go.
    to.InvalidateCache();
}
} // namespace

// Transform properties are tried first and edit one component of a shared record per path;
// everything else replaces a whole float curve. The paths that change a list end in
// NotifyModified(true), which also invalidates the cached range, while refusals and removals that
// find nothing return before it.
void AnimationClip::SetCurve(const core::string& path, const TypeRecord* type, int32_t script,
    const core::string& attribute, const AnimationCurveFloat* curve)
{
    // An edit discards the muscle clip, which is what the animator evaluates, so only clips played
    // through the legacy path are accepted.
    if (!IsLegacy())
    {
        LogEditError(core::string("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"));
        return;
    }
    // The null test has to come first, since the type is dereferenced here and again in
    // FindTransformProperty.
    if (type == nullptr || !type->IsDerivedFrom(*Object::GetClassTypeRecord()))
    {
        LogEditError(core::string("Can't assign curve because the type does not inherit from Object."));
        return;
    }

    if (const PropertyNames* names = FindTransformProperty(*type, attribute))
    {
        const bool rotation = names->property == TransformProperty::Rotation;
        // For a rotation this falls through to the scale list, but the rotation branches never use
        // the pointer.
        dynamic_array<Vector3Curve>* vectors = names->property == TransformProperty::Euler      ? &m_EulerCurves
                                               : names->property == TransformProperty::Position ? &m_PositionCurves
                                                                                                : &m_ScaleCurves;
        if (curve == nullptr)
        {
            // One record holds all components of a property, so a removal must name the whole
            // property: "m_LocalScale" is accepted, "m_LocalScale.x" is refused.
            if (!(attribute == names->stored) && !(attribute == names->script))
            {
                LogEditError(FormatString(names->removalMessage, attribute.c_str()));
                return;
            }
            if (rotation)
            {
                QuaternionCurve* record = FindByPath(m_RotationCurves, path);
                // Nothing was removed, so the muscle clip is kept and no user is told.
                if (record == nullptr)
                    return;
                EraseRecord(m_RotationCurves, record);
            }
            else
            {
                Vector3Curve* record = FindByPath(*vectors, path);
                if (record == nullptr)
                    return;
                EraseRecord(*vectors, record);
            }
            NotifyModified(true);
            return;
        }

        const int component = ComponentOf(attribute, names->components);
        if (rotation)
        {
            QuaternionCurve* record = FindByPath(m_RotationCurves, path);
            if (record == nullptr)
            {
                m_RotationCurves.push_back(QuaternionCurve());
                // Fetched after push_back, which may move the array and leave earlier record
                // pointers dangling. Later calls for other components of this path find the same
                // record.
                record = &m_RotationCurves.back();
                record->path = path;
            }
            if (component >= 0)
                curve->CopyIntoComponent(component, record->curve, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
        }
        else
        {
            Vector3Curve* record = FindByPath(*vectors, path);
            if (record == nullptr)
            {
                vectors->push_back(Vector3Curve());
                record = &vectors->back();
                record->path = path;
            }
            if (component >= 0)
            {
                const float missing = names->missing;
                // "m_LocalScale.y" writes component 1 and passes (1, 1, 1) as the fallback vector;
                // the components already in the record are the reason the curve is merged in
                // rather than assigned.
                curve->CopyIntoComponent(component, record->curve, Vector3f(missing, missing, missing));
            }
        }
        if (component < 0)
            LogEditError(FormatString("Can't assign curve because %s is not a valid Transform property.", attribute.c_str()));
        NotifyModified(true);
        return;
    }

    FloatCurve* found = nullptr;
    for (FloatCurve& record : m_FloatCurves)
    {
        if (SameFloatProperty(record, path, type, script, attribute))
        {
            found = &record;
            break;
        }
    }
    if (curve == nullptr)
    {
        if (found == nullptr)
            return;
        EraseRecord(m_FloatCurves, found);
        NotifyModified(true);
        return;
    }
    // The key is filled in only for a new record; an existing one already matches it and just has
    // its curve replaced below.
    if (found == nullptr)
    {
        m_FloatCurves.push_back(FloatCurve());
        found = &m_FloatCurves.back();
        found->path = path;
        found->attribute = attribute;
        found->classID = type;
        found->script = script;
    }
    CopyCurve(*curve, found->curve);
    NotifyModified(true);
}

// Transform's vector properties are split into float curves and the requested one is copied out;
// anything else is looked up among the float curves. On false, `out` is left untouched.
bool AnimationClip::GetCurve(const core::string& path, const TypeRecord* type, int32_t script,
    const core::string& attribute, AnimationCurveFloat& out) const
{
    const TypeRecord* transform = Transform::GetClassTypeRecord();
    if (type == transform)
    {
        // Only the stored spellings are tested here, and only for Transform itself.
        const bool rotation = StartsWith(attribute, "m_LocalRotation");
        const bool position = StartsWith(attribute, "m_LocalPosition");
        if (rotation || position || StartsWith(attribute, "m_LocalScale"))
        {
            const int component = ComponentOf(attribute, rotation ? 4 : 3);
            if (component < 0)
            {
                LogEditError(FormatString("Can't get curve because %s is not a valid Transform property.", attribute.c_str()));
                return false;
            }
            if (rotation)
            {
                for (const QuaternionCurve& record : m_RotationCurves)
                {
                    if (record.path == path)
                    {
                        // The record keys whole quaternions, so it is first split into four
                        // temporary curves; "m_LocalRotation.y" then returns parts[1].
                        AnimationCurveFloat parts[4];
                        QuaternionCurveToFloatCurves(record.curve, parts);
                        CopyCurve(parts[component], out);
                        return true;
                    }
                }
                return false;
            }
            for (const Vector3Curve& record : position ? m_PositionCurves : m_ScaleCurves)
            {
                if (record.path == path)
                {
                    AnimationCurveFloat parts[3];
                    Vector3CurveToFloatCurves(record.curve, parts);
                    CopyCurve(parts[component], out);
                    return true;
                }
            }
            // A recognised Transform property without a record ends here and does not go on to the
            // float curves.
            return false;
        }
    }
    for (const FloatCurve& record : m_FloatCurves)
    {
        if (SameFloatProperty(record, path, type, script, attribute))
        {
            CopyCurve(record.curve, out);
            return true;
        }
    }
    return false;
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    // Called once, after all six lists are empty, so that users and the hook never see a
    // half-cleared clip. It runs even if there was nothing to clear.
    NotifyModified(true);
}

bool AnimationClip::IsEmpty() const
{
    // The null test guards the dereference and makes a clip whose muscle clip was discarded count
    // as empty.
    return m_MuscleClip == nullptr || m_MuscleClip->m_ValueArrayDelta.size() == 0;
}
