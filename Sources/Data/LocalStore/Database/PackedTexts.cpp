#include "Data/LocalStore/Database/PackedTexts.h"

#include "Data/LocalStore/Schema/Sqlite.h"

#include <cstring>

namespace {

// Code units of a block: a few pages, a few dozen rows' texts.
constexpr qsizetype blockUnits = 8192;
// A longer text takes an allocation of its own: it would leave much of a block unused.
constexpr qsizetype longestPacked = blockUnits / 8;

void release(QTypedArrayData<char16_t>* block)
{
    if (block && !block->deref())
        QTypedArrayData<char16_t>::deallocate(block);
}

} // namespace

PackedTexts::~PackedTexts() { release(m_block); }

char16_t* PackedTexts::room(qsizetype units)
{
    if (m_end - m_next < units) {
        release(m_block);
        m_block = nullptr;
        m_next = m_end = nullptr;
        auto [block, data] = QTypedArrayData<char16_t>::allocate(blockUnits);
        Q_CHECK_PTR(block);
        m_block = block;
        m_next = data;
        m_end = data + blockUnits;
    }
    return m_next;
}

QString PackedTexts::placed(char16_t* start, qsizetype size)
{
    start[size] = u'\0';
    m_next = start + size + 1;
    m_block->ref();
    return QString(QStringPrivate(m_block, start, size));
}

QString PackedTexts::text(QByteArrayView utf8)
{
    const qsizetype size = utf8.size();
    // Empty texts keep the nullness the plain decoding gives them.
    if (size == 0 || size > longestPacked)
        return sql::textFromUtf8(utf8);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    unsigned char high = 0;
    for (qsizetype i = 0; i < size; ++i)
        high |= bytes[i];
    if (high & 0x80) {
        // Decoded as every other text is (invalid bytes, a leading BOM), then moved in.
        const QString decoded = sql::textFromUtf8(utf8);
        if (decoded.isEmpty())
            return decoded;
        char16_t* start = room(decoded.size() + 1);
        std::memcpy(start, decoded.utf16(), size_t(decoded.size()) * sizeof(char16_t));
        return placed(start, decoded.size());
    }
    char16_t* start = room(size + 1);
    for (qsizetype i = 0; i < size; ++i)
        start[i] = char16_t(bytes[i]);
    return placed(start, size);
}
