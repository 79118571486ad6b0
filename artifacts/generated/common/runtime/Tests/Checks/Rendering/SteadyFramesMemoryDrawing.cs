// SteadyFramesMemory: the sample scene drawn by its own camera and six small extra ones, one per
// tile of a strip along the bottom of the window, for the number of frames the marker's text gives.
// Every 125th frame it logs "SteadyFramesMemory frame N resident R allocated A" (R the process's
// resident set from /proc/self/statm, A the memory manager's total, both in bytes), which the
// steady-frames memory test reads: frames that draw the same thing keep nothing, so neither grows.
using System;
using System.Collections;
using System.IO;
using QueltEngine;
using QueltEngine.Profiling;
using Object = QueltEngine.Object;

public class SteadyFramesMemoryDrawing : DrawingCheck
{
    public override string Name { get { return "SteadyFramesMemory"; } }

    /// The text asset the memory test puts into the resource index, holding the frame count: other
    /// drawing runs skip the check.
    public const string MarkerPath = "checks/steadyframesmemory";
    const int kExtraCameras = 6;
    const int kLogEvery = 125;

    static long ResidentBytes()
    {
        string[] fields = File.ReadAllText("/proc/self/statm").Split(' ');
        return long.Parse(fields[1]) * Environment.SystemPageSize;
    }

    public override IEnumerator Run(DrawingCheckRunner host)
    {
        TextAsset marker = Resources.Load<TextAsset>(MarkerPath);
        if (marker == null)
            yield break;
        int frames = int.Parse(marker.text.Trim());
        Camera main = GameObject.Find("Camera Rig").GetComponent<Camera>();
        GameObject[] extras = new GameObject[kExtraCameras];
        for (int i = 0; i < kExtraCameras; ++i)
        {
            extras[i] = new GameObject("SteadyFramesMemory camera " + i);
            extras[i].transform.position = main.transform.position;
            extras[i].transform.rotation = main.transform.rotation;
            Camera camera = extras[i].AddComponent<Camera>();
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = new Color(0.1f * i, 0.2f, 0.3f, 1f);
            camera.rect = new Rect(i / (float)kExtraCameras, 0f, 1f / kExtraCameras, 0.25f);
            camera.depth = main.depth + 1 + i;
        }
        for (int frame = 1; frame <= frames; ++frame)
        {
            yield return null;
            if (frame % kLogEvery == 0)
                Debug.Log("SteadyFramesMemory frame " + frame + " resident " + ResidentBytes() + " allocated "
                    + Profiler.GetTotalAllocatedMemoryLong());
        }
        foreach (GameObject extra in extras)
            Object.Destroy(extra);
        yield return null;
    }
}
