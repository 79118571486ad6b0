#pragma once
// Inline body of ForEachCombinedPart (UserPacketFormat.h).

template <typename PartFunction>
bool ForEachCombinedPart(const uint8_t* payload, size_t length, bool revision0, bool wideRevision0Lengths, PartFunction&& part)
{
    size_t position = 0;
    while (position < length)
    {
        const size_t left = length - position;
        uint16_t partLength = 0;
        size_t fieldSize = 0;
        if (revision0)
        {
            fieldSize = wideRevision0Lengths ? 2 : 1;
            if (left < fieldSize)
                return false;
            partLength = wideRevision0Lengths ? uint16_t((payload[position] << 8) | payload[position + 1]) : payload[position];
        }
        else if (!ReadLengthField(payload + position, left, &partLength, &fieldSize))
        {
            return false;
        }
        if (partLength > left - fieldSize)
            return false;
        part(payload + position + fieldSize, partLength);
        position += fieldSize + partLength;
    }
    return true;
}
