#pragma once
// The process-wide solver tunables. The 2D physics settings write them all together, on the main
// thread, whenever a settings value is applied; tests set them directly. Angles are radians.
namespace solver2d
{
struct b2SolverSettings
{
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 0.13962635f;
    float maxTranslation = 100.0f;
    float maxRotation = 157.07964f;
    float baumgarte = 0.2f;
    float baumgarteImpact = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 0.034906585f;
    float maxTranslationSquared = 100.0f * 100.0f;
    float maxRotationSquared = 157.07964f * 157.07964f;

    /// Recomputes the two squares after maxTranslation or maxRotation was written.
    void RecomputeSquares()
    {
        maxTranslationSquared = maxTranslation * maxTranslation;
        maxRotationSquared = maxRotation * maxRotation;
    }
};

/// The one record every world reads.
extern b2SolverSettings gSolverSettings;

/// The skin of polygons, edges, chains and capsules: new shapes take it as their radius, and a
/// radius beyond it is a real rounding. Starts at 0.01.
extern float b2DefaultContactOffset;
} // namespace solver2d
