#pragma once
// A test kind that describes instead of moving data, in the shape the type-tree build gives a
// field list: every field one line "depth name type size flags", a container an "Array" node
// holding "size" (int) and one "data" element, a reference its "m_FileID" and "m_PathID", and Align
// marks the last field closed ("+align"). It lets the field-type tests check the names and types
// of a stored form without the type-tree code.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

struct StreamingInfo;

class FieldRecordingTransfer : public TransferBase
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;

    template<class T>
    void TransferRoot(T& object, const char* registeredName)
    {
        Open("Base", registeredName, 0);
        SerializeTraits<T>::Transfer(object, *this);
        Close();
    }
    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        Open(name, SerializeTraits<T>::GetTypeString(), metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        Close();
    }
    template<class T>
    void TransferBasicData(T&)
    {
        m_Lines[m_Open.back()].size = static_cast<int>(sizeof(T));
    }
    template<class Container>
    void TransferSTLStyleArray(Container&, uint32_t metaFlags = 0)
    {
        typename Container::value_type element = typename Container::value_type();
        DescribeArray(element, metaFlags);
    }
    template<class Map>
    void TransferSTLStyleMap(Map&, uint32_t metaFlags = 0)
    {
        std::pair<typename Map::key_type, typename Map::mapped_type> element{};
        DescribeArray(element, metaFlags);
    }
    void TransferObjectReference(int32_t&)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID", kTransferMetaHidden);
        Transfer(pathID, "m_PathID", kTransferMetaHidden);
    }
    void Align() { m_Lines[m_LastClosed].aligned = true; }
    void SetVersion(int32_t) {}
    void TransferTypelessData(uint32_t&, const char* name, uint32_t metaFlags = 0)
    {
        Open(name, "TypelessData", metaFlags);
        uint8_t byte = 0;
        int32_t size = 0;
        Transfer(size, "size");
        Transfer(byte, "data", metaFlags);
        Close();
        Align();
    }
    void TransferTypelessDataBytes(uint32_t, void*, uint32_t = 0) {}
    void TransferStreamingInfo(const char*, StreamingInfo&, uint32_t = 0) {}

    /// The description, one line per field in opening order.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const Line& line : m_Lines)
        {
            std::string text = std::string(line.depth, ' ') + line.name + " " + line.type;
            if (line.size != 0)
                text += " " + std::to_string(line.size);
            if (line.flags != 0)
                text += " flags " + std::to_string(line.flags);
            if (line.aligned)
                text += " +align";
            lines.push_back(text);
        }
        return lines;
    }

private:
    struct Line
    {
        size_t depth;
        std::string name;
        std::string type;
        int size = 0;
        uint32_t flags = 0;
        bool aligned = false;
    };

    template<class Element>
    void DescribeArray(Element& element, uint32_t metaFlags)
    {
        Open("Array", "Array", metaFlags);
        int32_t size = 0;
        Transfer(size, "size");
        Transfer(element, "data");
        Close();
        // Containers are padded after their elements, as the binary kinds do.
        Align();
    }
    void Open(const char* name, const char* type, uint32_t flags)
    {
        m_Open.push_back(m_Lines.size());
        m_Lines.push_back(Line{m_Open.size() - 1, name, type, 0, flags, false});
    }
    void Close()
    {
        m_LastClosed = m_Open.back();
        m_Open.pop_back();
    }

    std::vector<Line> m_Lines;
    std::vector<size_t> m_Open;
    size_t m_LastClosed = 0;
};
