// SteadyFramesMemory: the sample scene drawn by its own camera and six small extra ones, one per
// tile of a strip along the bottom of the window, for the number of frames the marker's text gives
// first. Every Kth frame (K the marker's second number) it logs
// "SteadyFramesMemory frame N resident R allocated A heap H" (R the process's resident set from
// /proc/self/statm, A the memory manager's total, H the bytes in use in the C heap, all in bytes),
// which the steady-frames memory test reads: frames that draw the same thing keep nothing, so none
// of them grows.
using System;
using System.Collections;
using System.IO;
using System.Runtime.InteropServices;
using QueltEngine;
using QueltEngine.Profiling;
using Object = QueltEngine.Object;

public class SteadyFramesMemoryDrawing : DrawingCheck
{
    public override string Name { get { return "SteadyFramesMemory"; } }

    /// The text asset the memory test puts into the resource index, holding the frame count and the
    /// frames between readings: other drawing runs skip the check.
    public const string MarkerPath = "checks/steadyframesmemory";
    const int kExtraCameras = 6;

    // glibc's heap statistics, summed over its arenas; the fields are size_t.
    [StructLayout(LayoutKind.Sequential)]
    struct HeapInfo
    {
        public UIntPtr arena, ordblks, smblks, hblks, hblkhd, usmblks, fsmblks, uordblks, fordblks, keepcost;
    }

    [DllImport("libc.so.6")]
    static extern HeapInfo mallinfo2();

    /// The bytes malloc has handed out and not had back (small blocks and mapped ones): what a frame
    /// keeps shows here even while it fills pages the heap already holds, where the resident set
    /// stays put.
    static long HeapInUseBytes()
    {
        HeapInfo info = mallinfo2();
        return (long)info.uordblks.ToUInt64() + (long)info.hblkhd.ToUInt64();
    }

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
        string[] numbers = marker.text.Trim().Split(' ');
        int frames = int.Parse(numbers[0]);
        int logEvery = int.Parse(numbers[1]);
        // What a frame keeps is counted in frames, not time: nothing waits for the display's
        // refresh, so the run takes what its frames cost rather than a sixtieth of a second each.
        int vSyncCount = QualitySettings.vSyncCount;
        QualitySettings.vSyncCount = 0;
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
            if (frame % logEvery == 0)
                Debug.Log("SteadyFramesMemory frame " + frame + " resident " + ResidentBytes() + " allocated "
                    + Profiler.GetTotalAllocatedMemoryLong() + " heap " + HeapInUseBytes());
        }
        foreach (GameObject extra in extras)
            Object.Destroy(extra);
        QualitySettings.vSyncCount = vSyncCount;
        yield return null;
    }
}
