// The AR device family on a platform without an AR device: every query of the device, its input
// tracking and its reconstruction server reports failure, 0 or null (out values stay 0), the
// commands do nothing, and the base coordinate frame reads 11 even after a script set another.
using System;
using System.Collections.Generic;
using QueltEngine;
using QueltEngine.XR.Tango;

public class TangoChecks : GraphicsCheckGroup
{
    public override string Name { get { return "Tango"; } }

    static object Device(string name, params object[] arguments)
    {
        return PrivateCalls.Call(typeof(TangoDevice), name, arguments);
    }

    static object Server(string name, params object[] arguments)
    {
        return PrivateCalls.Call(typeof(MeshReconstructionServer), name, arguments);
    }

    public override void Run()
    {
        IntPtr server = new IntPtr(0x5E5E0);
        Check.Equal(11, (int)Device("get_baseCoordinateFrame"), "the base coordinate frame");
        Device("set_baseCoordinateFrame", 3);
        Check.Equal(11, (int)Device("get_baseCoordinateFrame"), "the base coordinate frame after setting 3");

        Check.Equal(false, (bool)Device("Connect", new string[] {"config"}, new string[] {"1"}), "Connect");
        Check.Equal(false, (bool)Device("get_isServiceConnected"), "isServiceConnected");
        Check.Equal(false, (bool)Device("get_isServiceAvailable"), "isServiceAvailable");
        foreach (string fov in new string[] {"TryGetHorizontalFov", "TryGetVerticalFov"})
        {
            object[] output = {null};
            Check.Equal(false, (bool)Device(fov, output), fov);
            Check.Equal(0.0f, (float)output[0], fov + " field of view");
        }
        Device("set_depthCameraRate", 30);
        Check.Equal(0, (int)Device("get_depthCameraRate"), "depthCameraRate after setting 30");
        Device("set_synchronizeFramerateWithColorCamera", true);
        Check.Equal(false, (bool)Device("get_synchronizeFramerateWithColorCamera"), "synchronizeFramerateWithColorCamera after setting true");

        List<Vector4> points = new List<Vector4> {new Vector4(1, 2, 3, 4)};
        object[] cloud = {points, null, null};
        Check.Equal(false, (bool)Device("TryGetLatestPointCloudInternal", cloud), "TryGetLatestPointCloudInternal");
        Check.Equal(0u, (uint)cloud[1], "the point count");
        Check.Equal(1, points.Count, "the point list is left as it was");
        object[] image = {new List<byte>(), null, null, null};
        Check.Equal(false, (bool)Device("TryGetLatestImageDataInternal", image), "TryGetLatestImageDataInternal");
        Check.Equal(0, (int)image[1], "the image width");
        object[] buffer = {null, null, null, null};
        Check.Equal(false, (bool)Device("Internal_TryAcquireLatestImageBuffer", buffer), "Internal_TryAcquireLatestImageBuffer");
        Check.Equal(IntPtr.Zero, (IntPtr)buffer[0], "the image buffer");
        object[] pointCloud = {null, null, null};
        Check.Equal(false, (bool)Device("Internal_TryAcquireLatestPointCloud", pointCloud), "Internal_TryAcquireLatestPointCloud");
        Check.Equal(IntPtr.Zero, (IntPtr)pointCloud[0], "the point cloud");
        object[] pose = {12.5, 1, 11, 3, null, null};
        Check.Equal(false, (bool)PrivateCalls.Call(typeof(TangoInputTracking), "Internal_TryGetPoseAtTime", pose), "Internal_TryGetPoseAtTime");
        Check.Equal(Vector3.zero, (Vector3)pose[4], "the pose's position");

        Server("Internal_SetEnabled", server, true);
        Check.Equal(false, (bool)Server("Internal_GetEnabled", server), "Internal_GetEnabled after enabling");
        Check.Equal(IntPtr.Zero, (IntPtr)Server("Internal_GetNativeReconstructionContextPtr", server), "the reconstruction context");
        Check.Equal(0, (int)Server("Internal_GetNumGenerationRequests", server), "the generation requests");
        object[] create = {new MeshReconstructionServer(), new MeshReconstructionConfig(), null};
        Check.Equal(IntPtr.Zero, (IntPtr)Server("Internal_Create_Injected", create), "Internal_Create_Injected");
        Check.Equal(0, (int)create[2], "the creation status");

        // The commands do nothing and raise nothing.
        Server("Internal_ClearMeshes", server);
        Server("Internal_GetChangedSegments", server, null);
        Server("Internal_GenerateSegmentAsync_Injected", server, new GridIndex(), null, null, true, false);
        Server("Destroy", server);
        Server("DestroyThreaded", server);
        Device("Disconnect");
        Device("SetRenderMode", 2);
        Device("SetBackgroundMaterial", new object[] {null});
        Device("Internal_ReleasePointCloud");
        Device("Internal_ReleaseImageBuffer");
    }
}
