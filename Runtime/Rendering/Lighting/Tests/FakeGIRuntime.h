#pragma once
// A global-illumination runtime for the lighting layer's tests, which sit below the real runtime
// and cannot link it: its convergence is set by the test, and every call the lighting layer makes
// is recorded by name (with its argument where it has one). Install installs it as the GI runtime
// manager; the destructor withdraws it. What the real runtime answers is tested above it.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"

class FakeGIRuntime final : public GIRuntimeManager
{
public:
    FakeGIRuntime() = default;
    ~FakeGIRuntime() override
    {
        if (&GetGIRuntimeManager() == this)
            SetGIRuntimeManager(nullptr);
    }
    FakeGIRuntime(const FakeGIRuntime&) = delete;
    FakeGIRuntime& operator=(const FakeGIRuntime&) = delete;

    void Install() { SetGIRuntimeManager(this); }
    void SetConverged(bool converged) { m_Converged = converged; }
    const std::vector<std::string>& GetCalls() const { return m_Calls; }

    bool IsModulePresent() const override { return true; }
    void UpdateGIMaterialsForRenderer(int32_t rendererInstanceID) override
    {
        m_Calls.push_back("UpdateGIMaterialsForRenderer " + std::to_string(rendererInstanceID));
    }
    bool IsConverged() const override { return m_Converged; }
    void UpdateEnvironment() override { m_Calls.push_back("UpdateEnvironment"); }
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

private:
    std::vector<std::string> m_Calls;
    bool m_Converged = false;
};
