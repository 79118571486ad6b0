#pragma once
// A global-illumination runtime for the rendering layer's tests, which sit below the real runtime
// and cannot reach it (its own tests show what it does): its convergence is set by the test, and
// it counts the debug draws a camera asks of it. Install installs it as the GI runtime manager;
// the destructor withdraws it.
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
    bool IsConverged() const override { return m_Converged; }
    void DrawDebugVisualisation() override { m_Calls.push_back("DrawDebugVisualisation"); }

private:
    std::vector<std::string> m_Calls;
    bool m_Converged = false;
};
