#include "Runtime/Web/Bindings/DownloadHandlerManagedMethods.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
DownloadHandlerManagedMethods* s_DownloadHandlerManagedMethods = nullptr;
} // namespace

void FillDownloadHandlerManagedMethods()
{
    ClearDownloadHandlerManagedMethods();
    void* block = AllocateMemory(sizeof(DownloadHandlerManagedMethods), alignof(DownloadHandlerManagedMethods), kMemScriptManager);
    DownloadHandlerManagedMethods* table = new (block) DownloadHandlerManagedMethods{};
    s_DownloadHandlerManagedMethods = table;
    // A game that ships without the module's assembly makes no script requests: only a loaded
    // assembly that lacks the redirect resolution is reported.
    if (FindScriptingClass(kWebRequestModuleAssembly, kWebRequestModuleNamespace, "DownloadHandler") == nullptr)
        return;
    table->receiveData = FindScriptingClassMethod(kWebRequestModuleAssembly, kWebRequestModuleNamespace, "DownloadHandler", "ReceiveData");
    table->getProgress = FindScriptingClassMethod(kWebRequestModuleAssembly, kWebRequestModuleNamespace, "DownloadHandler", "GetProgress");
    table->completeContent =
        FindScriptingClassMethod(kWebRequestModuleAssembly, kWebRequestModuleNamespace, "DownloadHandler", "CompleteContent");
    table->receiveContentLength =
        FindScriptingClassMethod(kWebRequestModuleAssembly, kWebRequestModuleNamespace, "DownloadHandler", "ReceiveContentLength");
    table->webRequestAsyncOperation =
        FindScriptingClass(kWebRequestModuleAssembly, kWebRequestModuleNamespace, "QueltWebRequestAsyncOperation");
    table->redirectTo = FindScriptingMethodOrError(kWebRequestModuleAssembly, "QueltEngineInternal", "WebRequestUtils", "RedirectTo");
}

void ClearDownloadHandlerManagedMethods()
{
    FreeMemory(s_DownloadHandlerManagedMethods, kMemScriptManager);
    s_DownloadHandlerManagedMethods = nullptr;
}

const DownloadHandlerManagedMethods& GetDownloadHandlerManagedMethods()
{
    if (s_DownloadHandlerManagedMethods == nullptr)
    {
        FillDownloadHandlerManagedMethods();
        RegisterScriptingClassesCleanup(&FillDownloadHandlerManagedMethods, &ClearDownloadHandlerManagedMethods);
    }
    return *s_DownloadHandlerManagedMethods;
}
