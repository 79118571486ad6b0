#include "Runtime/Mono/ManagedRuntimeStartup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <map>
#include <string>
#include <sys/stat.h>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Mono/AssemblyMetadataVersion.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedThreadStateScope.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptingLayerServices.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Player/Plugins/NativePluginLoader.h"

namespace
{
constinit SeamSlot<CrashSignalHandlerInstallHook> s_CrashSignalHandlerInstallHook{nullptr};

char* s_RuntimeNativeLibraryFolder = nullptr;
int32_t s_ClassUserDataOffset = -1;
// Non-null between start-up and shutdown; holds the number of the label it lives under.
// Read from any thread (stack traces ask whether frames may be the runtime's).
std::atomic<int32_t*> s_RuntimeStartedRecord{nullptr};
dynamic_array<core::string>* s_AssemblySearchFolders = nullptr;
bool s_AttachDebuggerFlags[2] = {false, false};

CallbackArray<>& InternalCallRegistrars()
{
    static CallbackArray<> registrars;
    return registrars;
}

void ReadAttachDebuggerFlag(int which)
{
    if (!s_AttachDebuggerFlags[which] && std::getenv("QUELT_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr)
        s_AttachDebuggerFlags[which] = true;
}

const dynamic_array<core::string>& EmptyFolderList()
{
    static const dynamic_array<core::string> empty(kMemMono);
    return empty;
}

// The runtime asks for plug-in paths on any thread and keeps the text: each answer is kept for
// the life of the process, one per requested name.
const char* KeepPluginPath(const char* name, const core::string& path)
{
    static Mutex mutex;
    static std::map<std::string, std::string> answers;
    MutexAutoLock lock(mutex);
    std::string& kept = answers[name];
    kept.assign(path.c_str(), path.size());
    return kept.c_str();
}
} // namespace

void SetCrashSignalHandlerInstallHook(CrashSignalHandlerInstallHook hook)
{
    s_CrashSignalHandlerInstallHook.Set(hook);
}

core::string GetRuntimeNativeLibraryFolder()
{
    const core::string runtimeFolder = AppendPathName(GetDataFolder(), core::string("Mono"));
    const core::string architectureFolder = AppendPathName(runtimeFolder, core::string("x86_64"));
    struct stat status;
    if (stat(architectureFolder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return architectureFolder;
    return runtimeFolder;
}

void* FallbackLoadLibrary(const char* name, int flags, char** error, void* userData)
{
    (void)flags, (void)userData;
    const core::string requested(name);
    // Before the file system exists only a leading '/' makes a path absolute.
    const bool absolute = FileSystemExists() ? IsAbsoluteFilePath(requested) : name[0] == '/';
    if (absolute || s_RuntimeNativeLibraryFolder == nullptr)
        return nullptr;
    const core::string path = AppendPathName(core::string(s_RuntimeNativeLibraryFolder), requested);
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr && error != nullptr)
        PrintConsole("Fallback handler could not load library %s\n", path.c_str());
    return handle;
}

void* FallbackLoadSymbol(void* handle, const char* name, char** error, void* userData)
{
    (void)userData;
    void* address = dlsym(handle, name);
    if (address == nullptr && error != nullptr)
        PrintConsole("Fallback handler could not load symbol %s\n", name);
    return address;
}

void* FallbackCloseLibrary(void* handle, void* userData)
{
    (void)userData;
    dlclose(handle);
    return nullptr;
}

const char* FindPluginForRuntime(const char* name)
{
    if (GetScriptingRuntimeVersion() == kScriptingRuntimeLatest)
    {
        const core::string fileName = GetLastPathNameComponent(core::string(name));
        return KeepPluginPath(name, LoadNativePluginByName(fileName));
    }
    return KeepPluginPath(name, LoadNativePluginByName(core::string(name)));
}

bool IsPlatformAssemblyPath(const char* path)
{
    if (s_AssemblySearchFolders == nullptr)
        return false;
    core::string copy(path);
    for (size_t i = 0; i < copy.size(); ++i)
        if (copy[i] == '\\')
            copy[i] = '/';
    const core::string folder = DeleteLastPathNameComponent(copy);
    struct stat folderStatus;
    if (stat(folder.c_str(), &folderStatus) != 0)
        return false;
    for (const core::string& searchFolder : *s_AssemblySearchFolders)
    {
        struct stat searchStatus;
        if (stat(searchFolder.c_str(), &searchStatus) != 0)
            continue;
        if (searchStatus.st_dev == folderStatus.st_dev && searchStatus.st_ino == folderStatus.st_ino)
            return true;
    }
    return false;
}

bool IsManagedRuntimeInitialized()
{
    return s_RuntimeStartedRecord.load(std::memory_order_acquire) != nullptr;
}

int32_t GetScriptingClassUserDataOffset()
{
    return s_ClassUserDataOffset;
}

const dynamic_array<core::string>& GetAssemblySearchFolders()
{
    return s_AssemblySearchFolders != nullptr ? *s_AssemblySearchFolders : EmptyFolderList();
}

void AddInternalCallRegistrar(InternalCallRegistrar registrar)
{
    InternalCallRegistrars().Register(registrar);
}

void RemoveInternalCallRegistrar(InternalCallRegistrar registrar)
{
    InternalCallRegistrars().Unregister(registrar);
}

void RunInternalCallRegistrars()
{
    InternalCallRegistrars().Invoke();
}

namespace
{
// The runtime's own symbol format (".mdb" files beside the assemblies).
constexpr int kDebugFormatMono = 1;

// Whether the folder holds symbol files of its assemblies (".mdb" or ".pdb").
bool FolderHoldsScriptSymbols(const core::string& folder)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(directory))
    {
        const size_t length = std::strlen(entry->d_name);
        if (length > 4 && (std::strcmp(entry->d_name + length - 4, ".mdb") == 0 || std::strcmp(entry->d_name + length - 4, ".pdb") == 0))
        {
            found = true;
            break;
        }
    }
    closedir(directory);
    return found;
}

// The version the engine's assemblies were built for, which the runtime then runs without a
// fallback of its own; the scripting runtime version's text when they name none.
core::string RootDomainRuntimeVersion(const core::string& managedFolder)
{
    for (const char* assembly : {"QueltEngine.dll", "QueltEngine.CoreModule.dll"})
    {
        const core::string version = ReadAssemblyFileMetadataVersion(AppendPathName(managedFolder, core::string(assembly)).c_str());
        if (!version.empty())
            return version;
    }
    return core::string(GetScriptingRuntimeVersion() == kScriptingRuntimeLatest ? "v4.0.30319" : "v2.0.50727");
}
} // namespace

bool InitializeManagedRuntime(const dynamic_array<core::string>& assemblyFolders, const core::string& configFolder,
    int argc, char** argv, bool unused)
{
    (void)unused;
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer holds back a signal that reaches a thread blocked in a lock until the
    // lock is taken. The runtime's signal-based suspend then stalls for good: a collection holds
    // the collector's lock and waits for every thread to answer its suspend signal, while the
    // finalizer thread, blocked on that very lock, cannot answer it until the collection ends.
    // Cooperative suspend sends no signals: a thread that waits is GC-safe and is not waited for.
    // A run that names a suspend mode keeps it.
    setenv("MONO_THREADS_SUSPEND", "coop", 0);
#endif
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    api.mono_set_find_plugin_callback(&FindPluginForRuntime);

    const core::string nativeFolder = GetRuntimeNativeLibraryFolder();
    s_RuntimeNativeLibraryFolder = static_cast<char*>(AllocateMemory(nativeFolder.size() + 1, 16, kMemMono));
    std::memcpy(s_RuntimeNativeLibraryFolder, nativeFolder.c_str(), nativeFolder.size() + 1);
    api.mono_dl_fallback_register(&FallbackLoadLibrary, &FallbackLoadSymbol, &FallbackCloseLibrary, nullptr);
    s_ClassUserDataOffset = api.mono_class_get_userdata_offset();

    int32_t* startedRecord = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t), 16, kMemMono));
    *startedRecord = static_cast<int32_t>(kMemMono);
    s_RuntimeStartedRecord.store(startedRecord, std::memory_order_release);
    void* listMemory = AllocateMemory(sizeof(dynamic_array<core::string>), 16, kMemMono);
    s_AssemblySearchFolders = new (listMemory) dynamic_array<core::string>(kMemMono);
    ReadAttachDebuggerFlag(0);

    for (size_t i = 0; i < assemblyFolders.size(); ++i)
        PrintConsole("Mono path[%d] = '%s'\n", static_cast<int>(i), assemblyFolders[i].c_str());
    PrintConsole("Mono config path = '%s'\n", configFolder.c_str());
    api.mono_set_dirs(assemblyFolders[0].c_str(), configFolder.c_str());

    // Every folder followed by one NUL, then one more NUL before the string's own terminator.
    core::string searchPath;
    for (const core::string& folder : assemblyFolders)
    {
        searchPath.append(folder.c_str(), folder.size());
        searchPath.push_back('\0');
    }
    searchPath.push_back('\0');
    api.mono_set_assemblies_path_null_separated(searchPath.c_str());
    for (const core::string& folder : assemblyFolders)
        s_AssemblySearchFolders->push_back(folder);
    api.mono_config_parse(nullptr);

    CrashSignalHandlerInstallHook installCrashHandlers = s_CrashSignalHandlerInstallHook.Get();
    if (installCrashHandlers != nullptr)
        installCrashHandlers();
    api.mono_set_signal_chaining(1);
    api.mono_set_defaults(0, api.mono_parse_default_optimizations(nullptr));

    char emptyArgument[] = "";
    char* emptyVector[] = {emptyArgument, nullptr};
    api.mono_quelt_runtime_set_main_args(argc, argv != nullptr ? argv : emptyVector);

    // Exceptions of scripts then name the file and line of each frame. The runtime reads the
    // symbols of an assembly only where they lie beside it, so without any there is nothing to gain.
    if (FolderHoldsScriptSymbols(assemblyFolders[0]))
        api.mono_debug_init(kDebugFormatMono);
    const core::string version = RootDomainRuntimeVersion(assemblyFolders[0]);
    MonoDomain* domain = api.mono_jit_init_version("Quelt Root Domain", version.c_str());
    if (domain == nullptr)
        return false;
    // The root domain's start leaves this thread GC-safe; the game runs it in the managed state,
    // where every runtime call may wait for a lock the finalizer or a collector worker holds
    // (naming the main thread, the first, registers a GC root under the collector's lock).
    EnterManagedThreadStateForTheGame();
    api.mono_thread_set_main(api.mono_thread_current());

    const core::string applicationPath = GetApplicationPath();
    const core::string baseFolder = DeleteLastPathNameComponent(applicationPath);
    core::string configurationFile(applicationPath);
    configurationFile += ".config";
    api.mono_quelt_domain_set_config(domain, baseFolder.c_str(), configurationFile.c_str());
    api.mono_quelt_set_embeddinghostname("Quelt");
    api.mono_runtime_unhandled_exception_policy_set(0);
    InstallScriptingLayerServices();
    RunInternalCallRegistrars();
    ReadAttachDebuggerFlag(1);
    return true;
}

void ShutdownManagedRuntime()
{
    SetLogStackTraceCallback(nullptr);
    WithdrawManagedThreadStateForTheGame();
    WithdrawScriptingLayerServices();
    // The script-field tables name classes of the domain that goes now.
    ClearBuiltinTypeTransferTables();
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    api.mono_quelt_jit_cleanup(api.mono_get_root_domain());

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGABRT, &action, nullptr);

    if (s_AssemblySearchFolders != nullptr)
    {
        s_AssemblySearchFolders->~dynamic_array<core::string>();
        FreeMemory(s_AssemblySearchFolders, kMemMono);
        s_AssemblySearchFolders = nullptr;
    }
    FreeMemory(s_RuntimeStartedRecord.exchange(nullptr, std::memory_order_acq_rel), kMemMono);
}
