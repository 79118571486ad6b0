#pragma once
// The location, compass, gyroscope, accelerometer, orientation, touch and battery queries of the
// script interface, as a desktop player answers them: a device without those sensors and without a
// battery. Setters are accepted and change nothing. No state except the compass record, built once.
// Any thread.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

/// The compass's reading; all zero here.
struct CompassReading
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    float headingAccuracy = 0.0f;
    Vector3f rawVector;
    double timestamp = 0.0;
};

/// The location service's last reading; all zero here.
struct LocationReading
{
    double timestamp = 0.0;
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
};

/// One accelerometer event.
struct AccelerationEvent
{
    Vector3f acceleration;
    float deltaTime = 0.0f;
};

/// Location service states; the service is never started here.
enum LocationServiceStatus : int32_t
{
    kLocationServiceStopped = 0,
    kLocationServiceInitializing = 1,
    kLocationServiceRunning = 2,
    kLocationServiceFailed = 3,
};

/// Whether the user allows location services: true.
bool IsLocationServiceEnabledByUser();
/// The location service state: stopped.
int32_t GetLocationServiceStatus();
/// Starting the location service does nothing.
void StartLocationService(float desiredAccuracy, float updateDistance);
/// Stopping the location service does nothing.
void StopLocationService();
/// The last location: all zero, after telling the console that updates are not enabled (every call).
LocationReading GetLastLocationReading();

/// Whether the compass is enabled: false.
bool IsCompassEnabled();
/// Enabling the compass does nothing.
void SetCompassEnabled(bool enabled);
/// The compass record (all zero), the same on every call.
const CompassReading& GetCompassReading();

/// Whether a gyroscope exists: false.
bool IsGyroAvailable();
/// The main gyroscope's index: 0.
int32_t GetMainGyroIndex();
/// Whether the gyroscope is enabled: false.
bool IsGyroEnabled(int32_t index);
/// Enabling the gyroscope does nothing.
void SetGyroEnabled(int32_t index, bool enabled);
/// The gyroscope's update interval: 0.
float GetGyroUpdateInterval(int32_t index);
/// Setting the update interval does nothing.
void SetGyroUpdateInterval(int32_t index, float interval);
/// The rotation rate: the zero vector.
Vector3f GetGyroRotationRate(int32_t index);
/// The unbiased rotation rate: the zero vector.
Vector3f GetGyroRotationRateUnbiased(int32_t index);
/// The gravity vector: the zero vector.
Vector3f GetGyroGravity(int32_t index);
/// The user acceleration: the zero vector.
Vector3f GetGyroUserAcceleration(int32_t index);
/// The attitude: the identity rotation.
Quaternionf GetGyroAttitude(int32_t index);

/// Whether sensors are compensated for the screen orientation: false.
bool GetCompensateSensors();
/// Setting the compensation does nothing.
void SetCompensateSensors(bool compensate);
/// The device orientation: 0, not available.
int32_t GetDeviceOrientation();
/// Whether the device supports touch: false.
bool IsTouchSupported();
/// Whether the back button leaves the application: false.
bool GetBackButtonLeavesApp();
/// Setting the back button's behaviour does nothing.
void SetBackButtonLeavesApp(bool leaves);
/// The number of acceleration events of this frame: 0.
int32_t GetAccelerationEventCount();
/// Every index is out of range: reports "Index out of bounds.", leaves out alone and answers false.
bool GetAccelerationEvent(int32_t index, AccelerationEvent& out);

/// Whether an accelerometer exists: false.
bool SupportsAccelerometer();
/// Whether a gyroscope exists: false.
bool SupportsGyroscope();
/// Whether a location service exists: false.
bool SupportsLocationService();
/// Whether the device can vibrate: false.
bool SupportsVibration();
/// True when the audio module is present and its sound system has at least one output driver.
bool SupportsAudio();
/// The battery level: -1, no battery.
float GetBatteryLevel();
/// The battery status: 0, not available.
int32_t GetBatteryStatus();
