// The line and trail renderer families' native side on the fake runtime, over recording line and
// trail renderers holding real line settings records: the names in order, the missing renderer
// for every call, the copy made before each setter of a shared record, the widths against the
// multiplier, the width curve and gradient copies with their refusals (an empty curve among them),
// the colour quantisation and the end colour's keys, the settings stored unchanged, and the points
// forwarded to the components with the arrays' lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Renderers/Tests/RecordingLineTrailRenderers.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
// The 27 names both classes register first, followed by the names of the class itself. The list
// serves two tests: the names test compares the order, and the missing-renderer test uses its size
// to check that no call was left out.
const std::vector<std::string> kLineTrailSharedOrder = {"get_widthMultiplier", "set_widthMultiplier", "get_startWidth",
    "get_endWidth", "set_startWidth", "set_endWidth", "get_widthCurve", "set_widthCurve", "INTERNAL_get_startColor",
    "INTERNAL_get_endColor", "INTERNAL_set_startColor", "INTERNAL_set_endColor", "get_colorGradient",
    "set_colorGradient", "get_numCornerVertices", "set_numCornerVertices", "get_numCapVertices", "set_numCapVertices",
    "get_alignment", "set_alignment", "get_textureMode", "set_textureMode", "get_generateLightingData",
    "set_generateLightingData", "GetPositions", "INTERNAL_CALL_GetPosition", "get_positionCount"};
// Registered after the shared names, which makes 35 for the line renderer.
const std::vector<std::string> kLineOnlyOrder = {"set_positionCount", "INTERNAL_CALL_SetPosition", "SetPositions",
    "Simplify", "get_useWorldSpace", "set_useWorldSpace", "get_loop", "set_loop"};
// Registered after the shared names, which makes 34 for the trail renderer.
const std::vector<std::string> kTrailOnlyOrder = {"get_time", "set_time", "get_minVertexDistance",
    "set_minVertexDistance", "get_autodestruct", "set_autodestruct", "Clear"};

// Both messages are compared whole. They also tell a refused argument from a missing renderer,
// since the two raise the same exception class and the missing renderer has an empty message.
constexpr const char* kNullWidthCurve = "Setting a NULL widthCurve is not valid";
constexpr const char* kNullColorGradient = "Setting a NULL colorGradient is not valid";

using Self = ScriptingObjectPtr;

/// "LineRenderer" or "TrailRenderer": the class whose registrar is asked.
template<class Function>
Function* LineTrailCall(const std::string& klass, const std::string& member)
{
    // Any class name other than "LineRenderer" selects the trail registrar, so a misspelt class
    // shows up as a failed lookup of the full name and not here.
    void (*registrar)() = klass == "LineRenderer" ? &RegisterLineRendererBindings : &RegisterTrailRendererBindings;
    Function* function = FindRegisteredBindingAs<Function>(registrar, "QueltEngine." + klass + "::" + member);
    EXPECT_NE(function, nullptr) << klass << "::" << member;
    return function;
}

/// A record with the line builder's one width key (time 0, value 1) and `multiplier`.
LineParameters* NewLineRecord(float multiplier = 1.0f)
{
    // The new record carries one reference, which passes to the renderer slot it is put into. The
    // memory label matters too: the sharing test expects a private copy to carry the same one.
    LineParameters* record = LineParameters::Create(kMemRenderer);
    record->widthMultiplier = multiplier;
    record->widthCurve.AddKey(Keyframe<float>(0.0f, 1.0f));
    return record;
}

// The wrappers point at plain GameObjects, and the recording services map each object to a line or
// trail renderer with its settings record. Two objects are live renderers, one starts unknown to
// the services, and one is given a slot without a record by the test that needs it.
class LineTrailRendererBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_LineObject = &CreateGameObject("Line Binding");
        m_TrailObject = &CreateGameObject("Trail Binding");
        m_OtherObject = &CreateGameObject("Second Line Binding");
        m_RecordlessObject = &CreateGameObject("Record-less Binding");
        m_Renderers.AddLine(*m_LineObject, NewLineRecord());
        m_Renderers.AddTrail(*m_TrailObject, NewLineRecord());
        // The bindings find renderers through this globally installed pointer, so it has to be set
        // before any call that is meant to reach one.
        SetLineTrailRendererServices(&m_Renderers);
        m_Line = m_Runtime.NewWrapper(m_Runtime.EngineClass("LineRenderer"), m_LineObject);
        m_Trail = m_Runtime.NewWrapper(m_Runtime.EngineClass("TrailRenderer"), m_TrailObject);
    }
    void TearDown() override
    {
        // The services object is a member of the fixture, so the global pointer must be cleared
        // before the fixture dies. It is done before the objects go, so no lookup can meet a
        // destroyed object.
        SetLineTrailRendererServices(nullptr);
        for (GameObject* object : {m_LineObject, m_TrailObject, m_OtherObject, m_RecordlessObject})
            DestroyObject(object);
    }

    /// The live wrapper of the class.
    Self Live(const std::string& klass) { return klass == "LineRenderer" ? m_Line : m_Trail; }
    Object& LiveObject(const std::string& klass)
    {
        return klass == "LineRenderer" ? static_cast<Object&>(*m_LineObject) : static_cast<Object&>(*m_TrailObject);
    }
    // Returns a reference to the pointer itself, because a setter on a shared record replaces the
    // pointer. Tests that expect a replacement must keep this reference; a copied pointer would go
    // on showing the old record.
    LineParameters*& Slot(const std::string& klass) { return m_Renderers.Of(LiveObject(klass)).parameters; }

    /// A managed curve owning `curve` (freed with the fixture's blocks).
    Self ManagedCurve(const AnimationCurveFloat& curve)
    {
        // The wrapper stores the address of the deque's last element. A deque's push_back leaves
        // the addresses of earlier elements valid, whereas a vector could move them and leave
        // older wrappers dangling.
        m_Curves.push_back(curve);
        return m_Runtime.NewWrapper(m_Runtime.EngineClass("AnimationCurve"), &m_Curves.back());
    }
    Self ManagedGradient(const Gradient& gradient)
    {
        // Kept in a deque for the same reason as the curves: each wrapper needs an address that
        // stays valid until the fixture ends.
        m_Gradients.push_back(gradient);
        return m_Runtime.NewWrapper(m_Runtime.EngineClass("Gradient"), &m_Gradients.back());
    }
    ScriptingArrayPtr Vectors(int32_t length) { return m_Runtime.NewArray(m_Runtime.EngineClass("Vector3"), sizeof(Vector3f), length); }

    static Vector3f VectorAt(ScriptingArrayPtr array, int index)
    {
        return *static_cast<const Vector3f*>(GetScriptingArrayElementPtr(array, index, sizeof(Vector3f)));
    }

    FakeScriptingRuntime m_Runtime;
    RecordingLineTrailRenderers m_Renderers;
    GameObject* m_LineObject = nullptr;
    GameObject* m_TrailObject = nullptr;
    GameObject* m_OtherObject = nullptr;
    GameObject* m_RecordlessObject = nullptr;
    Self m_Line = nullptr;
    Self m_Trail = nullptr;
    std::deque<AnimationCurveFloat> m_Curves;
    std::deque<Gradient> m_Gradients;
};

// Runs the tests of the shared members once per class. The parameter is the class name, from which
// Live, Slot and Call choose the wrapper, the record and the registrar.
class LineTrailRendererClasses : public LineTrailRendererBindings, public testing::WithParamInterface<const char*>
{
protected:
    std::string Class() const { return GetParam(); }
    template<class Function>
    Function* Call(const char* member) const
    {
        return LineTrailCall<Function>(Class(), member);
    }
};

/// The managed curve's and gradient's native copies a getter made, freed as their clean-up would.
void FreeManagedCurve(Self curve)
{
    auto* native = static_cast<AnimationCurveFloat*>(GetWrapperNativePointer(curve));
    // The copy was built in memory taken from the labelled allocator, so it needs an explicit
    // destructor call and then a release under the animation label. The wrapper still holds the
    // old address afterwards and must not be read again.
    native->~AnimationCurveFloat();
    FreeMemory(native, kMemAnimation);
}

void FreeManagedGradient(Self gradient)
{
    auto* native = static_cast<Gradient*>(GetWrapperNativePointer(gradient));
    // The same two steps as for a curve, but a gradient's memory is released under a different
    // label. The label must match the one the getter allocated with.
    native->~Gradient();
    FreeMemory(native, kMemNewDelete);
}
} // namespace

TEST(LineTrailRendererBindingNames, EachClassRegistersItsNamesOnceInOrder)
{
    struct Family
    {
        const char* klass;
        void (*registrar)();
        const std::vector<std::string>& own;
    };
    for (const Family& family : {Family{"TrailRenderer", &RegisterTrailRendererBindings, kTrailOnlyOrder},
             Family{"LineRenderer", &RegisterLineRendererBindings, kLineOnlyOrder}})
    {
        std::vector<std::string> fullNames;
        // The shared names come first and the class's own names after them, which is the order the
        // registrar must produce.
        for (const std::vector<std::string>* part : {&kLineTrailSharedOrder, &family.own})
            for (const std::string& name : *part)
                fullNames.push_back(std::string("QueltEngine.") + family.klass + "::" + name);
        EXPECT_TRUE(RegistersExactlyOnce(family.registrar, fullNames)) << family.klass;
        std::vector<std::string> registered;
        for (const CapturedRegistration& registration : CaptureRegistrations(family.registrar))
            registered.push_back(registration.name);
        EXPECT_EQ(registered, fullNames) << family.klass;
    }
}

// Every instance call with valid arguments: a null wrapper, a wrapper without an object, an
// object the services do not know as this class, a renderer of this class whose slot holds no
// record, and no services at all each raise the empty NullReferenceException, and no component
// operation runs.
TEST_P(LineTrailRendererClasses, EveryCallRaisesForAMissingRenderer)
{
    const std::string klass = Class();
    AnimationCurveFloat oneKey;
    // The curve needs a key, because an empty one is refused before the renderer is looked at and
    // the test would then see the wrong message. The gradient and the point array are valid for
    // the same reason.
    oneKey.AddKey(Keyframe<float>(0.0f, 1.0f));
    const Self curve = ManagedCurve(oneKey);
    const Self gradient = ManagedGradient(Gradient());
    const ScriptingArrayPtr points = Vectors(2);
    ColorRGBAf color(0.5f, 0.5f, 0.5f, 1.0f);
    Vector3f vector(1.0f, 2.0f, 3.0f);
    std::vector<std::pair<std::string, std::function<void(Self)>>> calls;
    // Collects every call as a name and a function taking just the wrapper, so that one loop can
    // run them all against each kind of missing renderer.
    const auto add = [&](const std::string& member, std::function<void(Self)> call) { calls.emplace_back(member, call); };
    // Each call through its own signature.
    const auto getter = [&](const std::string& member, auto result) {
        using Result = decltype(result);
        // Only the type of the dummy `result` is used, to form the return type of the signature:
        // 0.0f gives float, Self() a wrapper and false a bool.
        add(member, [=](Self self) { LineTrailCall<Result(Self)>(klass, member)(self); });
    };
    for (const char* member : {"get_widthMultiplier", "get_startWidth", "get_endWidth"})
        getter(member, 0.0f);
    for (const char* member : {"get_widthCurve", "get_colorGradient"})
        getter(member, Self());
    for (const char* member : {"get_numCornerVertices", "get_numCapVertices", "get_alignment", "get_textureMode", "get_positionCount"})
        getter(member, int32_t());
    getter("get_generateLightingData", false);
    for (const char* member : {"set_widthMultiplier", "set_startWidth", "set_endWidth"})
        add(member, [=](Self self) { LineTrailCall<void(Self, float)>(klass, member)(self, 2.0f); });
    for (const char* member : {"set_numCornerVertices", "set_numCapVertices", "set_alignment", "set_textureMode"})
        add(member, [=](Self self) { LineTrailCall<void(Self, int32_t)>(klass, member)(self, 3); });
    add("set_generateLightingData", [=](Self self) { LineTrailCall<void(Self, uint8_t)>(klass, "set_generateLightingData")(self, 1); });
    add("set_widthCurve", [=](Self self) { LineTrailCall<void(Self, Self)>(klass, "set_widthCurve")(self, curve); });
    add("set_colorGradient", [=](Self self) { LineTrailCall<void(Self, Self)>(klass, "set_colorGradient")(self, gradient); });
    // The colour is captured by reference because the getter needs a writable pointer. A copy held
    // in this lambda would be const, and its address would not convert to ColorRGBAf*.
    for (const char* member : {"INTERNAL_get_startColor", "INTERNAL_get_endColor"})
        add(member, [=, &color](Self self) { LineTrailCall<void(Self, ColorRGBAf*)>(klass, member)(self, &color); });
    for (const char* member : {"INTERNAL_set_startColor", "INTERNAL_set_endColor"})
        add(member, [=, &color](Self self) { LineTrailCall<void(Self, const ColorRGBAf*)>(klass, member)(self, &color); });
    add("GetPositions", [=](Self self) { LineTrailCall<int32_t(Self, ScriptingArrayPtr)>(klass, "GetPositions")(self, points); });
    add("INTERNAL_CALL_GetPosition",
        [=, &vector](Self self) { LineTrailCall<void(Self, int32_t, Vector3f*)>(klass, "INTERNAL_CALL_GetPosition")(self, 0, &vector); });
    if (klass == "LineRenderer")
    {
        add("set_positionCount", [=](Self self) { LineTrailCall<void(Self, int32_t)>(klass, "set_positionCount")(self, 2); });
        // The vector outlives the calls, which all run inside this test, so handing out its
        // address through a reference capture is fine.
        add("INTERNAL_CALL_SetPosition", [=, &vector](Self self) {
            LineTrailCall<void(Self, int32_t, const Vector3f*)>(klass, "INTERNAL_CALL_SetPosition")(self, 0, &vector);
        });
        add("SetPositions", [=](Self self) { LineTrailCall<void(Self, ScriptingArrayPtr)>(klass, "SetPositions")(self, points); });
        add("Simplify", [=](Self self) { LineTrailCall<void(Self, float)>(klass, "Simplify")(self, 0.5f); });
        getter("get_useWorldSpace", false);
        getter("get_loop", false);
        for (const char* member : {"set_useWorldSpace", "set_loop"})
            add(member, [=](Self self) { LineTrailCall<void(Self, uint8_t)>(klass, member)(self, 1); });
    }
    else
    {
        for (const char* member : {"get_time", "get_minVertexDistance"})
            getter(member, 0.0f);
        getter("get_autodestruct", false);
        add("Clear", [=](Self self) { LineTrailCall<void(Self)>(klass, "Clear")(self); });
        for (const char* member : {"set_time", "set_minVertexDistance"})
            add(member, [=](Self self) { LineTrailCall<void(Self, float)>(klass, member)(self, 1.0f); });
        add("set_autodestruct", [=](Self self) { LineTrailCall<void(Self, uint8_t)>(klass, "set_autodestruct")(self, 1); });
    }
    // Guards the hand-written list above: 35 calls for the line and 34 for the trail. A binding
    // added to the name lists but not called here fails at this point.
    EXPECT_EQ(calls.size(), kLineTrailSharedOrder.size() + (klass == "LineRenderer" ? kLineOnlyOrder : kTrailOnlyOrder).size());

    // The other class's live object is no renderer of this class.
    const Self otherClass = Live(klass == "LineRenderer" ? "TrailRenderer" : "LineRenderer");
    // This object has not been added to the services, so the wrapper is valid and its object
    // alive, yet no renderer is found for it.
    const Self unknown = m_Runtime.NewWrapper(m_Runtime.EngineClass(klass.c_str()), m_OtherObject);
    const Self gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass(klass.c_str()));
    // Adds a renderer of the right class with a null record, which is a different case from an
    // unknown object: the lookup succeeds and the record is what is missing.
    if (klass == "LineRenderer")
        m_Renderers.AddLine(*m_RecordlessObject, nullptr);
    else
        m_Renderers.AddTrail(*m_RecordlessObject, nullptr);
    const Self recordless = m_Runtime.NewWrapper(m_Runtime.EngineClass(klass.c_str()), m_RecordlessObject);
    // Kept to show at the end that no setter replaced the record.
    LineParameters* const record = Slot(klass);
    for (const auto& [member, call] : calls)
    {
        // The five kinds of missing renderer are tried on each call. All must end in the same
        // exception with an empty message, whatever the reason.
        for (Self self : {Self(nullptr), gone, unknown, otherClass, recordless})
        {
            const std::optional<FakeManagedException> raised = CatchManaged([&] { call(self); });
            ASSERT_TRUE(raised.has_value()) << member;
            EXPECT_EQ(raised->className, "NullReferenceException") << member;
            EXPECT_EQ(raised->message, "") << member;
        }
        // Here the wrapper is the live one, so the absent services are the only thing that can
        // make the call fail. They are put back straight after the call, before any assertion can
        // leave the test.
        SetLineTrailRendererServices(nullptr);
        const std::optional<FakeManagedException> raised = CatchManaged([&] { call(Live(klass)); });
        SetLineTrailRendererServices(&m_Renderers);
        ASSERT_TRUE(raised.has_value()) << member << " without services";
        EXPECT_EQ(raised->className, "NullReferenceException") << member;
    }
    EXPECT_EQ(m_Renderers.TakeCalls(), std::vector<std::string>{});
    EXPECT_EQ(Slot(klass), record);
    // An unchanged pointer with a count of 1 shows that no refused setter had already made a copy
    // or taken a reference.
    EXPECT_EQ(record->m_RefCount.load(), 1);
}

// Two renderers sharing one record: every setter writes into a private copy (the shared record's
// count drops to 1 and the other holder keeps its values); a sole holder is changed in place.
TEST_P(LineTrailRendererClasses, EverySetterCopiesASharedRecordFirst)
{
    AnimationCurveFloat twoKeys;
    twoKeys.AddKey(Keyframe<float>(0.0f, 3.0f));
    twoKeys.AddKey(Keyframe<float>(1.0f, 5.0f));
    const Self curve = ManagedCurve(twoKeys);
    Gradient fixedGradient;
    // Fixed mode is the visible mark of this gradient: a fresh record is not in fixed mode, so the
    // mode tells whether the gradient was stored.
    fixedGradient.m_Mode = kGradientModeFixed;
    const Self gradient = ManagedGradient(fixedGradient);
    ColorRGBAf red(1.0f, 0.0f, 0.0f, 0.5f);
    struct Setter
    {
        const char* name;
        std::function<void(Self)> call;
        // Must be false for a fresh record and true once the setter has run, because it is applied
        // to both the copy and the shared record. A fresh record has multiplier 1, one width key
        // of value 1 and non-zero green in its first two colour keys.
        std::function<bool(const LineParameters&)> changed;
    };
    const std::string klass = Class();
    const std::vector<Setter> setters = {
        {"set_widthMultiplier", [&](Self self) { Call<void(Self, float)>("set_widthMultiplier")(self, 3.0f); },
            [](const LineParameters& r) { return r.widthMultiplier == 3.0f; }},
        {"set_startWidth", [&](Self self) { Call<void(Self, float)>("set_startWidth")(self, 7.0f); },
            [](const LineParameters& r) { return r.widthCurve.GetKey(0).value == 7.0f; }},
        {"set_endWidth", [&](Self self) { Call<void(Self, float)>("set_endWidth")(self, 7.0f); },
            [](const LineParameters& r) { return r.widthCurve.GetKeyCount() == 2; }},
        {"set_widthCurve", [&](Self self) { Call<void(Self, Self)>("set_widthCurve")(self, curve); },
            [](const LineParameters& r) { return r.widthCurve.GetKeyCount() == 2 && r.widthCurve.GetKey(1).value == 5.0f; }},
        {"INTERNAL_set_startColor", [&](Self self) { Call<void(Self, const ColorRGBAf*)>("INTERNAL_set_startColor")(self, &red); },
            [](const LineParameters& r) { return r.colorGradient.m_Keys[0].g == 0.0f; }},
        {"INTERNAL_set_endColor", [&](Self self) { Call<void(Self, const ColorRGBAf*)>("INTERNAL_set_endColor")(self, &red); },
            [](const LineParameters& r) { return r.colorGradient.m_Keys[1].g == 0.0f; }},
        {"set_colorGradient", [&](Self self) { Call<void(Self, Self)>("set_colorGradient")(self, gradient); },
            [](const LineParameters& r) { return r.colorGradient.m_Mode == kGradientModeFixed; }},
        {"set_numCornerVertices", [&](Self self) { Call<void(Self, int32_t)>("set_numCornerVertices")(self, 6); },
            [](const LineParameters& r) { return r.numCornerVertices == 6; }},
        {"set_numCapVertices", [&](Self self) { Call<void(Self, int32_t)>("set_numCapVertices")(self, 6); },
            [](const LineParameters& r) { return r.numCapVertices == 6; }},
        {"set_alignment", [&](Self self) { Call<void(Self, int32_t)>("set_alignment")(self, 6); },
            [](const LineParameters& r) { return r.alignment == 6; }},
        {"set_textureMode", [&](Self self) { Call<void(Self, int32_t)>("set_textureMode")(self, 6); },
            [](const LineParameters& r) { return r.textureMode == 6; }},
        {"set_generateLightingData", [&](Self self) { Call<void(Self, uint8_t)>("set_generateLightingData")(self, 1); },
            [](const LineParameters& r) { return r.generateLightingData; }},
    };
    for (const Setter& setter : setters)
    {
        // The second holder is a renderer of the same class on another object.
        LineParameters* shared = NewLineRecord(1.0f);
        // One reference for each of the two slots, making 2. Without this the setter would see a
        // sole holder and write in place.
        shared->m_RefCount.fetch_add(1);
        if (klass == "LineRenderer")
            m_Renderers.AddLine(*m_OtherObject, shared);
        else
            m_Renderers.AddTrail(*m_OtherObject, shared);
        LineParameters*& slot = Slot(klass);
        // Gives up the live renderer's own reference to its previous record before the slot is
        // overwritten, otherwise that record would never be freed.
        slot->Release();
        slot = shared;

        setter.call(Live(klass));
        // After the call the live slot must hold a new record with a count of 1, and the shared
        // record must have dropped from 2 to 1 because one holder left it. The last check is the
        // important one: a write made before the copy would show up in the other renderer.
        EXPECT_NE(slot, shared) << setter.name;
        EXPECT_EQ(slot->m_RefCount.load(), 1) << setter.name;
        EXPECT_EQ(slot->m_MemLabel, kMemRenderer) << setter.name;
        EXPECT_TRUE(setter.changed(*slot)) << setter.name;
        EXPECT_EQ(shared->m_RefCount.load(), 1) << setter.name;
        EXPECT_FALSE(setter.changed(*shared)) << setter.name << " changed the other holder's record";

        // Now the sole holder: the same record is written.
        LineParameters* own = slot;
        // The second call runs on the private copy, whose count is 1. Copying again would be waste
        // and would change the pointer.
        setter.call(Live(klass));
        EXPECT_EQ(slot, own) << setter.name;
    }
}

TEST_P(LineTrailRendererClasses, WidthsAreTheEndKeysTimesTheMultiplier)
{
    const Self self = Live(Class());
    LineParameters& record = *Slot(Class());
    // The record has one holder, so the setters write into it and this reference stays valid for
    // the whole test. With a multiplier of 0.5, a width of 2 is stored as 2 / 0.5 = 4 and read
    // back as 4 * 0.5 = 2.
    record.widthMultiplier = 0.5f;
    Call<void(Self, float)>("set_startWidth")(self, 2.0f);
    EXPECT_EQ(record.widthCurve.GetKey(0).value, 4.0f);
    EXPECT_EQ(Call<float(Self)>("get_startWidth")(self), 2.0f);
    EXPECT_EQ(Call<float(Self)>("get_widthMultiplier")(self), 0.5f);

    // One key: the end width adds a key at time 1, with zero slopes.
    Call<void(Self, float)>("set_endWidth")(self, 3.0f);
    ASSERT_EQ(record.widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(record.widthCurve.GetKey(0).time, 0.0f);
    EXPECT_EQ(record.widthCurve.GetKey(1).time, 1.0f);
    // The key holds the width divided by the multiplier, 3 / 0.5 = 6, and the getter multiplies it
    // back to 3.
    EXPECT_EQ(record.widthCurve.GetKey(1).value, 6.0f);
    EXPECT_EQ(record.widthCurve.GetKey(1).inSlope, 0.0f);
    EXPECT_EQ(Call<float(Self)>("get_endWidth")(self), 3.0f);

    // Three keys: only the last one changes.
    record.widthCurve.AddKey(Keyframe<float>(0.5f, 9.0f));
    // The new key at 0.5 was sorted between the other two, so the last key is now index 2. It gets
    // 1 / 0.5 = 2, while the values 4 and 9 stay.
    Call<void(Self, float)>("set_endWidth")(self, 1.0f);
    ASSERT_EQ(record.widthCurve.GetKeyCount(), 3);
    EXPECT_EQ(record.widthCurve.GetKey(0).value, 4.0f);
    EXPECT_EQ(record.widthCurve.GetKey(1).value, 9.0f);
    EXPECT_EQ(record.widthCurve.GetKey(2).value, 2.0f);
    // The curve's caches were dropped: evaluating at the end sees the new value.
    EXPECT_EQ(record.widthCurve.Evaluate(1.0f), 2.0f);

    // A record without keys (none a script can make) reads no width, and the start width gives it
    // its first key.
    record.widthCurve.RemoveKeys(0, 3);
    EXPECT_EQ(Call<float(Self)>("get_startWidth")(self), 0.0f);
    EXPECT_EQ(Call<float(Self)>("get_endWidth")(self), 0.0f);
    Call<void(Self, float)>("set_startWidth")(self, 1.0f);
    ASSERT_EQ(record.widthCurve.GetKeyCount(), 1);
    EXPECT_EQ(record.widthCurve.GetKey(0).time, 0.0f);
    // The key is created at time 0 and again holds the width divided by the multiplier, 1 / 0.5 =
    // 2.
    EXPECT_EQ(record.widthCurve.GetKey(0).value, 2.0f);
}

TEST_P(LineTrailRendererClasses, TheWidthCurveIsCopiedInAndOut)
{
    const Self self = Live(Class());
    AnimationCurveFloat source;
    // Different in and out slopes, so that swapping or dropping one of them would be noticed.
    source.AddKey(Keyframe<float>(0.0f, 1.0f, 0.5f, 0.25f));
    source.AddKey(Keyframe<float>(0.5f, 2.0f));
    source.AddKey(Keyframe<float>(1.0f, 3.0f));
    // The three settings differ from one another, which shows that each is carried across into its
    // own field and that the copy covers more than the keys.
    source.m_PreInfinity = 8;
    source.m_PostInfinity = 4;
    source.m_RotationOrder = 1;
    Call<void(Self, Self)>("set_widthCurve")(self, ManagedCurve(source));
    const AnimationCurveFloat& width = Slot(Class())->widthCurve;
    ASSERT_EQ(width.GetKeyCount(), 3);
    EXPECT_EQ(width.GetKey(0).outSlope, 0.25f);
    EXPECT_EQ(width.GetKey(2).value, 3.0f);
    EXPECT_EQ(width.m_PreInfinity, 8);
    EXPECT_EQ(width.m_PostInfinity, 4);
    EXPECT_EQ(width.m_RotationOrder, 1);

    auto get = Call<Self(Self)>("get_widthCurve");
    // Two reads must give two different wrappers, since each get makes a fresh native copy for the
    // script to own.
    const Self first = get(self);
    const Self second = get(self);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    auto* copy = static_cast<AnimationCurveFloat*>(GetWrapperNativePointer(first));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &width);
    ASSERT_EQ(copy->GetKeyCount(), 3);
    EXPECT_EQ(copy->GetKey(1).value, 2.0f);
    EXPECT_EQ(copy->m_PreInfinity, 8);
    EXPECT_EQ(copy->m_RotationOrder, 1);
    // Writes through the script's copy. If the getter had handed out the record's own curve, this
    // would change the renderer without passing the copy-before-write step.
    copy->GetKeys()[1].value = 100.0f;
    EXPECT_EQ(width.GetKey(1).value, 2.0f) << "the script's curve is a copy";
    // Each get allocated its own native curve, so both have to be freed here.
    FreeManagedCurve(first);
    FreeManagedCurve(second);
}

// A null curve, a curve without native data and a curve without keys: refused with the curve
// message before the renderer is looked at, the shared record neither copied nor changed.
TEST_P(LineTrailRendererClasses, NullAndEmptyWidthCurvesAreRefusedAndChangeNothing)
{
    LineParameters*& slot = Slot(Class());
    // Makes the record count as shared. A setter that prepared its private copy before checking
    // the curve would then replace the slot and lower the count, and both are checked at the end.
    slot->m_RefCount.fetch_add(1);
    LineParameters* const shared = slot;
    // In order: no wrapper, a wrapper with a null native pointer, and a real curve with no keys.
    // All three are refused with one message.
    const Self curves[] = {nullptr, m_Runtime.NewWrapper(m_Runtime.EngineClass("AnimationCurve"), nullptr),
        ManagedCurve(AnimationCurveFloat())};
    auto set = Call<void(Self, Self)>("set_widthCurve");
    for (Self curve : curves)
    {
        // The null renderer would raise an empty message of its own. Getting the curve's message
        // for it shows that the argument is checked first.
        for (Self self : {Live(Class()), Self(nullptr)})
        {
            const std::optional<FakeManagedException> raised = CatchManaged([&] { set(self, curve); });
            ASSERT_TRUE(raised.has_value());
            EXPECT_EQ(raised->className, "NullReferenceException");
            EXPECT_EQ(raised->message, kNullWidthCurve);
        }
    }
    EXPECT_EQ(slot, shared);
    EXPECT_EQ(shared->m_RefCount.load(), 2);
    ASSERT_EQ(shared->widthCurve.GetKeyCount(), 1);
    EXPECT_EQ(shared->widthCurve.GetKey(0).value, 1.0f);
    // Gives back the extra reference taken at the start, leaving the slot as the only holder.
    shared->Release();
}

TEST_P(LineTrailRendererClasses, TheGradientIsCopiedInAndOutAndANullOneRefused)
{
    const Self self = Live(Class());
    // Three colour keys but two alpha keys, so the two counts must be carried separately.
    GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    GradientAlphaKey alphas[2] = {{0.25f, 0.0f}, {0.75f, 1.0f}};
    Gradient source;
    source.SetKeys(colors, 3, alphas, 2);
    source.m_Mode = kGradientModeFixed;
    Call<void(Self, Self)>("set_colorGradient")(self, ManagedGradient(source));
    const Gradient& stored = Slot(Class())->colorGradient;
    EXPECT_EQ(stored.m_NumColorKeys, 3);
    EXPECT_EQ(stored.m_NumAlphaKeys, 2);
    EXPECT_EQ(stored.m_Mode, kGradientModeFixed);
    EXPECT_EQ(stored.m_ColorTimes[1], source.m_ColorTimes[1]);
    EXPECT_EQ(stored.m_Keys[2].b, 1.0f);
    // A slot holds the colour of one key and the alpha of another: m_Keys[1] has the green of
    // colour key 1 and the 0.75 of alpha key 1, although their times are 0.5 and 1.
    EXPECT_EQ(stored.m_Keys[1].a, 0.75f);

    const Self read = Call<Self(Self)>("get_colorGradient")(self);
    auto* copy = static_cast<Gradient*>(GetWrapperNativePointer(read));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &stored);
    EXPECT_EQ(copy->m_NumColorKeys, 3);
    EXPECT_EQ(copy->m_Mode, kGradientModeFixed);
    EXPECT_EQ(copy->m_Keys[1].g, 1.0f);
    // Changing the mode on the returned gradient must not reach the stored one, or scripts could
    // alter a record that other renderers share.
    copy->m_Mode = kGradientModeBlend;
    EXPECT_EQ(stored.m_Mode, kGradientModeFixed) << "the script's gradient is a copy";
    FreeManagedGradient(read);

    LineParameters*& slot = Slot(Class());
    LineParameters* const before = slot;
    // A null wrapper and a wrapper without native data are refused alike. With a null receiver the
    // gradient's message still wins, so the argument is checked before the renderer.
    for (Self gradient : {Self(nullptr), m_Runtime.NewWrapper(m_Runtime.EngineClass("Gradient"), nullptr)})
    {
        for (Self receiver : {self, Self(nullptr)})
        {
            const std::optional<FakeManagedException> raised =
                CatchManaged([&] { Call<void(Self, Self)>("set_colorGradient")(receiver, gradient); });
            ASSERT_TRUE(raised.has_value());
            EXPECT_EQ(raised->className, "NullReferenceException");
            EXPECT_EQ(raised->message, kNullColorGradient);
        }
    }
    EXPECT_EQ(slot, before);
    EXPECT_EQ(slot->colorGradient.m_NumColorKeys, 3);
}

// Each channel is clamped to [0, 1], scaled to a byte with rounding and read back as byte / 255.
TEST_P(LineTrailRendererClasses, ColoursAreQuantisedToBytes)
{
    const Self self = Live(Class());
    struct Case
    {
        float channel;
        int byte;
    };
    // Worked values: 0.5 * 255 = 127.5 rounds up to 128, 0.2 gives 51, and 0.998 * 255 = 254.49
    // rounds down to 254. NaN has to end up as 0 and infinity as 255, so the clamp must deal with
    // NaN before the conversion to an integer, which is undefined for it.
    const Case cases[] = {{0.5f, 128}, {0.0f, 0}, {1.0f, 255}, {-1.0f, 0}, {2.0f, 255}, {0.2f, 51}, {0.998f, 254},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255}};
    for (const char* which : {"start", "end"})
    {
        auto set = Call<void(Self, const ColorRGBAf*)>((std::string("INTERNAL_set_") + which + "Color").c_str());
        auto get = Call<void(Self, ColorRGBAf*)>((std::string("INTERNAL_get_") + which + "Color").c_str());
        for (const Case& c : cases)
        {
            const ColorRGBAf in(c.channel, c.channel, c.channel, 1.0f);
            set(self, &in);
            ColorRGBAf out;
            get(self, &out);
            // The same float division as the stored value goes through, so the results can be
            // compared exactly.
            const float expected = float(c.byte) / 255.0f;
            EXPECT_EQ(out.r, expected) << which << " " << c.channel;
            EXPECT_EQ(out.b, expected) << which << " " << c.channel;
            EXPECT_EQ(out.a, 1.0f) << which << " " << c.channel;
        }
    }
    // The stored start colour is the quantised one too.
    const ColorRGBAf half(0.5f, 0.5f, 0.5f, 0.5f);
    Call<void(Self, const ColorRGBAf*)>("INTERNAL_set_startColor")(self, &half);
    // Reads the record directly. Otherwise a setter that stored 0.5 and a getter that rounded it
    // would pass the checks above.
    EXPECT_EQ(Slot(Class())->colorGradient.m_Keys[0].g, 128.0f / 255.0f);
    EXPECT_EQ(Slot(Class())->colorGradient.m_Keys[0].a, 128.0f / 255.0f);
}

// The end colour writes the last colour key and the last alpha key, which are separate entries
// when the counts differ; a gradient of fewer than two keys of a kind gets a second at the end.
TEST_P(LineTrailRendererClasses, TheEndColourWritesTheLastKeys)
{
    const Self self = Live(Class());
    Gradient& gradient = Slot(Class())->colorGradient;
    const ColorRGBAf blue(0.0f, 0.0f, 1.0f, 0.2f);
    auto setEnd = Call<void(Self, const ColorRGBAf*)>("INTERNAL_set_endColor");
    auto getEnd = Call<void(Self, ColorRGBAf*)>("INTERNAL_get_endColor");

    setEnd(self, &blue);
    EXPECT_EQ(gradient.m_Keys[1].b, 1.0f);
    EXPECT_EQ(gradient.m_Keys[1].r, 0.0f);
    // Alpha 0.2 is stored as 0.2 * 255 = 51, divided by 255 again.
    EXPECT_EQ(gradient.m_Keys[1].a, 51.0f / 255.0f);
    EXPECT_EQ(gradient.m_Keys[0].r, 1.0f) << "key 0 keeps its colour";

    GradientColorKey colors[3] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 0.5f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    // Replaces the colour keys only, so there are now three of them against two alpha keys, and
    // the last entries of each kind sit in slots 2 and 1.
    gradient.SetColorKeys(colors, 3);
    // Resets the alpha left by the first call, so the value found below must come from the second
    // one.
    gradient.m_Keys[1].a = 1.0f;
    setEnd(self, &blue);
    EXPECT_EQ(gradient.m_Keys[2].b, 1.0f);
    EXPECT_EQ(gradient.m_Keys[2].r, 0.0f);
    // Slot 1 takes the new alpha but keeps its own colour. Writing the whole colour into one slot
    // would break one of these two checks.
    EXPECT_EQ(gradient.m_Keys[1].r, 1.0f);
    EXPECT_EQ(gradient.m_Keys[1].a, 51.0f / 255.0f) << "alpha key 1 is the last of two";
    ColorRGBAf read;
    getEnd(self, &read);
    EXPECT_EQ(read.b, 1.0f);
    EXPECT_EQ(read.r, 0.0f);
    EXPECT_EQ(read.a, 51.0f / 255.0f);

    // Leaves a single colour key. Overwriting that key would change the start colour as well, so
    // the setter has to add a second one.
    gradient.SetConstantColor(ColorRGBAf(1, 1, 1, 1));
    ASSERT_EQ(gradient.m_NumColorKeys, 1);
    setEnd(self, &blue);
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    // The added keys sit at the full time scale, which is the end of the gradient. Key 0 stays
    // white, as the checks on it below show.
    EXPECT_EQ(gradient.m_ColorTimes[1], Gradient::kTimeScale);
    EXPECT_EQ(gradient.m_AlphaTimes[1], Gradient::kTimeScale);
    EXPECT_EQ(gradient.m_Keys[1].b, 1.0f);
    EXPECT_EQ(gradient.m_Keys[0].b, 1.0f);
    EXPECT_EQ(gradient.m_Keys[0].r, 1.0f);
}

// Key counts past the eight slots (stored data the gradient's own edits never make) write and
// read the last slot, and nothing after the gradient.
TEST_P(LineTrailRendererClasses, KeyCountsPastTheSlotsStayInTheSlots)
{
    const Self self = Live(Class());
    LineParameters& record = *Slot(Class());
    // Acts as a witness for writes that run past the gradient: it has to read 11 again after the
    // end colour is set.
    record.numCornerVertices = 11;
    // Written straight into the fields, past the gradient's own editing functions. Used unclamped,
    // 200 and 9 would index slots 199 and 8, while the last valid slot is kMaxKeys - 1.
    record.colorGradient.m_NumColorKeys = 200;
    record.colorGradient.m_NumAlphaKeys = 9;
    const ColorRGBAf green(0.0f, 1.0f, 0.0f, 0.0f);
    Call<void(Self, const ColorRGBAf*)>("INTERNAL_set_endColor")(self, &green);
    EXPECT_EQ(record.colorGradient.m_Keys[Gradient::kMaxKeys - 1].g, 1.0f);
    EXPECT_EQ(record.colorGradient.m_Keys[Gradient::kMaxKeys - 1].a, 0.0f);
    EXPECT_EQ(record.numCornerVertices, 11);
    // The evaluation searches the eight slots only (the sanitizer build sees a read past them).
    ColorRGBAf read;
    // The value read is not compared; the point is that the evaluation finishes with these counts
    // without reading outside the slots.
    Call<void(Self, ColorRGBAf*)>("INTERNAL_get_endColor")(self, &read);
}

// The end colour is the gradient at its end time clamped into its keys: in blend mode a last key
// before the end holds, in fixed mode too, each quantised.
TEST_P(LineTrailRendererClasses, TheEndColourIsTheGradientAtItsEnd)
{
    const Self self = Live(Class());
    Gradient& gradient = Slot(Class())->colorGradient;
    // The last colour key is at 0.5 and the last alpha key at 0.25, both before the end. Reading
    // the end must hold their values and neither extrapolate nor fall back to a default.
    GradientColorKey colors[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(0.3f, 0.6f, 0.8f, 1), 0.5f}};
    GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.4f, 0.25f}};
    gradient.SetKeys(colors, 2, alphas, 2);
    auto getEnd = Call<void(Self, ColorRGBAf*)>("INTERNAL_get_endColor");
    for (int32_t mode : {int32_t(kGradientModeBlend), int32_t(kGradientModeFixed)})
    {
        gradient.m_Mode = mode;
        ColorRGBAf read;
        getEnd(self, &read);
        // The expected bytes come from 0.3 * 255 = 76.5 rounded up to 77, 0.6 giving 153, 0.8
        // giving 204 and the alpha 0.4 giving 102.
        EXPECT_EQ(read.r, 77.0f / 255.0f) << mode;
        EXPECT_EQ(read.g, 153.0f / 255.0f) << mode;
        EXPECT_EQ(read.b, 204.0f / 255.0f) << mode;
        EXPECT_EQ(read.a, 102.0f / 255.0f) << mode;
    }
    ColorRGBAf start;
    Call<void(Self, ColorRGBAf*)>("INTERNAL_get_startColor")(self, &start);
    // The start colour comes from the first keys: black with alpha 1. The mode is still fixed
    // here, from the last round of the loop.
    EXPECT_EQ(start.r, 0.0f);
    EXPECT_EQ(start.a, 1.0f);
}

TEST_P(LineTrailRendererClasses, SettingsAreStoredUnchanged)
{
    const Self self = Live(Class());
    for (const char* property : {"numCornerVertices", "numCapVertices", "alignment", "textureMode"})
    {
        // A negative value and the largest integer must come back as they are: these setters
        // neither clamp nor check the range, not even for the alignment and texture mode.
        for (int32_t value : {-7, 0, 90, std::numeric_limits<int32_t>::max()})
        {
            Call<void(Self, int32_t)>((std::string("set_") + property).c_str())(self, value);
            EXPECT_EQ(Call<int32_t(Self)>((std::string("get_") + property).c_str())(self), value) << property;
        }
    }
    // Looks at the record itself, so the loop cannot pass on a value kept anywhere else.
    EXPECT_EQ(Slot(Class())->textureMode, std::numeric_limits<int32_t>::max());
    // The flag arrives as a byte, and any non-zero value counts as true, so 2 must read back as
    // true.
    for (uint8_t value : {uint8_t(1), uint8_t(0), uint8_t(2)})
    {
        Call<void(Self, uint8_t)>("set_generateLightingData")(self, value);
        EXPECT_EQ(Call<bool(Self)>("get_generateLightingData")(self), value != 0);
    }
    EXPECT_EQ(m_Renderers.TakeCalls(), std::vector<std::string>{}) << "the record is the bindings' own";
}

// Null arrays are refused before the renderer; otherwise the component gets the array's elements
// and length, and the count it copied comes back.
TEST_P(LineTrailRendererClasses, PointsAreReadThroughTheComponent)
{
    const std::string klass = Class();
    const std::string prefix = klass == "LineRenderer" ? "Line" : "Trail";
    const Self self = Live(klass);
    // Placed directly in the recording renderer, so the test does not depend on a setter, which
    // the trail class does not have.
    m_Renderers.Of(LiveObject(klass)).points = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    auto getPositions = Call<int32_t(Self, ScriptingArrayPtr)>("GetPositions");
    // The null receiver shows the order of the checks: the complaint is about the array, not about
    // the missing renderer.
    for (Self receiver : {self, Self(nullptr)})
    {
        const std::optional<FakeManagedException> raised = CatchManaged([&] { getPositions(receiver, nullptr); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "ArgumentException");
        EXPECT_EQ(raised->message, "positions is null");
    }
    EXPECT_EQ(m_Renderers.TakeCalls(), std::vector<std::string>{});

    const ScriptingArrayPtr two = Vectors(2);
    // The result is the smaller of the array's length and the number of points: 2 of 3 here, then
    // 3 for an array of five.
    EXPECT_EQ(getPositions(self, two), 2);
    EXPECT_EQ(VectorAt(two, 1), Vector3f(4, 5, 6));
    const ScriptingArrayPtr five = Vectors(5);
    EXPECT_EQ(getPositions(self, five), 3);
    EXPECT_EQ(VectorAt(five, 2), Vector3f(7, 8, 9));
    // Elements after the copied points are left as they were, which is zero for a new array.
    EXPECT_EQ(VectorAt(five, 3), Vector3f(0, 0, 0));
    // An empty array is still passed on to the component, as the recorded "GetPositions 0" below
    // confirms.
    EXPECT_EQ(getPositions(self, Vectors(0)), 0);

    // Starts at a value that is neither a stored point nor zero, so each answer below proves that
    // the output was written.
    Vector3f point(-1, -1, -1);
    auto getPosition = Call<void(Self, int32_t, Vector3f*)>("INTERNAL_CALL_GetPosition");
    getPosition(self, 2, &point);
    EXPECT_EQ(point, Vector3f(7, 8, 9));
    // Index 3 is one past the last point. The binding forwards it without a check of its own, and
    // the component decides the answer.
    getPosition(self, 3, &point);
    EXPECT_EQ(point, Vector3f(0, 0, 0)) << "the component's answer outside its points";
    EXPECT_EQ(Call<int32_t(Self)>("get_positionCount")(self), 3);
    EXPECT_EQ(m_Renderers.TakeCalls(),
        (std::vector<std::string>{prefix + "GetPositions 2", prefix + "GetPositions 5", prefix + "GetPositions 0",
            prefix + "GetPosition 2", prefix + "GetPosition 3", prefix + "GetPositionCount"}));
}

// Creates both variants of the parameterised tests and uses the class name as the suffix, so a
// failure shows which renderer it belongs to.
INSTANTIATE_TEST_SUITE_P(LineAndTrail, LineTrailRendererClasses, testing::Values("LineRenderer", "TrailRenderer"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(LineTrailRendererBindings, TheLineSetsItsPointsAndFlagsThroughTheComponent)
{
    auto setPositions = LineTrailCall<void(Self, ScriptingArrayPtr)>("LineRenderer", "SetPositions");
    for (Self receiver : {m_Line, Self(nullptr)})
    {
        // The null array is refused for the live and the null receiver alike, and nothing is
        // forwarded: the recorded calls at the end begin with the three-point array.
        const std::optional<FakeManagedException> raised = CatchManaged([&] { setPositions(receiver, nullptr); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "ArgumentException");
        EXPECT_EQ(raised->message, "positions is null");
    }
    const ScriptingArrayPtr three = Vectors(3);
    for (int i = 0; i < 3; ++i)
        *static_cast<Vector3f*>(GetScriptingArrayElementPtr(three, i, sizeof(Vector3f))) = Vector3f(float(i), 0.5f, -1.0f);
    setPositions(m_Line, three);
    RecordingLineTrailRenderers::Renderer& line = m_Renderers.Of(*m_LineObject);
    ASSERT_EQ(line.points.size(), 3u);
    EXPECT_EQ(line.points[2], Vector3f(2.0f, 0.5f, -1.0f));
    // An empty array is valid, unlike a null one, and replaces the three points with none.
    setPositions(m_Line, Vectors(0));
    EXPECT_TRUE(line.points.empty());

    // Gives the line four points first, so that index 1 in the next call exists.
    LineTrailCall<void(Self, int32_t)>("LineRenderer", "set_positionCount")(m_Line, 4);
    const Vector3f point(1.5f, 2.5f, 3.5f);
    LineTrailCall<void(Self, int32_t, const Vector3f*)>("LineRenderer", "INTERNAL_CALL_SetPosition")(m_Line, 1, &point);
    EXPECT_EQ(line.points[1], point);
    // A negative count is forwarded unchanged and shows up as -1 in the record; the binding does
    // not clamp it.
    LineTrailCall<void(Self, int32_t)>("LineRenderer", "set_positionCount")(m_Line, -1);
    LineTrailCall<void(Self, float)>("LineRenderer", "Simplify")(m_Line, 0.25f);
    LineTrailCall<void(Self, uint8_t)>("LineRenderer", "set_useWorldSpace")(m_Line, 1);
    EXPECT_TRUE(LineTrailCall<bool(Self)>("LineRenderer", "get_useWorldSpace")(m_Line));
    // The byte 2 reaches the component as 1, because the binding turns the flag into a bool before
    // forwarding it.
    LineTrailCall<void(Self, uint8_t)>("LineRenderer", "set_loop")(m_Line, 2);
    EXPECT_TRUE(LineTrailCall<bool(Self)>("LineRenderer", "get_loop")(m_Line));
    LineTrailCall<void(Self, uint8_t)>("LineRenderer", "set_loop")(m_Line, 0);
    // One list checks the order, the arguments and the absence of extra calls. The getters appear
    // too, so these values are read from the component and not from the settings record.
    EXPECT_EQ(m_Renderers.TakeCalls(),
        (std::vector<std::string>{"LineSetPositions 3", "LineSetPositions 0", "LineSetPositionCount 4",
            "LineSetPosition 1 1.5 2.5 3.5", "LineSetPositionCount -1", "LineSimplify 0.25", "LineSetUseWorldSpace 1",
            "LineGetUseWorldSpace", "LineSetLoop 1", "LineGetLoop", "LineSetLoop 0"}));
}

TEST_F(LineTrailRendererBindings, TheTrailKeepsItsTimesAndClearsThroughTheComponent)
{
    LineTrailCall<void(Self, float)>("TrailRenderer", "set_time")(m_Trail, 2.5f);
    EXPECT_EQ(LineTrailCall<float(Self)>("TrailRenderer", "get_time")(m_Trail), 2.5f);
    // A negative distance is passed through and read back as it is, so any limit on it is not the
    // binding's business.
    LineTrailCall<void(Self, float)>("TrailRenderer", "set_minVertexDistance")(m_Trail, -0.5f);
    EXPECT_EQ(LineTrailCall<float(Self)>("TrailRenderer", "get_minVertexDistance")(m_Trail), -0.5f);
    LineTrailCall<void(Self, uint8_t)>("TrailRenderer", "set_autodestruct")(m_Trail, 1);
    EXPECT_TRUE(LineTrailCall<bool(Self)>("TrailRenderer", "get_autodestruct")(m_Trail));
    // Puts one point in place, so the count of 0 after Clear can only come from the clearing.
    m_Renderers.Of(*m_TrailObject).points = {Vector3f(1, 1, 1)};
    LineTrailCall<void(Self)>("TrailRenderer", "Clear")(m_Trail);
    EXPECT_EQ(LineTrailCall<int32_t(Self)>("TrailRenderer", "get_positionCount")(m_Trail), 0);
    // The time, distance and autodestruct values all travel through the component, unlike the
    // shared settings, which the bindings write into the record themselves.
    EXPECT_EQ(m_Renderers.TakeCalls(),
        (std::vector<std::string>{"TrailSetTime 2.5", "TrailGetTime", "TrailSetMinVertexDistance -0.5",
            "TrailGetMinVertexDistance", "TrailSetAutodestruct 1", "TrailGetAutodestruct", "TrailClear",
            "TrailGetPositionCount"}));
}
