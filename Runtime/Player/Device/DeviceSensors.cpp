/*
 * Answers the device queries with fixed values, so nothing a setter receives can show up in a
 * later getter. Two reads also report something: the last location prints to the console, and an
 * acceleration event raises an error. Audio support is the one answer worked out at run time, from
 * the registered audio module.
 */
#include "Runtime/Player/Device/DeviceSensors.h"

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"

bool IsLocationServiceEnabledByUser()
{
    return true;
}

int32_t GetLocationServiceStatus()
{
    return kLocationServiceStopped;
}

void StartLocationService(float, float)
{
}

void StopLocationService()
{
}

LocationReading GetLastLocationReading()
{
    // The status is the constant stopped, so the message is printed on each call.
    if (GetLocationServiceStatus() != kLocationServiceRunning)
        PrintConsole("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    return LocationReading();
}

bool IsCompassEnabled()
{
    return false;
}

void SetCompassEnabled(bool)
{
}

const CompassReading& GetCompassReading()
{
    // A local static is built once, even when threads race to the first call, and lives on, so
    // callers may keep the reference.
    static const CompassReading reading;
    return reading;
}

bool IsGyroAvailable()
{
    return false;
}

int32_t GetMainGyroIndex()
{
    return 0;
}

bool IsGyroEnabled(int32_t)
{
    return false;
}

void SetGyroEnabled(int32_t, bool)
{
}

float GetGyroUpdateInterval(int32_t)
{
    return 0.0f;
}

void SetGyroUpdateInterval(int32_t, float)
{
}

Vector3f GetGyroRotationRate(int32_t)
{
    return Vector3f();
}

Vector3f GetGyroRotationRateUnbiased(int32_t)
{
    return Vector3f();
}

Vector3f GetGyroGravity(int32_t)
{
    return Vector3f();
}

Vector3f GetGyroUserAcceleration(int32_t)
{
    return Vector3f();
}

Quaternionf GetGyroAttitude(int32_t)
{
    // The identity has w = 1; four zeros would not be a rotation.
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

bool GetCompensateSensors()
{
    return false;
}

void SetCompensateSensors(bool)
{
}

int32_t GetDeviceOrientation()
{
    return 0;
}

bool IsTouchSupported()
{
    return false;
}

bool GetBackButtonLeavesApp()
{
    return false;
}

void SetBackButtonLeavesApp(bool)
{
}

int32_t GetAccelerationEventCount()
{
    return 0;
}

bool GetAccelerationEvent(int32_t, AccelerationEvent&)
{
    // Without an accelerometer the event count is 0, so every index lies outside it.
    ReportError("Index out of bounds.");
    return false;
}

bool SupportsAccelerometer()
{
    return false;
}

bool SupportsGyroscope()
{
    return false;
}

bool SupportsLocationService()
{
    return false;
}

bool SupportsVibration()
{
    return false;
}

bool SupportsAudio()
{
    const AudioModuleInterface& audio = GetAudioModuleInterface();
    // The driver count is asked for only when the module is present; a present module with 0
    // drivers still gives false.
    return audio.IsModulePresent() && audio.GetOutputDriverCount() > 0;
}

float GetBatteryLevel()
{
    return -1.0f;
}

int32_t GetBatteryStatus()
{
    return 0;
}
