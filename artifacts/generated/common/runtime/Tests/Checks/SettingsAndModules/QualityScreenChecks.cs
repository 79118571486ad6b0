// QualitySettings and Screen in the windowed player: the queued-frame limit, levels that clamp to
// the list, the settings' own clamps, and a screen whose requests leave the current state alone.
// The group leaves a known level chosen, which the next run of the game starts from.
using System;
using QueltEngine;

public class QualityScreenChecks : GraphicsCheckGroup
{
    /// The level the group chooses last, so that the preferences remember it.
    public const int kLevelLeftChosen = 1;

    public override string Name { get { return "QualityScreen"; } }

    public override void Run()
    {
        int queuedFrames = QualitySettings.maxQueuedFrames;
        QualitySettings.maxQueuedFrames = -5;
        Check.Equal(-1, QualitySettings.maxQueuedFrames, "a negative queued-frame count is the default");
        QualitySettings.maxQueuedFrames = 25;
        Check.Equal(10, QualitySettings.maxQueuedFrames, "at most 10 queued frames");
        QualitySettings.maxQueuedFrames = 3;
        Check.Equal(3, QualitySettings.maxQueuedFrames, "3 queued frames");
        QualitySettings.maxQueuedFrames = queuedFrames;

        string[] names = QualitySettings.names;
        Check.True(names != null && names.Length > kLevelLeftChosen, "the game has several quality levels");
        QualitySettings.SetQualityLevel(99, false);
        Check.Equal(names.Length - 1, QualitySettings.GetQualityLevel(), "99 selects the last level");
        Debug.Log("QualityScreenChecks: level " + QualitySettings.GetQualityLevel());
        QualitySettings.IncreaseLevel(false);
        Check.Equal(names.Length - 1, QualitySettings.GetQualityLevel(), "no level after the last");
        QualitySettings.SetQualityLevel(-1, false);
        Check.Equal(0, QualitySettings.GetQualityLevel(), "-1 selects the first level");
        QualitySettings.DecreaseLevel(false);
        Check.Equal(0, QualitySettings.GetQualityLevel(), "no level before the first");

        QualitySettings.shadowCascades = 3;
        Check.Equal(2, QualitySettings.shadowCascades, "3 cascades become 2");
        QualitySettings.shadowCascades = 7;
        Check.Equal(4, QualitySettings.shadowCascades, "7 cascades become 4");
        QualitySettings.asyncUploadBufferSize = 1;
        Check.Equal(2, QualitySettings.asyncUploadBufferSize, "the upload buffer is at least 2 MB");
        QualitySettings.resolutionScalingFixedDPIFactor = 50f;
        Check.Equal(10f, QualitySettings.resolutionScalingFixedDPIFactor, "the DPI factor is at most 10");
        QualitySettings.shadowCascade4Split = new Vector3(-1f, 0.25f, 2f);
        Check.Equal(new Vector3(0f, 0.25f, 1f), QualitySettings.shadowCascade4Split, "each split is clamped to 0 .. 1");
        QualitySettings.pixelLightCount = 6;
        Check.Equal(6, QualitySettings.pixelLightCount, "the pixel light count is stored");
        QualitySettings.softParticles = true;
        Check.Equal(true, QualitySettings.softParticles, "a switch is stored");
        Check.Equal(QualitySettings.desiredColorSpace, QualitySettings.activeColorSpace, "one colour space");

        Check.True(Screen.width > 0 && Screen.height > 0, "the window has a size: " + Screen.width + " x " + Screen.height);
        Resolution desktop = Screen.currentResolution;
        Check.True(desktop.width >= Screen.width && desktop.height >= Screen.height, "the desktop holds the window: " + desktop);
        Check.True(Screen.resolutions != null, "a list of modes");
        Check.Equal(0f, Screen.dpi, "no DPI on this platform");
        Check.Equal(false, Screen.fullScreen, "a windowed run");
        // Asking for the state in force with nothing pending changes nothing.
        Screen.fullScreen = false;
        Check.Equal(false, Screen.fullScreen, "still windowed");
        Screen.sleepTimeout = 30;
        Check.Equal(-1, Screen.sleepTimeout, "the screen never sleeps on this platform");
        int orientation = Screen.orientation;
        Screen.orientation = orientation + 1;
        Check.Equal(orientation, Screen.orientation, "a requested orientation leaves the current one");
        bool landscapeLeft = Screen.autorotateToLandscapeLeft;
        Screen.autorotateToLandscapeLeft = !landscapeLeft;
        Check.Equal(!landscapeLeft, Screen.autorotateToLandscapeLeft, "an allowed orientation is stored");
        Screen.autorotateToLandscapeLeft = landscapeLeft;

        QualitySettings.SetQualityLevel(kLevelLeftChosen, false);
        Debug.Log("QualityScreenChecks: level " + QualitySettings.GetQualityLevel());
    }
}

// The level a run starts with, read before anything in the run changes it: the game's own in the
// first run, and with -checkSecondRun the one the first run's QualityScreen group left chosen.
public class QualityPersistenceChecks : GraphicsCheckGroup
{
    public override string Name { get { return "QualityPersistence"; } }

    public override void Run()
    {
        bool secondRun = Array.IndexOf(Environment.GetCommandLineArgs(), "-checkSecondRun") >= 0;
        // The sample game's quality settings make their last level current.
        int expected = secondRun ? QualityScreenChecks.kLevelLeftChosen : QualitySettings.names.Length - 1;
        Check.Equal(expected, QualitySettings.GetQualityLevel(), secondRun ? "the level the first run chose" : "the game's own level");
    }
}
