/*
 * Turns a tree of nodes into indented JSON text with members in the order they were added, which
 * QJsonObject would sort by key. writeNode walks the tree recursively and leaves the quoting and
 * escaping of scalars to QJsonDocument; append gives the same layout but serialises a flat
 * object's values in one go.
 */
#include "Data/LocalStore/Schema/OrderedJson.h"

#include <QJsonArray>
#include <QHash>
#include <QJsonDocument>

namespace OrderedJson {

namespace {

QByteArray scalar(const QJsonValue& value)
{
    // QJsonDocument writes scalars only inside a container; take it back out.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the brackets: `[5]` has three characters, and the one from position 1 is left.
    return text.mid(1, text.size() - 2);
}

// The caller has already indented the line where the node starts. At depth 1, members are indented
// by 8 spaces and the closing bracket by 4.
void writeNode(QByteArray& out, const Node& node, int depth)
{
    const QByteArray indent(4 * (depth + 1), ' ');
    const QByteArray closing(4 * depth, ' ');
    if (const auto* v = std::get_if<QJsonValue>(&node.value)) {
        out += scalar(*v);
    } else if (const auto* o = std::get_if<std::shared_ptr<Object>>(&node.value)) {
        if ((*o)->members.isEmpty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (qsizetype i = 0; i < (*o)->members.size(); ++i) {
            const auto& [key, child] = (*o)->members.at(i);
            out += indent + scalar(key) + ": ";
            writeNode(out, child, depth + 1);
            out += i + 1 < (*o)->members.size() ? ",\n" : "\n";
        }
        out += closing + '}';
    } else {
        const auto& a = std::get<std::shared_ptr<Array>>(node.value);
        if (a->elements.isEmpty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (qsizetype i = 0; i < a->elements.size(); ++i) {
            out += indent;
            writeNode(out, a->elements.at(i), depth + 1);
            out += i + 1 < a->elements.size() ? ",\n" : "\n";
        }
        out += closing + ']';
    }
}

// The cache is per thread and so needs no lock; it keeps an entry for each distinct key.
QByteArray keyText(const QString& key)
{
    // Keys are a few fixed names; each is written once per thread.
    static thread_local QHash<QString, QByteArray> known;
    auto it = known.constFind(key);
    if (it == known.constEnd())
        it = known.insert(key, scalar(key));
    return *it;
}

} // namespace

void append(QByteArray& out, const Node& node, int depth)
{
    const auto* o = std::get_if<std::shared_ptr<Object>>(&node.value);
    if (!o || (*o)->members.isEmpty()) {
        writeNode(out, node, depth);
        return;
    }
    QJsonArray values;
    for (const auto& [key, child] : (*o)->members) {
        const auto* v = std::get_if<QJsonValue>(&child.value);
        if (!v) {
            // Nothing has been added to `out` yet, so the general path can start over with the
            // whole node.
            writeNode(out, node, depth);
            return;
        }
        values.append(*v);
    }
    // "[a,b,...]": split at the commas outside strings.
    const QByteArray all = QJsonDocument(values).toJson(QJsonDocument::Compact);
    const QByteArray indent(4 * (depth + 1), ' ');
    out += "{\n";
    // Starts past the opening bracket. In `[1,"a,b"]` the comma at 2 ends the first value, the one
    // at 5 is inside a string, and the bracket at 8 ends the second.
    qsizetype start = 1;
    qsizetype member = 0;
    bool inString = false;
    const qsizetype end = all.size() - 1;
    for (qsizetype i = 1; i <= end; ++i) {
        const char c = all.at(i);
        if (inString) {
            // Skips the escaped character, so that an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == ',' || i == end) {
            out += indent;
            out += keyText((*o)->members.at(member).first);
            out += ": ";
            out.append(all.constData() + start, i - start);
            out += i == end ? "\n" : ",\n";
            start = i + 1;
            // Values were appended in member order, so counting them finds the matching key.
            ++member;
        }
    }
    out += QByteArray(4 * depth, ' ');
    out += '}';
}

QByteArray write(const Node& root)
{
    QByteArray out;
    writeNode(out, root, 0);
    // Only the whole document ends with a newline; append leaves it to its caller.
    out += '\n';
    return out;
}

} // namespace OrderedJson
