#pragma once
// The fixture of the tests that place reflection probes in a scene: the renderer fixture with a
// probe manager of the test's own (when none exists yet), and probes on active GameObjects.
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

class ReflectionProbeSceneTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_OwnsManager = GetReflectionProbes() == nullptr;
        CreateReflectionProbes();
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        if (m_OwnsManager)
            DestroyReflectionProbes();
    }
    ReflectionProbes& Manager() { return *GetReflectionProbes(); }
    /// A probe on an active GameObject at `position`, its settings as made.
    ReflectionProbe& MakeProbeInScene(const Vector3f& position)
    {
        GameObject* gameObject = MakeNode("Probe");
        gameObject->GetTransform()->SetPosition(position);
        ReflectionProbe* probe = Make<ReflectionProbe>();
        gameObject->AppendComponent(*probe);
        gameObject->Activate();
        return *probe;
    }
    /// A listed cube probe of box `size` at `position` with `importance`.
    ReflectionProbe& AddProbe(const Vector3f& position, const Vector3f& size, int16_t importance = 1,
        bool boxProjection = false)
    {
        GameObject* gameObject = MakeNode("Probe");
        gameObject->GetTransform()->SetPosition(position);
        ReflectionProbe* probe = Make<ReflectionProbe>();
        probe->GetSettings().m_BoxSize = size;
        probe->GetSettings().m_Importance = importance;
        probe->GetSettings().m_BoxProjection = boxProjection;
        gameObject->AppendComponent(*probe);
        gameObject->Activate();
        return *probe;
    }

    bool m_OwnsManager = false;
};
