// Input in the headless run: nothing is held, the refused key codes, key names and mouse buttons
// with their messages, the touch and acceleration events a desktop has none of, the sensors'
// constants, and the input manager's stored switches read back.
using System;
using QueltEngine;

public class InputChecks : CheckGroup
{
    public override string Name { get { return "Input"; } }

    public override void Run()
    {
        foreach (int code in new int[] {670, -1, int.MaxValue})
        {
            int key = code;
            Check.Throws<ArgumentException>(() => Input.GetKey((KeyCode)key), "Invalid KeyCode enum.", "GetKey(" + key + ")");
            Check.Throws<ArgumentException>(() => Input.GetKeyDown((KeyCode)key), "Invalid KeyCode enum.", "GetKeyDown(" + key + ")");
            Check.Throws<ArgumentException>(() => Input.GetKeyUp((KeyCode)key), "Invalid KeyCode enum.", "GetKeyUp(" + key + ")");
        }
        Check.Equal(false, Input.GetKey(KeyCode.None), "no key is never held");
        Check.Equal(false, Input.GetKey(KeyCode.Joystick16Button19), "the last key code is a key");
        Check.Equal(false, Input.GetKey(KeyCode.A) || Input.GetKeyDown(KeyCode.A) || Input.GetKeyUp(KeyCode.A), "nothing pressed");
        Check.Equal(false, Input.GetKey("a") || Input.GetKeyDown("space") || Input.GetKeyUp("joystick 16 button 19"), "keys by name");
        Check.Throws<ArgumentException>(() => Input.GetKey("no such key"), "Input Key named: no such key is unknown", "an unknown key name");
        Check.Throws<ArgumentException>(() => Input.GetKeyDown(""), "Input Key named:  is unknown", "the empty key name");
        CheckRefusedNamesLeaveNothingBehind();

        Check.Equal(false, Input.GetMouseButton(6) || Input.GetMouseButtonDown(0) || Input.GetMouseButtonUp(6), "mouse buttons 0..6");
        foreach (int button in new int[] {7, -1})
        {
            int index = button;
            Check.Throws<ArgumentException>(() => Input.GetMouseButton(index), "Invalid mouse button index.", "GetMouseButton(" + index + ")");
            Check.Throws<ArgumentException>(() => Input.GetMouseButtonDown(index), "Invalid mouse button index.", "GetMouseButtonDown(" + index + ")");
            Check.Throws<ArgumentException>(() => Input.GetMouseButtonUp(index), "Invalid mouse button index.", "GetMouseButtonUp(" + index + ")");
        }

        Check.Equal(0.0f, Input.GetAxis("Horizontal"), "an idle axis");
        Check.Equal(0.0f, Input.GetAxisRaw("Vertical"), "an idle raw axis");
        Check.Equal(0.0f, Input.GetAxis("no such axis"), "an unknown axis");
        Check.Equal(0.0f, Input.GetAxisRaw(null), "a null axis name");
        Check.Equal(false, Input.GetButton(null) || Input.IsJoystickPreconfigured(null), "null names");
        Check.Throws<ArgumentException>(() => Input.GetKey((string)null), "Input Key named:  is unknown", "a null key name");
        Check.Equal(false, Input.GetButton("no such axis") || Input.GetButtonDown("Fire1") || Input.GetButtonUp("Jump"), "buttons");
        Check.Equal(false, Input.anyKey || Input.anyKeyDown, "no key at all");
        Check.Equal("", Input.inputString, "nothing typed");
        Check.True(Input.GetJoystickNames() != null, "the joystick names are an array");
        Check.Equal(false, Input.IsJoystickPreconfigured("no such joystick"), "an unknown joystick has no mapping");
        Check.Equal(true, Input.mousePresent, "a desktop has a mouse");
        Input.ResetInputAxes();

        Check.Equal(0, Input.touchCount, "touchCount");
        Check.Throws<ArgumentException>(() => Input.GetTouch(0), "Index out of bounds.", "GetTouch(0)");
        Check.Equal(0, Input.accelerationEventCount, "accelerationEventCount");
        Check.Throws<ArgumentException>(() => Input.GetAccelerationEvent(0), "Index out of bounds.", "GetAccelerationEvent(0)");
        Check.Equal(new Vector3(0f, 0f, 0f), Input.acceleration, "acceleration");
        Check.Equal(false, Input.touchSupported || Input.multiTouchEnabled || Input.stylusTouchSupported || Input.touchPressureSupported,
            "no touch screen");
        Input.multiTouchEnabled = true;
        Check.Equal(false, Input.multiTouchEnabled, "multi-touch stays off");
        Check.Equal(DeviceOrientation.Unknown, Input.deviceOrientation, "deviceOrientation");
        Check.Equal(false, Input.backButtonLeavesApp, "backButtonLeavesApp");

        Quaternion attitude = Input.gyro.attitude;
        Check.Equal(1.0f, attitude.w, "the gyroscope's attitude is the identity");
        Check.Equal(new Vector3(0f, 0f, 0f), Input.gyro.rotationRate, "no rotation");
        Input.gyro.enabled = true;
        Check.Equal(false, Input.gyro.enabled, "the gyroscope stays off");
        Check.Equal(0.0f, Compass.magneticHeading, "the compass heading");
        Check.Equal(new Vector3(0f, 0f, 0f), Compass.rawVector, "the compass vector");
        Check.Equal(true, LocationService.isEnabledByUser, "location isEnabledByUser");
        Check.Equal(LocationServiceStatus.Stopped, LocationService.status, "location status");
        Check.Equal(0.0, LocationService.lastData.timestamp, "the last location is empty");

        bool simulate = Input.simulateMouseWithTouches;
        Input.simulateMouseWithTouches = !simulate;
        Check.Equal(!simulate, Input.simulateMouseWithTouches, "simulateMouseWithTouches is stored");
        Input.simulateMouseWithTouches = simulate;
        Input.imeCompositionMode = IMECompositionMode.On;
        Check.Equal(IMECompositionMode.On, Input.imeCompositionMode, "imeCompositionMode is stored");
        Input.imeCompositionMode = IMECompositionMode.Auto;
        Input.compositionCursorPos = new Vector2(3f, 4f);
        Check.Equal(new Vector2(3f, 4f), Input.compositionCursorPos, "compositionCursorPos is stored");
        Check.Equal("", Input.compositionString, "nothing is being composed");
    }

    // The refusal of an unknown name unwinds out of the binding; the name's copy must not stay.
    static void CheckRefusedNamesLeaveNothingBehind()
    {
        string longName = new string('k', 4096);
        Check.Throws<ArgumentException>(() => Input.GetKeyUp(longName), "Input Key named: " + longName + " is unknown", "a long unknown name");
        long before = QueltEngine.Profiling.Profiler.GetTotalAllocatedMemoryLong();
        for (int i = 0; i < 1000; ++i)
        {
            try
            {
                Input.GetKey(longName);
            }
            catch (ArgumentException)
            {
            }
        }
        long grown = QueltEngine.Profiling.Profiler.GetTotalAllocatedMemoryLong() - before;
        Check.True(grown < 1024 * 1024, "1000 refused names of 4096 characters kept " + grown + " bytes");
    }
}
