// The CSSLayout.Native registrar run against a recording layout engine, its functions called as the
// runtime would call them: it registers its 75 names once each in order, and each binding hands
// exactly its own arguments to the engine operation of its own name (a boolean byte as true or
// false) and returns that operation's result. Nothing in the player's registration binds the
// family, and without an engine every binding answers a neutral value.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/CSSLayoutBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/CSSLayoutEngine.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

namespace
{
// Tests every binding through code generated from the engine's own operation list, which is
// expanded once to fill a recording engine and once to build checks keyed by operation name. The
// fixture collects the registrar's function pointers, and a check casts such a pointer to the
// signature derived from the engine's member type before calling it. A call then runs from the
// binding through the installed engine into the recorded calls, where the check compares it with
// what was passed. The recorded calls, the result variant and the installed engine are shared
// state, so checks reset the first two and the fixture restores the third.
constexpr const char* kCSSLayoutPrefix = "QueltEngine.CSSLayout.Native::";

// The family's names in registration order, written out here rather than read from the tables.
const std::vector<std::string> kCSSLayoutNames = {"CSSNodeNew", "CSSNodeInit", "CSSNodeFreeInternal",
    "CSSNodeResetInternal", "CSSNodeGetInstanceCount", "CSSLayoutSetExperimentalFeatureEnabled",
    "CSSLayoutIsExperimentalFeatureEnabled", "CSSNodeInsertChild", "CSSNodeRemoveChild", "CSSNodeGetChild",
    "CSSNodeChildCount", "CSSNodeCalculateLayout", "CSSNodeMarkDirty", "CSSNodeIsDirty", "CSSNodePrint",
    "CSSValueIsUndefined", "CSSNodeCopyStyle", "CSSNodeSetContext", "CSSNodeGetContext", "CSSNodeSetHasNewLayout",
    "CSSNodeGetHasNewLayout", "CSSNodeStyleSetDirection", "CSSNodeStyleGetDirection", "CSSNodeStyleSetFlexDirection",
    "CSSNodeStyleGetFlexDirection", "CSSNodeStyleSetJustifyContent", "CSSNodeStyleGetJustifyContent",
    "CSSNodeStyleSetAlignContent", "CSSNodeStyleGetAlignContent", "CSSNodeStyleSetAlignItems",
    "CSSNodeStyleGetAlignItems", "CSSNodeStyleSetAlignSelf", "CSSNodeStyleGetAlignSelf", "CSSNodeStyleSetPositionType",
    "CSSNodeStyleGetPositionType", "CSSNodeStyleSetFlexWrap", "CSSNodeStyleGetFlexWrap", "CSSNodeStyleSetOverflow",
    "CSSNodeStyleGetOverflow", "CSSNodeStyleSetFlex", "CSSNodeStyleSetFlexGrow", "CSSNodeStyleGetFlexGrow",
    "CSSNodeStyleSetFlexShrink", "CSSNodeStyleGetFlexShrink", "CSSNodeStyleSetFlexBasis", "CSSNodeStyleGetFlexBasis",
    "CSSNodeStyleSetWidth", "CSSNodeStyleGetWidth", "CSSNodeStyleSetHeight", "CSSNodeStyleGetHeight",
    "CSSNodeStyleSetMinWidth", "CSSNodeStyleGetMinWidth", "CSSNodeStyleSetMinHeight", "CSSNodeStyleGetMinHeight",
    "CSSNodeStyleSetMaxWidth", "CSSNodeStyleGetMaxWidth", "CSSNodeStyleSetMaxHeight", "CSSNodeStyleGetMaxHeight",
    "CSSNodeStyleSetAspectRatio", "CSSNodeStyleGetAspectRatio", "CSSNodeStyleSetPosition", "CSSNodeStyleGetPosition",
    "CSSNodeStyleSetMargin", "CSSNodeStyleGetMargin", "CSSNodeStyleSetPadding", "CSSNodeStyleGetPadding",
    "CSSNodeStyleSetBorder", "CSSNodeStyleGetBorder", "CSSNodeLayoutGetLeft", "CSSNodeLayoutGetTop",
    "CSSNodeLayoutGetRight", "CSSNodeLayoutGetBottom", "CSSNodeLayoutGetWidth", "CSSNodeLayoutGetHeight",
    "CSSNodeLayoutGetDirection"};

// One operation call the recording engine received: its name and each argument's bits.
struct CSSRecordedCall
{
    // Taken from the recorder's template argument, so it names the engine slot that was reached,
    // whatever binding was called.
    std::string operation;
    // Widened to 64 bits by CSSValueBits, so that calls of different signatures compare as plain
    // vectors.
    std::vector<uint64_t> arguments;
};
// File-wide because the recorders are plain function pointers and can carry no state of their own.
std::vector<CSSRecordedCall> s_CSSRecordedCalls;
// Which of two result sets the recording engine answers, so a binding cannot pass on a constant.
int s_CSSResultVariant = 0;

// Reduces a value to 64 bits for exact comparison. Floats go by bit pattern, so 0 and -0 differ.
// The float branch must precede the signed one: is_signed_v is true for float, and the integer
// cast would turn -3.75 into -3. Signed values are sign-extended, so -100 becomes
// 0xFFFFFFFFFFFFFF9C.
template<class T>
uint64_t CSSValueBits(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<uint32_t>(value);
    else if constexpr (std::is_same_v<T, bool>)
        return value ? 1u : 0u;
    else if constexpr (std::is_signed_v<T>)
        return static_cast<uint64_t>(static_cast<int64_t>(value));
    else
        return static_cast<uint64_t>(value);
}

// Gives the result for the current variant; recorder and check both call it, so they agree as long
// as the variant does not change in between. Variant 0 has no zero result, so a binding that
// merely answers neutrally fails there. The pointers are made-up addresses and must not be
// dereferenced.
template<class T>
T CSSRecordedResult()
{
    const bool second = s_CSSResultVariant != 0;
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(uintptr_t(second ? 0xC55B000 : 0xC55A000));
    else if constexpr (std::is_same_v<T, float>)
        return second ? 1e30f : -3.75f;
    else if constexpr (std::is_same_v<T, bool>)
        return !second;
    else if constexpr (std::is_same_v<T, int32_t>)
        return second ? 7 : -4242;
    else
        return second ? 3u : 0xFEDC1234u;
}

// A string usable as a template argument, so that each recorder knows its operation's name.
template<size_t N>
struct CSSOperationName
{
    // Not explicit, so a string literal can be given directly as the template argument. N counts
    // the terminating null, which is copied too, so m_Text reads as a C string.
    constexpr CSSOperationName(const char (&text)[N]) { std::copy_n(text, N, m_Text); }
    // Has to stay public: a class type can be a template argument only if its members are public.
    char m_Text[N];
};

// Each name and signature pair gives a separate function, so even operations of the same signature
// stay distinguishable once installed.
template<CSSOperationName Name, class Result, class... Arguments>
Result CSSRecordingOperation(Arguments... arguments)
{
    // The braces evaluate the pack from left to right and keep parameter order. A single argument
    // becomes a one-element list here, not a vector size.
    s_CSSRecordedCalls.push_back(CSSRecordedCall{Name.m_Text, {CSSValueBits(arguments)...}});
    if constexpr (!std::is_void_v<Result>)
        return CSSRecordedResult<Result>();
}

// The parameter has no name because its value is never read; it is there only to deduce the result
// and argument types from the slot's type.
template<CSSOperationName Name, class Result, class... Arguments>
constexpr auto CSSRecorderFor(Result (*)(Arguments...)) -> Result (*)(Arguments...)
{
    return &CSSRecordingOperation<Name, Result, Arguments...>;
}

// Every operation of the table records under its own name.
CSSLayoutEngine RecordingCSSLayoutEngine()
{
    CSSLayoutEngine engine;
// The slot is both the source of the deduced signature and the target of the assignment. The
// stringised name becomes the recorder's name, and the macro's other two parameters go unused.
#define QUELT_CSS_LAYOUT_RECORD_OPERATION(name, result, parameters) engine.name = CSSRecorderFor<#name>(engine.name);
    QUELT_CSS_LAYOUT_OPERATIONS(QUELT_CSS_LAYOUT_RECORD_OPERATION)
#undef QUELT_CSS_LAYOUT_RECORD_OPERATION
    return engine;
}

// A binding's parameter for an operation's: booleans cross as one byte.
template<class T>
using CSSBindingParameter = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;

// The argument a test passes at `index` in `variant`, as the binding receives it and as the engine
// must then see it. A boolean byte of 2 is still true.
template<class T>
CSSBindingParameter<T> CSSPassedArgument(size_t index, int variant)
{
    // Makes arguments differ by position and by variant, so swapped or stale ones show. Index 0
    // gives step 1 in variant 0 and 11 in variant 1: an int32_t is then -100 or -1100, a float 1.5
    // or -0.011, a pointer 0x10008 or 0xB0008.
    const auto step = static_cast<int32_t>(index) + 1 + variant * 10;
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(uintptr_t(0x10000 * step + 0x8));
    else if constexpr (std::is_same_v<T, float>)
        return variant == 0 ? 0.5f + float(step) : -1e-3f * float(step);
    else if constexpr (std::is_same_v<T, bool>)
        return variant == 0 ? uint8_t(2) : uint8_t(0);
    else if constexpr (std::is_same_v<T, int32_t>)
        return -100 * step;
    else
        return 0x80000000u + uint32_t(step);
}

// Differs from the passed value only for booleans: the byte 2 must reach the engine as true, which
// records as 1, and the byte 0 as false.
template<class T>
T CSSExpectedArgument(size_t index, int variant)
{
    if constexpr (std::is_same_v<T, bool>)
        return CSSPassedArgument<T>(index, variant) != 0;
    else
        return CSSPassedArgument<T>(index, variant);
}

// Left undefined, so an engine member that is not a function pointer fails to compile.
template<class>
struct CSSOperationTraits;

// Matches a pointer to an engine member that holds a function pointer and unpacks its signature.
// Only parameters are mapped to their binding form; a bool result stays bool.
template<class Result, class... Arguments>
struct CSSOperationTraits<Result (*CSSLayoutEngine::*)(Arguments...)>
{
    using Binding = Result (*)(CSSBindingParameter<Arguments>...);

    // Supplies the index pack. It is not a template itself, so its address fits the plain function
    // pointer in CSSOperationChecks.
    static void ExpectForwards(const void* function, const std::string& operation, int variant)
    {
        ExpectForwardsWith(function, operation, variant, std::index_sequence_for<Arguments...>());
    }

    template<size_t... Index>
    static void ExpectForwardsWith(const void* function, const std::string& operation, int variant, std::index_sequence<Index...>)
    {
        // Registrations carry untyped pointers, so nothing checks this cast: the call is valid
        // only if the registered function really has the signature derived from the operation.
        const auto binding = reinterpret_cast<Binding>(const_cast<void*>(function));
        // Both resets must come before the call, since the recorder appends to the list and reads
        // the variant while the binding runs.
        s_CSSRecordedCalls.clear();
        s_CSSResultVariant = variant;
        if constexpr (std::is_void_v<Result>)
            binding(CSSPassedArgument<Arguments>(Index, variant)...);
        else
            EXPECT_EQ(CSSValueBits(binding(CSSPassedArgument<Arguments>(Index, variant)...)), CSSValueBits(CSSRecordedResult<Result>()))
                << "the engine's result comes back unchanged";
        // Fatal, because the lines below index the first recorded call.
        ASSERT_EQ(s_CSSRecordedCalls.size(), 1u) << "one engine call per binding call";
        EXPECT_EQ(s_CSSRecordedCalls[0].operation, operation);
        // Arguments and Index expand together, one pair per parameter. For a pointer followed by a
        // bool, variant 0 expects 0x10008 and 1.
        const std::vector<uint64_t> expected = {CSSValueBits(CSSExpectedArgument<Arguments>(Index, variant))...};
        EXPECT_EQ(s_CSSRecordedCalls[0].arguments, expected) << "the arguments reach the engine unchanged and in order";
    }

    // Neutral means that all result bits are zero: null, 0, false or positive 0.0f. The argument
    // values do not matter here, so every parameter gets the one for index 0. For a void
    // operation, returning normally is the whole check.
    static void ExpectNeutral(const void* function)
    {
        const auto binding = reinterpret_cast<Binding>(const_cast<void*>(function));
        if constexpr (std::is_void_v<Result>)
            binding(CSSPassedArgument<Arguments>(0, 0)...);
        else
            EXPECT_EQ(CSSValueBits(binding(CSSPassedArgument<Arguments>(0, 0)...)), 0u);
    }
};

// Erases the operation's type, so that checks for different signatures fit in one map.
struct CSSOperationChecks
{
    void (*expectForwards)(const void* function, const std::string& operation, int variant);
    void (*expectNeutral)(const void* function);
};

// Only the type of the member pointer is used, to select the traits.
template<auto Operation>
CSSOperationChecks CSSChecksOf()
{
    using Traits = CSSOperationTraits<decltype(Operation)>;
    return {&Traits::ExpectForwards, &Traits::ExpectNeutral};
}

// The checks of each engine operation, by the operation's name.
std::map<std::string, CSSOperationChecks> CSSChecksByOperation()
{
    std::map<std::string, CSSOperationChecks> checks;
#define QUELT_CSS_LAYOUT_CHECKS(name, result, parameters) checks[#name] = CSSChecksOf<&CSSLayoutEngine::name>();
    QUELT_CSS_LAYOUT_OPERATIONS(QUELT_CSS_LAYOUT_CHECKS)
#undef QUELT_CSS_LAYOUT_CHECKS
    return checks;
}

// Each test starts with the bindings and checks already looked up by name, and leaves the
// installed engine as it found it.
class CSSLayoutBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetCSSLayoutEngine();
        for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterCSSLayoutBindings))
            m_Functions[registration.name] = registration.function;
    }
    // gtest runs this even after a fatal assertion in the body. The engines that tests install are
    // locals of their bodies, so the earlier pointer must be put back.
    void TearDown() override { SetCSSLayoutEngine(m_Saved); }

    // Takes the short name and adds the prefix itself; an unregistered name gives null, which
    // callers assert against before calling.
    const void* Function(const std::string& name)
    {
        const auto found = m_Functions.find(kCSSLayoutPrefix + name);
        return found != m_Functions.end() ? found->second : nullptr;
    }

    const CSSLayoutEngine* m_Saved = nullptr;
    std::map<std::string, const void*> m_Functions;
    const std::map<std::string, CSSOperationChecks> m_Checks = CSSChecksByOperation();
};

TEST_F(CSSLayoutBindings, TheRegistrarBindsItsSeventyFiveNamesOnceEachInOrder)
{
    // Guards the written-out list itself, so a name dropped from it by mistake is noticed.
    ASSERT_EQ(kCSSLayoutNames.size(), 75u);
    // Captured again as a list, because the fixture's map would hide both order and repeated
    // names.
    const std::vector<CapturedRegistration> registered = CaptureRegistrations(&RegisterCSSLayoutBindings);
    std::vector<std::string> names;
    for (const CapturedRegistration& registration : registered)
    {
        names.push_back(registration.name);
        EXPECT_NE(registration.function, nullptr) << registration.name;
    }
    std::vector<std::string> expected;
    for (const std::string& name : kCSSLayoutNames)
        expected.push_back(kCSSLayoutPrefix + name);
    // Comparing whole lists catches a missing, extra, repeated or misplaced name at once.
    EXPECT_EQ(names, expected);
}

TEST_F(CSSLayoutBindings, EachBindingForwardsItsArgumentsToTheOperationOfItsNameAndReturnsItsResult)
{
    const CSSLayoutEngine recording = RecordingCSSLayoutEngine();
    SetCSSLayoutEngine(&recording);
    for (const std::string& name : kCSSLayoutNames)
    {
        SCOPED_TRACE(name);
        const auto checks = m_Checks.find(name);
        ASSERT_NE(checks, m_Checks.end()) << "the layout engine has an operation of the binding's name";
        const void* function = Function(name);
        ASSERT_NE(function, nullptr);
        // Two variants expose a constant result: a binding that always returned true would pass
        // variant 0 and fail variant 1, where the engine answers false.
        for (const int variant : {0, 1})
            checks->second.expectForwards(function, name, variant);
    }
}

TEST_F(CSSLayoutBindings, WithoutAnEngineOrWithoutTheOperationEveryBindingAnswersNeutrally)
{
    const CSSLayoutEngine empty;
    // The cast gives both list elements the same type, without which the loop's list could not be
    // deduced. The null pointer and the engine with no operations set are separate cases for a
    // binding to handle.
    for (const CSSLayoutEngine* engine : {static_cast<const CSSLayoutEngine*>(nullptr), &empty})
    {
        SCOPED_TRACE(engine == nullptr ? "no engine" : "an engine without operations");
        SetCSSLayoutEngine(engine);
        for (const std::string& name : kCSSLayoutNames)
        {
            SCOPED_TRACE(name);
            const auto checks = m_Checks.find(name);
            ASSERT_NE(checks, m_Checks.end());
            ASSERT_NE(Function(name), nullptr);
            checks->second.expectNeutral(Function(name));
        }
    }
}

TEST(CSSLayoutRegistration, NoRegistrationOfThePlayerBindsTheFamily)
{
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test: 0 means the name has the prefix.
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterAllInternalCalls))
        EXPECT_NE(registration.name.rfind(kCSSLayoutPrefix, 0), 0u) << registration.name;
}
} // namespace
