// Classes of services a desktop player on this platform does not offer: the bridge to a mobile
// platform's application runtime, speech recognition, the layout engine's managed measure
// callback and exposed-reference resolution. The player binds nothing for them, and they declare
// no internal call, so no extern of a shipped assembly is left without its native side: each of
// their entry points fails as a method without native implementation, the exception the runtime
// raises for an unbound call, without the runtime's warning. The crash-report folder of another
// operating system is bound and empty.
using System;

namespace QueltEngine
{
    public partial class AndroidJNIHelper
    {
        public static IntPtr GetConstructorID(IntPtr javaClass, string signature)
        {
            throw new MissingMethodException("QueltEngine.AndroidJNIHelper", "GetConstructorID");
        }
    }

    public class AndroidJNI
    {
        public static int AttachCurrentThread()
        {
            throw new MissingMethodException("QueltEngine.AndroidJNI", "AttachCurrentThread");
        }
        public static IntPtr FindClass(string name)
        {
            throw new MissingMethodException("QueltEngine.AndroidJNI", "FindClass");
        }
    }

    public class CSSLayoutCallbacks
    {
        public static void RegisterWrapper(IntPtr node, object measureFunction)
        {
            throw new MissingMethodException("QueltEngine.CSSLayoutCallbacks", "RegisterWrapper");
        }
        public static void UnegisterWrapper(IntPtr node)
        {
            throw new MissingMethodException("QueltEngine.CSSLayoutCallbacks", "UnegisterWrapper");
        }
    }

    public class ExposedPropertyResolver
    {
        static Object INTERNAL_CALL_ResolveReferenceInternal(IntPtr ptr, ref PropertyName name, out bool isValid)
        {
            throw new MissingMethodException("QueltEngine.ExposedPropertyResolver", "INTERNAL_CALL_ResolveReferenceInternal");
        }
    }
}

namespace QueltEngine.Windows.Speech
{
    public partial class PhraseRecognitionSystem
    {
        public static bool get_isSupported_Internal()
        {
            throw new MissingMethodException("QueltEngine.Windows.Speech.PhraseRecognitionSystem", "get_isSupported_Internal");
        }
    }

    public partial class PhraseRecognizer
    {
        public static void Destroy(IntPtr recognizer)
        {
            throw new MissingMethodException("QueltEngine.Windows.Speech.PhraseRecognizer", "Destroy");
        }
    }

    public partial class DictationRecognizer
    {
        public static IntPtr Create(int confidenceLevel, int dictationCompletionTime)
        {
            throw new MissingMethodException("QueltEngine.Windows.Speech.DictationRecognizer", "Create");
        }
    }
}
