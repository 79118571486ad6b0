// The XR family in a player without an XR device: it is bound (through the XR module's entry),
// every query answers its neutral value, the setters change nothing, and the node and boundary
// lists scripts hand in stay as they were. The test mock accepts anything.
using System;
using System.Collections.Generic;
using QueltEngine;
using QueltEngine.Experimental.XR;
using QueltEngine.Internal.VR;
using QueltEngine.XR;

public class XRChecks : CheckGroup
{
    public override string Name { get { return "XR"; } }

    public override void Run()
    {
        // "-checkXRDevice NAME": the build enables that device, which the player has loaded.
        string device = Check.CommandLineValue("-checkXRDevice");
        if (device != null)
            RunWithDevice(device);
        else
            RunWithoutDevice();
    }

    static void RunWithDevice(string device)
    {
        Check.Equal(device, XRSettings.loadedDeviceName, "XRSettings.loadedDeviceName");
        Check.Equal(device, XRDevice.family, "XRDevice.family");
        Check.True(Array.IndexOf(XRSettings.supportedDevices, device) >= 0, "the supported devices hold " + device);
        Check.True(XRSettings.renderScale > 0.0f, "XRSettings.renderScale of a loaded device");
        XRSettings.eyeTextureResolutionScale = 1.25f;
        Check.Equal(XRSettings.eyeTextureResolutionScale, XRSettings.renderScale, "renderScale is eyeTextureResolutionScale");
        Check.True(XRSettings.occlusionMaskScale >= 1.0f, "XRSettings.occlusionMaskScale of a loaded device");
        foreach (XRNode node in new XRNode[] {XRNode.TrackingReference, (XRNode)(-3), (XRNode)1000})
        {
            Check.Equal(Vector3.zero, InputTracking.GetLocalPosition(node), "the local position of node " + (int)node);
            Check.Equal(Quaternion.identity, InputTracking.GetLocalRotation(node), "the local rotation of node " + (int)node);
        }
        List<XRNodeState> first = new List<XRNodeState>();
        List<XRNodeState> second = new List<XRNodeState>();
        InputTracking.GetNodeStates(first);
        InputTracking.GetNodeStates(second);
        Check.Equal(first.Count, second.Count, "two node lists of one frame");
    }

    static void RunWithoutDevice()
    {
        Check.Equal(false, XRSettings.enabled, "XRSettings.enabled");
        XRSettings.enabled = true;
        Check.Equal(false, XRSettings.enabled, "XRSettings.enabled after enabling without a device");
        Check.Equal(false, XRSettings.isDeviceActive, "XRSettings.isDeviceActive");
        XRSettings.showDeviceView = true;
        Check.Equal(false, XRSettings.showDeviceView, "XRSettings.showDeviceView after setting true");
        XRSettings.renderScale = 1.5f;
        Check.Equal(0.0f, XRSettings.renderScale, "XRSettings.renderScale after setting 1.5");
        Check.Equal(XRSettings.renderScale, XRSettings.eyeTextureResolutionScale, "eyeTextureResolutionScale is renderScale");
        Check.Equal(0, XRSettings.eyeTextureWidth, "XRSettings.eyeTextureWidth");
        Check.Equal(0, XRSettings.eyeTextureHeight, "XRSettings.eyeTextureHeight");
        RenderTextureDescriptor desc = XRSettings.eyeTextureDesc;
        Check.Equal(0, desc.width, "the eye texture description's width");
        Check.Equal(1, desc.msaaSamples, "the eye texture description's samples");
        Check.Equal(24, desc.depthBufferBits, "the eye texture description's depth");
        XRSettings.renderViewportScale = 0.5f;
        Check.Equal(0.0f, XRSettings.renderViewportScale, "XRSettings.renderViewportScale after setting 0.5");
        Check.Equal(0.0f, XRSettings.occlusionMaskScale, "XRSettings.occlusionMaskScale");
        Check.Equal("", XRSettings.loadedDeviceName, "XRSettings.loadedDeviceName");
        Check.Equal(XRSettings.loadedDeviceName, XRDevice.family, "XRDevice.family is the loaded device's name");
        XRSettings.LoadDeviceByName(new string[] {"no such device", null});
        Check.Equal("", XRSettings.loadedDeviceName, "the loaded device after asking for an unknown one");
        Check.True(XRSettings.supportedDevices != null, "XRSettings.supportedDevices is an array");

        Check.Equal(false, XRDevice.isPresent, "XRDevice.isPresent");
        Check.Equal(UserPresenceState.Unsupported, XRDevice.userPresence, "XRDevice.userPresence");
        Check.Equal("", XRDevice.model, "XRDevice.model");
        Check.Equal(0.0f, XRDevice.refreshRate, "XRDevice.refreshRate");
        Check.Equal(TrackingSpaceType.Stationary, XRDevice.GetTrackingSpaceType(), "XRDevice.GetTrackingSpaceType");
        Check.Equal(false, XRDevice.SetTrackingSpaceType(TrackingSpaceType.RoomScale), "XRDevice.SetTrackingSpaceType");
        Check.Equal(IntPtr.Zero, XRDevice.GetNativePtr(), "XRDevice.GetNativePtr");
        Check.ThrowsArgumentNull(() => XRDevice.DisableAutoXRCameraTracking(null, true), "camera", "DisableAutoXRCameraTracking(null)");
        XRDevice.fovZoomFactor = 2.0f;
        Check.Equal(0.0f, XRDevice.fovZoomFactor, "XRDevice.fovZoomFactor after setting 2");

        float gpuTime = 5.0f;
        Check.Equal(false, XRStats.TryGetGPUTimeLastFrame(out gpuTime), "XRStats.TryGetGPUTimeLastFrame");
        Check.Equal(0.0f, gpuTime, "the GPU time");
        int frames = 5;
        Check.Equal(false, XRStats.TryGetDroppedFrameCount(out frames), "XRStats.TryGetDroppedFrameCount");
        Check.Equal(0, frames, "the dropped frames");
        Check.Equal(false, XRStats.TryGetFramePresentCount(out frames), "XRStats.TryGetFramePresentCount");

        // Node ids are a script's numbers: one that names no node reads zero and identity.
        foreach (XRNode node in new XRNode[] {XRNode.Head, XRNode.TrackingReference, (XRNode)(-3), (XRNode)1000})
        {
            Check.Equal(Vector3.zero, InputTracking.GetLocalPosition(node), "the local position of node " + (int)node);
            Check.Equal(Quaternion.identity, InputTracking.GetLocalRotation(node), "the local rotation of node " + (int)node);
        }
        InputTracking.Recenter();
        InputTracking.disablePositionalTracking = true;
        Check.Equal(false, InputTracking.disablePositionalTracking, "disablePositionalTracking after setting true");
        Check.Equal(null, InputTracking.GetNodeName(3), "the name of a node no device has");
        List<XRNodeState> nodes = new List<XRNodeState>(2);
        nodes.Add(new XRNodeState());
        InputTracking.GetNodeStates(nodes);
        Check.Equal(0, nodes.Count, "the node states without a device");
        Check.ThrowsArgumentNull(() => InputTracking.GetNodeStates(null), "nodeStates", "GetNodeStates(null)");

        Vector3 dimensions = Vector3.one;
        Check.Equal(false, Boundary.TryGetDimensions(out dimensions), "Boundary.TryGetDimensions");
        List<Vector3> geometry = new List<Vector3> {Vector3.one};
        Check.Equal(false, Boundary.TryGetGeometry(geometry, Boundary.Type.TrackedArea), "Boundary.TryGetGeometry");
        Check.Equal(1, geometry.Count, "the geometry list is left as it was");
        Boundary.visible = true;
        Check.Equal(false, Boundary.visible, "Boundary.visible after setting true");
        Check.Equal(false, Boundary.configured, "Boundary.configured");

        Vector3 position = new Vector3(1, 2, 3);
        Quaternion rotation = Quaternion.identity;
        VRTestMock.Reset();
        VRTestMock.AddTrackedDevice((XRNode)99);
        VRTestMock.AddController(null);
        VRTestMock.UpdateControllerAxis("Left", -1, 1.0f);
        VRTestMock.UpdateControllerButton("Left", 400, true);
        foreach (string update in new string[] {"INTERNAL_CALL_UpdateLeftEye", "INTERNAL_CALL_UpdateRightEye", "INTERNAL_CALL_UpdateCenterEye",
                     "INTERNAL_CALL_UpdateHead", "INTERNAL_CALL_UpdateLeftHand", "INTERNAL_CALL_UpdateRightHand"})
        {
            object[] pose = {position, rotation};
            PrivateCalls.Call(typeof(VRTestMock), update, pose);
            Check.Equal(position, (Vector3)pose[0], update + " leaves the position it is given");
        }
        object[] device = {XRNode.Head, position, rotation};
        PrivateCalls.Call(typeof(VRTestMock), "INTERNAL_CALL_UpdateTrackedDevice", device);
        Check.Equal(rotation, (Quaternion)device[2], "INTERNAL_CALL_UpdateTrackedDevice leaves the rotation it is given");
    }
}
