#include "Data/LocalStore/Schema/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace OrderedJson {

namespace {

QByteArray scalar(const QJsonValue& value)
{
    // QJsonDocument writes scalars only inside a container; take it back out.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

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

} // namespace

QByteArray write(const Node& root)
{
    QByteArray out;
    writeNode(out, root, 0);
    out += '\n';
    return out;
}

} // namespace OrderedJson
