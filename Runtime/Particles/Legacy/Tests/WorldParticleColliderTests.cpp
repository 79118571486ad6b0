#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Legacy/LegacyParticlesModule.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"

TEST(WorldParticleCollider, TheModuleRegistersClass76AndResetGivesTheDefaults)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotLegacyParticles), &RegisterLegacyParticlesModule);
    EnsureAllClassesRegistered();
    const TypeRecord* record = WorldParticleCollider::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 76);
    ASSERT_TRUE(record->HasRuntimeIndex());

    auto* collider = static_cast<WorldParticleCollider*>(CreateObjectOfType(record));
    ASSERT_NE(collider, nullptr);
    collider->Reset();
    EXPECT_EQ(collider->GetBounceFactor(), 0.5f);
    EXPECT_EQ(collider->GetCollisionEnergyLoss(), 0.0f);
    EXPECT_EQ(collider->GetCollidesWith(), 0xFFFFFFFFu);
    EXPECT_FALSE(collider->GetSendCollisionMessage());
    EXPECT_EQ(collider->GetMinKillVelocity(), 0.0f);
    DestroyObjectInstance(collider);
}
