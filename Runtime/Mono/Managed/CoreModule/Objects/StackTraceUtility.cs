// Exception text for the engine's log: the message and the runtime's stack trace of an exception
// (with its inner exceptions), and the trace rewritten into the engine's frame form
// "Namespace.Class:Method (arguments) (at path/File.cs:42)", which the engine reads the script
// file and line from.
using System;
using System.Diagnostics;
using System.Text;

namespace QueltEngine
{
    public static class StackTraceUtility
    {
        static string s_ProjectFolder = "";

        internal static void SetProjectFolder(string folder)
        {
            s_ProjectFolder = folder == null ? "" : folder.Replace('\\', '/');
        }

        public static string ExtractStackTrace()
        {
            return PostprocessStacktrace(new StackTrace(1, true).ToString(), true);
        }

        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal needs a System.Exception.");
            message = DescribeException(exception);
            StringBuilder trace = new StringBuilder();
            for (Exception current = exception; current != null; current = current.InnerException)
            {
                if (current != exception)
                    trace.Append("Rethrow as ").Append(DescribeException(current)).Append('\n');
                if (current.StackTrace != null)
                    trace.Append(current.StackTrace).Append('\n');
            }
            stackTrace = trace.ToString();
        }

        static string DescribeException(Exception exception)
        {
            string text = exception.GetType().Name;
            string detail = exception.Message;
            if (!string.IsNullOrEmpty(detail) && detail.Trim().Length != 0)
                text += ": " + detail;
            return text;
        }

        // One runtime frame "  at Ns.Class.Method (args) [0x00012] in /path/File.cs:42 " becomes
        // "Ns.Class:Method (args) (at /path/File.cs:42)"; frames without a source file lose the
        // location; other lines are kept as they are.
        internal static string PostprocessStacktrace(string stackTrace, bool stripEngineInternalInformation)
        {
            if (stackTrace == null)
                return "";
            StringBuilder result = new StringBuilder(stackTrace.Length);
            foreach (string rawLine in stackTrace.Split('\n'))
            {
                string line = rawLine.Trim();
                if (line.Length == 0)
                    continue;
                if (!line.StartsWith("at "))
                {
                    result.Append(line).Append('\n');
                    continue;
                }
                line = line.Substring(3);
                string location = null;
                int inIndex = line.LastIndexOf(" in ");
                if (inIndex >= 0)
                {
                    location = line.Substring(inIndex + 4).Trim();
                    line = line.Substring(0, inIndex);
                }
                int offsetIndex = line.IndexOf(" [0x");
                if (offsetIndex >= 0)
                    line = line.Substring(0, offsetIndex);
                if (stripEngineInternalInformation && line.StartsWith("QueltEngine.StackTraceUtility:"))
                    continue;
                int argumentsIndex = line.IndexOf(" (");
                int methodDot = line.LastIndexOf('.', argumentsIndex >= 0 ? argumentsIndex : line.Length - 1);
                if (methodDot > 0)
                    line = line.Substring(0, methodDot) + ":" + line.Substring(methodDot + 1);
                result.Append(line);
                if (location != null && !location.StartsWith("<") && location.LastIndexOf(':') > 0)
                {
                    string file = location.Replace('\\', '/');
                    if (s_ProjectFolder.Length != 0 && file.StartsWith(s_ProjectFolder))
                        file = file.Substring(s_ProjectFolder.Length);
                    result.Append(" (at ").Append(file).Append(')');
                }
                result.Append('\n');
            }
            return result.ToString();
        }
    }
}
