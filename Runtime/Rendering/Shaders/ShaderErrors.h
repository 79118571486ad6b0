#pragma once
// The messages that arise while a shader's programs are set up, each distinct message kept once:
// errors before warnings, then by file, line, platform and text. Reported to the log with the
// shader's name and the location ("Shader error in 'Name': text at file(12)"). One thread.
#include <cstdint>
#include <set>

#include "Runtime/Memory/Containers/String.h"

struct ShaderError
{
    core::string message {kMemString};
    core::string details {kMemString};
    core::string file {kMemString};
    /// -1: no particular graphics platform.
    int32_t platform = -1;
    /// 0 or less: unknown.
    int32_t line = 0;
    bool warning = false;
    /// Entries that carry it can be removed together (RemoveFlagged).
    bool secondary = false;
};

/// The set's order, which also decides which entries are the same: warning (errors first), file,
/// line, platform, message; details and the secondary flag take no part.
struct ShaderErrorOrder
{
    bool operator()(const ShaderError& a, const ShaderError& b) const;
};

/// Log modes of the reports.
constexpr uint32_t kShaderCompileErrorLogMode = 0x40044;
constexpr uint32_t kShaderCompileWarningLogMode = 0x40084;

class ShaderErrors
{
public:
    /// Inserts the message (no details, file or platform) unless the same entry is there.
    void Add(const char* message, int32_t line, bool warning);
    /// Inserts a whole entry unless the same entry is there.
    void Add(const ShaderError& error);
    /// Logs every entry in order, for the shader `shaderName`; entries without a file of their
    /// own are reported under `defaultFile`, each as the object `instanceID`'s.
    void Report(const char* shaderName, const char* defaultFile, int32_t instanceID) const;
    /// Removes every entry whose secondary flag is set.
    void RemoveFlagged();
    /// True when some entry is an error.
    bool HasErrors() const;

    const std::set<ShaderError, ShaderErrorOrder>& GetErrors() const { return m_Errors; }

private:
    std::set<ShaderError, ShaderErrorOrder> m_Errors;
};
