#include <gtest/gtest.h>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Rendering/Core/RendererInterface.h"

TEST(ParticleSystemRenderer, Class199IsARendererOfTypeEightThatAddsNoNode)
{
    EnsureAllClassesRegistered();
    const TypeRecord* record = ParticleSystemRenderer::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 199);
    ASSERT_TRUE(record->HasRuntimeIndex());
    EXPECT_EQ(record->base, Renderer::GetClassTypeRecord());

    auto* renderer = static_cast<ParticleSystemRenderer*>(CreateObjectOfType(record));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetRendererType(), uint32_t(kRendererTypeParticleSystem));
    RenderNodeQueue queue;
    RenderNodeFlattenContext context{};
    EXPECT_EQ(renderer->AddAsRenderNode(queue, context), kNoRenderNode);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
    DestroyObjectInstance(renderer);
}
