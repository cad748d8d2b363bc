/*
 * Checks that a byte block holds exactly one tree in the framework's binary layout, without
 * building it. `Reader` is a cursor whose every read checks the bytes left. `readTree` reads a
 * non-empty type name, the properties (a name and a var each) and then the children, recursing for
 * each child. `readVar` and `readVarPayload` check each var, recursing into arrays. Any short
 * read, negative or implausible count, or depth past `maximumDepth` fails. At the top level, only
 * zero bytes may follow the tree.
 */
#include "engine/processor/SerialisedTreeCheck.h"

#include <cstdint>

namespace
{
// Far deeper than any state this plug-in writes (two levels), shallow enough for any stack.
constexpr int maximumDepth = 32;

// The framework's markers for a serialised var.
enum VarMarker : uint8_t
{
    varInt = 1,
    varBoolTrue = 2,
    varBoolFalse = 3,
    varDouble = 4,
    varString = 5,
    varInt64 = 6,
    varArray = 7,
    varBinary = 8,
    varUndefined = 9
};

class Reader
{
public:
    Reader (const uint8_t* start, size_t size) noexcept : position (start), end (start + size) {}

    size_t remaining() const noexcept { return static_cast<size_t> (end - position); }

    bool skip (size_t count) noexcept
    {
        if (count > remaining())
            return false;
        position += count;
        return true;
    }

    bool readByte (uint8_t& byte) noexcept
    {
        if (remaining() < 1)
            return false;
        byte = *position++;
        return true;
    }

    // A zero-terminated string; `nonEmpty` demands at least one character before the terminator.
    bool readString (bool nonEmpty) noexcept
    {
        // `length` counts the bytes before the terminator. Running out of bytes with no zero found
        // fails.
        for (size_t length = 0; position < end; ++length)
            if (*position++ == 0)
                return ! nonEmpty || length > 0;
        return false;
    }

    // The framework's compressed int: a size byte (bit 7 the sign) and up to four little-endian bytes.
    bool readCount (int64_t& value) noexcept
    {
        uint8_t sizeByte = 0;
        if (! readByte (sizeByte))
            return false;
        // The size byte 0x82 followed by 0x10 0x00 reads two bytes, giving 16, then negates it to
        // -16.
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || remaining() < static_cast<size_t> (numBytes))
            return false;
        uint32_t magnitude = 0;
        for (int i = 0; i < numBytes; ++i)
            magnitude |= static_cast<uint32_t> (position[i]) << (8 * i);
        position += numBytes;
        value = (sizeByte & 0x80) != 0 ? -static_cast<int64_t> (magnitude) : static_cast<int64_t> (magnitude);
        // Negative results fail, so callers may treat every count that passes as unsigned.
        return value >= 0;
    }

    bool atEndOrPadding() const noexcept
    {
        for (auto* p = position; p < end; ++p)
            if (*p != 0)
                return false;
        return true;
    }

    const uint8_t* position;
    const uint8_t* end;
};

bool readVar (Reader& reader, int depth) noexcept;

// `payloadBytes` is the var's byte count minus its marker byte, so each fixed-size case checks it
// exactly before skipping.
bool readVarPayload (Reader& reader, uint8_t marker, size_t payloadBytes, int depth) noexcept
{
    switch (marker)
    {
        case varInt:       return payloadBytes == 4 && reader.skip (4);
        case varInt64:
        case varDouble:    return payloadBytes == 8 && reader.skip (8);
        case varBoolTrue:
        case varBoolFalse:
        case varUndefined: return payloadBytes == 0;
        // A string payload holds at least its terminator.
        case varString:    return payloadBytes >= 1 && reader.skip (payloadBytes);
        case varBinary:    return reader.skip (payloadBytes);
        case varArray:
        {
            if (payloadBytes > reader.remaining())
                return false;
            // The sub-reader is bounded to the payload, so the elements cannot read past it, and
            // together they must use it up exactly.
            Reader array (reader.position, payloadBytes);
            int64_t count = 0;
            // Each element takes at least its size byte, so a count above the bytes left cannot be
            // honest.
            if (! array.readCount (count) || count > static_cast<int64_t> (array.remaining()))
                return false;
            for (int64_t i = 0; i < count; ++i)
                if (! readVar (array, depth + 1))
                    return false;
            return array.remaining() == 0 && reader.skip (payloadBytes);
        }
        default:
            // A type a newer writer may know: the framework skips it, and so may we.
            return reader.skip (payloadBytes);
    }
}

bool readVar (Reader& reader, int depth) noexcept
{
    if (depth > maximumDepth)
        return false;

    int64_t numBytes = 0;
    if (! reader.readCount (numBytes))
        return false;
    // A zero size has no marker byte after it.
    if (numBytes == 0)
        return true; // a void var

    uint8_t marker = 0;
    return reader.readByte (marker) && readVarPayload (reader, marker, static_cast<size_t> (numBytes - 1), depth);
}

bool readTree (Reader& reader, int depth) noexcept
{
    // The type name must be non-empty, which also rejects a run of zero bytes as a tree.
    if (depth > maximumDepth || ! reader.readString (true))
        return false;

    int64_t numProperties = 0;
    if (! reader.readCount (numProperties) || numProperties > static_cast<int64_t> (reader.remaining()))
        return false;
    for (int64_t i = 0; i < numProperties; ++i)
        if (! reader.readString (true) || ! readVar (reader, depth))
            return false;

    // Each child takes at least four bytes, which bounds an honest count.
    int64_t numChildren = 0;
    if (! reader.readCount (numChildren) || numChildren > static_cast<int64_t> (reader.remaining() / 4))
        return false;
    for (int64_t i = 0; i < numChildren; ++i)
        if (! readTree (reader, depth + 1))
            return false;

    return true;
}
} // namespace

bool isCompleteSerialisedValueTree (const void* data, size_t numBytes) noexcept
{
    if (data == nullptr || numBytes == 0)
        return false;

    Reader reader (static_cast<const uint8_t*> (data), numBytes);
    // The tree must start at the first byte; anything after it other than zeros fails.
    return readTree (reader, 0) && reader.atEndOrPadding();
}
