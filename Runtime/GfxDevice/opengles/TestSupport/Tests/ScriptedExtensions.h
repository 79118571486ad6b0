/*
 * Answers extension queries from a fixed set of names, matched whole and case-sensitively, without
 * calling GL.
 */
#pragma once
// A scripted extension list for the capability rules' tests.
#include <set>
#include <string>

#include "Runtime/GfxDevice/opengles/Wrapper/GLExtensionQuery.h"

class ScriptedExtensions
{
public:
    explicit ScriptedExtensions(std::set<std::string> names) : m_Names(std::move(names)) {}

    // The query carries this object's address as its source, so the object must outlive it and not
    // move.
    GLExtensionQuery Query() const { return {&ScriptedExtensions::Has, this}; }

private:
    static bool Has(const void* source, const char* name)
    {
        const ScriptedExtensions* self = static_cast<const ScriptedExtensions*>(source);
        return self->m_Names.count(name) != 0;
    }

    std::set<std::string> m_Names;
};
