#pragma once

#include "VelCore/Json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

template <typename T>
using IdentifiedIdOf = std::remove_cvref_t<decltype(std::declval<const T&>().id)>;

// An ordered collection unique by `id` with constant-time lookup by id: the
// tasks of a project or section, and every identified list of the app.
// Copies are cheap: both the elements and the index are implicitly shared.
template <typename T>
class IdentifiedArray {
public:
    using Id = IdentifiedIdOf<T>;
    using value_type = T;
    using const_iterator = typename QList<T>::const_iterator;

    IdentifiedArray() = default;
    // Keeps the first element of each id.
    IdentifiedArray(std::initializer_list<T> elements) : IdentifiedArray(QList<T>(elements)) {}
    explicit IdentifiedArray(const QList<T>& elements)
    {
        m_elements.reserve(elements.size());
        for (const auto& element : elements)
            appendIfAbsent(element);
    }

    qsizetype size() const { return m_elements.size(); }
    qsizetype count() const { return m_elements.size(); }
    bool isEmpty() const { return m_elements.isEmpty(); }
    const T& at(qsizetype i) const { return m_elements.at(i); }
    const T& operator[](qsizetype i) const { return m_elements.at(i); }
    const T& first() const { return m_elements.first(); }
    const T& last() const { return m_elements.last(); }
    const_iterator begin() const { return m_elements.cbegin(); }
    const_iterator end() const { return m_elements.cend(); }
    const QList<T>& toList() const { return m_elements; }

    bool contains(const Id& id) const { return m_index.contains(id); }
    qsizetype indexOf(const Id& id) const { return m_index.value(id, -1); }
    const T* byId(const Id& id) const
    {
        const qsizetype i = indexOf(id);
        return i < 0 ? nullptr : &m_elements.at(i);
    }
    QList<Id> ids() const
    {
        QList<Id> list;
        list.reserve(m_elements.size());
        for (const auto& element : m_elements)
            list.append(element.id);
        return list;
    }

    // Replaces the element with the same id in place, or appends it.
    void set(const T& element)
    {
        const qsizetype i = indexOf(element.id);
        if (i >= 0)
            m_elements[i] = element;
        else
            appendNew(element);
    }

    // Appends unless an element with the id is present; says whether it did.
    bool appendIfAbsent(const T& element)
    {
        if (contains(element.id))
            return false;
        appendNew(element);
        return true;
    }

    // Inserts at index (clamped), replacing nothing: false when the id is present.
    bool insert(qsizetype index, const T& element)
    {
        if (contains(element.id))
            return false;
        index = std::clamp<qsizetype>(index, 0, m_elements.size());
        if (index == m_elements.size()) {
            appendNew(element);
            return true;
        }
        m_elements.insert(index, element);
        reindexFrom(index);
        return true;
    }

    bool remove(const Id& id)
    {
        const qsizetype i = indexOf(id);
        if (i < 0)
            return false;
        removeAt(i);
        return true;
    }

    void removeAt(qsizetype i)
    {
        m_index.remove(m_elements.at(i).id);
        m_elements.removeAt(i);
        reindexFrom(i);
    }

    template <typename Pred>
    qsizetype removeIf(Pred pred)
    {
        const qsizetype before = m_elements.size();
        m_elements.removeIf(pred);
        if (m_elements.size() != before)
            rebuildIndex();
        return before - m_elements.size();
    }

    void clear()
    {
        m_elements.clear();
        m_index.clear();
    }

    // Changes one element in place; a changed id is kept unique (a clash drops the element).
    template <typename Fn>
    bool update(const Id& id, Fn&& fn)
    {
        const qsizetype i = indexOf(id);
        if (i < 0)
            return false;
        T& element = m_elements[i];
        fn(element);
        if (!(element.id == id)) {
            if (m_index.contains(element.id))
                removeAt(i);
            else
                rebuildIndex();
        }
        return true;
    }

    // Changes every element in place (ids must stay as they are).
    template <typename Fn>
    void updateAll(Fn&& fn)
    {
        for (auto& element : m_elements)
            fn(element);
        rebuildIndex();
    }

    template <typename Pred>
    IdentifiedArray filtered(Pred pred) const
    {
        IdentifiedArray result;
        for (const auto& element : m_elements)
            if (pred(element))
                result.appendNew(element);
        return result;
    }

    template <typename Less>
    void sort(Less less)
    {
        std::stable_sort(m_elements.begin(), m_elements.end(), less);
        rebuildIndex();
    }

    void move(qsizetype from, qsizetype to)
    {
        if (from == to || from < 0 || to < 0 || from >= size() || to >= size())
            return;
        m_elements.move(from, to);
        reindexFrom(std::min(from, to));
    }

    bool operator==(const IdentifiedArray& other) const { return m_elements == other.m_elements; }

private:
    void appendNew(const T& element)
    {
        m_index.insert(element.id, m_elements.size());
        m_elements.append(element);
    }
    void reindexFrom(qsizetype from)
    {
        for (qsizetype i = from; i < m_elements.size(); ++i)
            m_index[m_elements.at(i).id] = i;
    }
    void rebuildIndex()
    {
        m_index.clear();
        m_index.reserve(m_elements.size());
        reindexFrom(0);
    }

    QList<T> m_elements;
    QHash<Id, qsizetype> m_index;
};

template <typename T>
struct JsonCodec<IdentifiedArray<T>> {
    static QJsonValue encode(const IdentifiedArray<T>& values) { return JsonCodec<QList<T>>::encode(values.toList()); }
    static IdentifiedArray<T> decode(const QJsonValue& json)
    {
        const QList<T> list = JsonCodec<QList<T>>::decode(json);
        IdentifiedArray<T> result;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (!result.appendIfAbsent(list.at(i)))
                throw DecodingError(DecodingError::Kind::dataCorrupted, QStringLiteral("[%1]").arg(i),
                                    QStringLiteral("duplicate id"));
        return result;
    }
};
