#pragma once
// The extension test the capability rules consult: the wrapper's test on a live context, a
// scripted list in tests. Holds no state of its own; valid while its source lives.

/// Whether the context reports an extension, as the wrapper's extension test answers it (so
/// "no-extensions" already makes every answer false).
struct GLExtensionQuery
{
    bool (*has)(const void* source, const char* name);
    const void* source;

    bool operator()(const char* name) const { return has(source, name); }
};
