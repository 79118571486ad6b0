// The trail renderer's width binding: the getter never copies, the setter copies a shared record
// once (its own key block, the same keys, the other holder unchanged, the old count down by one)
// and allocates nothing for a sole holder, an empty width curve is copied without a block, and
// the registration with the animation module: bound curves drive the width, nothing is registered
// without a module, and the clean-up withdraws the table before it frees it.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Geometry/AnimatableFloatProperties.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Renderers/TrailRendererAnimationBinding.h"

/// Stands in for a trail renderer: an object holding a line settings record.
class TrailWidthTestTrail : public NamedObject, public LineParametersHolder
{
    QUELT_DECLARE_OBJECT_CLASS(TrailWidthTestTrail, NamedObject)
public:
    TrailWidthTestTrail(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    // Returns the pointer itself by reference, so a setter that has to copy a shared record can
    // put the copy into this trail.
    LineParameters*& GetLineParametersSlot() override { return m_Parameters; }

    // A non-null slot stands for one reference on the record. The class has no destructor that
    // drops it, so the fixture's TearDown does.
    LineParameters* m_Parameters = nullptr;
};

QUELT_IMPLEMENT_OBJECT_CLASS(TrailWidthTestTrail, 1991431, false)

namespace
{
/// The animation module's side: registrations by (class, kind), and for each withdrawal whether
/// the table was still allocated at that moment.
class TrailWidthRecordingAnimationModule final : public AnimationModuleInterface
{
public:
    // The registration gives up before creating a table unless this is true.
    bool IsModulePresent() const override { return true; }
    void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t kind, CustomFloatPropertyBinding* binding) override
    {
        registrations[{&type, kind}] = binding;
    }
    void UnregisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t kind) override
    {
        registrations.erase({&type, kind});
        // The table is freed after this call returns, so the bytes read here must still include
        // it.
        animationBytesAtWithdrawal.push_back(GetMemoryLabelLiveBytes(kMemAnimation));
    }

    // Looking up a missing pair with operator[] inserts a null entry, so the tests check the size
    // before they index and then check the pointer for null.
    std::map<std::pair<const TypeRecord*, int32_t>, CustomFloatPropertyBinding*> registrations;
    // Gains one entry per withdrawal, so its size also tells how often the module was called.
    std::vector<int64_t> animationBytesAtWithdrawal;
};

class TrailWidthBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_First = MakeTrail();
        m_Second = MakeTrail();
    }
    void TearDown() override
    {
        for (TrailWidthTestTrail* trail : {m_First, m_Second})
        {
            // Null in tests that never call ShareRecord. With a shared record each trail gives
            // back its own reference, and the last release ends the record.
            if (trail->m_Parameters != nullptr)
                trail->m_Parameters->Release();
            DestroyObjectInstance(trail);
        }
        CleanupTrailRendererAnimationBinding();
        SetAnimationModuleInterface(nullptr);
    }

    static TrailWidthTestTrail* MakeTrail()
    {
        return static_cast<TrailWidthTestTrail*>(CreateObjectOfType(TrailWidthTestTrail::GetClassTypeRecord()));
    }

    /// One record with `keyCount` width keys and non-default settings, held by both trails.
    LineParameters* ShareRecord(int keyCount)
    {
        // The new record starts with one reference, which becomes the first trail's.
        LineParameters* shared = LineParameters::Create(kMemRenderer);
        shared->widthMultiplier = 0.5f;
        shared->widthCurve = AnimationCurve<float>(); // not the default key: exactly `keyCount`
        // Key i lies at time i with value 2i, so three keys are (0, 0), (1, 2) and (2, 4), and a
        // shifted or truncated copy would show.
        for (int i = 0; i < keyCount; ++i)
            shared->widthCurve.AddKey(Keyframe<float>(float(i), float(i) * 2.0f));
        // These values differ from one another, so a copy that mixes up two of the integer fields
        // is noticed.
        shared->numCornerVertices = 3;
        shared->numCapVertices = 4;
        shared->alignment = 1;
        shared->textureMode = 2;
        shared->generateLightingData = true;
        m_First->m_Parameters = shared;
        // The second trail's reference. Without it the count would stay 1, the setter would take
        // the record for unshared and change both trails in place, and TearDown would release once
        // too often.
        shared->m_RefCount.fetch_add(1);
        m_Second->m_Parameters = shared;
        return shared;
    }

    TrailWidthTestTrail* m_First = nullptr;
    TrailWidthTestTrail* m_Second = nullptr;
};
} // namespace

TEST_F(TrailWidthBindingTest, ASharedRecordIsCopiedOnceAndTheOtherHolderKeepsItsWidth)
{
    LineParameters* shared = ShareRecord(3);
    EXPECT_EQ(GetTrailRendererWidthMultiplier(*m_First), 0.5f);
    EXPECT_EQ(m_First->m_Parameters, shared) << "reading never copies";
    EXPECT_EQ(shared->m_RefCount.load(), 2);

    // The count is 2 here, so the setter puts a copy in the first trail's slot and writes 2.0
    // there. The counts go from one record with 2 to two records with 1 each.
    SetTrailRendererWidthMultiplier(*m_First, 2.0f);
    // Read again after the call, because the setter replaces the pointer in the slot.
    LineParameters* own = m_First->m_Parameters;
    ASSERT_NE(own, shared);
    EXPECT_EQ(own->widthMultiplier, 2.0f);
    EXPECT_EQ(own->m_RefCount.load(), 1);
    EXPECT_EQ(own->m_MemLabel, kMemRenderer);
    // The second trail's reference keeps the old record alive, so reading through shared stays
    // valid below.
    EXPECT_EQ(shared->m_RefCount.load(), 1);
    EXPECT_EQ(GetTrailRendererWidthMultiplier(*m_Second), 0.5f);

    // Its own key block with the same keys, exactly as many as there are.
    const auto& ownKeys = own->widthCurve.GetKeys();
    const auto& sharedKeys = shared->widthCurve.GetKeys();
    ASSERT_EQ(ownKeys.size(), 3u);
    // Equal addresses would mean that both records use one key block, and an edit to one curve
    // would show in the other.
    EXPECT_NE(ownKeys.data(), sharedKeys.data());
    // The copy is sized to the keys it holds, with no spare room.
    EXPECT_EQ(ownKeys.capacity(), 3u);
    EXPECT_TRUE(ownKeys.owns_data());
    EXPECT_EQ(ownKeys.GetMemoryLabel(), sharedKeys.GetMemoryLabel());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ownKeys[i].time, sharedKeys[i].time);
        EXPECT_EQ(ownKeys[i].value, sharedKeys[i].value);
    }
    // Every other setting came along.
    EXPECT_EQ(own->numCornerVertices, 3);
    EXPECT_EQ(own->numCapVertices, 4);
    EXPECT_EQ(own->alignment, 1);
    EXPECT_EQ(own->textureMode, 2);
    EXPECT_TRUE(own->generateLightingData);

    // Now the sole holder: a second change writes in place and allocates nothing.
    const uint64_t allocations = GetThreadAllocationCount();
    SetTrailRendererWidthMultiplier(*m_First, 3.0f);
    EXPECT_EQ(GetThreadAllocationCount(), allocations);
    EXPECT_EQ(m_First->m_Parameters, own);
    EXPECT_EQ(own->widthMultiplier, 3.0f);
    // The first trail's copy brought the old record down to one reference, so the second trail is
    // a sole holder too and writes without copying.
    SetTrailRendererWidthMultiplier(*m_Second, 4.0f);
    EXPECT_EQ(m_Second->m_Parameters, shared);
    EXPECT_EQ(GetThreadAllocationCount(), allocations);
}

TEST_F(TrailWidthBindingTest, AnEmptyWidthCurveIsCopiedWithoutABlock)
{
    LineParameters* shared = ShareRecord(0);
    // This time the second trail writes, which shows that the copy goes to whichever holder
    // changes the value, not to a fixed one.
    SetTrailRendererWidthMultiplier(*m_Second, 1.5f);
    ASSERT_NE(m_Second->m_Parameters, shared);
    EXPECT_EQ(m_Second->m_Parameters->widthCurve.GetKeys().size(), 0u);
    // A null pointer proves that no block was made at all, where a size of 0 would also fit an
    // allocated but empty one.
    EXPECT_EQ(m_Second->m_Parameters->widthCurve.GetKeys().data(), nullptr);
    EXPECT_EQ(GetTrailRendererWidthMultiplier(*m_First), 0.5f);
}

TEST_F(TrailWidthBindingTest, TheRegisteredTableDrivesTheWidthAndIsWithdrawnBeforeItIsFreed)
{
    TrailWidthRecordingAnimationModule module;
    // Must come before the registration, which asks the installed module whether it is present.
    SetAnimationModuleInterface(&module);
    // The checks compare against this baseline, since other code may hold memory under the same
    // label.
    const int64_t before = GetMemoryLabelLiveBytes(kMemAnimation);
    RegisterTrailRendererAnimationBinding();
    const TypeRecord* trailType = FindTypeByName("TrailRenderer");
    ASSERT_NE(trailType, nullptr);
    ASSERT_EQ(module.registrations.size(), 1u);
    CustomFloatPropertyBinding* binding = module.registrations[{trailType, kTrailRendererWidthBinding}];
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding, GetTrailRendererAnimationBinding());
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemAnimation), before);

    // A curve bound by the path reads and writes the trail's width through the table.
    ShareRecord(1);
    uint32_t attribute = 0;
    uint32_t otherAttribute = 0;
    // Names a real field of the same record, but the table holds just the width path, so it must
    // be refused.
    EXPECT_FALSE(binding->GenerateBinding("m_Parameters.numCapVertices", false, otherAttribute));
    ASSERT_TRUE(binding->GenerateBinding(kTrailRendererWidthPath, false, attribute));
    // Filled in by hand, because the recording module stores registrations and binds no curves
    // itself.
    CustomBoundCurve curve;
    curve.target = m_First;
    curve.customType = kTrailRendererWidthBinding;
    curve.binding = binding;
    ASSERT_NE(binding->BindValue(*m_First, attribute, curve), nullptr);
    EXPECT_EQ(binding->GetFloatValue(curve), 0.5f);
    // The record still has two holders, so a write through the table must also copy first: the
    // first trail reads 2.5 and the second keeps 0.5.
    binding->SetFloatValue(curve, 2.5f);
    EXPECT_EQ(GetTrailRendererWidthMultiplier(*m_First), 2.5f);
    EXPECT_EQ(GetTrailRendererWidthMultiplier(*m_Second), 0.5f);

    CleanupTrailRendererAnimationBinding();
    EXPECT_TRUE(module.registrations.empty());
    ASSERT_EQ(module.animationBytesAtWithdrawal.size(), 1u);
    EXPECT_GT(module.animationBytesAtWithdrawal[0], before) << "the table was withdrawn while it still existed";
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), before);
    EXPECT_EQ(GetTrailRendererAnimationBinding(), nullptr);
    // The first clean-up reset the registration, so this one finds no table and does not call the
    // module; the withdrawal count stays at 1.
    CleanupTrailRendererAnimationBinding();
    EXPECT_EQ(module.animationBytesAtWithdrawal.size(), 1u);
}

TEST_F(TrailWidthBindingTest, WithoutAnAnimationModuleNothingIsRegistered)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemAnimation);
    // This test installs no module, so the call returns before it creates a table and the label's
    // live bytes do not move.
    RegisterTrailRendererAnimationBinding();
    EXPECT_EQ(GetTrailRendererAnimationBinding(), nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), before);
    CleanupTrailRendererAnimationBinding();
    EXPECT_EQ(GetTrailRendererAnimationBinding(), nullptr);
}

TEST_F(TrailWidthBindingTest, TheLineRendererHasATableOfItsOwnUnderKind29)
{
    TrailWidthRecordingAnimationModule module;
    SetAnimationModuleInterface(&module);
    const int64_t before = GetMemoryLabelLiveBytes(kMemAnimation);
    RegisterTrailRendererAnimationBinding();
    // Both tables are alive at once, each in its own registration record. They share the path and
    // the accessors and differ in class and kind.
    RegisterLineRendererAnimationBinding();
    const TypeRecord* lineType = FindTypeByName("LineRenderer");
    const TypeRecord* trailType = FindTypeByName("TrailRenderer");
    ASSERT_NE(lineType, nullptr);
    ASSERT_EQ(module.registrations.size(), 2u);
    CustomFloatPropertyBinding* binding = module.registrations[{lineType, kLineRendererWidthBinding}];
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding, GetLineRendererAnimationBinding());
    EXPECT_NE(binding, GetTrailRendererAnimationBinding());

    // The setter stores the value unchanged, no clamp, through a private copy.
    LineParameters* shared = ShareRecord(1);
    uint32_t attribute = 0;
    ASSERT_TRUE(binding->GenerateBinding(kTrailRendererWidthPath, false, attribute));
    CustomBoundCurve curve;
    curve.target = m_First;
    curve.customType = kLineRendererWidthBinding;
    curve.binding = binding;
    ASSERT_NE(binding->BindValue(*m_First, attribute, curve), nullptr);
    // A negative value would reveal a clamp: with a floor of 0 the getter would return 0 instead
    // of -3.
    binding->SetFloatValue(curve, -3.0f);
    // The trail's getter serves here as well, since both tables reach the settings through the
    // same holder interface.
    EXPECT_EQ(GetTrailRendererWidthMultiplier(*m_First), -3.0f);
    EXPECT_NE(m_First->m_Parameters, shared);

    CleanupLineRendererAnimationBinding();
    EXPECT_EQ(GetLineRendererAnimationBinding(), nullptr);
    ASSERT_EQ(module.registrations.size(), 1u) << "the trail's table stays";
    // The extra parentheses are needed: the preprocessor would otherwise split the macro argument
    // at the comma inside the braces.
    EXPECT_NE((module.registrations[{trailType, kTrailRendererWidthBinding}]), nullptr);
    CleanupTrailRendererAnimationBinding();
    // The baseline is reached again once both tables are gone, the line's above and the trail's
    // just now.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), before);
}
