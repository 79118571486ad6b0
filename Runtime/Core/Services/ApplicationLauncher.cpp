#include "Runtime/Core/Services/ApplicationLauncher.h"

#include <atomic>

namespace
{
// Constant-initialised, so a registration made by another file's static initialiser is never lost.
constinit std::atomic<OpenWithDefaultApplicationFunction> g_OpenWithDefaultApplication{nullptr};
} // namespace

void SetOpenWithDefaultApplicationHandler(OpenWithDefaultApplicationFunction function)
{
    g_OpenWithDefaultApplication.store(function, std::memory_order_release);
}

OpenWithDefaultApplicationFunction GetOpenWithDefaultApplicationHandler()
{
    return g_OpenWithDefaultApplication.load(std::memory_order_acquire);
}

bool OpenWithDefaultApplication(const core::string& path)
{
    const OpenWithDefaultApplicationFunction function = GetOpenWithDefaultApplicationHandler();
    return function != nullptr && function(path);
}
