// The drawing checks' runner: the one script of the drawing check game. Its Start runs every
// DrawingCheck of this assembly, in the order of their names, one after another as coroutines (a
// check waits for frames, draws, captures the screen), logs "PASS <check>" or
// "FAIL <check>: <reason>" for each, then "Drawing checks done: N" and quits. The test that runs
// the player compares the screenshots the checks wrote.
using System;
using System.Collections;
using System.Collections.Generic;
using QueltEngine;

public abstract class DrawingCheck
{
    /// The check's name in the PASS and FAIL lines, and the base of its screenshot's file name.
    public abstract string Name { get; }
    /// The check's steps; a step that throws fails the check, and the runner goes on with the next.
    public abstract IEnumerator Run(DrawingCheckRunner host);
}

public class DrawingCheckRunner : MonoBehaviour
{
    void Start()
    {
        StartCoroutine(RunChecks());
    }

    IEnumerator RunChecks()
    {
        List<DrawingCheck> checks = new List<DrawingCheck>();
        foreach (Type type in typeof(DrawingCheckRunner).Assembly.GetTypes())
        {
            if (type.IsSubclassOf(typeof(DrawingCheck)) && !type.IsAbstract)
                checks.Add((DrawingCheck)Activator.CreateInstance(type));
        }
        checks.Sort((a, b) => string.CompareOrdinal(a.Name, b.Name));
        foreach (DrawingCheck check in checks)
        {
            IEnumerator steps = check.Run(this);
            string failure = null;
            while (true)
            {
                // A step's exception ends the check, not the run.
                try
                {
                    if (!steps.MoveNext())
                        break;
                }
                catch (Exception exception)
                {
                    failure = exception.GetType().Name + ": " + exception.Message;
                    break;
                }
                yield return steps.Current;
            }
            Debug.Log(failure == null ? "PASS " + check.Name : "FAIL " + check.Name + ": " + failure);
        }
        Debug.Log("Drawing checks done: " + checks.Count);
        Application.Quit();
    }
}
