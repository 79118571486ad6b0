#pragma once
// The identity of this engine build: version text, source revision, branch, build time and a short
// revision number. The values are compiled in (see EngineVersion.cpp for how a build overrides
// them); every accessor returns static data that is never freed. Any thread.
#include <cstdint>

struct EngineVersionRecord;

/// The plain version text, a space and the source revision in parentheses: "2026.1.0a1 (…)".
const char* GetEngineVersion();
/// The plain version text and the source revision joined by '_': "2026.1.0a1_…".
const char* GetEngineVersionWithRevision();
/// The plain version text alone, as ParseEngineVersion reads it.
const char* GetEngineVersionText();
/// The source revision: 12 lower-case hexadecimal characters.
const char* GetEngineRevision();
/// The source branch: year.major, '/', "release".
const char* GetEngineBranch();
/// Seconds since 1970-01-01 00:00 UTC at which the build was made.
int32_t GetEngineBuildTime();
/// The first six hexadecimal characters of the source revision as a number.
int32_t GetEngineRevisionNumber();
/// This build's version as numbers, parsed from the plain version text before main starts.
const EngineVersionRecord& GetEngineVersionRecord();
