#pragma once
// What every voxel build step reports to: messages (warnings and errors) and timers. The defaults
// discard everything; the runtime builder keeps them, a test overrides reportMessage to read the
// messages. A context belongs to one build at a time.
#include <cstdint>

namespace NavBuild
{
/// Categories handed to reportMessage.
enum BuildLogCategory : int32_t
{
    kBuildLogWarning = 2,
    kBuildLogError = 3,
};

/// Labels handed to beginTimer and endTimer; each step begins its label on entry and ends it on
/// success.
enum BuildTimerLabel : int32_t
{
    kBuildTimerRasterizeTriangles = 2,
    kBuildTimerBuildCompactHeightfield = 3,
    kBuildTimerBuildContours = 4,
    kBuildTimerBuildContoursTrace = 5,
    kBuildTimerBuildContoursSimplify = 6,
    kBuildTimerFilterBorder = 7,
    kBuildTimerFilterWalkable = 8,
    kBuildTimerMedianArea = 9,
    kBuildTimerFilterLowObstacles = 10,
    kBuildTimerBuildPolyMesh = 11,
    kBuildTimerMergePolyMesh = 12,
    kBuildTimerErodeArea = 13,
    kBuildTimerMarkBoxArea = 14,
    kBuildTimerMarkCylinderArea = 15,
    kBuildTimerMarkConvexPolyArea = 16,
    kBuildTimerBuildDistanceField = 17,
    kBuildTimerBuildDistanceFieldDist = 18,
    kBuildTimerBuildDistanceFieldBlur = 19,
    kBuildTimerBuildRegions = 20,
    kBuildTimerBuildRegionsWatershed = 21,
    kBuildTimerBuildRegionsExpand = 22,
    kBuildTimerBuildRegionsFlood = 23,
    kBuildTimerBuildRegionsFilter = 24,
    kBuildTimerBuildPolyMeshDetail = 26,
    kBuildTimerMergePolyMeshDetail = 27,
};

/// The longest message text; longer ones are cut.
constexpr int32_t kBuildMessageMaxLength = 511;

/// See the file comment. Every operation's default does nothing; timerTotal answers -1.
class BuildContext
{
public:
    virtual ~BuildContext() = default;
    virtual void clearMessages() {}
    /// `text` holds `length` characters and a terminator; it lives only during the call.
    virtual void reportMessage(int32_t category, const char* text, int32_t length);
    virtual void clearTimers() {}
    virtual void beginTimer(int32_t label);
    virtual void endTimer(int32_t label);
    virtual int32_t timerTotal(int32_t label);

    /// Zero: logMessage returns at once.
    uint8_t logEnabled = 1;
    /// Zero: no step calls beginTimer or endTimer.
    uint8_t timerEnabled = 1;
};

/// printf-style message to the context, cut to kBuildMessageMaxLength characters.
void logMessage(BuildContext* context, int32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));

/// beginTimer when the context's timers are on.
inline void StartBuildTimer(BuildContext* context, int32_t label)
{
    if (context->timerEnabled)
        context->beginTimer(label);
}

/// endTimer when the context's timers are on.
inline void StopBuildTimer(BuildContext* context, int32_t label)
{
    if (context->timerEnabled)
        context->endTimer(label);
}
} // namespace NavBuild
