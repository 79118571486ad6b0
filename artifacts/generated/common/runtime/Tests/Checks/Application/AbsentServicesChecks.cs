// The services a desktop player lacks: the crash-report store is empty, the crash-report folder
// of another system is bound and empty, the driven properties do nothing, and the classes of the
// services without calls have their internal calls unbound, so calling one fails in the runtime.
using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using QueltEngine;

public class AbsentServicesChecks : CheckGroup
{
    public override string Name { get { return "AbsentServices"; } }

    public override void Run()
    {
        string[] reports = (string[])PrivateCalls.Call(typeof(CrashReport), "GetReports");
        Check.True(reports != null && reports.Length == 0, "GetReports gives an empty array, not null");
        object[] data = {"report", 5.0};
        Check.Equal(null, (string)PrivateCalls.Call(typeof(CrashReport), "GetReportData", data), "GetReportData gives null");
        Check.Equal(0.0, (double)data[1], "GetReportData writes time 0");
        PrivateCalls.Call(typeof(CrashReport), "RemoveReport", "report");
        Check.Equal("", QueltEngine.Windows.CrashReporting.crashReportFolder, "crashReportFolder");
        Check.Equal("", QueltEngine.Windows.CrashReporting.crashReportFolder, "crashReportFolder again");
        PrivateCalls.Call(typeof(DrivenPropertyManager), "RegisterPropertyInternal", null, null, "m_Position");
        PrivateCalls.Call(typeof(DrivenPropertyManager), "UnregisterPropertyInternal", null, null, "m_Position");
        PrivateCalls.Call(typeof(DrivenPropertyManager), "UnregisterPropertiesInternal", new object[] {null});

        string[] unboundClasses = {
            "QueltEngine.CSSLayoutCallbacks", "QueltEngine.Windows.Speech.PhraseRecognitionSystem",
            "QueltEngine.Windows.Speech.PhraseRecognizer", "QueltEngine.Windows.Speech.DictationRecognizer",
            "QueltEngine.AndroidJNIHelper", "QueltEngine.AndroidJNI", "QueltEngine.ExposedPropertyResolver",
        };
        Assembly engine = typeof(Application).Assembly;
        foreach (string name in unboundClasses)
        {
            Type type = engine.GetType(name);
            Check.True(type != null, "the engine declares " + name);
            MethodInfo internalCall = null;
            foreach (MethodInfo method in type.GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    internalCall = method;
            Check.True(internalCall != null, name + " declares internal calls");
            object[] arguments = new object[internalCall.GetParameters().Length];
            Check.Throws<MissingMethodException>(() => {
                try
                {
                    internalCall.Invoke(null, arguments);
                }
                catch (TargetInvocationException invocation)
                {
                    throw invocation.InnerException;
                }
            }, null, name + "::" + internalCall.Name + " has no native implementation");
        }
    }
}
