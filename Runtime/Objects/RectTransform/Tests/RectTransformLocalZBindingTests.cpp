// The animation binding of a RectTransform's local z, and its registration with the animation
// module.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/RectTransform/RectTransformLocalZBinding.h"
#include "Runtime/Objects/RectTransform/Tests/RectTransformTestSupport.h"

TEST_F(RectTransformTest, TheLocalZBindingReadsAndWritesOnlyTheZOfARectTransform)
{
    const RectTransformLocalZBinding binding;
    RectTransform& rect = MakeRect("Rect");
    rect.SetAnchoredPosition(Vector2f(4.0f, 5.0f));
    rect.SetLocalPosition(Vector3f(4.0f, 5.0f, 7.0f));
    Transform& plain = MakeTransform("Plain");
    plain.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));

    CustomBoundCurve rectCurve;
    rectCurve.target = &rect;
    CustomBoundCurve plainCurve;
    plainCurve.target = &plain;

    EXPECT_EQ(binding.GetFloatValue(rectCurve), 7.0f);
    EXPECT_EQ(binding.GetFloatValue(plainCurve), 0.0f);

    ClearHeard();
    binding.SetFloatValue(rectCurve, 7.0f);
    EXPECT_TRUE(Heard().empty());
    binding.SetFloatValue(rectCurve, -2.0f);
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(4.0f, 5.0f, -2.0f));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(4.0f, 5.0f));
    binding.SetFloatValue(rectCurve, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(rect.GetLocalPosition().z));
    binding.SetFloatValue(plainCurve, 9.0f);
    EXPECT_EQ(plain.GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
}

TEST(RectTransformLocalZBinding, BindsOnlyTheLocalZAttributeByItsChecksum)
{
    const RectTransformLocalZBinding binding;
    // The standard reflected CRC-32 of "m_LocalPosition.z".
    EXPECT_EQ(RectTransformLocalZBinding::GetAttributeHash(), 0x79354C53u);
    struct Row
    {
        const char* name;
        int32_t flag;
        bool binds;
    };
    const Row rows[] = {
        {"m_LocalPosition.z", 0, true},
        {"m_LocalPosition.z", 1, false},
        {"m_LocalPosition.x", 0, false},
        {"m_LocalPosition.zz", 0, false},
        {"", 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "\"" << row.name << "\" flag " << row.flag);
        uint32_t attribute = 0;
        EXPECT_EQ(binding.GenerateBinding(row.name, row.flag != 0, attribute), row.binds);
        EXPECT_EQ(attribute, row.binds ? 0x79354C53u : 0u);
        EXPECT_STREQ(binding.GetAttributeName(Crc32OfText(row.name)),
            std::string(row.name) == "m_LocalPosition.z" ? "m_LocalPosition.z" : "");
    }
    EXPECT_STREQ(binding.GetBoundAttributeName(CustomBoundCurve{}), "m_LocalPosition.z");
}

namespace
{
// Stands in for the animation module: it records every binding handed to it.
class RecordingAnimationModule final : public AnimationModuleInterface
{
public:
    struct Registration
    {
        const TypeRecord* type;
        int32_t bindingIdentifier;
        CustomFloatPropertyBinding* binding;
    };

    bool IsModulePresent() const override { return true; }
    void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier,
        CustomFloatPropertyBinding* binding) override
    {
        registrations.push_back({&type, bindingIdentifier, binding});
        held.push_back(registrations.back());
    }
    void UnregisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier) override
    {
        for (size_t index = 0; index < held.size(); ++index)
        {
            if (held[index].type == &type && held[index].bindingIdentifier == bindingIdentifier)
            {
                withdrawn.push_back(held[index].binding);
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
                return;
            }
        }
    }

    std::vector<Registration> registrations;
    // What the module still holds, and the bindings it was told to forget.
    std::vector<Registration> held;
    std::vector<CustomFloatPropertyBinding*> withdrawn;
};

// Publishes a module in the animation slot for its scope, so a failing check cannot leave it there.
class PublishedAnimationModule
{
public:
    explicit PublishedAnimationModule(AnimationModuleInterface* module) { SetAnimationModuleInterface(module); }
    ~PublishedAnimationModule() { SetAnimationModuleInterface(nullptr); }
    PublishedAnimationModule(const PublishedAnimationModule&) = delete;
    PublishedAnimationModule& operator=(const PublishedAnimationModule&) = delete;
};
} // namespace

TEST_F(RectTransformTest, ClassInitialisationHandsTheLocalZBindingToTheAnimationModuleOnlyWhileOneIsInstalled)
{
    // One module throughout: a module asked once must not be asked again after it is gone, and an
    // empty slot at first must not keep a later module from being asked.
    RecordingAnimationModule module;
    struct Row
    {
        bool installed;
        size_t registrationsAfter;
    };
    // The last row registers again, so the binding the checks below use is the live one: every
    // class clean-up frees the binding an earlier initialisation handed out.
    const Row rows[] = {
        {false, 0},
        {true, 1},
        {false, 1},
        {true, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.installed ? "with the animation module" : "without an animation module");
        {
            PublishedAnimationModule published(row.installed ? &module : nullptr);
            EXPECT_EQ(GetAnimationModuleInterface().IsModulePresent(), row.installed);
            RectTransform::CleanupClass();
            RectTransform::InitializeClass();
        }
        EXPECT_FALSE(GetAnimationModuleInterface().IsModulePresent());
        EXPECT_EQ(module.registrations.size(), row.registrationsAfter);
    }

    ASSERT_EQ(module.registrations.size(), 2u);
    const RecordingAnimationModule::Registration& registration = module.registrations.back();
    EXPECT_EQ(registration.type, RectTransform::GetClassTypeRecord());
    EXPECT_EQ(registration.bindingIdentifier, 28);
    ASSERT_NE(registration.binding, nullptr);

    // What the module holds is the class's local z binding, driven through the module's view of it.
    const CustomFloatPropertyBinding& binding = *registration.binding;
    RectTransform& rect = MakeRect("Rect");
    rect.SetLocalPosition(Vector3f(0.0f, 0.0f, 6.0f));
    uint32_t attribute = 0;
    EXPECT_TRUE(binding.GenerateBinding("m_LocalPosition.z", false, attribute));
    CustomBoundCurve curve;
    curve.target = &rect;
    EXPECT_EQ(binding.BindValue(rect, attribute, curve), MessageParameterType(kFloatParameterID));
    EXPECT_EQ(curve.attribute, 0x79354C53u);
    CustomBoundCurve refused;
    EXPECT_EQ(binding.BindValue(rect, 1u, refused), nullptr);
    EXPECT_EQ(binding.GetFloatValue(curve), 6.0f);
    binding.SetFloatValue(curve, -1.5f);
    EXPECT_EQ(rect.GetLocalPosition().z, -1.5f);
    EXPECT_STREQ(binding.GetBoundAttributeName(curve), "m_LocalPosition.z");

    // The class clean-up frees the binding, so the module must have let go of it by then.
    {
        PublishedAnimationModule published(&module);
        RectTransform::CleanupClass();
    }
    EXPECT_TRUE(module.held.empty());
    ASSERT_FALSE(module.withdrawn.empty());
    EXPECT_EQ(module.withdrawn.back(), registration.binding);
}
