// Profiling, the player connection and undo: neutral in the player, with the memory totals real.
using System;
using System.Threading;
using QueltEngine;
using QueltEngine.Profiling;

public class ProfilerChecks : CheckGroup
{
    public override string Name { get { return "Profiler"; } }

    public override void Run()
    {
        Check.Equal(true, Profiler.supported, "the profiler API is supported");
        Profiler.enabled = true;
        Profiler.logFile = "profile.log";
        Profiler.enableBinaryLog = true;
        Check.Equal(false, Profiler.enabled, "the profiler stays off");
        Check.Equal(null, Profiler.logFile, "no profiler log");
        Check.Equal(false, Profiler.enableBinaryLog, "no binary log");
        Profiler.BeginSample("check", null);
        Profiler.EndSample();
        Check.Equal(0, Profiler.maxNumberOfSamplesPerFrame, "no samples");

        long allocated = Profiler.GetTotalAllocatedMemoryLong();
        long reserved = Profiler.GetTotalReservedMemoryLong();
        Check.True(allocated > 0, "memory is allocated: " + allocated);
        Check.True(reserved >= allocated, "reserved " + reserved + " covers allocated " + allocated);
        Check.True(Profiler.GetTotalUnusedReservedMemoryLong() >= 0, "unused reserved memory");
        Check.True(Profiler.GetTempAllocatorSize() > 0, "the main thread has a temporary allocator");
        uint workerSize = 1;
        Thread worker = new Thread(() => { workerSize = Profiler.GetTempAllocatorSize(); });
        worker.Start();
        worker.Join();
        Check.Equal(0u, workerSize, "a managed thread has no temporary allocator");

        Check.Equal(null, Sampler.Get("any"), "no samplers");
        Check.Equal(null, CustomSampler.Create("any"), "no custom samplers");
        Check.Equal(false, PlayerConnectionInternal.Connected, "no player connection");
        RuntimeUndo.RecordObject(null, "nothing");
    }
}
