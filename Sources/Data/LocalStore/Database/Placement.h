#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

// The one way a record is moved within an ordered list (the tasks of a
// section, the sections of a project, the projects of an area, the areas):
// stored indexes may have gaps or repeats, so the order counts, not the
// numbers. Every list a move touches comes out numbered base, base + 1, ...
namespace placement {

// The values whose index or group changes when the record `id` of `from`
// goes to `position` (0 first, clamped to the end) of `to`, the list of group
// `toGroup`. `from` and `to` are the two lists as stored, in any order; they
// are the same list when the record stays in its group (`to` is then
// ignored). `setGroup(value, group)` moves a value to a group; `groupOf`
// reads it. Nothing when the record is not in `from`.
template <typename V, typename GroupOf, typename SetGroup>
QList<V> place(QList<V> from, QList<V> to, const QString& id, const QString& toGroup, qint64 position, qint64 base,
               GroupOf groupOf, SetGroup setGroup)
{
    auto byIndex = [](QList<V>& list) {
        std::stable_sort(list.begin(), list.end(), [](const V& a, const V& b) { return a.index < b.index; });
    };
    const auto moving = std::find_if(from.cbegin(), from.cend(), [&](const V& v) { return v.id == id; });
    if (moving == from.cend())
        return {};
    V placed = *moving;
    const bool sameGroup = groupOf(placed) == toGroup;
    if (sameGroup)
        to.clear();
    byIndex(from);
    byIndex(to);
    QHash<QString, V> stored;
    for (const V& v : std::as_const(from) + to)
        stored.insert(v.id, v);
    from.removeIf([&](const V& v) { return v.id == id; });
    to.removeIf([&](const V& v) { return v.id == id; });
    setGroup(placed, toGroup);
    QList<V>& target = sameGroup ? from : to;
    target.insert(std::clamp<qint64>(position, 0, target.size()), placed);

    QList<V> changed;
    auto number = [&](QList<V>& list) {
        for (qsizetype at = 0; at < list.size(); ++at) {
            V& v = list[at];
            v.index = base + at;
            const auto before = stored.constFind(v.id);
            if (before == stored.cend() || before->index != v.index || groupOf(*before) != groupOf(v))
                changed.append(v);
        }
    };
    number(from);
    if (!sameGroup)
        number(to);
    return changed;
}

} // namespace placement
