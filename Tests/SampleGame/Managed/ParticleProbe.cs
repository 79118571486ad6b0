// The particle level's look at systems made at run time: at start it adds two particle systems
// with AddComponent, "Fx" (a burst of 7 billboards straight ahead) and "Streaks" (40 stretched
// particles out of a cone), both seeded so every run gives the same particles. It simulates Fx
// from a restart and logs what a script reads back, then plays both again for a fixed count of
// 1/60 s frames, pauses them and logs every particle and each renderer's settings, so the test
// can draw the same quads itself; the same lines go to "Particles.txt" in the data folder, after
// the camera's. A camera of its own, drawn after the scene's and seeing only the systems' layer,
// shows them alone on black in the screenshot it captures in that frame. Both systems draw with
// the particle material of the game's resources, each particle in its own colour.
using System.Globalization;
using System.Text;
using QueltEngine;

public class ParticleProbe : MonoBehaviour
{
    // The frames both systems play before they are read back (the test reads the same number).
    const int kPlayedFrames = 30;
    // The layer the systems are put on, which only the probe's camera sees.
    const int kParticleLayer = 8;
    // The test reads the same names (Tests/SampleGame/SampleGame.h).
    const string kScreenshotName = "ParticleFrame.png";
    const string kMaterialPath = "Particles/ParticleUnlit";

    Camera m_Camera;

    ParticleSystem m_Fx;
    ParticleSystem m_Streaks;
    int m_Frame;
    bool m_Done;

    static ParticleSystem MakeSystem(string name, short count, bool cone, Material material)
    {
        GameObject holder = new GameObject(name);
        holder.layer = kParticleLayer;
        ParticleSystem system = holder.AddComponent<ParticleSystem>();
        // A system added to an active GameObject may start at once: its seed and timing are set
        // only on a stopped one.
        system.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
        system.useAutoRandomSeed = false;
        system.randomSeed = 12345;
        ParticleSystem.MainModule main = system.main;
        main.loop = false;
        main.duration = 5f;
        main.startLifetime = 2f;
        main.startSpeed = 5f;
        ParticleSystem.EmissionModule emission = system.emission;
        emission.rateOverTime = 0f;
        emission.SetBursts(new[] { new ParticleSystem.Burst(0f, count) });
        ParticleSystem.ShapeModule shape = system.shape;
        shape.enabled = cone;
        if (cone)
            shape.shapeType = ParticleSystemShapeType.Cone;
        system.GetComponent<ParticleSystemRenderer>().sharedMaterial = material;
        return system;
    }

    static string Fixed(float value)
    {
        return value.ToString("F4", CultureInfo.InvariantCulture);
    }

    static string Exact(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    static string Exact(Vector3 value)
    {
        return Exact(value.x) + " " + Exact(value.y) + " " + Exact(value.z);
    }

    void Start()
    {
        Player.HoldQuit();
        m_Camera = new GameObject("Particle Camera").AddComponent<Camera>();
        m_Camera.transform.position = new Vector3(0f, 0f, -10f);
        m_Camera.fieldOfView = 60f;
        m_Camera.nearClipPlane = 0.3f;
        m_Camera.farClipPlane = 100f;
        m_Camera.clearFlags = CameraClearFlags.SolidColor;
        m_Camera.backgroundColor = Color.black;
        m_Camera.cullingMask = 1 << kParticleLayer;
        m_Camera.depth = 100f;
        Material material = Resources.Load<Material>(kMaterialPath);
        m_Fx = MakeSystem("Fx", 7, false, material);
        m_Streaks = MakeSystem("Streaks", 40, true, material);
        ParticleSystemRenderer streaks = m_Streaks.GetComponent<ParticleSystemRenderer>();
        streaks.renderMode = ParticleSystemRenderMode.Stretch;
        streaks.lengthScale = 2f;
        streaks.velocityScale = 0.1f;

        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[64];
        m_Fx.Simulate(1.01f, true, true, true);
        int count = m_Fx.GetParticles(particles);
        Debug.Log("ps count=" + count + " z=" + (count > 0 ? Fixed(particles[0].position.z) : "none") + " remain="
            + (count > 0 ? Fixed(particles[0].remainingLifetime) : "none"));
        m_Fx.Simulate(3f, true, false, true);
        Debug.Log("ps count=" + m_Fx.GetParticles(particles) + " paused=" + m_Fx.isPaused);

        Time.captureFramerate = 60;
        m_Fx.Simulate(0f, true, true, true);
        m_Fx.Play();
        m_Streaks.Simulate(0f, true, true, true);
        m_Streaks.Play();
    }

    // After this frame's particle update, so the records read are the ones the frame draws.
    void LateUpdate()
    {
        ++m_Frame;
        // The screenshot is written at the end of its frame: quit a frame later.
        if (m_Frame == kPlayedFrames + 2)
            Player.ReleaseQuit();
        if (m_Done || m_Frame < kPlayedFrames)
            return;
        m_Done = true;
        m_Fx.Pause();
        m_Streaks.Pause();
        StringBuilder records = new StringBuilder();
        Record("ps camera pos=" + Exact(m_Camera.transform.position) + " fov=" + Exact(m_Camera.fieldOfView) + " near="
            + Exact(m_Camera.nearClipPlane) + " far=" + Exact(m_Camera.farClipPlane), records);
        LogParticles("Fx", m_Fx, records);
        LogParticles("Streaks", m_Streaks, records);
        System.IO.File.WriteAllText(Application.dataPath + "/Particles.txt", records.ToString());
        ScreenCapture.CaptureScreenshot(kScreenshotName);
    }

    static void Record(string line, StringBuilder records)
    {
        Debug.Log(line);
        records.Append(line).Append('\n');
    }

    static void LogParticles(string name, ParticleSystem system, StringBuilder records)
    {
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
        int count = system.GetParticles(particles);
        for (int i = 0; i < count; ++i)
        {
            Color32 color = particles[i].GetCurrentColor(system);
            Record("ps particle " + name + " " + i + " pos=" + Exact(particles[i].position) + " vel="
                + Exact(particles[i].velocity) + " size=" + Exact(particles[i].GetCurrentSize(system)) + " rot="
                + Exact(particles[i].rotation) + " color=" + color.r + " " + color.g + " " + color.b + " " + color.a, records);
        }
        ParticleSystemRenderer renderer = system.GetComponent<ParticleSystemRenderer>();
        Record("ps renderer " + name + " count=" + count + " mode=" + renderer.renderMode + " lengthScale="
            + Exact(renderer.lengthScale) + " velocityScale=" + Exact(renderer.velocityScale) + " shader="
            + (renderer.sharedMaterial != null ? renderer.sharedMaterial.shader.name : "none"), records);
    }
}
