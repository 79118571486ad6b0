#pragma once
// The description of the application, the device and the session that every event batch and
// configuration request of the cloud service carries, as one compact JSON object: always "appid",
// "userid", "sessionid", "platform", "platformid", "sdk_ver"; "debug_device" only when set and the
// texts from "clouduserid" on only when not empty. The owner fills it on one thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class JsonWriteTransfer;

struct CommonHeader
{
    core::string appid;
    core::string userid;
    uint64_t sessionid = 0;
    core::string sdk_ver;
    bool debug_device = false;
    core::string platform;
    uint32_t platformid = 0;
    core::string clouduserid;
    core::string cloudprojectid;
    core::string organizationid;
    core::string localprojectid;
    core::string build_guid;
    core::string machineid;
    core::string deviceid;
    core::string license_hash;

    /// Adds the members to the transfer's current object, in their order and under their conditions.
    void Write(JsonWriteTransfer& transfer);
    /// Replaces `out` with the header's compact JSON text.
    void ToJsonText(core::string& out);
    /// Replaces `out` with {"<name>":<header>} (the name is copied while the call runs).
    void ToWrappedJsonText(const char* name, core::string& out);
};
