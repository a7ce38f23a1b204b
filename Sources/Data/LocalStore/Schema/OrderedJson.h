#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <utility>
#include <variant>

// JSON written with its keys in a fixed order (QJsonDocument sorts them).
namespace OrderedJson {

struct Object;
struct Array;

struct Node {
    std::variant<QJsonValue, std::shared_ptr<Object>, std::shared_ptr<Array>> value;
    Node(QJsonValue v = QJsonValue()) : value(std::move(v)) {}
    Node(Object object);
    Node(Array array);
};

struct Object {
    QList<std::pair<QString, Node>> members;
    Object& add(const QString& key, Node value)
    {
        members.append({key, std::move(value)});
        return *this;
    }
};

struct Array {
    QList<Node> elements;
};

inline Node::Node(Object object) : value(std::make_shared<Object>(std::move(object))) {}
inline Node::Node(Array array) : value(std::make_shared<Array>(std::move(array))) {}

// Pretty-printed text: four-space indentation, one member per line.
QByteArray write(const Node& root);

// The same text for `node` at `depth` appended to `out` (no final line
// break), written faster: the scalars of an object go through the JSON
// writer together, not one at a time.
void append(QByteArray& out, const Node& node, int depth);

} // namespace OrderedJson
