#include "Runtime/Cloud/Values/CommonHeader.h"

#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

namespace
{
void WriteUnlessEmpty(JsonWriteTransfer& transfer, core::string& text, const char* name)
{
    if (!text.empty())
        transfer.Transfer(text, name);
}
} // namespace

void CommonHeader::Write(JsonWriteTransfer& transfer)
{
    transfer.Transfer(appid, "appid");
    transfer.Transfer(userid, "userid");
    transfer.Transfer(sessionid, "sessionid");
    transfer.Transfer(platform, "platform");
    transfer.Transfer(platformid, "platformid");
    transfer.Transfer(sdk_ver, "sdk_ver");
    if (debug_device)
        transfer.Transfer(debug_device, "debug_device");
    WriteUnlessEmpty(transfer, clouduserid, "clouduserid");
    WriteUnlessEmpty(transfer, cloudprojectid, "cloudprojectid");
    WriteUnlessEmpty(transfer, organizationid, "organizationid");
    WriteUnlessEmpty(transfer, localprojectid, "localprojectid");
    WriteUnlessEmpty(transfer, build_guid, "build_guid");
    WriteUnlessEmpty(transfer, machineid, "machineid");
    WriteUnlessEmpty(transfer, deviceid, "deviceid");
    WriteUnlessEmpty(transfer, license_hash, "license_hash");
}

void CommonHeader::ToJsonText(core::string& out)
{
    JsonWriteTransfer transfer(kNoTransferOptions);
    Write(transfer);
    transfer.OutputToString(out, false);
}

void CommonHeader::ToWrappedJsonText(const char* name, core::string& out)
{
    JsonWriteTransfer header(kNoTransferOptions);
    Write(header);
    JsonWriteTransfer wrapper(kNoTransferOptions);
    // The header's root moves into the wrapper: both documents live in the same temporary memory.
    JsonAddMember(wrapper, *wrapper.GetCurrentNode(), name, *header.GetCurrentNode());
    wrapper.OutputToString(out, false);
}
