#pragma once

#include <QByteArrayView>
#include <QString>

// Texts made one after another (the columns of many rows) laid side by side
// in a few large blocks instead of an allocation each. Each text is a QString
// like any other; it holds its block, which is freed with the last text in
// it. A change to a text copies it out while its block is shared, and is made
// in place once the text is the block's only user, as for any QString.
// (QString::isSharedWith tells the block, not the text: texts of one block
// look shared with each other.)
//
// A text stays in its block as long as it lives: suited to many texts read at
// once and kept about as long as each other, not to texts replaced one by one.
class PackedTexts {
public:
    PackedTexts() = default;
    ~PackedTexts();
    PackedTexts(const PackedTexts&) = delete;
    PackedTexts& operator=(const PackedTexts&) = delete;

    // The text of UTF-8 bytes, as sql::textFromUtf8 gives it.
    QString text(QByteArrayView utf8);

private:
    // Room for `units` code units at m_next, in a new block when the current one is full.
    char16_t* room(qsizetype units);
    // The text of the `size` units written at `start`, where the next one begins after.
    QString placed(char16_t* start, qsizetype size);

    QTypedArrayData<char16_t>* m_block = nullptr;
    char16_t* m_next = nullptr;
    char16_t* m_end = nullptr;
};
