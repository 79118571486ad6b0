// Time: every read-out answers, the setters clamp, and an out-of-range time scale keeps the old one.
using System;
using QueltEngine;

public class TimeChecks : CheckGroup
{
    public override string Name { get { return "Time"; } }

    public override void Run()
    {
        float[] readings = {
            Time.time, Time.timeSinceLevelLoad, Time.deltaTime, Time.fixedTime, Time.unscaledTime, Time.fixedUnscaledTime,
            Time.unscaledDeltaTime, Time.fixedUnscaledDeltaTime, Time.fixedDeltaTime, Time.maximumDeltaTime,
            Time.smoothDeltaTime, Time.maximumParticleDeltaTime, Time.timeScale, Time.realtimeSinceStartup,
        };
        foreach (float reading in readings)
            Check.True(!float.IsNaN(reading) && reading >= 0f, "a time read-out is a number of seconds: " + reading);
        Check.True(Time.frameCount >= 0 && Time.renderedFrameCount >= 0, "frame counters");
        Check.Equal(false, Time.inFixedTimeStep, "a script's Start runs outside a fixed step");
        Check.True(Time.realtimeSinceStartup > 0f, "the real clock runs");

        float scale = Time.timeScale;
        Time.timeScale = 100.5f;
        Check.Equal(scale, Time.timeScale, "timeScale 100.5 is refused");
        Time.timeScale = -1f;
        Check.Equal(scale, Time.timeScale, "timeScale -1 is refused");
        Time.timeScale = float.NaN;
        Check.Equal(scale, Time.timeScale, "timeScale NaN is refused");
        Time.timeScale = 100f;
        Check.Equal(100f, Time.timeScale, "timeScale 100 is accepted");
        Time.timeScale = scale;

        float fixedStep = Time.fixedDeltaTime;
        float maximumStep = Time.maximumDeltaTime;
        float particleStep = Time.maximumParticleDeltaTime;
        Time.fixedDeltaTime = 0f;
        Check.Equal(0.0001f, Time.fixedDeltaTime, "fixedDeltaTime 0 is raised to 0.0001");
        Time.fixedDeltaTime = 20f;
        Check.Equal(10f, Time.fixedDeltaTime, "fixedDeltaTime 20 is lowered to 10");
        Check.Equal(10f, Time.maximumDeltaTime, "the maximum step is raised to a larger fixed step");
        Time.fixedDeltaTime = 0.5f;
        Time.maximumDeltaTime = 0.25f;
        Check.Equal(0.5f, Time.maximumDeltaTime, "the maximum step is at least the fixed step");
        Time.maximumParticleDeltaTime = 0.1f;
        Check.Equal(0.5f, Time.maximumParticleDeltaTime, "the maximum particle step is at least the fixed step");
        Time.fixedDeltaTime = fixedStep;
        Time.maximumDeltaTime = maximumStep;
        Time.maximumParticleDeltaTime = particleStep;
        Check.Equal(fixedStep, Time.fixedDeltaTime, "fixedDeltaTime restored");

        int capture = Time.captureFramerate;
        Time.captureFramerate = -3;
        Check.Equal(-3, Time.captureFramerate, "captureFramerate is stored unchecked");
        Time.captureFramerate = capture;
    }
}
