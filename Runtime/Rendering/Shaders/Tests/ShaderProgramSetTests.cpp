// Choosing a stage's variant for a keyword set: the score table, the lookup cache and when it is
// asked again, variants the device rejects, removal, and the null device, which keeps what others
// refuse.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Plugins/ShaderPlugins.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderProgramTestDevice.h"

namespace
{
// These are plain bit numbers with no registered names. They stay clear of 5 to 7, which would
// turn a variant into a shadow variant.
constexpr int32_t kSetTestA = 40;
constexpr int32_t kSetTestB = 41;
constexpr int32_t kSetTestC = 42;

dynamic_array<ShaderKeywordBits> SetTestKeywordList(std::initializer_list<ShaderKeywordBits> sets)
{
    dynamic_array<ShaderKeywordBits> list;
    for (const ShaderKeywordBits& set : sets)
        list.push_back(set);
    return list;
}

// `expected` is an index into `variants`, or -1 when none can be chosen. `unsupported` holds whole
// keyword sets, and a variant is passed by only when its set equals one of them.
struct BestVariantCase
{
    const char* what;
    ShaderKeywordBits requested;
    std::vector<ShaderKeywordBits> variants;
    std::vector<ShaderKeywordBits> unsupported;
    int32_t expected;
};

// A variant gains 1 for each requested keyword it has and loses 16 for each one that was not
// requested. For {A,B}, the variant {A,B,C} scores 2 - 16 = -14 and loses to {A} with 1. A
// requested keyword that the variant lacks costs nothing.
TEST(FindBestVariant, ScoresMatchesAgainstSixteenTimesTheUnrequestedKeywords)
{
    const ShaderKeywordBits none;
    const ShaderKeywordBits a = ProgramTestKeywords({kSetTestA});
    const ShaderKeywordBits b = ProgramTestKeywords({kSetTestB});
    const ShaderKeywordBits ab = ProgramTestKeywords({kSetTestA, kSetTestB});
    const ShaderKeywordBits abc = ProgramTestKeywords({kSetTestA, kSetTestB, kSetTestC});
    // The start value must lie below -16, or a lone {A} could not be chosen for an empty request.
    // Replacement needs a strictly higher score: for {A,B} both {A} and {B} score 1, so index 0
    // stays. With keywords 3 and 200 requested, {200} scores 1 and {3,200} scores 2, which shows
    // that both parts of the bits are counted.
    const BestVariantCase cases[] = {
        {"{A,B} against {}, {A}, {A,B,C}: 0, 1, -14", ab, {none, a, abc}, {}, 1},
        {"{} against {A}, {}: -16, 0", none, {a, none}, {}, 1},
        {"only {A}: -16 beats the start", none, {a}, {}, 0},
        {"equal scores keep the earlier", ab, {a, b}, {}, 0},
        {"a later equal score does not win", none, {a, b}, {}, 0},
        {"a keyword in both words and bits past 64", ProgramTestKeywords({3, 200}), {ProgramTestKeywords({200}), ProgramTestKeywords({3, 200})}, {}, 1},
        {"an unsupported set is passed by", a, {a, none}, {a}, 1},
        {"every variant unsupported", a, {a, none}, {a, none}, -1},
        {"no variant", a, {}, {}, -1},
    };
    for (const BestVariantCase& c : cases)
    {
        dynamic_array<ShaderKeywordBits> variants;
        for (const ShaderKeywordBits& v : c.variants)
            variants.push_back(v);
        dynamic_array<ShaderKeywordBits> unsupported;
        for (const ShaderKeywordBits& u : c.unsupported)
            unsupported.push_back(u);
        EXPECT_EQ(FindBestVariant(c.requested, variants, unsupported), c.expected) << c.what;
    }
}

// A test builds its one set with MakeSet and TearDown releases it. MakeSet does not release an
// earlier set, so it is called once per test, and a test that gives up the last reference itself
// must clear m_Set.
class ShaderProgramSetTest : public ShaderProgramDeviceTest
{
protected:
    void TearDown() override
    {
        if (m_Set != nullptr)
            m_Set->Release();
        ShaderProgramDeviceTest::TearDown();
    }
    /// A set of stage 0 holding variants of these keyword sets, in order.
    ShaderProgramSet& MakeSet(std::initializer_list<ShaderKeywordBits> variants)
    {
        m_Set = ShaderProgramSet::Create(kMemShader, variants.size(), 0);
        // The code text is built from the count before the variant is added, so the first is
        // "code0" and the second "code1". Tests use these texts to have the device reject one
        // variant.
        for (const ShaderKeywordBits& keywords : variants)
            m_Set->AddVariant(MakeProgramTestVariant(keywords, "code" + std::to_string(m_Set->GetVariantCount())));
        return *m_Set;
    }

    ShaderProgramSet* m_Set = nullptr;
    const ShaderKeywordBits m_None;
    const ShaderKeywordBits m_A = ProgramTestKeywords({kSetTestA});
    const ShaderKeywordBits m_B = ProgramTestKeywords({kSetTestB});
    const ShaderKeywordBits m_AB = ProgramTestKeywords({kSetTestA, kSetTestB});
};

TEST_F(ShaderProgramSetTest, AChosenVariantGetsItsDeviceProgramAndIsCached)
{
    ShaderProgramSet& set = MakeSet({m_None, m_A});
    EXPECT_TRUE(set.IsSupported());
    EXPECT_EQ(set.GetVariant(1)->GetGpuProgram(), nullptr) << "added variants wait for their first use";

    int32_t status = -1;
    // {A,B} is the set of neither variant, so any write by FindVariant would show.
    ShaderKeywordBits variantSet = m_AB;
    EXPECT_EQ(set.FindVariant(m_A, &variantSet, status), set.GetVariant(1));
    EXPECT_EQ(status, kShaderVariantFound);
    EXPECT_EQ(variantSet, m_AB) << "the out set is written only for a rejected variant";
    ASSERT_NE(set.GetVariant(1)->GetGpuProgram(), nullptr);
    // Only the chosen {A} gets a device program, created and named once; {} is still waiting.
    EXPECT_EQ(CountCalls(kProgramTestCreateGpuProgramSlot), 1);
    EXPECT_EQ(CountCalls(kProgramTestSetGpuProgramNameSlot), 1);

    // Scoring would now pass {A} by; the cached answer stands until the cache is emptied.
    set.AddUnsupportedKeywordSet(m_A);
    EXPECT_EQ(set.FindVariant(m_A, nullptr, status), set.GetVariant(1));
    // Removing nothing still empties the cache. The next lookup scores again, passes {A} by as
    // unsupported and takes {} with 0.
    set.RemoveVariants(dynamic_array<ShaderKeywordBits>());
    EXPECT_EQ(set.GetVariantCount(), 2u);
    EXPECT_EQ(set.FindVariant(m_A, nullptr, status), set.GetVariant(0));
    EXPECT_EQ(status, kShaderVariantFound);
}

TEST_F(ShaderProgramSetTest, ARejectedVariantIsPassedByForEveryRequestedSetAndNotMadeAgain)
{
    m_Device.RejectProgram("code1");
    ShaderProgramSet& set = MakeSet({m_None, m_A});

    int32_t status = -1;
    ShaderKeywordBits variantSet;
    // {A} scores 1 against 0 for {} and is picked, then the device rejects its program. The
    // variant is still returned, so a caller has to read the status; a non-null pointer does not
    // mean it can be used.
    EXPECT_EQ(set.FindVariant(m_AB, &variantSet, status), set.GetVariant(1));
    EXPECT_EQ(status, kShaderVariantUnsupported);
    EXPECT_EQ(variantSet, m_A);
    {
        ReadWriteSpinLock::ReadScope read(set.GetUnsupportedLock());
        const dynamic_array<ShaderKeywordBits>& unsupported = set.GetUnsupportedKeywordSets();
        // Two sets are recorded, in this order: the requested one, then the rejected variant's
        // own. The second is what keeps the variant from being picked for other requests.
        ASSERT_EQ(unsupported.size(), 2u);
        EXPECT_EQ(unsupported[0], m_AB);
        EXPECT_EQ(unsupported[1], m_A);
    }
    // Taken as a base, so that the check below counts only what the next two lookups create.
    const int created = CountCalls(kProgramTestCreateGpuProgramSlot);

    // The choice again, and for another set that would have picked {A}: {} both times.
    EXPECT_EQ(set.FindVariant(m_AB, &variantSet, status), set.GetVariant(0));
    EXPECT_EQ(status, kShaderVariantFound);
    // {A} was never requested before, so no cached answer exists. It is scored now and ends at {}
    // because the variant's own set was recorded.
    EXPECT_EQ(set.FindVariant(m_A, nullptr, status), set.GetVariant(0));
    EXPECT_EQ(status, kShaderVariantFound);
    EXPECT_EQ(CountCalls(kProgramTestCreateGpuProgramSlot), created + 1) << "only {} was made; {A} not again";

    // Without an out set only the requested set is recorded, and no set is recorded twice.
    set.AddUnsupportedKeywordSet(m_AB);
    // Taken only after the add above, which changes the list this lock guards. It ends with the
    // test body, before TearDown releases the set that owns the lock.
    ReadWriteSpinLock::ReadScope read(set.GetUnsupportedLock());
    EXPECT_EQ(set.GetUnsupportedKeywordSets().size(), 2u);
}

TEST_F(ShaderProgramSetTest, AnEmptySetAnswersNoneAndCachesItWhenThePassNamedAProgram)
{
    ShaderProgramSet& set = MakeSet({});
    EXPECT_FALSE(set.IsOffered());
    EXPECT_FALSE(set.IsSupported());
    int32_t status = -1;
    // Null together with kShaderVariantFound means there was nothing to choose from, which differs
    // from a rejected variant: that one comes back non-null with kShaderVariantUnsupported.
    EXPECT_EQ(set.FindVariant(m_A, nullptr, status), nullptr);
    EXPECT_EQ(status, kShaderVariantFound);
    set.SetGpuProgramID(3);
    EXPECT_EQ(set.FindVariant(m_A, nullptr, status), nullptr);
    EXPECT_EQ(status, kShaderVariantFound);
}

TEST_F(ShaderProgramSetTest, AVariantWhoseProgramIsUnusableIsRefusedOnAdding)
{
    ShaderProgramSet& set = MakeSet({m_None});
    ShaderProgram* unusable = MakeProgramTestVariant(m_A, "unsupported program");
    // The program is made before adding, since AddVariant can judge only a program that exists.
    // The ASSERT below separates this case from rejection: the device did return a program, but an
    // unusable one.
    unusable->EnsureGpuProgram();
    ASSERT_NE(unusable->GetGpuProgram(), nullptr);
    // The set takes the variant over even when it refuses it, and destroys it on the device. The
    // test must not use or destroy `unusable` after this call.
    set.AddVariant(unusable);
    EXPECT_EQ(set.GetVariantCount(), 1u);
    EXPECT_EQ(CountCalls(kProgramTestDestroySubProgramSlot), 1);
    ReadWriteSpinLock::ReadScope read(set.GetUnsupportedLock());
    ASSERT_EQ(set.GetUnsupportedKeywordSets().size(), 1u);
    EXPECT_EQ(set.GetUnsupportedKeywordSets()[0], m_A);
}

TEST_F(ShaderProgramSetTest, RemovingVariantsMovesTheLastIntoTheGapAndDestroysOnTheDevice)
{
    const ShaderKeywordBits c = ProgramTestKeywords({kSetTestC});
    ShaderProgramSet& set = MakeSet({m_A, m_B, c, m_A});
    // The pointers are taken before the removal, because places change: [A, B, C, A] shrinks to
    // [A, B, C] and then to [C, B].
    ShaderProgram* b = set.GetVariant(1);
    ShaderProgram* lastC = set.GetVariant(2);
    EXPECT_TRUE(set.ContainsAnyKeywordSet(SetTestKeywordList({m_None, c})));
    // Only whole sets match: {A,B} is not found although {A} and {B} are both held.
    EXPECT_FALSE(set.ContainsAnyKeywordSet(SetTestKeywordList({m_None, m_AB})));

    set.RemoveVariants(SetTestKeywordList({m_A}));
    ASSERT_EQ(set.GetVariantCount(), 2u);
    EXPECT_EQ(set.GetVariant(0), lastC);
    // Variants and their keyword sets must move together; if only one of them moved, lookups would
    // score one variant and return another.
    EXPECT_EQ(set.GetVariantKeywords(0), c);
    EXPECT_EQ(set.GetVariant(1), b);
    EXPECT_EQ(set.GetVariantKeywords(1), m_B);
    // Both variants with {A} go, not just the first one found.
    EXPECT_EQ(CountCalls(kProgramTestDestroySubProgramSlot), 2);
    EXPECT_FALSE(set.ContainsAnyKeywordSet(SetTestKeywordList({m_A})));
}

TEST_F(ShaderProgramSetTest, ShadowVariantsAreThoseWithKeywordsFiveToSeven)
{
    // 4 and 8 lie just outside the range on either side.
    for (int32_t index : {4, 5, 6, 7, 8})
    {
        ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 2, 1);
        set->AddVariant(MakeProgramTestVariant(m_None));
        set->AddVariant(MakeProgramTestVariant(ProgramTestKeywords({index})));
        // Adding a variant does not update the answer, so UpdateHasShadowVariants must be called
        // once the variants are in. One variant with such a keyword is enough, as the other has
        // none.
        EXPECT_FALSE(set->HasShadowVariants());
        set->UpdateHasShadowVariants();
        EXPECT_EQ(set->HasShadowVariants(), index >= 5 && index <= 7) << index;
        set->Release();
    }
}

TEST_F(ShaderProgramSetTest, TheLastReferenceDestroysEveryVariant)
{
    ShaderProgramSet& set = MakeSet({m_None, m_A});
    int32_t status = -1;
    // Makes the program of {} only, so that the counts at the end can tell variants from device
    // programs.
    set.FindVariant(m_None, nullptr, status);
    set.AddRef();
    // A new set starts with one reference, which the fixture holds, so two releases are needed
    // here.
    EXPECT_EQ(set.GetRefCount(), 2);
    set.Release();
    EXPECT_EQ(CountCalls(kProgramTestDestroySubProgramSlot), 0);
    set.Release();
    // The set is gone, and without this TearDown would release it again.
    m_Set = nullptr;
    EXPECT_EQ(CountCalls(kProgramTestDestroySubProgramSlot), 2);
    EXPECT_EQ(CountCalls(kProgramTestDestroyGpuProgramSlot), 1) << "the one made device program";
}

TEST_F(ShaderProgramSetTest, ReleasingAVariantDestroysItsProgramAndFreesItsParts)
{
    // One that never made its program still holds code and name.
    ShaderProgram* waiting = MakeProgramTestVariant(m_A, "release me");
    ASSERT_FALSE(waiting->GetCode().empty());
    // Release empties the variant but does not free the variant object, so DestroySubProgram must
    // still follow.
    waiting->Release(&m_Device);
    EXPECT_EQ(waiting->GetParameters(), nullptr);
    EXPECT_TRUE(waiting->GetCode().empty());
    EXPECT_TRUE(waiting->GetName().empty());
    // No program was made, so there is none to hand back to the device.
    EXPECT_EQ(CountCalls(kProgramTestDestroyGpuProgramSlot), 0);
    m_Device.DestroySubProgram(waiting);

    ShaderProgram* made = MakeProgramTestVariant(m_A, "release me");
    made->EnsureGpuProgram();
    ASSERT_NE(made->GetGpuProgram(), nullptr);
    made->Release(&m_Device);
    EXPECT_EQ(made->GetGpuProgram(), nullptr);
    EXPECT_EQ(CountCalls(kProgramTestDestroyGpuProgramSlot), 1);
    m_Device.DestroySubProgram(made);
    EXPECT_EQ(CountCalls(kProgramTestDestroyGpuProgramSlot), 1) << "nothing left to destroy";
}

// A plug-in that declares "SET_TEST_PLUGIN" and handles stage 0.
void SetTestPluginEvent(int event, ShaderPluginKeywordsInterface* keywords)
{
    // Answers event 4 alone, and only when an interface is passed; other events are ignored.
    if (event == 4 && keywords != nullptr)
    {
        keywords->AddKeyword("SET_TEST_PLUGIN");
        // Bit 0 stands for stage 0, the stage of the sets that MakeSet builds.
        keywords->AddFlagsB(1u << 0);
    }
}

TEST_F(ShaderProgramSetTest, WithAPluginKeywordRequestedACachedVariantWithoutOneIsChosenAfresh)
{
    // The plug-in declares its keyword by name, so it gets whatever index the registry hands out
    // next; {A} is registered by name too, so that the two never share a bit.
    const int32_t pluginIndex = GetShaderKeywordIndex("SET_TEST_PLUGIN");
    const int32_t aIndex = GetShaderKeywordIndex("SET_TEST_A");
    ASSERT_GE(pluginIndex, 0);
    ASSERT_GE(aIndex, 0);
    const ShaderKeywordBits plugin = ProgramTestKeywords({pluginIndex});
    const ShaderKeywordBits a = ProgramTestKeywords({aIndex});
    ShaderKeywordBits requested = plugin;
    requested.Enable(aIndex);
    // For the request with both keywords, {A} and the plug-in's variant score 1 each, so the order
    // here makes {A} the first answer.
    ShaderProgramSet& set = MakeSet({a, plugin});
    int32_t status = -1;
    // Before the plug-in: {A} (the earlier of two equal scores) is cached and stays the answer.
    EXPECT_EQ(set.FindVariant(requested, nullptr, status), set.GetVariant(0));
    EXPECT_EQ(set.FindVariant(a, nullptr, status), set.GetVariant(0));
    // From here a new scoring would pass {A} by, so an answer of {A} can come only from the cache.
    set.AddUnsupportedKeywordSet(a);
    EXPECT_EQ(set.FindVariant(requested, nullptr, status), set.GetVariant(0));

    // Only the address matters, as the key of the plug-in; being static, it stays valid for as
    // long as the registration may last.
    static int s_Library = 0;
    ASSERT_TRUE(RegisterShaderPlugin(&s_Library, &SetTestPluginEvent));
    EXPECT_EQ(set.FindVariant(requested, nullptr, status), set.GetVariant(1)) << "scored again, {A} now passed by";
    // A request without the plug-in's keyword keeps taking its cached answer.
    EXPECT_EQ(set.FindVariant(a, nullptr, status), set.GetVariant(0));
    // Registered plug-ins outlive the test and would change lookups in later ones. Only EXPECT
    // checks follow the registration, so this line is reached even if one fails.
    ClearShaderPlugins();
}

// The null device keeps variants whose programs others would call unusable.
class NullDeviceUnusableProgramDevice : public NullGfxDevice
{
public:
    // Ignores the code it is given, so every variant made on this device ends up with an unusable
    // program.
    GpuProgram* CreateGpuProgram(int32_t, const void*, size_t, GpuProgramCreationRecord&) override { return new GpuProgram(true); }
};

TEST(ShaderProgramSetNullDevice, KeepsAndChoosesVariantsWithUnusablePrograms)
{
    // The device below is a local, so the earlier one is kept and set again at the end.
    GfxDevice* previous = GetMainGfxDevice();
    NullDeviceUnusableProgramDevice device;
    SetGfxDevice(&device);
    ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 2, 0);
    ShaderProgram* first = MakeProgramTestVariant(ShaderKeywordBits());
    // The same order, program first and then AddVariant, gets a variant refused on the recording
    // device; here it has to be kept.
    first->EnsureGpuProgram();
    set->AddVariant(first);
    set->AddVariant(MakeProgramTestVariant(ProgramTestKeywords({kSetTestA})));
    EXPECT_EQ(set->GetVariantCount(), 2u);
    int32_t status = -1;
    // {A} scores 1 against 0. Its program is made by this lookup and is unusable too, yet the
    // status stays found and nothing is recorded as unsupported.
    EXPECT_EQ(set->FindVariant(ProgramTestKeywords({kSetTestA}), nullptr, status), set->GetVariant(1));
    EXPECT_EQ(status, kShaderVariantFound);
    {
        ReadWriteSpinLock::ReadScope read(set->GetUnsupportedLock());
        EXPECT_TRUE(set->GetUnsupportedKeywordSets().empty());
    }
    // Comes before the earlier device is restored, so that the variants are destroyed while the
    // local device is still the main one.
    set->Release();
    SetGfxDevice(previous);
}
} // namespace
