#pragma once
// A global-illumination runtime whose convergence the test sets by hand, for the lighting layer's
// tests that wait on it (the real runtime sits above this layer and is tested there). Install
// installs it as the GI runtime manager; the destructor withdraws it.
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

    bool IsModulePresent() const override { return true; }
    bool IsConverged() const override { return m_Converged; }

private:
    bool m_Converged = false;
};
