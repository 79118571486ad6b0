// Input as scripts read it: keys, mouse buttons and joystick buttons by key code or name, the
// named virtual axes, the mouse, typed text and the input method. A desktop player has no touch
// screen, motion sensors, compass or location service; those members answer as a device without
// them does.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    /// Keyboard keys, mouse buttons 0..6 and the buttons 0..19 of any joystick and of joysticks 1..16.
    public enum KeyCode
    {
        None = 0, Backspace = 8, Tab = 9, Clear = 12, Return = 13, Pause = 19, Escape = 27, Space = 32, Exclaim = 33,
        DoubleQuote = 34, Hash = 35, Dollar = 36, Ampersand = 38, Quote = 39, LeftParen = 40, RightParen = 41,
        Asterisk = 42, Plus = 43, Comma = 44, Minus = 45, Period = 46, Slash = 47, Alpha0 = 48, Alpha1 = 49,
        Alpha2 = 50, Alpha3 = 51, Alpha4 = 52, Alpha5 = 53, Alpha6 = 54, Alpha7 = 55, Alpha8 = 56, Alpha9 = 57,
        Colon = 58, Semicolon = 59, Less = 60, Equals = 61, Greater = 62, Question = 63, At = 64, LeftBracket = 91,
        Backslash = 92, RightBracket = 93, Caret = 94, Underscore = 95, BackQuote = 96, A = 97, B = 98, C = 99,
        D = 100, E = 101, F = 102, G = 103, H = 104, I = 105, J = 106, K = 107, L = 108, M = 109, N = 110, O = 111,
        P = 112, Q = 113, R = 114, S = 115, T = 116, U = 117, V = 118, W = 119, X = 120, Y = 121, Z = 122,
        Delete = 127, Keypad0 = 256, Keypad1 = 257, Keypad2 = 258, Keypad3 = 259, Keypad4 = 260, Keypad5 = 261,
        Keypad6 = 262, Keypad7 = 263, Keypad8 = 264, Keypad9 = 265, KeypadPeriod = 266, KeypadDivide = 267,
        KeypadMultiply = 268, KeypadMinus = 269, KeypadPlus = 270, KeypadEnter = 271, KeypadEquals = 272,
        UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276, Insert = 277, Home = 278, End = 279,
        PageUp = 280, PageDown = 281, F1 = 282, F2 = 283, F3 = 284, F4 = 285, F5 = 286, F6 = 287, F7 = 288, F8 = 289,
        F9 = 290, F10 = 291, F11 = 292, F12 = 293, F13 = 294, F14 = 295, F15 = 296, Numlock = 300, CapsLock = 301,
        ScrollLock = 302, RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306, RightAlt = 307,
        LeftAlt = 308, RightCommand = 309, LeftCommand = 310, LeftWindows = 311, RightWindows = 312, AltGr = 313,
        Help = 315, Print = 316, SysReq = 317, Break = 318, Menu = 319, Mouse0 = 323, Mouse1 = 324, Mouse2 = 325,
        Mouse3 = 326, Mouse4 = 327, Mouse5 = 328, Mouse6 = 329, JoystickButton0 = 330, JoystickButton1 = 331,
        JoystickButton2 = 332, JoystickButton3 = 333, JoystickButton4 = 334, JoystickButton5 = 335,
        JoystickButton6 = 336, JoystickButton7 = 337, JoystickButton8 = 338, JoystickButton9 = 339,
        JoystickButton10 = 340, JoystickButton11 = 341, JoystickButton12 = 342, JoystickButton13 = 343,
        JoystickButton14 = 344, JoystickButton15 = 345, JoystickButton16 = 346, JoystickButton17 = 347,
        JoystickButton18 = 348, JoystickButton19 = 349, Joystick1Button0 = 350, Joystick1Button1 = 351,
        Joystick1Button2 = 352, Joystick1Button3 = 353, Joystick1Button4 = 354, Joystick1Button5 = 355,
        Joystick1Button6 = 356, Joystick1Button7 = 357, Joystick1Button8 = 358, Joystick1Button9 = 359,
        Joystick1Button10 = 360, Joystick1Button11 = 361, Joystick1Button12 = 362, Joystick1Button13 = 363,
        Joystick1Button14 = 364, Joystick1Button15 = 365, Joystick1Button16 = 366, Joystick1Button17 = 367,
        Joystick1Button18 = 368, Joystick1Button19 = 369, Joystick2Button0 = 370, Joystick2Button1 = 371,
        Joystick2Button2 = 372, Joystick2Button3 = 373, Joystick2Button4 = 374, Joystick2Button5 = 375,
        Joystick2Button6 = 376, Joystick2Button7 = 377, Joystick2Button8 = 378, Joystick2Button9 = 379,
        Joystick2Button10 = 380, Joystick2Button11 = 381, Joystick2Button12 = 382, Joystick2Button13 = 383,
        Joystick2Button14 = 384, Joystick2Button15 = 385, Joystick2Button16 = 386, Joystick2Button17 = 387,
        Joystick2Button18 = 388, Joystick2Button19 = 389, Joystick3Button0 = 390, Joystick3Button1 = 391,
        Joystick3Button2 = 392, Joystick3Button3 = 393, Joystick3Button4 = 394, Joystick3Button5 = 395,
        Joystick3Button6 = 396, Joystick3Button7 = 397, Joystick3Button8 = 398, Joystick3Button9 = 399,
        Joystick3Button10 = 400, Joystick3Button11 = 401, Joystick3Button12 = 402, Joystick3Button13 = 403,
        Joystick3Button14 = 404, Joystick3Button15 = 405, Joystick3Button16 = 406, Joystick3Button17 = 407,
        Joystick3Button18 = 408, Joystick3Button19 = 409, Joystick4Button0 = 410, Joystick4Button1 = 411,
        Joystick4Button2 = 412, Joystick4Button3 = 413, Joystick4Button4 = 414, Joystick4Button5 = 415,
        Joystick4Button6 = 416, Joystick4Button7 = 417, Joystick4Button8 = 418, Joystick4Button9 = 419,
        Joystick4Button10 = 420, Joystick4Button11 = 421, Joystick4Button12 = 422, Joystick4Button13 = 423,
        Joystick4Button14 = 424, Joystick4Button15 = 425, Joystick4Button16 = 426, Joystick4Button17 = 427,
        Joystick4Button18 = 428, Joystick4Button19 = 429, Joystick5Button0 = 430, Joystick5Button1 = 431,
        Joystick5Button2 = 432, Joystick5Button3 = 433, Joystick5Button4 = 434, Joystick5Button5 = 435,
        Joystick5Button6 = 436, Joystick5Button7 = 437, Joystick5Button8 = 438, Joystick5Button9 = 439,
        Joystick5Button10 = 440, Joystick5Button11 = 441, Joystick5Button12 = 442, Joystick5Button13 = 443,
        Joystick5Button14 = 444, Joystick5Button15 = 445, Joystick5Button16 = 446, Joystick5Button17 = 447,
        Joystick5Button18 = 448, Joystick5Button19 = 449, Joystick6Button0 = 450, Joystick6Button1 = 451,
        Joystick6Button2 = 452, Joystick6Button3 = 453, Joystick6Button4 = 454, Joystick6Button5 = 455,
        Joystick6Button6 = 456, Joystick6Button7 = 457, Joystick6Button8 = 458, Joystick6Button9 = 459,
        Joystick6Button10 = 460, Joystick6Button11 = 461, Joystick6Button12 = 462, Joystick6Button13 = 463,
        Joystick6Button14 = 464, Joystick6Button15 = 465, Joystick6Button16 = 466, Joystick6Button17 = 467,
        Joystick6Button18 = 468, Joystick6Button19 = 469, Joystick7Button0 = 470, Joystick7Button1 = 471,
        Joystick7Button2 = 472, Joystick7Button3 = 473, Joystick7Button4 = 474, Joystick7Button5 = 475,
        Joystick7Button6 = 476, Joystick7Button7 = 477, Joystick7Button8 = 478, Joystick7Button9 = 479,
        Joystick7Button10 = 480, Joystick7Button11 = 481, Joystick7Button12 = 482, Joystick7Button13 = 483,
        Joystick7Button14 = 484, Joystick7Button15 = 485, Joystick7Button16 = 486, Joystick7Button17 = 487,
        Joystick7Button18 = 488, Joystick7Button19 = 489, Joystick8Button0 = 490, Joystick8Button1 = 491,
        Joystick8Button2 = 492, Joystick8Button3 = 493, Joystick8Button4 = 494, Joystick8Button5 = 495,
        Joystick8Button6 = 496, Joystick8Button7 = 497, Joystick8Button8 = 498, Joystick8Button9 = 499,
        Joystick8Button10 = 500, Joystick8Button11 = 501, Joystick8Button12 = 502, Joystick8Button13 = 503,
        Joystick8Button14 = 504, Joystick8Button15 = 505, Joystick8Button16 = 506, Joystick8Button17 = 507,
        Joystick8Button18 = 508, Joystick8Button19 = 509, Joystick9Button0 = 510, Joystick9Button1 = 511,
        Joystick9Button2 = 512, Joystick9Button3 = 513, Joystick9Button4 = 514, Joystick9Button5 = 515,
        Joystick9Button6 = 516, Joystick9Button7 = 517, Joystick9Button8 = 518, Joystick9Button9 = 519,
        Joystick9Button10 = 520, Joystick9Button11 = 521, Joystick9Button12 = 522, Joystick9Button13 = 523,
        Joystick9Button14 = 524, Joystick9Button15 = 525, Joystick9Button16 = 526, Joystick9Button17 = 527,
        Joystick9Button18 = 528, Joystick9Button19 = 529, Joystick10Button0 = 530, Joystick10Button1 = 531,
        Joystick10Button2 = 532, Joystick10Button3 = 533, Joystick10Button4 = 534, Joystick10Button5 = 535,
        Joystick10Button6 = 536, Joystick10Button7 = 537, Joystick10Button8 = 538, Joystick10Button9 = 539,
        Joystick10Button10 = 540, Joystick10Button11 = 541, Joystick10Button12 = 542, Joystick10Button13 = 543,
        Joystick10Button14 = 544, Joystick10Button15 = 545, Joystick10Button16 = 546, Joystick10Button17 = 547,
        Joystick10Button18 = 548, Joystick10Button19 = 549, Joystick11Button0 = 550, Joystick11Button1 = 551,
        Joystick11Button2 = 552, Joystick11Button3 = 553, Joystick11Button4 = 554, Joystick11Button5 = 555,
        Joystick11Button6 = 556, Joystick11Button7 = 557, Joystick11Button8 = 558, Joystick11Button9 = 559,
        Joystick11Button10 = 560, Joystick11Button11 = 561, Joystick11Button12 = 562, Joystick11Button13 = 563,
        Joystick11Button14 = 564, Joystick11Button15 = 565, Joystick11Button16 = 566, Joystick11Button17 = 567,
        Joystick11Button18 = 568, Joystick11Button19 = 569, Joystick12Button0 = 570, Joystick12Button1 = 571,
        Joystick12Button2 = 572, Joystick12Button3 = 573, Joystick12Button4 = 574, Joystick12Button5 = 575,
        Joystick12Button6 = 576, Joystick12Button7 = 577, Joystick12Button8 = 578, Joystick12Button9 = 579,
        Joystick12Button10 = 580, Joystick12Button11 = 581, Joystick12Button12 = 582, Joystick12Button13 = 583,
        Joystick12Button14 = 584, Joystick12Button15 = 585, Joystick12Button16 = 586, Joystick12Button17 = 587,
        Joystick12Button18 = 588, Joystick12Button19 = 589, Joystick13Button0 = 590, Joystick13Button1 = 591,
        Joystick13Button2 = 592, Joystick13Button3 = 593, Joystick13Button4 = 594, Joystick13Button5 = 595,
        Joystick13Button6 = 596, Joystick13Button7 = 597, Joystick13Button8 = 598, Joystick13Button9 = 599,
        Joystick13Button10 = 600, Joystick13Button11 = 601, Joystick13Button12 = 602, Joystick13Button13 = 603,
        Joystick13Button14 = 604, Joystick13Button15 = 605, Joystick13Button16 = 606, Joystick13Button17 = 607,
        Joystick13Button18 = 608, Joystick13Button19 = 609, Joystick14Button0 = 610, Joystick14Button1 = 611,
        Joystick14Button2 = 612, Joystick14Button3 = 613, Joystick14Button4 = 614, Joystick14Button5 = 615,
        Joystick14Button6 = 616, Joystick14Button7 = 617, Joystick14Button8 = 618, Joystick14Button9 = 619,
        Joystick14Button10 = 620, Joystick14Button11 = 621, Joystick14Button12 = 622, Joystick14Button13 = 623,
        Joystick14Button14 = 624, Joystick14Button15 = 625, Joystick14Button16 = 626, Joystick14Button17 = 627,
        Joystick14Button18 = 628, Joystick14Button19 = 629, Joystick15Button0 = 630, Joystick15Button1 = 631,
        Joystick15Button2 = 632, Joystick15Button3 = 633, Joystick15Button4 = 634, Joystick15Button5 = 635,
        Joystick15Button6 = 636, Joystick15Button7 = 637, Joystick15Button8 = 638, Joystick15Button9 = 639,
        Joystick15Button10 = 640, Joystick15Button11 = 641, Joystick15Button12 = 642, Joystick15Button13 = 643,
        Joystick15Button14 = 644, Joystick15Button15 = 645, Joystick15Button16 = 646, Joystick15Button17 = 647,
        Joystick15Button18 = 648, Joystick15Button19 = 649, Joystick16Button0 = 650, Joystick16Button1 = 651,
        Joystick16Button2 = 652, Joystick16Button3 = 653, Joystick16Button4 = 654, Joystick16Button5 = 655,
        Joystick16Button6 = 656, Joystick16Button7 = 657, Joystick16Button8 = 658, Joystick16Button9 = 659,
        Joystick16Button10 = 660, Joystick16Button11 = 661, Joystick16Button12 = 662, Joystick16Button13 = 663,
        Joystick16Button14 = 664, Joystick16Button15 = 665, Joystick16Button16 = 666, Joystick16Button17 = 667,
        Joystick16Button18 = 668, Joystick16Button19 = 669,
    }

    public enum DeviceOrientation
    {
        Unknown = 0,
    }

    public enum IMECompositionMode
    {
        Auto = 0,
        On = 1,
        Off = 2,
    }

    public enum LocationServiceStatus
    {
        Stopped = 0,
        Initializing = 1,
        Running = 2,
        Failed = 3,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LocationInfo
    {
        double m_Timestamp;
        float m_Latitude;
        float m_Longitude;
        float m_Altitude;
        float m_HorizontalAccuracy;
        float m_VerticalAccuracy;

        public double timestamp { get { return m_Timestamp; } }
        public float latitude { get { return m_Latitude; } }
        public float longitude { get { return m_Longitude; } }
        public float altitude { get { return m_Altitude; } }
        public float horizontalAccuracy { get { return m_HorizontalAccuracy; } }
        public float verticalAccuracy { get { return m_VerticalAccuracy; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AccelerationEvent
    {
        internal Vector3 m_Acceleration;
        internal float m_TimeDelta;

        public Vector3 acceleration { get { return m_Acceleration; } }
        public float deltaTime { get { return m_TimeDelta; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        internal int m_FingerId;
        internal Vector2 m_Position;

        public int fingerId { get { return m_FingerId; } }
        public Vector2 position { get { return m_Position; } }
    }

    public partial class Gyroscope
    {
        readonly int m_GyroIndex;

        internal Gyroscope(int index) { m_GyroIndex = index; }

        public Vector3 rotationRate { get { Vector3 value; INTERNAL_CALL_rotationRate_Internal(m_GyroIndex, out value); return value; } }
        public Vector3 rotationRateUnbiased { get { Vector3 value; INTERNAL_CALL_rotationRateUnbiased_Internal(m_GyroIndex, out value); return value; } }
        public Vector3 gravity { get { Vector3 value; INTERNAL_CALL_gravity_Internal(m_GyroIndex, out value); return value; } }
        public Vector3 userAcceleration { get { Vector3 value; INTERNAL_CALL_userAcceleration_Internal(m_GyroIndex, out value); return value; } }
        public Quaternion attitude { get { Quaternion value; INTERNAL_CALL_attitude_Internal(m_GyroIndex, out value); return value; } }
        public bool enabled { get { return getEnabled_Internal(m_GyroIndex); } set { setEnabled_Internal(m_GyroIndex, value); } }
        public float updateInterval { get { return getUpdateInterval_Internal(m_GyroIndex); } set { setUpdateInterval_Internal(m_GyroIndex, value); } }
    }

    public partial class LocationService
    {
        public static void Start() { Start(10f, 10f); }
    }

    public partial class Compass
    {
        public static Vector3 rawVector { get { Vector3 value; INTERNAL_get_rawVector(out value); return value; } }
    }

    public partial class Input
    {
        static Gyroscope s_MainGyro;

        public static bool GetKey(KeyCode key) { return GetKeyInt((int)key); }
        public static bool GetKey(string name) { return GetKeyString(name); }
        public static bool GetKeyUp(KeyCode key) { return GetKeyUpInt((int)key); }
        public static bool GetKeyUp(string name) { return GetKeyUpString(name); }
        public static bool GetKeyDown(KeyCode key) { return GetKeyDownInt((int)key); }
        public static bool GetKeyDown(string name) { return GetKeyDownString(name); }

        public static Vector3 mousePosition { get { Vector3 value; INTERNAL_get_mousePosition(out value); return value; } }
        public static Vector2 mouseScrollDelta { get { Vector2 value; INTERNAL_get_mouseScrollDelta(out value); return value; } }
        public static Vector3 acceleration { get { Vector3 value; INTERNAL_get_acceleration(out value); return value; } }

        public static AccelerationEvent GetAccelerationEvent(int index)
        {
            AccelerationEvent value;
            INTERNAL_CALL_GetAccelerationEvent(index, out value);
            return value;
        }

        public static Touch GetTouch(int index)
        {
            Touch value;
            INTERNAL_CALL_GetTouch(index, out value);
            return value;
        }

        public static Vector2 compositionCursorPos
        {
            get { Vector2 value; INTERNAL_get_compositionCursorPos(out value); return value; }
            set { INTERNAL_set_compositionCursorPos(ref value); }
        }

        public static Gyroscope gyro
        {
            get
            {
                if (s_MainGyro == null)
                    s_MainGyro = new Gyroscope(mainGyroIndex_Internal());
                return s_MainGyro;
            }
        }
    }
}
