#include "Runtime/Player/Prefs/PlayerPrefsFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <fcntl.h>
#include <locale.h>
#include <string>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/Base64.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"

namespace
{
// A preferences file is a few kilobytes; anything far larger is not one, and is not read into memory.
constexpr long kPlayerPrefsFileMaxBytes = 64L * 1024 * 1024;

std::atomic<PlayerPrefsWriteStageHook> g_PlayerPrefsWriteStageHook{nullptr};
std::atomic<uint32_t> g_PlayerPrefsTemporaryCounter{0};

void PlayerPrefsFileNotifyStage(int32_t stage, const core::string& temporaryPath)
{
    if (PlayerPrefsWriteStageHook hook = g_PlayerPrefsWriteStageHook.load(std::memory_order_acquire))
        hook(stage, temporaryPath.c_str());
}

void PlayerPrefsFileReport(const core::string& message)
{
    ReportFixedPlace(message.c_str(), kLogModeWarning);
}

// Upstream builds of the XML encoder copy "&#x" and everything up to the next ';' unchanged (quotes
// and angle brackets included, which breaks the whole file, and a well-formed reference would come
// back as another key); the installed build escapes it. Ampersands are escaped here so the file is
// the same with either and every key reads back as written; every other byte goes through the
// encoder.
void PlayerPrefsAppendEscapedKey(const core::string& key, core::string& out)
{
    const std::string text(key.c_str(), key.size());
    std::string encoded;
    size_t segmentBegin = 0;
    for (;;)
    {
        const size_t ampersand = text.find('&', segmentBegin);
        const size_t segmentEnd = ampersand == std::string::npos ? text.size() : ampersand;
        encoded.clear();
        TiXmlBase::EncodeString(text.substr(segmentBegin, segmentEnd - segmentBegin), &encoded);
        out.append(encoded.data(), encoded.size());
        if (ampersand == std::string::npos)
            break;
        out.append("&amp;");
        segmentBegin = ampersand + 1;
    }
}

void PlayerPrefsAppendValueText(const PlayerPrefsValue& value, core::string& out)
{
    char buffer[64];
    switch (value.kind)
    {
    case kPlayerPrefsInt:
    {
        const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value.intValue);
        out.append(buffer, static_cast<size_t>(result.ptr - buffer));
        break;
    }
    case kPlayerPrefsFloat:
    {
        // The stream default for a double: %g with 6 significant digits, whatever the locale.
        const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer),
            static_cast<double>(value.floatValue), std::chars_format::general, 6);
        out.append(buffer, static_cast<size_t>(result.ptr - buffer));
        break;
    }
    case kPlayerPrefsString:
    {
        core::string encoded(kMemString);
        EncodeBase64(reinterpret_cast<const uint8_t*>(value.stringValue.c_str()), value.stringValue.size(), encoded, 0, nullptr);
        out.append(encoded);
        break;
    }
    default:
        break;
    }
}

const char* PlayerPrefsTypeName(int32_t kind)
{
    switch (kind)
    {
    case kPlayerPrefsInt: return "int";
    case kPlayerPrefsFloat: return "float";
    case kPlayerPrefsString: return "string";
    default: return nullptr;
    }
}

bool PlayerPrefsIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Base 10 after white space and a sign; clamped to 64 bits, then the low 32 bits.
int32_t PlayerPrefsParseInt(const char* text)
{
    const char* p = text;
    while (PlayerPrefsIsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const uint64_t bits = negative ? (~magnitude + 1) : magnitude;
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// Sign, digits, fraction, exponent, no leading white space; the longest prefix of that shape is
// converted in the C locale. The whole texts the writer gives a value that is not finite ("inf",
// "-inf", "nan", "-nan") read back as that value, so no stored float comes back as 0; only those
// exact texts ("info" or "nano" are no numbers and read as 0).
float PlayerPrefsParseFloat(const char* text)
{
    const char* p = text;
    const bool negative = *p == '-';
    const char* word = negative ? p + 1 : p;
    if (std::strcmp(word, "inf") == 0)
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    if (std::strcmp(word, "nan") == 0)
        return std::copysign(std::numeric_limits<float>::quiet_NaN(), negative ? -1.0f : 1.0f);
    if (*p == '+' || *p == '-')
        ++p;
    size_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        ++digits;
    if (*p == '.')
    {
        ++p;
        for (; *p >= '0' && *p <= '9'; ++p)
            ++digits;
    }
    if (digits == 0)
        return 0.0f;
    if (*p == 'e' || *p == 'E')
    {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (*exponent >= '0' && *exponent <= '9')
        {
            p = exponent;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
    }
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string accepted(text, static_cast<size_t>(p - text));
    return static_cast<float>(strtod_l(accepted.c_str(), nullptr, cLocale));
}

bool PlayerPrefsIsBase64Digit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

core::string PlayerPrefsDecodeStringText(const char* text)
{
    size_t length = 0;
    while (PlayerPrefsIsBase64Digit(text[length]))
        ++length;
    core::string value(kMemString);
    value.resize(length / 4 * 3 + 3);
    const size_t written = DecodeBase64(text, length, reinterpret_cast<uint8_t*>(value.data()), value.size());
    value.resize(written);
    return value;
}

int PlayerPrefsVersionAttribute(const TiXmlElement& root, const char* name)
{
    int value = 0;
    return root.QueryIntAttribute(name, &value) == TIXML_SUCCESS ? value : 0;
}

// The parser descends one call per nested element, so a file nested deeply enough (a few hundred
// kilobytes of start tags) would exhaust the stack. Its depth is measured first by a scan that
// never counts fewer levels than the parser would enter: quoted attribute values, comments, CDATA
// sections, declarations and end tags are passed over as the parser does; any other '<' counts
// as a start tag unless its tag closes itself.
constexpr int kPlayerPrefsFileMaxDepth = 256;

const char* PlayerPrefsSkipPast(const char* p, const char* end, const char* terminator)
{
    const size_t length = std::strlen(terminator);
    for (; p < end; ++p)
    {
        if (static_cast<size_t>(end - p) >= length && std::memcmp(p, terminator, length) == 0)
            return p + length;
    }
    return end;
}

bool PlayerPrefsStartsWith(const char* p, const char* end, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return static_cast<size_t>(end - p) >= length && std::memcmp(p, prefix, length) == 0;
}

bool PlayerPrefsNestingFits(const char* text, size_t size)
{
    const char* p = text;
    const char* const end = text + size;
    int depth = 0;
    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (PlayerPrefsStartsWith(p, end, "<!--"))
            p = PlayerPrefsSkipPast(p + 4, end, "-->");
        else if (PlayerPrefsStartsWith(p, end, "<![CDATA["))
            p = PlayerPrefsSkipPast(p + 9, end, "]]>");
        else if (PlayerPrefsStartsWith(p, end, "<!") || PlayerPrefsStartsWith(p, end, "<?"))
            p = PlayerPrefsSkipPast(p + 2, end, ">");
        else if (PlayerPrefsStartsWith(p, end, "</"))
        {
            p = PlayerPrefsSkipPast(p + 2, end, ">");
            depth = depth > 0 ? depth - 1 : 0;
        }
        else
        {
            char previous = '\0';
            for (++p; p < end && *p != '>'; ++p)
            {
                if (*p == '"' || *p == '\'')
                {
                    const char* closing = static_cast<const char*>(std::memchr(p + 1, *p, static_cast<size_t>(end - p - 1)));
                    p = closing != nullptr ? closing : end - 1;
                }
                previous = *p;
            }
            if (p < end)
                ++p;
            if (previous != '/' && ++depth > kPlayerPrefsFileMaxDepth)
                return false;
        }
    }
    return true;
}

// Parses the length bytes of text (no NUL among them). The parser takes a UTF-8 lead byte's
// whole sequence without looking for the end, so a text that stops inside a sequence would be read
// past its end: it is parsed from a copy followed by a zero byte for every byte a sequence can
// still ask for.
void PlayerPrefsParse(TiXmlDocument& document, const char* text, size_t length, TiXmlEncoding encoding)
{
    constexpr size_t kLongestSequenceTail = 3;
    std::string padded(text, length);
    padded.append(kLongestSequenceTail + 1, '\0');
    document.Parse(padded.c_str(), nullptr, encoding);
}

// "\r\n" and a lone '\r' become '\n'; the text ends at its first zero byte.
void PlayerPrefsNormalizeLineEnds(core::string& text)
{
    char* const begin = text.data();
    const char* p = begin;
    char* q = begin;
    while (*p != '\0')
    {
        if (*p == '\r')
        {
            *q++ = '\n';
            if (*++p == '\n')
                ++p;
        }
        else
        {
            *q++ = *p++;
        }
    }
    text.resize(static_cast<size_t>(q - begin));
}

// Writes every byte, across interruptions and short writes.
bool PlayerPrefsWriteAll(int descriptor, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(descriptor, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Makes the rename itself survive a crash.
void PlayerPrefsSyncFolder(const core::string& path)
{
    core::string folder = DeleteLastPathNameComponent(path);
    if (folder.empty())
        folder = ".";
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        fsync(descriptor);
        close(descriptor);
    }
}

// The number at the front of text, when it is all digits up to a '.'; otherwise -1.
long PlayerPrefsTemporaryNumber(const char*& text)
{
    long number = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9' && number < 100000000L; ++p)
        number = number * 10 + (*p - '0');
    if (p == text || *p != '.')
        return -1;
    text = p + 1;
    return number;
}

constexpr time_t kPlayerPrefsStaleTemporaryAge = 10;

// A write cut short by a crash leaves its temporary file "<name>.<process>.<count>.tmp" behind;
// the next write clears those of processes that no longer run, so crashes do not pile them up.
// A process ID alone is not enough (IDs are reused, and another machine sharing the folder has
// its own), so a temporary is only taken for stale when it is also older than this.
void PlayerPrefsRemoveStaleTemporaries(const core::string& target)
{
    core::string folder = DeleteLastPathNameComponent(target);
    if (folder.empty())
        folder = ".";
    const core::string prefix = GetLastPathNameComponent(target) + ".";
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    while (const dirent* entry = readdir(directory))
    {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const char* rest = entry->d_name + prefix.size();
        const long process = PlayerPrefsTemporaryNumber(rest);
        if (process <= 0 || PlayerPrefsTemporaryNumber(rest) < 0 || std::strcmp(rest, "tmp") != 0)
            continue;
        if (process == getpid() || kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH)
            continue;
        struct stat status;
        if (fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            time(nullptr) - status.st_mtime <= kPlayerPrefsStaleTemporaryAge)
            continue;
        unlinkat(dirfd(directory), entry->d_name, 0);
    }
    closedir(directory);
}

bool PlayerPrefsReplaceFile(const core::string& path, const core::string& text)
{
    // A link is the user's choice of where the file lives: the file it names is replaced.
    core::string target = path;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    {
        if (char* resolved = realpath(path.c_str(), nullptr))
        {
            target = core::string(resolved);
            std::free(resolved);
        }
    }
    const bool replacing = stat(target.c_str(), &status) == 0;
    PlayerPrefsRemoveStaleTemporaries(target);

    const core::string temporaryPath = FormatString("%s.%d.%u.tmp", target.c_str(), static_cast<int>(getpid()),
        g_PlayerPrefsTemporaryCounter.fetch_add(1, std::memory_order_relaxed));
    const int descriptor = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
    {
        PlayerPrefsFileReport(FormatString("PlayerPrefs: cannot create '%s' (%s); the preferences are not saved.",
            temporaryPath.c_str(), std::strerror(errno)));
        return false;
    }
    // The replacement keeps the permissions the user gave the old file.
    if (replacing)
        fchmod(descriptor, status.st_mode & 07777);

    const size_t half = text.size() / 2;
    bool written = PlayerPrefsWriteAll(descriptor, text.c_str(), half);
    if (written)
    {
        PlayerPrefsFileNotifyStage(kPlayerPrefsWritePartlyWritten, temporaryPath);
        written = PlayerPrefsWriteAll(descriptor, text.c_str() + half, text.size() - half);
    }
    // The contents reach the disk before the name points at them: otherwise a crash right after the
    // rename could leave an empty file where the old one was.
    written = written && fsync(descriptor) == 0;
    const int writeError = errno;
    const bool closed = close(descriptor) == 0;
    if (!written || !closed)
    {
        PlayerPrefsFileReport(FormatString("PlayerPrefs: cannot write '%s' (%s); the preferences are not saved.",
            temporaryPath.c_str(), std::strerror(written ? errno : writeError)));
        unlink(temporaryPath.c_str());
        return false;
    }
    PlayerPrefsFileNotifyStage(kPlayerPrefsWriteFlushed, temporaryPath);

    if (std::rename(temporaryPath.c_str(), target.c_str()) != 0)
    {
        PlayerPrefsFileReport(FormatString("PlayerPrefs: cannot replace '%s' (%s); the preferences are not saved.",
            target.c_str(), std::strerror(errno)));
        unlink(temporaryPath.c_str());
        return false;
    }
    PlayerPrefsSyncFolder(target);
    PlayerPrefsFileNotifyStage(kPlayerPrefsWriteRenamed, temporaryPath);
    return true;
}
} // namespace

void SetPlayerPrefsWriteStageHook(PlayerPrefsWriteStageHook hook)
{
    g_PlayerPrefsWriteStageHook.store(hook, std::memory_order_release);
}

core::string WritePlayerPrefsXml(const PlayerPrefsMap& map)
{
    core::string text(kMemString);
    text.append("<quelt_prefs version_major=\"1\" version_minor=\"1\">\n");
    for (const auto& [key, value] : map.GetEntries())
    {
        const char* typeName = PlayerPrefsTypeName(value.kind);
        if (typeName == nullptr)
            continue;
        text.append("\t<pref name=\"");
        PlayerPrefsAppendEscapedKey(key, text);
        text.append("\" type=\"");
        text.append(typeName);
        text.append("\">");
        PlayerPrefsAppendValueText(value, text);
        text.append("</pref>\n");
    }
    text.append("</quelt_prefs>");
    return text;
}

bool WritePlayerPrefsFile(const PlayerPrefsMap& map, const core::string& path)
{
    return PlayerPrefsReplaceFile(path, WritePlayerPrefsXml(map));
}

bool ReadPlayerPrefsXml(PlayerPrefsMap& map, const TiXmlDocument& document)
{
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr)
        return false;
    const int major = PlayerPrefsVersionAttribute(*root, "version_major");
    const int minor = PlayerPrefsVersionAttribute(*root, "version_minor");

    for (const TiXmlElement* element = root->FirstChildElement("pref"); element != nullptr;
         element = element->NextSiblingElement("pref"))
    {
        const char* name = element->Attribute("name");
        const char* type = element->Attribute("type");
        // An element without text is an empty string, or a number 0. A string element without
        // text keeps its key, so an empty string the game stored is still there after a reload.
        const char* text = element->GetText();
        if (name == nullptr || type == nullptr)
            continue;
        if (text == nullptr)
            text = "";

        PlayerPrefsValue value;
        if (StrICmp(type, "int") == 0)
        {
            value.kind = kPlayerPrefsInt;
            value.intValue = PlayerPrefsParseInt(text);
        }
        else if (StrICmp(type, "float") == 0)
        {
            value.kind = kPlayerPrefsFloat;
            value.floatValue = PlayerPrefsParseFloat(text);
        }
        else if (StrICmp(type, "string") == 0)
        {
            value.kind = kPlayerPrefsString;
            value.stringValue = major > 0 && minor > 0 ? PlayerPrefsDecodeStringText(text) : core::string(text, kMemString);
        }
        else
        {
            continue;
        }
        map.StoreRead(core::string(name, kMemString), value);
    }
    return true;
}

PlayerPrefsFileLoad LoadPlayerPrefsFileStatus(PlayerPrefsMap& map, const core::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return kPlayerPrefsFileMissing;
        PlayerPrefsFileReport(FormatString("PlayerPrefs: cannot open '%s' (%s); its preferences are not loaded.",
            path.c_str(), std::strerror(errno)));
        return kPlayerPrefsFileUnreadable;
    }
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kPlayerPrefsFileMaxBytes)
    {
        PlayerPrefsFileReport(FormatString("PlayerPrefs: '%s' is not a preferences file (not a regular file of at most %ld bytes); its preferences are not loaded.",
            path.c_str(), kPlayerPrefsFileMaxBytes));
        std::fclose(file);
        return kPlayerPrefsFileUnreadable;
    }
    core::string bytes(kMemString);
    bytes.resize(static_cast<size_t>(status.st_size));
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (read != bytes.size() || !PlayerPrefsNestingFits(bytes.data(), read))
    {
        PlayerPrefsFileReport(FormatString("PlayerPrefs: '%s' is not a preferences file (unreadable, or nested more than %d elements deep); its preferences are not loaded.",
            path.c_str(), kPlayerPrefsFileMaxDepth));
        return kPlayerPrefsFileUnreadable;
    }
    // The bytes already read are parsed as the parser's own file load would: line ends made '\n',
    // and nothing past the first zero byte.
    PlayerPrefsNormalizeLineEnds(bytes);
    TiXmlDocument document;
    PlayerPrefsParse(document, bytes.c_str(), bytes.size(), TIXML_DEFAULT_ENCODING);
    const bool parsed = !document.Error();
    if (!parsed || !ReadPlayerPrefsXml(map, document))
    {
        PlayerPrefsFileReport(FormatString("PlayerPrefs: '%s' is not a preferences file (%s at line %d, column %d); its preferences are not loaded.",
            path.c_str(), parsed ? "no root element" : document.ErrorDesc(), document.ErrorRow(), document.ErrorCol()));
        return kPlayerPrefsFileUnreadable;
    }
    return kPlayerPrefsFileLoaded;
}

bool LoadPlayerPrefsFile(PlayerPrefsMap& map, const core::string& path)
{
    return LoadPlayerPrefsFileStatus(map, path) == kPlayerPrefsFileLoaded;
}

bool LoadPlayerPrefsText(PlayerPrefsMap& map, const core::string& text)
{
    TiXmlDocument document;
    // The parser sees the text up to its first NUL.
    const size_t length = std::strlen(text.c_str());
    if (!PlayerPrefsNestingFits(text.c_str(), length))
        return false;
    PlayerPrefsParse(document, text.c_str(), length, TIXML_ENCODING_UTF8);
    if (document.Error())
        return false;
    return ReadPlayerPrefsXml(map, document);
}
