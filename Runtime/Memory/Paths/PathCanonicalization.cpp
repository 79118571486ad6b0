#include "Runtime/Memory/Paths/PathCanonicalization.h"

#include <cstring>

#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
bool CanonicalComponentIs(const core::string& component, const char* name)
{
    return component.size() == std::strlen(name) && std::memcmp(component.c_str(), name, component.size()) == 0;
}

// A copy under the input's label with every '\' turned into '/'.
core::string CopyWithForwardSlashes(const core::string& path)
{
    core::string copy(path.c_str(), path.size(), path.GetMemoryLabel());
    ConvertSeparatorsToForwardSlashes(copy);
    return copy;
}

// One pass gives what repeatedly replacing "//" by "/" from the start gives.
void CollapseSlashRuns(core::string& path)
{
    char* text = path.data();
    const size_t length = path.size();
    size_t written = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == '/' && written > 0 && text[written - 1] == '/')
            continue;
        text[written++] = text[i];
    }
    path.resize(written);
}

bool RootTextBeginsWith(const core::string& text, const char* prefix)
{
    const size_t prefixLength = std::strlen(prefix);
    return text.size() >= prefixLength && std::memcmp(text.c_str(), prefix, prefixLength) == 0;
}

// Removes the first count characters (all of them when there are fewer).
void RemoveLeadingCharacters(core::string& text, size_t count)
{
    text.erase(0, count);
}
}

core::string CanonicalizePath(const core::string& path, bool relative)
{
    core::string text = CopyWithForwardSlashes(path);
    CollapseSlashRuns(text);
    if (text.empty())
        return text;

    const bool beginsWithSlash = text.c_str()[0] == '/';
    const bool endsWithSlash = text.c_str()[text.size() - 1] == '/';
    PathNameComponentList components = SplitPathNameComponents(text.c_str(), text.size());

    size_t i = 0;
    while (i < components.size())
    {
        if (CanonicalComponentIs(components[i], "."))
        {
            components.erase(components.begin() + static_cast<ptrdiff_t>(i));
        }
        else if (CanonicalComponentIs(components[i], ".."))
        {
            if (i > 0)
            {
                // Whatever came before goes, even a '..' that was kept at the front.
                components.erase(components.begin() + static_cast<ptrdiff_t>(i - 1),
                    components.begin() + static_cast<ptrdiff_t>(i + 1));
                --i;
            }
            else if (relative)
                components.erase(components.begin());
            else
                ++i;
        }
        else
            ++i;
    }

    core::string result(path.GetMemoryLabel());
    if (components.empty())
        return result;
    if (beginsWithSlash && !relative)
        result.push_back('/');
    for (const core::string& component : components)
    {
        result.append(component);
        result.push_back('/');
    }
    if (!endsWithSlash)
        result.resize(result.size() - 1);
    return result;
}

core::string CanonicalizePathWithoutRoot(const core::string& path, bool relative)
{
    return CanonicalizePath(StripPathRoot(path), relative);
}

core::string StripPathRoot(const core::string& path)
{
    core::string text = CopyWithForwardSlashes(path);

    if (RootTextBeginsWith(text, "//?/"))
    {
        const bool shareForm = text.size() >= 8 && std::memcmp(text.c_str() + 4, "UNC/", 4) == 0;
        const bool driveForm = text.size() > 4 && text.find(':', 4) != core::string::npos;
        const size_t start = shareForm ? 9 : 5;
        const size_t firstSlash = text.find('/', start);
        if (firstSlash == core::string::npos)
            RemoveLeadingCharacters(text, start - 1);
        else if (driveForm)
            RemoveLeadingCharacters(text, firstSlash);
        else
        {
            const size_t secondSlash = text.find('/', firstSlash + 1);
            RemoveLeadingCharacters(text, secondSlash != core::string::npos ? secondSlash : firstSlash);
        }
    }

    if (RootTextBeginsWith(text, "//./"))
    {
        const size_t slash = text.find('/', 5);
        RemoveLeadingCharacters(text, slash != core::string::npos ? slash : 4);
    }

    if (RootTextBeginsWith(text, "//"))
    {
        const size_t serverEnd = text.find('/', 3);
        if (serverEnd == core::string::npos)
            RemoveLeadingCharacters(text, 2);
        else
        {
            const size_t shareEnd = text.find('/', serverEnd + 1);
            RemoveLeadingCharacters(text, shareEnd != core::string::npos ? shareEnd : serverEnd);
        }
    }

    const size_t colon = text.find(':');
    if (colon != core::string::npos)
        RemoveLeadingCharacters(text, colon + 1);
    return text;
}
