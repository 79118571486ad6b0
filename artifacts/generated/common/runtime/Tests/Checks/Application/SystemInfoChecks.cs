// SystemInfo on the null device of the headless run: the device's capabilities as it reports
// them, the machine's answers, the constants of a desktop, the refused format values with their
// messages, and whether rendering is threaded (only with "-force-gfx-mt").
using System;
using QueltEngine;
using QueltEngine.Rendering;

public class SystemInfoChecks : CheckGroup
{
    public override string Name { get { return "SystemInfo"; } }

    public override void Run()
    {
        Check.Equal("Null Device", SystemInfo.graphicsDeviceName, "graphicsDeviceName");
        Check.Equal("Quelt Technologies", SystemInfo.graphicsDeviceVendor, "graphicsDeviceVendor");
        Check.Equal("NULL 1.0 [1.0]", SystemInfo.graphicsDeviceVersion, "graphicsDeviceVersion");
        Check.Equal(GraphicsDeviceType.Null, SystemInfo.graphicsDeviceType, "graphicsDeviceType");
        Check.Equal(30, SystemInfo.graphicsShaderLevel, "graphicsShaderLevel");
        Check.Equal(4096, SystemInfo.maxTextureSize, "maxTextureSize");
        Check.Equal(512, SystemInfo.maxCubemapSize, "maxCubemapSize");
        Check.Equal(4096, SystemInfo.maxRenderTextureSize, "maxRenderTextureSize");
        Check.Equal(128, SystemInfo.graphicsMemorySize, "graphicsMemorySize");
        Check.Equal(false, SystemInfo.supportsInstancing, "supportsInstancing");
        Check.Equal(false, SystemInfo.supportsComputeShaders, "supportsComputeShaders");
        Check.Equal(false, SystemInfo.supports3DTextures, "supports3DTextures");
        Check.Equal(false, SystemInfo.supportsRenderToCubemap, "supportsRenderToCubemap");
        Check.Equal(true, SystemInfo.supportsImageEffects, "supportsImageEffects");
        Check.Equal(NPOTSupport.Full, SystemInfo.npotSupport, "npotSupport");
        Check.Equal(true, SystemInfo.supportsRenderTextures, "supportsRenderTextures");
        Check.Equal(1, SystemInfo.supportsStencil, "supportsStencil");
        // The null device draws no shadow maps; no motion-vector pass. The audio module plays
        // through the kit's silent output here (the harness chooses it), its one driver.
        Check.Equal(false, SystemInfo.supportsShadows, "supportsShadows");
        Check.Equal(false, SystemInfo.supportsRawShadowDepthSampling, "supportsRawShadowDepthSampling");
        Check.Equal(false, SystemInfo.supportsMotionVectors, "supportsMotionVectors");
        Check.Equal(true, SystemInfo.supportsAudio, "supportsAudio");

        bool threaded = Application.HasARGV("force-gfx-mt");
        Debug.Log("SystemInfo.graphicsMultiThreaded: " + SystemInfo.graphicsMultiThreaded);
        Check.Equal(threaded, SystemInfo.graphicsMultiThreaded, "graphicsMultiThreaded");

        Check.Equal("PC", SystemInfo.deviceModel, "deviceModel");
        Check.Equal(-1.0f, SystemInfo.batteryLevel, "batteryLevel");
        Check.Equal(BatteryStatus.Unknown, SystemInfo.batteryStatus, "batteryStatus");
        Check.Equal(OperatingSystemFamily.Linux, SystemInfo.operatingSystemFamily, "operatingSystemFamily");
        Check.Equal(DeviceType.Desktop, SystemInfo.deviceType, "deviceType");
        Check.True(SystemInfo.operatingSystem.EndsWith("64bit"), "operatingSystem: " + SystemInfo.operatingSystem);
        Check.True(SystemInfo.processorCount >= 1, "processorCount");
        Check.True(SystemInfo.systemMemorySize >= 64, "systemMemorySize");
        Check.True(SystemInfo.deviceName.Length > 0, "deviceName");
        Check.Equal(SystemInfo.deviceUniqueIdentifier, SystemInfo.deviceUniqueIdentifier, "the device identifier is kept");
        Check.Equal(false, SystemInfo.supportsAccelerometer || SystemInfo.supportsGyroscope
            || SystemInfo.supportsLocationService || SystemInfo.supportsVibration, "no sensors");

        foreach (int format in new int[] {0, 64, -1, int.MaxValue})
        {
            int value = format;
            Check.Throws<ArgumentException>(() => SystemInfo.SupportsTextureFormat((TextureFormat)value),
                "Failed SupportsTextureFormat; format is not a valid TextureFormat", "SupportsTextureFormat(" + value + ")");
        }
        Check.Equal(true, SystemInfo.SupportsTextureFormat((TextureFormat)1), "texture format 1");
        Check.Equal(true, SystemInfo.SupportsTextureFormat((TextureFormat)63), "texture format 63");
        foreach (int format in new int[] {-1, 28, int.MinValue})
        {
            int value = format;
            Check.Throws<ArgumentException>(() => SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)value),
                "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat",
                "SupportsRenderTextureFormat(" + value + ")");
        }
        Check.Equal(true, SystemInfo.SupportsRenderTextureFormat(RenderTextureFormat.ARGB32), "render texture format 0");
        Check.Equal(false, SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)27), "render texture format 27");
    }
}
