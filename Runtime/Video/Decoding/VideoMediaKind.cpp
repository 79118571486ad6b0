/*
 * Classifies a media path by its extension, ignoring case and any query string, and falls back on
 * the URL scheme when the extension is not in the table. The two predicates build on that
 * classification.
 */
#include "Runtime/Video/Decoding/VideoMediaKind.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/StringUtilities.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
struct ExtensionKind
{
    const char* extension;
    VideoMediaKind kind;
};

// Extensions are listed without the dot and compared whole, so "webm" does not match "webmx".
constexpr ExtensionKind kExtensionKinds[] = {
    {"mov", kVideoMediaKindPlatform},
    {"dv", kVideoMediaKindPlatform},
    {"mp4", kVideoMediaKindPlatform},
    {"m4v", kVideoMediaKindPlatform},
    {"mpg", kVideoMediaKindPlatform},
    {"mpeg", kVideoMediaKindPlatform},
    {"ogv", kVideoMediaKindOgv},
    {"vp8", kVideoMediaKindWebM},
    {"webm", kVideoMediaKindWebM},
    {"resource", kVideoMediaKindWebM},
};

// The extension with a query string after it cut off.
core::string GetMediaExtension(const core::string& path)
{
    core::string extension = GetPathNameExtension(path);
    // Counting from size down to 1 keeps the unsigned index from wrapping on an empty extension.
    // "webm?t=1" becomes "webm".
    for (size_t i = extension.size(); i > 0; --i)
    {
        if (extension[i - 1] == '?')
        {
            extension.resize(i - 1);
            break;
        }
    }
    return extension;
}
}

VideoMediaKind GetMediaKindFromPath(const core::string& path)
{
    const core::string extension = GetMediaExtension(path);
    for (const ExtensionKind& entry : kExtensionKinds)
    {
        if (StrICmp(extension.c_str(), entry.extension) == 0)
            return entry.kind;
    }
    // Reached only for unlisted extensions: local paths and file URLs answer derive, and other
    // URLs go to the platform.
    if (!HasURLScheme(path) || BeginsWithCaseInsensitive(path.c_str(), "file://"))
        return kVideoMediaKindDerive;
    return kVideoMediaKindPlatform;
}

bool IsWebMPath(const core::string& path)
{
    return GetMediaKindFromPath(path) == kVideoMediaKindWebM;
}

bool IsDirectMediaUrl(const core::string& path)
{
    // "resource" is listed as WebM, so it has to be excluded by name here.
    return StrICmp(GetMediaExtension(path).c_str(), "resource") != 0 &&
        GetMediaKindFromPath(path) != kVideoMediaKindDerive;
}
