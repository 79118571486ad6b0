#pragma once
// The wall clock the cloud stamps its events and names its batches with: milliseconds since
// 1970-01-01 00:00 UTC. Tests install their own reading and remove it again (null restores the
// system clock), so stamps and batch ids are whatever the test set.
#include <cstdint>

using CloudWallClockReading = uint64_t (*)();

/// Milliseconds since the epoch, from the installed reading or the system clock. Any thread.
uint64_t GetCloudWallClockMilliseconds();
/// Microseconds since the epoch: an installed reading's milliseconds times 1000, else the system
/// clock's own microseconds. Any thread.
uint64_t GetCloudWallClockMicroseconds();
/// Installs a reading in place of the system clock; null restores it. Not while other threads read.
void SetCloudWallClockReading(CloudWallClockReading reading);
