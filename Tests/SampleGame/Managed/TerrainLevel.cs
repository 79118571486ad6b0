// The terrain level's own script, on the Player: it logs where the active terrain stands, the
// terrain's height at seeded points through Terrain.SampleHeight, captures the screen in its
// thirtieth frame and again half a second later on the game clock (the wind has moved the trees),
// and quits in the frame after.
using QueltEngine;

public class TerrainLevel : MonoBehaviour
{
    const int kHeightSamples = 2000;
    const uint kHeightSeed = 2027;
    const int kScreenshotFrame = 30;
    const string kScreenshotName = "TerrainFrame.png";
    const string kLaterScreenshotName = "TerrainFrameLater.png";
    const float kLaterSeconds = 0.5f;

    float m_FirstCapture = -1.0f;
    bool m_CapturedLater;
    bool m_Quitting;

    void Start()
    {
        Terrain terrain = Terrain.activeTerrain;
        if (terrain == null)
        {
            Debug.Log("TerrainLevel finds no active terrain");
            return;
        }
        Vector3 origin = terrain.transform.position;
        Vector3 size = terrain.terrainData.size;
        Debug.Log("TerrainLevel terrain " + terrain.gameObject.name + " at " + origin.x.ToString("R") + " " + origin.y.ToString("R")
            + " " + origin.z.ToString("R") + " size " + size.x.ToString("R") + " " + size.y.ToString("R") + " " + size.z.ToString("R"));
        uint seed = kHeightSeed;
        for (int i = 0; i < kHeightSamples; ++i)
        {
            float x = origin.x + size.x * Next(ref seed);
            float z = origin.z + size.z * Next(ref seed);
            float height = terrain.SampleHeight(new Vector3(x, 0.0f, z));
            Debug.Log("TerrainLevel height " + x.ToString("R") + " " + z.ToString("R") + " " + height.ToString("R"));
        }
    }

    // A linear congruential sequence: the same points on every run, in [0, 1).
    static float Next(ref uint seed)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0f;
    }

    void Update()
    {
        if (Time.frameCount == kScreenshotFrame)
        {
            m_FirstCapture = Time.time;
            Debug.Log("TerrainLevel captures the screen into " + kScreenshotName);
            ScreenCapture.CaptureScreenshot(kScreenshotName);
        }
        else if (m_FirstCapture >= 0.0f && !m_CapturedLater && Time.time >= m_FirstCapture + kLaterSeconds)
        {
            m_CapturedLater = true;
            Debug.Log("TerrainLevel captures the screen into " + kLaterScreenshotName + " after "
                + ((int)((Time.time - m_FirstCapture) * 1000.0f)) + " ms");
            ScreenCapture.CaptureScreenshot(kLaterScreenshotName);
        }
        else if (m_CapturedLater && !m_Quitting)
        {
            m_Quitting = true;
            Debug.Log("TerrainLevel quits at frame " + Time.frameCount);
            Application.Quit();
        }
    }
}
