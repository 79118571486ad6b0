/*
 * Binds a clip's float curves to fields of a managed object and writes their values straight into
 * that object's memory. Creation resolves each curve once and keeps the field's offset and type
 * code beside a copy of the curve, so an evaluation only walks the entries, samples and stores.
 * List and entries are placement-constructed in kMemAnimation blocks, which is why teardown pairs
 * explicit destructor calls with FreeMemory.
 */
#include "Runtime/Animation/Scripting/AnimatedFieldCurveList.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Memory/Allocation.h"

AnimatedFieldCurveList::~AnimatedFieldCurveList()
{
    for (AnimatedFieldCurve* curve : m_Curves)
    {
        curve->~AnimatedFieldCurve();
        FreeMemory(curve, kMemAnimation);
    }
}

void AnimatedFieldCurve::Evaluate(void* data, float time) const
{
    if (data == nullptr)
        return;
    WriteValue(data, curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(time));
}

void AnimatedFieldCurve::WriteValue(void* data, float value) const
{
    char* at = static_cast<char*>(data) + field.offset;
    switch (field.typeCode)
    {
        case kScriptedFieldSingle:
            std::memcpy(at, &value, sizeof(value));
            break;
        case kScriptedFieldDouble:
        {
            // Widened first, because the field is eight bytes and a float's four would fill only
            // half of it.
            const double wide = value;
            std::memcpy(at, &wide, sizeof(wide));
            break;
        }
        // Negative values count too: -0.5 writes 1, 0.0005 writes 0. NaN fails both comparisons
        // and writes 0.
        case kScriptedFieldBoolean:
            *reinterpret_cast<uint8_t*>(at) = (value > kBoolBindingThreshold || value < -kBoolBindingThreshold) ? 1 : 0;
            break;
        default:
            break;
    }
}

void AnimatedFieldCurveList::Evaluate(ScriptingObjectPtr object, float time)
{
    for (const AnimatedFieldCurve* entry : m_Curves)
        entry->Evaluate(object, time);
}

AnimatedFieldCurveList* CreateAnimatedFieldCurveList(AnimationClip* clip, ScriptingObjectPtr object,
    ScriptedFieldResolver resolve)
{
    if (clip == nullptr)
        return nullptr;
    void* block = AllocateMemory(sizeof(AnimatedFieldCurveList), alignof(AnimatedFieldCurveList), kMemAnimation);
    AnimatedFieldCurveList* list = new (block) AnimatedFieldCurveList();
    // Without an object or resolver the caller still gets a list, an empty one that it has to
    // destroy.
    if (object == nullptr || resolve == nullptr)
        return list;
    // Clip order is kept, so if two curves resolve to the same field the later one wins at each
    // evaluation.
    for (const FloatCurve& source : clip->GetFloatCurves())
    {
        ResolvedScriptedField field;
        if (!resolve(source.attribute.c_str(), object, field))
            continue;
        // A resolver may answer any field: only the three kinds written above are taken.
        if (field.typeCode != kScriptedFieldBoolean && field.typeCode != kScriptedFieldSingle &&
            field.typeCode != kScriptedFieldDouble)
            continue;
        void* curveBlock = AllocateMemory(sizeof(AnimatedFieldCurve), alignof(AnimatedFieldCurve), kMemAnimation);
        list->Add(new (curveBlock) AnimatedFieldCurve{field, source.curve});
    }
    return list;
}

void DestroyAnimatedFieldCurveList(AnimatedFieldCurveList* list)
{
    if (list == nullptr)
        return;
    list->~AnimatedFieldCurveList();
    FreeMemory(list, kMemAnimation);
}
