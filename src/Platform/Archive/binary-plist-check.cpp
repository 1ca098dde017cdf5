#include "Platform/Archive/binary-plist-check.h"

#include "Platform/Archive/archive-error.h"

#include <bit>
#include <vector>

namespace platform {

namespace {

constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;

[[noreturn]] void fail(ArchiveError::Code code, const QString &message)
{
    throw ArchiveError(code, message);
}

[[noreturn]] void malformed(const char *what)
{
    fail(ArchiveError::Code::malformed,
         QStringLiteral("the binary property list is damaged (%1)").arg(QLatin1String(what)));
}

class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_bytes(reinterpret_cast<const uchar *>(data.data()))
    { }

    quint64 uintAt(qsizetype offset, int size) const
    {
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | m_bytes[offset + i];
        return value;
    }
    uchar byteAt(qsizetype offset) const { return m_bytes[offset]; }

private:
    const uchar *m_bytes;
};

struct Layout
{
    int offsetSize = 0;
    int refSize = 0;
    quint64 objectCount = 0;
    quint64 topObject = 0;
    qsizetype tableOffset = 0;
};

Layout readTrailer(const QByteArray &data, const Reader &reader, const PropertyListLimits &limits)
{
    if (data.size() < headerSize + trailerSize + 1)
        malformed("too short");
    const qsizetype trailer = data.size() - trailerSize;
    Layout layout;
    layout.offsetSize = reader.byteAt(trailer + 6);
    layout.refSize = reader.byteAt(trailer + 7);
    layout.objectCount = reader.uintAt(trailer + 8, 8);
    layout.topObject = reader.uintAt(trailer + 16, 8);
    const quint64 tableOffset = reader.uintAt(trailer + 24, 8);
    if (layout.offsetSize < 1 || layout.offsetSize > 8 || layout.refSize < 1 || layout.refSize > 8)
        malformed("integer sizes");
    if (layout.objectCount == 0 || layout.topObject >= layout.objectCount)
        malformed("object count");
    if (layout.objectCount > quint64(limits.maxObjects))
        fail(ArchiveError::Code::tooLarge,
             QStringLiteral("the property list holds more than %1 values").arg(limits.maxObjects));
    if (tableOffset < quint64(headerSize) || tableOffset > quint64(trailer)
        || layout.objectCount > (quint64(trailer) - tableOffset) / quint64(layout.offsetSize))
        malformed("offset table");
    layout.tableOffset = qsizetype(tableOffset);
    return layout;
}

// The extent of one object: where its references start and how many there are.
struct ObjectShape
{
    qsizetype refsStart = 0;
    quint64 refCount = 0;
};

ObjectShape shapeOf(const Reader &reader, const Layout &layout, qsizetype offset)
{
    const qsizetype end = layout.tableOffset;
    const uchar marker = reader.byteAt(offset);
    const int kind = marker >> 4;
    const int low = marker & 0x0f;
    qsizetype position = offset + 1;

    // The length of a sized object: the low nibble, or an integer object following it.
    auto length = [&]() -> quint64 {
        if (low != 0x0f)
            return quint64(low);
        if (position >= end)
            malformed("length beyond the objects");
        const uchar intMarker = reader.byteAt(position);
        const int size = 1 << (intMarker & 0x0f);
        if ((intMarker >> 4) != 0x1 || size > 8 || position + 1 + size > end)
            malformed("length");
        const quint64 value = reader.uintAt(position + 1, size);
        position += 1 + size;
        return value;
    };
    auto need = [&](quint64 bytes) {
        if (bytes > quint64(end - position))
            malformed("object beyond the objects");
    };

    ObjectShape shape;
    switch (kind) {
    case 0x0: // null, bool, fill
        if (low != 0x0 && low != 0x8 && low != 0x9 && low != 0xf)
            malformed("unknown simple value");
        break;
    case 0x1: // integer of 2^n bytes
        if (low > 4)
            malformed("integer size");
        need(quint64(1) << low);
        break;
    case 0x2: // real of 2^n bytes
        if (low != 2 && low != 3)
            malformed("real size");
        need(quint64(1) << low);
        break;
    case 0x3: { // date: seconds from 2001 as a double
        if (low != 3)
            malformed("date size");
        need(8);
        // The parser converts the seconds to an integer, which is undefined beyond its range,
        // and hands them out as 32 bits: any other date would come out as some wrong date. One
        // second less at the top, so that rounding to the millisecond stays writable.
        const double seconds = std::bit_cast<double>(reader.uintAt(position, 8));
        if (!(seconds >= -2147483648.0 && seconds < 2147483647.0))
            malformed("date out of range");
        break;
    }
    case 0x4: // data
        need(length());
        break;
    case 0x5: // ASCII text
    case 0x6: { // UTF-16 text
        const int unitSize = kind == 0x5 ? 1 : 2;
        const quint64 units = length();
        // Bounded first, so that the byte count below cannot overflow.
        if (units > quint64(end) / unitSize)
            malformed("text length");
        need(units * unitSize);
        // The parser's text accessors assert on an embedded NUL and would end the program.
        for (quint64 i = 0; i < units; ++i) {
            if (reader.uintAt(position + qsizetype(i) * unitSize, unitSize) == 0)
                malformed("NUL in text");
        }
        break;
    }
    case 0x8: // UID of n+1 bytes
        need(quint64(low) + 1);
        break;
    case 0xa: // array
    case 0xc: // set
    case 0xd: { // dictionary: keys then values
        quint64 count = length();
        if (kind == 0xd) {
            if (count > quint64(end))
                malformed("dictionary size");
            count *= 2;
        }
        if (count > quint64(end) / quint64(layout.refSize))
            malformed("container size");
        need(count * quint64(layout.refSize));
        shape.refsStart = position;
        shape.refCount = count;
        break;
    }
    default:
        malformed("unknown object type");
    }
    return shape;
}

} // namespace

void checkBinaryPropertyList(const QByteArray &data, const PropertyListLimits &limits)
{
    const Reader reader(data);
    const Layout layout = readTrailer(data, reader, limits);

    auto offsetOf = [&](quint64 index) {
        const quint64 offset = reader.uintAt(
            layout.tableOffset + qsizetype(index) * layout.offsetSize, layout.offsetSize);
        if (offset < quint64(headerSize) || offset >= quint64(layout.tableOffset))
            malformed("object offset");
        return qsizetype(offset);
    };

    // Depth-first walk with an explicit stack. A finished object is not walked again, so shared
    // values cost nothing extra; `height` bounds the nesting below each finished object.
    enum : uchar { unseen, open, done };
    std::vector<uchar> state(layout.objectCount, unseen);
    std::vector<int> height(layout.objectCount, 0);
    struct Frame
    {
        quint64 index;
        ObjectShape shape;
        quint64 next;
    };
    std::vector<Frame> stack;

    auto enter = [&](quint64 index) {
        if (int(stack.size()) >= limits.maxDepth)
            fail(ArchiveError::Code::tooDeep,
                 QStringLiteral("values nest deeper than %1 levels").arg(limits.maxDepth));
        state[index] = open;
        stack.push_back({index, shapeOf(reader, layout, offsetOf(index)), 0});
    };

    enter(layout.topObject);
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.shape.refCount) {
            state[frame.index] = done;
            const int own = height[frame.index] + 1;
            stack.pop_back();
            if (!stack.empty())
                height[stack.back().index] = std::max(height[stack.back().index], own);
            continue;
        }
        const quint64 child = reader.uintAt(
            frame.shape.refsStart + qsizetype(frame.next) * layout.refSize, layout.refSize);
        ++frame.next;
        if (child >= layout.objectCount)
            malformed("reference beyond the objects");
        if (state[child] == open)
            fail(ArchiveError::Code::referenceCycle,
                 QStringLiteral("the property list contains itself"));
        if (state[child] == done) {
            if (int(stack.size()) + 1 + height[child] > limits.maxDepth)
                fail(ArchiveError::Code::tooDeep,
                     QStringLiteral("values nest deeper than %1 levels").arg(limits.maxDepth));
            height[frame.index] = std::max(height[frame.index], height[child] + 1);
            continue;
        }
        enter(child);
    }
}

} // namespace platform
