#pragma once
// Engine versions as numbers: "5.0.0a1" is major 5, minor 0, revision 0, alpha, build 1. Loaders
// compare a file's version with the oldest one they accept; start-up keeps the player's own.
#include <cstdint>

/// Release types in their order: an alpha precedes a beta of the same version, and so on.
enum EngineReleaseType : int32_t
{
    kEngineReleaseAlpha = 0,        // 'a'
    kEngineReleaseBeta = 1,         // 'b'
    kEngineReleaseFinal = 2,        // 'f', and the type of a text without a letter
    kEngineReleasePatch = 3,        // 'p'
    kEngineReleaseExperimental = 4, // 'x'
};

/// A parsed engine version; a new record is all zero.
struct EngineVersionRecord
{
    int32_t m_Major = 0;
    int32_t m_Minor = 0;
    int32_t m_Revision = 0;
    /// One of EngineReleaseType.
    int32_t m_ReleaseType = 0;
    int32_t m_BuildNumber = 0;
};

/// Reads "major.minor.revision<letter><build>" into the record (anything after the build number is
/// ignored). Malformed text is reported as an error; the fields read before the fault keep their
/// values, the rest are 0. Any thread.
void ParseEngineVersion(EngineVersionRecord& record, const char* text);

/// All five fields equal.
bool operator==(const EngineVersionRecord& left, const EngineVersionRecord& right);
/// The first differing field, in the order major, minor, revision, release type, build, decides.
bool operator<(const EngineVersionRecord& left, const EngineVersionRecord& right);
/// right < left.
bool operator>(const EngineVersionRecord& left, const EngineVersionRecord& right);
