#pragma once
// A global-illumination runtime for tests: its convergence is set by the test, every call is
// recorded by name (with its argument where it has one), and it can give a default falloff table
// of its own. Install installs it as the GI runtime manager; the destructor withdraws it.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"

class FakeGIRuntime final : public GIRuntimeManager
{
public:
    FakeGIRuntime() = default;
    ~FakeGIRuntime() override
    {
        if (&GetGIRuntimeManager() == this)
            SetGIRuntimeManager(nullptr);
        if (m_DefaultFalloff != nullptr)
            m_DefaultFalloff->Release();
    }
    FakeGIRuntime(const FakeGIRuntime&) = delete;
    FakeGIRuntime& operator=(const FakeGIRuntime&) = delete;

    void Install() { SetGIRuntimeManager(this); }
    void SetConverged(bool converged) { m_Converged = converged; }
    void SetOutputHalfFloat(bool halfFloat) { m_OutputHalfFloat = halfFloat; }
    /// Gives `samples` (13 floats) as the runtime's default falloff table from now on.
    void SetDefaultFalloff(const float* samples)
    {
        if (m_DefaultFalloff != nullptr)
            m_DefaultFalloff->Release();
        m_DefaultFalloff = LightFalloffTable::Create(kMemGI, samples);
    }
    const std::vector<std::string>& GetCalls() const { return m_Calls; }

    bool IsModulePresent() const override { return true; }
    void UpdateGIMaterialsForRenderer(int32_t rendererInstanceID) override
    {
        m_Calls.push_back("UpdateGIMaterialsForRenderer " + std::to_string(rendererInstanceID));
    }
    bool IsConverged() const override { return m_Converged; }
    bool IsRealtimeGIOutputHalfFloat() const override { return m_OutputHalfFloat; }
    void UpdateEnvironment() override { m_Calls.push_back("UpdateEnvironment"); }
    void DrawDebugVisualisation() override { m_Calls.push_back("DrawDebugVisualisation"); }
    void OnSceneLoaded(int32_t sceneHandle, int32_t loadMode) override
    {
        m_Calls.push_back("OnSceneLoaded " + std::to_string(sceneHandle) + " " + std::to_string(loadMode));
    }
    void SyncWithSceneMapping(int32_t sceneHandle, bool perScene, const char* path, bool skipProbeSets) override
    {
        m_Calls.push_back("SyncWithSceneMapping " + std::to_string(sceneHandle) + " " + std::to_string(perScene) + " \"" +
            path + "\" " + std::to_string(skipProbeSets));
    }
    void SetEmissive(Object* renderer, const ColorRGBAf& color) override
    {
        (void)renderer, (void)color;
        m_Calls.push_back("SetEmissive");
    }
    LightFalloffTable* GetDefaultLightFalloffTable() const override
    {
        m_Calls.push_back("GetDefaultLightFalloffTable");
        return m_DefaultFalloff;
    }

private:
    mutable std::vector<std::string> m_Calls;
    LightFalloffTable* m_DefaultFalloff = nullptr;
    bool m_Converged = false;
    // Half-float outputs, as on a device that renders format 22.
    bool m_OutputHalfFloat = true;
};
