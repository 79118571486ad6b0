#pragma once
// Identity questions about the installed application, behind the script properties
// "QueltEngine.Application::get_identifier", "get_version", "get_installerName",
// "get_installMode" and "get_sandboxType", and read by the cloud services. On this platform only
// the version varies: it is the player settings' "bundleVersion".
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// Per-process application identity; exists from the runtime initialisation to its clean-up.
class ApplicationInfo
{
public:
    /// The application identifier: always a new empty text here. Main thread.
    core::string GetIdentifier() const;
    /// A copy of the player settings' "bundleVersion" (its label kept), also when empty. Main thread.
    core::string GetVersion() const;
    /// The installer's name: always a new empty text here. Main thread.
    core::string GetInstallerName() const;
    /// The install mode: 0 here. Any thread.
    int32_t GetInstallMode() const;
    /// The sandbox type: 0 here. Any thread.
    int32_t GetSandboxType() const;
};

/// The process's object, or null before the runtime initialisation and after its clean-up. Any thread.
ApplicationInfo* GetApplicationInfo();
