#pragma once
// The registry that routes the sections of a remote configuration document to their readers:
// consumers register a callback under a section name ("connect", "prefs", ...), and Dispatch parses
// a document once and calls, in ascending order of the section names, the callbacks of every
// registered section the document's root holds. Shared by reference count; no lock (registration
// on the main thread, dispatch on the thread that read the document, never at the same time).
//
//     handlers->GetListeners("connect").Register(&OnConnect, this);
//     handlers->Dispatch(text);                // OnConnect(this, "connect", reader)
#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Cloud/Config/CloudNameOrder.h"
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

class JsonReadTransfer;

/// The callbacks of one section: (user data,) section name, reader on the document's root.
using ConfigSectionCallbacks = CallbackArray<const char*, JsonReadTransfer&>;

class ConfigSectionHandlers
{
public:
    /// A registry under "CloudService" with one reference.
    static ConfigSectionHandlers* Create();

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees every section, registered callbacks or not.
    void Release();

    /// The section's callbacks, made empty when the section is new.
    ConfigSectionCallbacks& GetListeners(const char* sectionName);
    /// Parses the text and calls the registered sections it holds; text that does not parse, or
    /// whose root is not an object, calls nothing.
    void Dispatch(const char* text);

private:
    using Sections = std::map<core::string, ConfigSectionCallbacks, CloudNameOrder,
        stl_allocator<std::pair<const core::string, ConfigSectionCallbacks>, kMemCloudService>>;

    ConfigSectionHandlers() = default;
    ~ConfigSectionHandlers() = default;

    std::atomic<int32_t> m_ReferenceCount{1};
    Sections m_Sections;
};
