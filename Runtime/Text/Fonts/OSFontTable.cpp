/*
 * Finds the font files below a root folder, opens each with FreeType to read its faces, and keeps
 * one path and face index per family and style. The first caller to need the table creates it and
 * runs the scan; later callers get it as it stands. The table, the scan root and the folder list
 * of a running walk are file-level statics without a lock, so calls belong on one thread. A face
 * is reopened from its stored path and index when it is needed, because the scan closes each face
 * it has read.
 */
#include "Runtime/Text/Fonts/OSFontTable.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <ftw.h>

#include <cstring>
#include <new>

#include "Runtime/FileSystem/FolderListing.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/FontFaceCache.h"

namespace
{
constexpr const char* kOSFontFolder = "/usr/share/fonts";
// Limits the directory descriptors ftw holds open at once, not the depth: a deeper tree is still
// walked, with folders closed and reopened on the way.
constexpr int kScanDescriptors = 16;

OSFontTable* s_OSFonts = nullptr;
const char* s_ScanRoot = kOSFontFolder;
// The walk's callback has no user pointer: the folder list of the walk under way.
dynamic_array<core::string>* s_CollectedFolders = nullptr;

int CollectFontDirectory(const char* path, const struct stat*, int kind)
{
    // The walk reports the root as a directory too, so files lying directly in it are found. Plain
    // files are passed over here; GetOSFontFiles lists them folder by folder afterwards.
    if (kind == FTW_D && s_CollectedFolders != nullptr)
        s_CollectedFolders->push_back(core::string(path, kMemFont));
    // Zero lets ftw go on; any other value would end the walk.
    return 0;
}

bool IsFontFileExtension(const core::string& path)
{
    const char* text = path.c_str();
    // The dot is looked for in the last path component, so "fonts.ttf/readme" does not pass for a
    // font file.
    const char* slash = std::strrchr(text, '/');
    const char* name = slash != nullptr ? slash + 1 : text;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return false;
    char lowered[8];
    size_t length = 0;
    for (const char* c = dot + 1; *c != '\0'; ++c)
    {
        // Seven characters and the terminator fit. A longer extension matches none of the four, so
        // it is turned down before it can overrun the buffer.
        if (length + 1 >= sizeof(lowered))
            return false;
        lowered[length++] = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    lowered[length] = '\0';
    return std::strcmp(lowered, "ttf") == 0 || std::strcmp(lowered, "ttc") == 0 || std::strcmp(lowered, "otf") == 0 ||
        std::strcmp(lowered, "dfont") == 0;
}

const char* CanonicalStyleName(int32_t style)
{
    static const char* const kNames[] = {"Regular", "Bold", "Italic", "Bold Italic"};
    return kNames[style & 3];
}

void ScanOSFonts()
{
    dynamic_array<core::string> paths(kMemFont);
    GetOSFontFiles(paths);
    for (const core::string& path : paths)
        AddOSFontFile(path);
}

OSFontTable& EnsureOSFontTable()
{
    if (s_OSFonts == nullptr)
    {
        void* block = AllocateMemory(sizeof(OSFontTable), alignof(OSFontTable), kMemFont, kAllocateOptionNone);
        // The pointer is set before the scan because AddOSFontFile enters its faces through it.
        s_OSFonts = new (block) OSFontTable();
        ScanOSFonts();
    }
    return *s_OSFonts;
}
} // namespace

const OSFontTable& GetOSFontTable()
{
    return EnsureOSFontTable();
}

void DestroyOSFontTable()
{
    if (s_OSFonts == nullptr)
        return;
    // The table was built in place in a raw block, so destruction and freeing are two steps.
    s_OSFonts->~OSFontTable();
    FreeMemory(s_OSFonts, kMemFont);
    s_OSFonts = nullptr;
}

const char* GetOSFontScanRoot()
{
    return s_ScanRoot;
}

void SetOSFontScanRootForTests(const char* root)
{
    // The pointer is kept, not the text, so `root` must stay valid for as long as scans may use
    // it.
    s_ScanRoot = root != nullptr ? root : kOSFontFolder;
    DestroyOSFontTable();
}

void GetOSFontFiles(dynamic_array<core::string>& paths)
{
    paths.clear();
    dynamic_array<core::string> folders(kMemFont);
    s_CollectedFolders = &folders;
    ftw(s_ScanRoot, &CollectFontDirectory, kScanDescriptors);
    s_CollectedFolders = nullptr;
    for (const core::string& folder : folders)
    {
        FileNameSet entries;
        GetFolderContentsAtPath(folder, entries, kFolderContentsFullPath, core::string());
        for (const core::string& entry : entries)
        {
            if (IsFontFileExtension(entry))
                paths.push_back(entry);
        }
    }
}

void AddOSFontFile(const core::string& path)
{
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr)
        return;
    OSFontTable& table = *s_OSFonts;
    // The real count is known once a face has opened. If face 0 fails, the count stays 1 and the
    // loop ends; a later face that fails is skipped alone.
    FT_Long faceCount = 1;
    for (FT_Long index = 0; index < faceCount; ++index)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0)
            continue;
        faceCount = face->num_faces;
        const bool usable = face->family_name != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
        FontRef key;
        core::string styleName;
        if (usable)
        {
            // The name strings belong to the face, so they are copied before FT_Done_Face releases
            // them.
            key = FontRef(core::string(face->family_name), GetFaceStyle(face));
            styleName = core::string(face->style_name != nullptr ? face->style_name : "");
        }
        FT_Done_Face(face);
        if (!usable)
            continue;
        const auto found = table.find(key);
        if (found == table.end())
        {
            table.emplace(key, OSFont{path, static_cast<int32_t>(index)});
            continue;
        }
        if (found->second.path == path && found->second.faceIndex == index)
            continue;
        // A later face wins only when it names itself the style's plain member.
        if (styleName == core::string(CanonicalStyleName(key.style)))
            found->second = OSFont{path, static_cast<int32_t>(index)};
    }
}

void GetOSInstalledFontNames(dynamic_array<core::string>& names)
{
    static const char* const kSuffixes[] = {"", " Bold", " Italic", " Bold Italic"};
    for (const auto& [key, font] : EnsureOSFontTable())
    {
        core::string name(key.family.c_str(), key.family.size(), kMemFont);
        name.append(kSuffixes[key.style & 3]);
        names.push_back(name);
    }
}

FT_FaceRec_* LoadOSFontFace(FontFaceCache& cache, const FontRef& key)
{
    const OSFontTable& table = EnsureOSFontTable();
    const auto found = table.find(key);
    if (found == table.end() || found->second.path.empty())
        return nullptr;
    // A reference to the cache's own slot: assigning it below is what stores the opened face.
    FT_FaceRec_*& entry = cache.Entry(key);
    FT_Library library = GetFreeTypeLibrary();
    if (entry == nullptr && library != nullptr)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, found->second.path.c_str(), found->second.faceIndex, &face) == 0)
            entry = face;
    }
    return entry;
}
