// The Shader and variant collection calls: the names each registrar binds, the global values
// through their script entry points (integer truncation, colours as vectors), the global maximum
// LOD, keywords and id lookups by name, global arrays with counts clamped to the arrays handed in
// and lists filled in place, the instance calls on live and destroyed shaders, and the collection
// a script makes, fills and clears.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"

namespace
{
// These ids are passed to the bindings as plain integers, without interning a name first. The
// values set under them live in process-wide shader state and outlast a test, so each test writes
// its own id. The NeverSet id must stay unwritten, because two tests expect it to read as zero.
constexpr int32_t kShaderTestGlobalFloat = 0x01234601;
constexpr int32_t kShaderTestGlobalColor = 0x01234602;
constexpr int32_t kShaderTestGlobalNeverSet = 0x01234603;

// Function is a bare function type such as float(int32_t), and the result is a pointer to it. A
// missing name is reported with the method's name but does not stop the test, so the caller
// receives null and must not call through it.
template<class Function>
Function* ShaderBinding(const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterShaderBindings, std::string("QueltEngine.Shader::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

template<class Function>
Function* ShaderVariantCollectionBinding(const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterShaderVariantCollectionBindings, std::string("QueltEngine.ShaderVariantCollection::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

// Keeps the order and any duplicates of the members. For example, the prefix
// "QueltEngine.Shader::" and the member "Find" give "QueltEngine.Shader::Find".
std::vector<std::string> ShaderTestFullNames(const char* prefix, const std::vector<const char*>& members)
{
    std::vector<std::string> names;
    for (const char* member : members)
        names.push_back(std::string(prefix) + member);
    return names;
}

// Googletest builds a fresh fixture for each test, so the fake runtime and the object list are
// never shared. Global shader values and keywords are not part of the fixture and carry over,
// which is why the tests use names of their own.
class ShaderScriptBindings : public testing::Test
{
protected:
    void SetUp() override { EnsureAllClassesRegistered(); }
    // Runs before the members are destroyed, so the fake runtime still exists while the engine
    // objects go away.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
    }

    // The unchecked downcast holds because the object is created from Kind's own type record. The
    // reference stays valid while the list grows, since the list holds pointers and not the
    // objects. The caller must not destroy the object, as TearDown does.
    template<class Kind>
    Kind& MakeShaderTestObject()
    {
        Kind* object = static_cast<Kind*>(CreateObjectOfType(Kind::GetClassTypeRecord()));
        m_Objects.push_back(object);
        return *object;
    }

    ScriptingArrayPtr FloatArray(const std::vector<float>& values)
    {
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), 4, int32_t(values.size()));
        // An empty vector may have a null data pointer, and an empty array has no element 0 to
        // point at, so the copy is skipped for both.
        if (!values.empty())
            std::memcpy(GetScriptingArrayElementPtr(array, 0, 4), values.data(), values.size() * sizeof(float));
        return array;
    }

    ScriptingArrayPtr StringArray(const std::vector<const char*>& texts)
    {
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.Class("System", "String"), sizeof(void*), int32_t(texts.size()));
        // A null text becomes a null element, not an empty string.
        for (size_t i = 0; i < texts.size(); ++i)
            SetScriptingArrayElementString(array, int(i), texts[i] != nullptr ? m_Runtime.NewString(texts[i]) : nullptr);
        return array;
    }

    FakeScriptingRuntime m_Runtime;
    // Owned by the fixture and destroyed in TearDown. An object that a binding creates has to be
    // added here by hand, as the collection test does.
    std::vector<Object*> m_Objects;
};
} // namespace

// The lists spell out the complete set for each registrar, so adding, renaming or dropping a
// binding means changing the list here too.
TEST(ShaderBindings, EachRegistrarBindsExactlyItsFamilysNames)
{
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterShaderBindings,
        ShaderTestFullNames("QueltEngine.Shader::",
            {"Find", "FindBuiltin", "PropertyToID", "IDToTag", "TagToID", "IsKeywordEnabled", "EnableKeyword", "DisableKeyword",
                "WarmupAllShaders", "get_globalMaximumLOD", "set_globalMaximumLOD", "get_globalRenderPipeline",
                "set_globalRenderPipeline", "get_renderQueue", "get_disableBatching", "get_isSupported", "get_maximumLOD",
                "set_maximumLOD", "SetGlobalFloatImpl", "SetGlobalIntImpl", "INTERNAL_CALL_SetGlobalVectorImpl",
                "INTERNAL_CALL_SetGlobalColorImpl", "INTERNAL_CALL_SetGlobalMatrixImpl", "SetGlobalTextureImpl", "SetGlobalBuffer",
                "SetGlobalFloatArrayImpl", "SetGlobalVectorArrayImpl", "SetGlobalMatrixArrayImpl", "GetGlobalFloatImpl",
                "GetGlobalIntImpl", "INTERNAL_CALL_GetGlobalVectorImpl", "INTERNAL_CALL_GetGlobalColorImpl",
                "INTERNAL_CALL_GetGlobalMatrixImpl", "GetGlobalTextureImpl", "GetGlobalFloatArrayImpl", "GetGlobalVectorArrayImpl",
                "GetGlobalMatrixArrayImpl", "GetGlobalFloatArrayImplList", "GetGlobalVectorArrayImplList",
                "GetGlobalMatrixArrayImplList", "ExtractArrayFromList"})));
    // The variant type is nested, so a slash joins it to its outer class in the bound name.
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterShaderVariantBindings,
        {"QueltEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant"}));
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterShaderVariantCollectionBindings,
        ShaderTestFullNames("QueltEngine.ShaderVariantCollection::",
            {"Internal_Create", "AddInternal", "RemoveInternal", "ContainsInternal", "Clear", "get_shaderCount", "get_variantCount",
                "get_isWarmedUp", "WarmUp"})));
}

// The int and float calls share one stored value per id, and that value is a float. The int getter
// converts on reading, which is why the cases below store floats and read ints.
TEST(ShaderBindings, GlobalIntsAreFloatsTruncatedTowardZero)
{
    auto setFloat = ShaderBinding<void(int32_t, float)>("SetGlobalFloatImpl");
    auto setInt = ShaderBinding<void(int32_t, int32_t)>("SetGlobalIntImpl");
    auto getFloat = ShaderBinding<float(int32_t)>("GetGlobalFloatImpl");
    auto getInt = ShaderBinding<int32_t(int32_t)>("GetGlobalIntImpl");

    // Written through the int call and read through the float call: this passes only if both reach
    // the same storage.
    setInt(kShaderTestGlobalFloat, 7);
    EXPECT_EQ(getFloat(kShaderTestGlobalFloat), 7.0f);
    struct Truncation
    {
        float stored;
        int32_t read;
    };
    // Values an int cannot hold read as 0 instead of an undefined conversion.
    const Truncation cases[] = {{7.9f, 7}, {-7.9f, -7}, {0.5f, 0}, {-0.5f, 0}, {2147483520.0f, 2147483520},
        {3.0e9f, 0}, {-3.0e9f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0}};
    // Each case overwrites the same id. -7.9 tells truncation from flooring, which would give -8.
    // 2147483520 is 2^31 - 128, the largest float an int32_t can hold, so it must survive
    // unchanged, while 3.0e9 is past the limit and reads as 0.
    for (const Truncation& each : cases)
    {
        setFloat(kShaderTestGlobalFloat, each.stored);
        EXPECT_EQ(getInt(kShaderTestGlobalFloat), each.read) << each.stored;
    }
    EXPECT_EQ(getFloat(kShaderTestGlobalNeverSet), 0.0f);
    EXPECT_EQ(getInt(kShaderTestGlobalNeverSet), 0);
}

// The channels map in order, r to x, g to y, b to z and a to w, and no colour-space conversion may
// happen on the way in or out.
TEST(ShaderBindings, AGlobalColourIsStoredExactlyAsAVector)
{
    auto setColor = ShaderBinding<void(int32_t, const ColorRGBAf*)>("INTERNAL_CALL_SetGlobalColorImpl");
    auto getVector = ShaderBinding<void(int32_t, Vector4f*)>("INTERNAL_CALL_GetGlobalVectorImpl");
    auto getColor = ShaderBinding<void(int32_t, ColorRGBAf*)>("INTERNAL_CALL_GetGlobalColorImpl");

    const ColorRGBAf color(0.2f, 0.4f, 0.6f, 0.8f);
    setColor(kShaderTestGlobalColor, &color);
    Vector4f vector;
    getVector(kShaderTestGlobalColor, &vector);
    // Exact comparison is right here: the components are only copied, so they must equal the same
    // float literals bit for bit. A tolerance could hide a conversion.
    EXPECT_TRUE(vector.x == 0.2f && vector.y == 0.4f && vector.z == 0.6f && vector.w == 0.8f);
    ColorRGBAf read;
    getColor(kShaderTestGlobalColor, &read);
    EXPECT_TRUE(read.r == 0.2f && read.g == 0.4f && read.b == 0.6f && read.a == 0.8f);
    // The vector still holds the colour read above, so zeros here prove that the getter writes its
    // output for an unset id and does not leave the old contents.
    getVector(kShaderTestGlobalNeverSet, &vector);
    EXPECT_TRUE(vector.x == 0 && vector.y == 0 && vector.z == 0 && vector.w == 0);
}

TEST(ShaderBindings, TheGlobalMaximumLodReadsWhatWasSet)
{
    auto getLod = ShaderBinding<int32_t()>("get_globalMaximumLOD");
    auto setLod = ShaderBinding<void(int32_t)>("set_globalMaximumLOD");
    // The limit is global, so the old value is kept and put back below. The checks in between are
    // non-fatal, so a failure does not skip the restore.
    const int32_t before = getLod();
    setLod(250);
    EXPECT_EQ(getLod(), 250);
    // Read from the engine class as well, so that a pair of bindings that merely agreed with each
    // other would not pass.
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 250);
    setLod(before);
    EXPECT_EQ(getLod(), before);
}

TEST_F(ShaderScriptBindings, KeywordsByNameSetClearAndTestTheGlobalKeywordBits)
{
    auto isEnabled = ShaderBinding<bool(ScriptingStringPtr)>("IsKeywordEnabled");
    auto enable = ShaderBinding<void(ScriptingStringPtr)>("EnableKeyword");
    auto disable = ShaderBinding<void(ScriptingStringPtr)>("DisableKeyword");

    EXPECT_FALSE(isEnabled(m_Runtime.NewString("QUELT_SHADER_TEST_NEVER")));
    // The query registers the name, with no bit set.
    const int32_t never = GetShaderKeywordIndex("QUELT_SHADER_TEST_NEVER");
    // Stops the test before a negative index could be used to look up a keyword bit.
    ASSERT_GE(never, 0);
    EXPECT_FALSE(GetGlobalShaderState().GetKeywords().IsEnabled(never));

    // Every call gets a newly made string, so the keyword has to be matched by its text and not by
    // the identity of the string object.
    enable(m_Runtime.NewString("QUELT_SHADER_TEST_ON"));
    const int32_t on = GetShaderKeywordIndex("QUELT_SHADER_TEST_ON");
    EXPECT_TRUE(GetGlobalShaderState().GetKeywords().IsEnabled(on));
    EXPECT_TRUE(isEnabled(m_Runtime.NewString("QUELT_SHADER_TEST_ON")));
    // Besides being tested, this leaves the global keyword set without the bit for whatever test
    // runs next.
    disable(m_Runtime.NewString("QUELT_SHADER_TEST_ON"));
    EXPECT_FALSE(isEnabled(m_Runtime.NewString("QUELT_SHADER_TEST_ON")));
    EXPECT_FALSE(GetGlobalShaderState().GetKeywords().IsEnabled(on));
}

TEST_F(ShaderScriptBindings, NamesTurnIntoIdsAndNullNamesGiveTheNoneIds)
{
    auto propertyToID = ShaderBinding<int32_t(ScriptingStringPtr)>("PropertyToID");
    auto tagToID = ShaderBinding<int32_t(ScriptingStringPtr)>("TagToID");
    auto idToTag = ShaderBinding<ScriptingStringPtr(int32_t)>("IDToTag");
    auto find = ShaderBinding<ScriptingObjectPtr(ScriptingStringPtr)>("Find");

    // The two kinds of id have different none values: a null property name gives -1, while a null
    // tag name gives 0.
    EXPECT_EQ(propertyToID(nullptr), -1);
    EXPECT_EQ(propertyToID(m_Runtime.NewString("_ShaderTestName")), PropertyNameToId("_ShaderTestName"));
    EXPECT_EQ(tagToID(nullptr), 0);
    const int32_t tag = tagToID(m_Runtime.NewString("ShaderTestTag"));
    EXPECT_EQ(tag, GetShaderTagID("ShaderTestTag"));
    // Rules out the none id, so the trip back to text below is made with a real tag.
    EXPECT_NE(tag, 0);
    EXPECT_EQ(m_Runtime.StringText(idToTag(tag)), "ShaderTestTag");
    // An unknown name and a null name both come back as a null object, and neither raises.
    EXPECT_EQ(find(m_Runtime.NewString("Quelt/No Such Shader")), nullptr);
    EXPECT_EQ(find(nullptr), nullptr);
}

TEST_F(ShaderScriptBindings, GlobalArraysStoreAtMostTheElementsHandedInAndReadBackAtTheirStoredLength)
{
    auto setArray = ShaderBinding<void(int32_t, ScriptingArrayPtr, int32_t)>("SetGlobalFloatArrayImpl");
    auto getArray = ShaderBinding<ScriptingArrayPtr(int32_t)>("GetGlobalFloatArrayImpl");
    // One name per case, so an array stored by one case cannot be mistaken for the result of
    // another.
    const int32_t clampedName = PropertyNameToId("_ShaderTestClampedArray");
    const int32_t negativeName = PropertyNameToId("_ShaderTestNegativeArray");
    const int32_t nullName = PropertyNameToId("_ShaderTestNullArray");

    // A count past the array's end is cut to the array: the fake's array is exactly three floats,
    // so any read past it is an overrun the address sanitizer reports.
    setArray(clampedName, FloatArray({1.0f, 2.0f, 3.0f}), 10);
    ScriptingArrayPtr stored = getArray(clampedName);
    ASSERT_NE(stored, nullptr);
    // Fatal on purpose: the next check reads element 2, which exists only if all three floats were
    // stored. The stored length is the smaller of the count 10 and the array length 3.
    ASSERT_EQ(GetScriptingArrayLength(stored), 3);
    EXPECT_EQ(static_cast<float*>(GetScriptingArrayElementPtr(stored, 0, 4))[2], 3.0f);

    setArray(negativeName, FloatArray({1.0f, 2.0f}), -5);
    setArray(nullName, nullptr, 4);
    // With nothing stored, the getter returns null and not an array of length zero.
    EXPECT_EQ(getArray(negativeName), nullptr);
    EXPECT_EQ(getArray(nullName), nullptr);
    // Looks in the global sheet itself, where -1 means no entry: a negative count must not leave
    // an empty entry behind.
    EXPECT_EQ(GetGlobalShaderState().GetGlobalSheet().Find(kShaderParamFloat, negativeName), -1);

    // The count is the smaller number this time, so 4 and 5 are stored, 6 is left out, and the
    // array read back has length 2.
    setArray(PropertyNameToId("_ShaderTestPartArray"), FloatArray({4.0f, 5.0f, 6.0f}), 2);
    ScriptingArrayPtr part = getArray(PropertyNameToId("_ShaderTestPartArray"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(part), 2);
}

TEST_F(ShaderScriptBindings, GlobalListGettersReuseLongEnoughListsReplaceShortOnesAndRefuseNull)
{
    auto setVectors = ShaderBinding<void(int32_t, ScriptingArrayPtr, int32_t)>("SetGlobalVectorArrayImpl");
    auto getList = ShaderBinding<void(int32_t, ScriptingObjectPtr)>("GetGlobalVectorArrayImplList");
    auto extract = ShaderBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("ExtractArrayFromList");
    ScriptingClassPtr vector4 = m_Runtime.EngineClass("Vector4");
    const int32_t name = PropertyNameToId("_ShaderTestVectorList");

    // Two vectors of 16 bytes each. Only the second is given a value, so finding it later also
    // proves that the element stride is right.
    ScriptingArrayPtr values = m_Runtime.NewArray(vector4, 16, 2);
    static_cast<Vector4f*>(GetScriptingArrayElementPtr(values, 0, 16))[1] = Vector4f(5, 6, 7, 8);
    setVectors(name, values, 2);

    // This list has a backing array of 8 and a size of 5, more than the 2 vectors need, so the
    // getter must keep the array and only bring the size down to 2.
    ScriptingObjectPtr roomy = m_Runtime.NewList(vector4, 16, 8, 5);
    ScriptingArrayPtr roomyItems = m_Runtime.ListItems(roomy);
    // Taken before the call, because the getter has to change the version: that is how a managed
    // list tells a running enumeration that its contents changed.
    const int32_t roomyVersion = m_Runtime.ListVersion(roomy);
    getList(name, roomy);
    EXPECT_EQ(m_Runtime.ListItems(roomy), roomyItems);
    EXPECT_EQ(m_Runtime.ListSize(roomy), 2);
    EXPECT_NE(m_Runtime.ListVersion(roomy), roomyVersion);
    // Read through the array pointer fetched before the call, which shows that the values were
    // written in place.
    EXPECT_EQ(static_cast<Vector4f*>(GetScriptingArrayElementPtr(roomyItems, 0, 16))[1].z, 7.0f);
    // The backing array itself is returned, not a trimmed copy, so it can be longer than the
    // list's size.
    EXPECT_EQ(extract(roomy), roomyItems);

    // Room for one vector where two are needed, so the backing array is replaced by one of exactly
    // 2.
    ScriptingObjectPtr small = m_Runtime.NewList(vector4, 16, 1, 1);
    getList(name, small);
    EXPECT_EQ(GetScriptingArrayLength(m_Runtime.ListItems(small)), 2);
    EXPECT_EQ(m_Runtime.ListSize(small), 2);

    // A name with no stored array empties the list, which held 2 elements until now, instead of
    // leaving it untouched.
    getList(PropertyNameToId("_ShaderTestNoList"), small);
    EXPECT_EQ(m_Runtime.ListSize(small), 0);

    // CatchManaged hands back the managed exception raised inside the call, or no value if there
    // was none. The getter refuses a null list, whereas the extraction below answers null with
    // null.
    const auto refused = CatchManaged([&] { getList(name, nullptr); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->className, "ArgumentNullException");
    EXPECT_EQ(refused->parameter, "values");
    EXPECT_EQ(extract(nullptr), nullptr);
}

TEST_F(ShaderScriptBindings, InstanceCallsReadTheShaderAndADestroyedOneRaisesAnEmptyNullReference)
{
    auto renderQueue = ShaderBinding<int32_t(ScriptingObjectPtr)>("get_renderQueue");
    auto isSupported = ShaderBinding<bool(ScriptingObjectPtr)>("get_isSupported");
    auto maximumLOD = ShaderBinding<int32_t(ScriptingObjectPtr)>("get_maximumLOD");
    auto setMaximumLOD = ShaderBinding<void(ScriptingObjectPtr, int32_t)>("set_maximumLOD");
    auto disableBatching = ShaderBinding<int32_t(ScriptingObjectPtr)>("get_disableBatching");

    Shader& shader = MakeShaderTestObject<Shader>();
    ScriptingObjectPtr wrapper = m_Runtime.WrapperOf(shader);
    EXPECT_EQ(isSupported(wrapper), shader.IsSupported());
    EXPECT_EQ(maximumLOD(wrapper), shader.GetMaximumLOD());
    setMaximumLOD(wrapper, 300);
    // Compared with the shader's own getter and not with 300, so the check is that the wrapper and
    // the native object agree after the write.
    EXPECT_EQ(maximumLOD(wrapper), shader.GetMaximumLOD());
    // A shader made this way may have no parsed form. The bindings then answer with fixed
    // defaults, 2000 for the queue and 0 for the batching flag, and the expectations below cover
    // both cases.
    const ParsedShader* form = shader.GetParsedForm();
    EXPECT_EQ(renderQueue(wrapper), form != nullptr ? form->GetRenderQueue() : 2000);
    EXPECT_EQ(disableBatching(wrapper), form != nullptr ? form->GetDisableBatching() : 0);

    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Shader"));
    // The null needs its explicit type, because a braced list in a range-for must have elements of
    // one type. A wrapper whose object is gone and a null receiver must raise the same exception.
    for (ScriptingObjectPtr receiver : {destroyed, ScriptingObjectPtr(nullptr)})
    {
        const auto raised = CatchManaged([&] { renderQueue(receiver); });
        // Fatal, because the lines after it dereference the result.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->nameSpace, "System");
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, "");
        EXPECT_TRUE(CatchManaged([&] { setMaximumLOD(receiver, 1); }).has_value());
    }
}

TEST_F(ShaderScriptBindings, AScriptMadeCollectionListsVariantsByKeywordNamesAndClearForgetsThem)
{
    auto create = ShaderVariantCollectionBinding<void(ScriptingObjectPtr)>("Internal_Create");
    using VariantCall = bool(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, ScriptingArrayPtr);
    auto add = ShaderVariantCollectionBinding<VariantCall>("AddInternal");
    auto remove = ShaderVariantCollectionBinding<VariantCall>("RemoveInternal");
    auto contains = ShaderVariantCollectionBinding<VariantCall>("ContainsInternal");
    auto clear = ShaderVariantCollectionBinding<void(ScriptingObjectPtr)>("Clear");
    auto shaderCount = ShaderVariantCollectionBinding<int32_t(ScriptingObjectPtr)>("get_shaderCount");
    auto variantCount = ShaderVariantCollectionBinding<int32_t(ScriptingObjectPtr)>("get_variantCount");
    auto isWarmedUp = ShaderVariantCollectionBinding<bool(ScriptingObjectPtr)>("get_isWarmedUp");

    // The wrapper starts with no native object. Internal_Create makes the collection and connects
    // it, which is how a script's constructor gets one.
    ScriptingObjectPtr self = m_Runtime.NewWrapper(m_Runtime.EngineClass("ShaderVariantCollection"), nullptr);
    create(self);
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(static_cast<Object*>(GetWrapperNativePointer(self)));
    ASSERT_NE(collection, nullptr);
    // The binding made this object, so the fixture has to be told to destroy it. The null check
    // above comes first so that TearDown never meets a null entry.
    m_Objects.push_back(collection);
    EXPECT_LT(collection->GetInstanceID(), 0) << "a script-made object has a run-time id";
    EXPECT_EQ(shaderCount(self), 0);

    Shader& shader = MakeShaderTestObject<Shader>();
    ScriptingObjectPtr shaderWrapper = m_Runtime.WrapperOf(shader);
    EXPECT_TRUE(add(self, shaderWrapper, 1, StringArray({"QUELT_SVC_TEST_B", "QUELT_SVC_TEST_A"})));
    // The keywords were added as B, A and are offered again as A, B. The order does not matter, so
    // this is a duplicate and add returns false.
    EXPECT_FALSE(add(self, shaderWrapper, 1, StringArray({"QUELT_SVC_TEST_A", "QUELT_SVC_TEST_B"}))) << "the same keyword set";
    EXPECT_TRUE(contains(self, shaderWrapper, 1, StringArray({"QUELT_SVC_TEST_A", "QUELT_SVC_TEST_B"})));
    // Same shader and keywords but 2 in place of 1: the integer is part of what identifies a
    // variant.
    EXPECT_FALSE(contains(self, shaderWrapper, 2, StringArray({"QUELT_SVC_TEST_A", "QUELT_SVC_TEST_B"})));
    EXPECT_TRUE(add(self, shaderWrapper, 0, nullptr)) << "a null keyword array is the empty set";
    EXPECT_FALSE(add(self, nullptr, 0, StringArray({})));
    // The shader is live and the keyword set is valid, so the refusal can only come from the
    // number 14.
    EXPECT_FALSE(add(self, shaderWrapper, 14, StringArray({})));
    // Two variants are held, 1 with A and B and 0 with no keywords, both under one shader. The
    // refused adds left no trace in either count.
    EXPECT_EQ(shaderCount(self), 1);
    EXPECT_EQ(variantCount(self), 2);
    // Added with a null array and removed with an empty one, so both must name the same empty
    // keyword set.
    EXPECT_TRUE(remove(self, shaderWrapper, 0, StringArray({})));
    EXPECT_EQ(variantCount(self), 1);

    auto warmUp = ShaderVariantCollectionBinding<void(ScriptingObjectPtr)>("WarmUp");
    warmUp(self);
    EXPECT_TRUE(isWarmedUp(self)) << "warmed up even where nothing could draw";
    // Must drop the warmed-up state along with the variants, as the checks below show.
    clear(self);
    EXPECT_EQ(shaderCount(self), 0);
    EXPECT_EQ(variantCount(self), 0);
    EXPECT_FALSE(isWarmedUp(self));

    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("ShaderVariantCollection"));
    // The shader wrapper is still live, so the exception can only be due to the destroyed
    // collection.
    const auto raised = CatchManaged([&] { add(destroyed, shaderWrapper, 0, StringArray({"QUELT_SVC_TEST_A"})); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
    EXPECT_EQ(raised->message, "");
}
