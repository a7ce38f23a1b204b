#pragma once

#include "VelCore/Json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

template <typename T>
using IdentifiedIdOf = std::remove_cvref_t<decltype(std::declval<const T&>().id)>;

// An ordered collection unique by `id` with fast lookup by id: the tasks of a
// project or section, and every identified list of the app.
//
// Copies share their storage and an edit copies only what it touches: the
// elements sit in small immutable chunks and the id index in small immutable
// buckets, each shared between copies until written. Changing one element of
// 50,000 copies one chunk and the list of chunk pointers, not the elements, so
// a holder that keeps a copy does not make the next edit cost a full copy.
//
// Each element carries an ordering label that grows along the array; the index
// maps an id to its label, so positions can move (insertions, removals) without
// rewriting the index. A label's position is found by binary search over the
// chunks' first labels, then within the chunk.
//
// The index keeps no copy of the ids: an entry is the id's 64-bit hash and its
// element's label, sorted by hash within its bucket, and a lookup confirms a
// matching hash against the element's own id (16 bytes an id instead of a
// hash node holding the id).
template <typename T>
class IdentifiedArray {
    using Label = std::int64_t;
    static constexpr qsizetype chunkFill = 64; // elements per chunk when building
    static constexpr qsizetype chunkMax = 128; // a chunk above this splits in two
    static constexpr Label labelGap = Label(1) << 20;
    static constexpr int bucketLoad = 128; // ids per index bucket, on average

public:
    using Id = IdentifiedIdOf<T>;
    using value_type = T;

private:
    struct Chunk {
        std::vector<T> items;
        std::vector<Label> labels;
    };
    struct Slot {
        std::shared_ptr<const Chunk> chunk;
        qsizetype start = 0;
        Label firstLabel = 0;
    };
    using Slots = std::vector<Slot>;
    struct Entry {
        std::uint64_t hash;
        Label label;
    };
    using Bucket = std::vector<Entry>; // sorted by hash
    struct Index {
        std::vector<std::shared_ptr<const Bucket>> buckets;
        int bits = 0;
    };

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;

        reference operator*() const { return *m_cur; }
        pointer operator->() const { return m_cur; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++()
        {
            ++m_pos;
            if (++m_cur == m_chunkEnd && m_slot + 1 < m_parts->size())
                enter(m_slot + 1, 0);
            return *this;
        }
        const_iterator operator++(int)
        {
            auto copy = *this;
            ++*this;
            return copy;
        }
        const_iterator& operator--() { return *this += -1; }
        const_iterator operator--(int)
        {
            auto copy = *this;
            --*this;
            return copy;
        }
        const_iterator& operator+=(difference_type n)
        {
            seek(m_pos + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_pos - b.m_pos; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_pos == b.m_pos; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_pos <=> b.m_pos; }

    private:
        friend class IdentifiedArray;
        const_iterator(const Slots* parts, qsizetype pos) : m_parts(parts) { seek(pos); }
        void enter(size_t slot, qsizetype offset)
        {
            m_slot = slot;
            const auto& items = (*m_parts)[slot].chunk->items;
            m_cur = items.data() + offset;
            m_chunkEnd = items.data() + items.size();
        }
        void seek(qsizetype pos)
        {
            m_pos = pos;
            if (!m_parts || m_parts->empty()) {
                m_cur = m_chunkEnd = nullptr;
                return;
            }
            const size_t slot = IdentifiedArray::slotAt(*m_parts, pos);
            enter(slot, pos - (*m_parts)[slot].start);
        }

        const Slots* m_parts = nullptr;
        size_t m_slot = 0;
        const T* m_cur = nullptr;
        const T* m_chunkEnd = nullptr;
        qsizetype m_pos = 0;
    };
    using iterator = const_iterator;

    IdentifiedArray() = default;
    // Keeps the first element of each id.
    IdentifiedArray(std::initializer_list<T> elements) : IdentifiedArray(QList<T>(elements)) {}
    explicit IdentifiedArray(const QList<T>& elements) { buildUnique(elements); }
    // Takes the elements of a list no one else shares instead of copying them.
    explicit IdentifiedArray(QList<T>&& elements)
    {
        if (elements.isDetached())
            buildUnique(elements);
        else
            buildUnique(std::as_const(elements));
        elements = QList<T>();
    }
    // The elements at `order`'s positions, in that order (each position once).
    IdentifiedArray(QList<T>&& elements, const std::vector<qsizetype>& order)
    {
        Q_ASSERT(static_cast<qsizetype>(order.size()) == elements.size());
        const auto at = [&order](qsizetype k) { return order[static_cast<size_t>(k)]; };
        if (elements.isDetached())
            buildUnique(elements, at);
        else
            buildUnique(std::as_const(elements), at);
        elements = QList<T>();
    }

    // Lays out elements straight into the array's chunks as they come (rows
    // of a store, say), so that no list of all of them is held beside the
    // array and each element is moved at most once after it is made.
    class Builder {
    public:
        void append(T&& element) { emplace() = std::move(element); }
        // A default element appended, to be filled in place.
        T& emplace()
        {
            if (m_chunks.empty() || static_cast<qsizetype>(m_chunks.back()->items.size()) == chunkFill) {
                m_chunks.push_back(std::make_shared<Chunk>());
                m_chunks.back()->items.reserve(static_cast<size_t>(chunkFill));
            }
            ++m_size;
            return m_chunks.back()->items.emplace_back();
        }
        qsizetype size() const { return m_size; }

        // The array of the appended elements, in `order` when it is given (the
        // positions of the elements in the wanted order, each once). A later
        // element of an id already laid out is dropped.
        IdentifiedArray take(std::vector<qsizetype> order = {}) &&
        {
            Q_ASSERT(order.empty() || static_cast<qsizetype>(order.size()) == m_size);
            IdentifiedArray array;
            // Indexed first, in the order the elements were made (their ids
            // lie in memory in that order), each under the label of its place.
            std::vector<qsizetype> place;
            if (!order.empty()) {
                place.resize(order.size());
                for (size_t k = 0; k < order.size(); ++k)
                    place[size_t(order[k])] = static_cast<qsizetype>(k);
            }
            if (array.indexChunks(m_chunks, m_size, place)) {
                if (!order.empty())
                    permute(order);
                array.adopt(std::move(m_chunks), m_size);
            } else {
                // Repeated ids: laid out again keeping the first of each.
                if (!order.empty())
                    permute(order);
                QList<T> all;
                all.reserve(m_size);
                for (const auto& chunk : m_chunks)
                    for (T& element : chunk->items)
                        all.append(std::move(element));
                array = IdentifiedArray(std::move(all));
            }
            m_chunks.clear();
            m_size = 0;
            return array;
        }

    private:
        T& at(qsizetype i)
        {
            return m_chunks[static_cast<size_t>(i / chunkFill)]->items[static_cast<size_t>(i % chunkFill)];
        }
        // Position k takes the element from position order[k]: each element
        // moves once along its cycle of the permutation. A cycle's positions
        // are listed first, so that the elements ahead are fetched from
        // memory while the current one moves.
        void permute(std::vector<qsizetype>& order)
        {
            constexpr size_t ahead = 8;
            const auto n = static_cast<qsizetype>(order.size());
            std::vector<qsizetype> cycle;
            for (qsizetype start = 0; start < n; ++start) {
                if (order[size_t(start)] < 0 || order[size_t(start)] == start)
                    continue;
                cycle.clear();
                for (qsizetype i = start; order[size_t(i)] >= 0;) {
                    cycle.push_back(i);
                    const qsizetype from = order[size_t(i)];
                    order[size_t(i)] = -1;
                    i = from;
                }
                T held = std::move(at(cycle.front()));
                for (size_t j = 0; j + 1 < cycle.size(); ++j) {
                    if (j + 1 + ahead < cycle.size())
                        prefetch(&at(cycle[j + 1 + ahead]));
                    at(cycle[j]) = std::move(at(cycle[j + 1]));
                }
                at(cycle.back()) = std::move(held);
            }
        }
        static void prefetch(const T* element)
        {
            const auto* bytes = reinterpret_cast<const char*>(element);
            for (size_t offset = 0; offset < sizeof(T); offset += 64)
                __builtin_prefetch(bytes + offset);
        }

        std::vector<std::shared_ptr<Chunk>> m_chunks;
        qsizetype m_size = 0;
    };

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const T& at(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < m_size);
        const Slot& slot = (*m_slots)[slotAt(*m_slots, i)];
        return slot.chunk->items[static_cast<size_t>(i - slot.start)];
    }
    const T& operator[](qsizetype i) const { return at(i); }
    const T& first() const { return m_slots->front().chunk->items.front(); }
    const T& last() const { return m_slots->back().chunk->items.back(); }
    const_iterator begin() const { return const_iterator(m_slots.get(), 0); }
    const_iterator end() const { return const_iterator(m_slots.get(), m_size); }
    QList<T> toList() const { return QList<T>(begin(), end()); }

    bool contains(const Id& id) const { return indexOf(id) >= 0; }
    qsizetype indexOf(const Id& id) const { return find(id, std::nullopt); }
    const T* byId(const Id& id) const
    {
        const qsizetype i = indexOf(id);
        return i < 0 ? nullptr : &at(i);
    }
    QList<Id> ids() const
    {
        QList<Id> list;
        list.reserve(m_size);
        for (const auto& element : *this)
            list.append(element.id);
        return list;
    }

    // Replaces the element with the same id in place, or appends it.
    void set(const T& element)
    {
        const qsizetype i = indexOf(element.id);
        if (i >= 0)
            mutableAt(i) = element;
        else
            insertNew(m_size, element);
    }

    // Appends unless an element with the id is present; says whether it did.
    bool appendIfAbsent(const T& element)
    {
        if (contains(element.id))
            return false;
        insertNew(m_size, element);
        return true;
    }

    // Inserts at index (clamped), replacing nothing: false when the id is present.
    bool insert(qsizetype index, const T& element)
    {
        if (contains(element.id))
            return false;
        insertNew(std::clamp<qsizetype>(index, 0, m_size), element);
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
        Q_ASSERT(i >= 0 && i < m_size);
        Slots& parts = mutableSlots();
        const size_t s = slotAt(parts, i);
        Chunk& chunk = mutableChunk(parts[s]);
        const auto offset = static_cast<size_t>(i - parts[s].start);
        indexRemove(chunk.items[offset].id, chunk.labels[offset]);
        chunk.items.erase(chunk.items.begin() + static_cast<std::ptrdiff_t>(offset));
        chunk.labels.erase(chunk.labels.begin() + static_cast<std::ptrdiff_t>(offset));
        const bool emptied = chunk.items.empty();
        if (emptied)
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(s));
        else
            parts[s].firstLabel = chunk.labels.front();
        for (size_t k = emptied ? s : s + 1; k < parts.size(); ++k)
            --parts[k].start;
        --m_size;
        if (m_size == 0)
            clear();
    }

    template <typename Pred>
    qsizetype removeIf(Pred pred)
    {
        std::vector<T> kept;
        kept.reserve(static_cast<size_t>(m_size));
        for (const auto& element : *this)
            if (!pred(element))
                kept.push_back(element);
        const qsizetype removed = m_size - static_cast<qsizetype>(kept.size());
        if (removed > 0)
            build(std::move(kept));
        return removed;
    }

    void clear()
    {
        m_slots.reset();
        m_index.reset();
        m_size = 0;
    }

    // Changes one element in place; a changed id is kept unique (a clash drops the element).
    template <typename Fn>
    bool update(const Id& id, Fn&& fn)
    {
        const qsizetype i = indexOf(id);
        if (i < 0)
            return false;
        const Label label = labelAtPosition(i);
        T& element = mutableAt(i);
        fn(element);
        if (!(element.id == id)) {
            const Id changed = element.id;
            if (find(changed, label) >= 0) {
                element.id = id; // dropped with its own index entry, the other keeps its own
                removeAt(i);
            } else {
                indexRemove(id, label);
                indexInsert(changed, label);
            }
        }
        return true;
    }

    // Changes every element in place (ids must stay as they are).
    template <typename Fn>
    void updateAll(Fn&& fn)
    {
        if (isEmpty())
            return;
        Slots& parts = mutableSlots();
        for (auto& slot : parts)
            for (auto& element : mutableChunk(slot).items)
                fn(element);
        rebuildIndex();
    }

    template <typename Pred>
    IdentifiedArray filtered(Pred pred) const
    {
        std::vector<T> kept;
        if (m_slots)
            for (const Slot& slot : *m_slots)
                for (const T& element : slot.chunk->items)
                    if (pred(element))
                        kept.push_back(element);
        IdentifiedArray result;
        result.build(std::move(kept));
        return result;
    }

    template <typename Less>
    void sort(Less less)
    {
        std::vector<T> all(begin(), end());
        std::stable_sort(all.begin(), all.end(), less);
        build(std::move(all));
    }

    void move(qsizetype from, qsizetype to)
    {
        if (from == to || from < 0 || to < 0 || from >= size() || to >= size())
            return;
        const T element = at(from);
        removeAt(from);
        insertNew(to, element);
    }

    // Equal elements in equal order. Arrays that share chunks compare those by pointer.
    bool operator==(const IdentifiedArray& other) const
    {
        if (m_size != other.m_size)
            return false;
        if (m_slots == other.m_slots)
            return true;
        const Slots& a = *m_slots;
        const Slots& b = *other.m_slots;
        size_t i = 0;
        size_t j = 0;
        size_t ai = 0;
        size_t bj = 0;
        while (i < a.size() && j < b.size()) {
            const Chunk& ca = *a[i].chunk;
            const Chunk& cb = *b[j].chunk;
            if (ai == 0 && bj == 0 && (a[i].chunk == b[j].chunk || ca.items == cb.items)) {
                ++i;
                ++j;
                continue;
            }
            // Chunks cut at different places: walk element by element to the next common cut.
            while (ai < ca.items.size() && bj < cb.items.size()) {
                if (!(ca.items[ai] == cb.items[bj]))
                    return false;
                ++ai;
                ++bj;
            }
            if (ai == ca.items.size()) {
                ++i;
                ai = 0;
            }
            if (bj == cb.items.size()) {
                ++j;
                bj = 0;
            }
        }
        return true;
    }

    // Whether both arrays hold the very same storage (a copy not written since).
    bool sharesStorageWith(const IdentifiedArray& other) const { return m_slots == other.m_slots; }

    // The positions whose elements differ from `before`'s, in order, when this array is `before`
    // with at most `limit` elements changed in place (same ids at the same positions); none when
    // it is not (an element added, removed or moved, or more changed). Chunks still shared with
    // `before` are skipped unread, so a few edits of a large copy cost about one chunk each.
    std::optional<std::vector<qsizetype>> changedPositions(const IdentifiedArray& before, qsizetype limit) const
    {
        std::vector<qsizetype> changed;
        if (m_size != before.m_size)
            return std::nullopt;
        if (m_slots == before.m_slots || m_size == 0)
            return changed;
        const Slots& a = *m_slots;
        const Slots& b = *before.m_slots;
        if (a.size() != b.size())
            return std::nullopt;
        for (size_t s = 0; s < a.size(); ++s) {
            if (a[s].chunk == b[s].chunk && a[s].start == b[s].start)
                continue;
            const Chunk& ca = *a[s].chunk;
            const Chunk& cb = *b[s].chunk;
            if (a[s].start != b[s].start || ca.items.size() != cb.items.size())
                return std::nullopt;
            for (size_t k = 0; k < ca.items.size(); ++k) {
                if (!(ca.items[k].id == cb.items[k].id))
                    return std::nullopt;
                if (ca.items[k] == cb.items[k])
                    continue;
                if (static_cast<qsizetype>(changed.size()) == limit)
                    return std::nullopt;
                changed.push_back(a[s].start + static_cast<qsizetype>(k));
            }
        }
        return changed;
    }

    // What differs from `before`, by id: elements edited in place, added, moved (to another
    // place, possibly edited too) and removed, each in this array's order (`removed` in
    // `before`'s). `appendedOnly`: every added element lies after every element of `before`.
    struct Difference {
        std::vector<Id> changed;
        std::vector<Id> added;
        std::vector<Id> moved;
        std::vector<Id> removed;
        bool appendedOnly = true;
        bool isEmpty() const { return changed.empty() && added.empty() && moved.empty() && removed.empty(); }
        qsizetype size() const { return qsizetype(changed.size() + added.size() + moved.size() + removed.size()); }
    };

    // The difference from `before` when at most `limit` elements differ; none otherwise (or
    // when the two arrays share no storage, as a fresh load). Chunks still shared with `before`
    // are skipped unread, so a few writes to a large copy cost about one chunk each.
    std::optional<Difference> differenceFrom(const IdentifiedArray& before, qsizetype limit) const
    {
        Difference difference;
        if (m_slots == before.m_slots || (m_size == 0 && before.m_size == 0))
            return difference;
        static const Slots none;
        const Slots& a = m_slots ? *m_slots : none;
        const Slots& b = before.m_slots ? *before.m_slots : none;
        // A write touches at most a chunk (or a split pair) on each side.
        const size_t cap = size_t(4 * chunkMax * (limit + 1));
        struct Run {
            std::vector<std::pair<const T*, Label>> items;
            void take(const Chunk& chunk)
            {
                for (size_t k = 0; k < chunk.items.size(); ++k)
                    items.emplace_back(&chunk.items[k], chunk.labels[k]);
            }
        };
        Run ra;
        Run rb;
        const std::optional<Label> lastBefore =
            before.m_size ? std::optional<Label>(b.back().chunk->labels.back()) : std::nullopt;
        auto flush = [&]() -> bool {
            if (ra.items.empty() && rb.items.empty())
                return true;
            QHash<Id, std::pair<const T*, Label>> old;
            old.reserve(qsizetype(rb.items.size()));
            for (const auto& item : rb.items)
                old.insert(item.first->id, item);
            for (const auto& [element, label] : ra.items) {
                const auto found = old.constFind(element->id);
                if (found != old.constEnd()) {
                    if (found->second != label)
                        difference.moved.push_back(element->id);
                    else if (!(*found->first == *element))
                        difference.changed.push_back(element->id);
                } else if (before.contains(element->id)) {
                    difference.moved.push_back(element->id);
                } else {
                    difference.added.push_back(element->id);
                    if (lastBefore && label <= *lastBefore)
                        difference.appendedOnly = false;
                }
            }
            QSet<Id> inA;
            for (const auto& item : ra.items)
                inA.insert(item.first->id);
            for (const auto& item : rb.items)
                if (!inA.contains(item.first->id) && !contains(item.first->id))
                    difference.removed.push_back(item.first->id);
            ra.items.clear();
            rb.items.clear();
            return difference.size() <= limit;
        };
        size_t i = 0;
        size_t j = 0;
        while (i < a.size() || j < b.size()) {
            if (i < a.size() && j < b.size() && a[i].chunk == b[j].chunk) {
                if (!flush())
                    return std::nullopt;
                ++i;
                ++j;
                continue;
            }
            // Shared chunks sit in label order on both sides: the side behind catches up.
            const bool takeA = j == b.size() || (i < a.size() && a[i].firstLabel <= b[j].firstLabel);
            const bool takeB = i == a.size() || (j < b.size() && b[j].firstLabel <= a[i].firstLabel);
            if (takeA)
                ra.take(*a[i++].chunk);
            if (takeB)
                rb.take(*b[j++].chunk);
            if (ra.items.size() + rb.items.size() > cap)
                return std::nullopt;
        }
        if (!flush())
            return std::nullopt;
        return difference;
    }

private:
    static size_t slotAt(const Slots& parts, qsizetype pos)
    {
        auto it = std::upper_bound(parts.begin(), parts.end(), pos,
                                   [](qsizetype p, const Slot& slot) { return p < slot.start; });
        return it == parts.begin() ? 0 : static_cast<size_t>(std::distance(parts.begin(), it) - 1);
    }

    static std::uint64_t hashOf(const Id& id)
    {
        return static_cast<std::uint64_t>(qHash(id)) * 0x9E3779B97F4A7C15ull;
    }

    // The bucket of a hash: its top bits.
    static size_t bucketFor(std::uint64_t hash, int bits)
    {
        return bits == 0 ? 0 : static_cast<size_t>(hash >> (64 - bits));
    }

    static typename Bucket::const_iterator firstOf(const Bucket& bucket, std::uint64_t hash)
    {
        return std::lower_bound(bucket.begin(), bucket.end(), hash,
                                [](const Entry& entry, std::uint64_t h) { return entry.hash < h; });
    }

    // The position of the element with the id, -1 when none; the element
    // under `except` does not count.
    qsizetype find(const Id& id, std::optional<Label> except) const
    {
        if (!m_index)
            return -1;
        const std::uint64_t hash = hashOf(id);
        const Bucket& bucket = *m_index->buckets[bucketFor(hash, m_index->bits)];
        for (auto it = firstOf(bucket, hash); it != bucket.end() && it->hash == hash; ++it) {
            if (except && it->label == *except)
                continue;
            const qsizetype pos = positionOf(it->label);
            if (at(pos).id == id)
                return pos;
        }
        return -1;
    }

    qsizetype positionOf(Label label) const
    {
        const Slots& parts = *m_slots;
        auto it = std::upper_bound(parts.begin(), parts.end(), label,
                                   [](Label l, const Slot& slot) { return l < slot.firstLabel; });
        const Slot& slot = *(it == parts.begin() ? it : std::prev(it));
        const auto& labels = slot.chunk->labels;
        const auto at = std::lower_bound(labels.begin(), labels.end(), label);
        return slot.start + std::distance(labels.begin(), at);
    }

    Slots& mutableSlots()
    {
        if (!m_slots)
            m_slots = std::make_shared<Slots>();
        else if (m_slots.use_count() != 1)
            m_slots = std::make_shared<Slots>(*m_slots);
        return const_cast<Slots&>(*m_slots);
    }

    static Chunk& mutableChunk(Slot& slot)
    {
        if (slot.chunk.use_count() != 1)
            slot.chunk = std::make_shared<Chunk>(*slot.chunk);
        return const_cast<Chunk&>(*slot.chunk);
    }

    T& mutableAt(qsizetype i)
    {
        Slots& parts = mutableSlots();
        Slot& slot = parts[slotAt(parts, i)];
        return mutableChunk(slot).items[static_cast<size_t>(i - slot.start)];
    }

    Bucket& mutableBucket(std::uint64_t hash)
    {
        if (!m_index)
            m_index = std::make_shared<Index>(Index{{std::make_shared<Bucket>()}, 0});
        else if (m_index.use_count() != 1)
            m_index = std::make_shared<Index>(*m_index);
        auto& index = const_cast<Index&>(*m_index);
        auto& bucket = index.buckets[bucketFor(hash, index.bits)];
        if (bucket.use_count() != 1)
            bucket = std::make_shared<Bucket>(*bucket);
        return const_cast<Bucket&>(*bucket);
    }

    // The id must not be indexed already.
    void indexInsert(const Id& id, Label label)
    {
        const std::uint64_t hash = hashOf(id);
        Bucket& bucket = mutableBucket(hash);
        const auto at = std::upper_bound(bucket.begin(), bucket.end(), hash,
                                         [](std::uint64_t h, const Entry& entry) { return h < entry.hash; });
        bucket.insert(at, Entry{hash, label});
    }

    // The entry of the id's element under `label`.
    void indexRemove(const Id& id, Label label)
    {
        const std::uint64_t hash = hashOf(id);
        Bucket& bucket = mutableBucket(hash);
        for (auto it = firstOf(bucket, hash); it != bucket.end() && it->hash == hash; ++it) {
            if (it->label == label) {
                bucket.erase(it);
                return;
            }
        }
    }

    static int bitsFor(qsizetype size)
    {
        const auto buckets = static_cast<std::uint64_t>(std::max<qsizetype>(1, size / bucketLoad));
        return std::bit_width(buckets) - 1;
    }

    // Makes the array's index of items sorted by hash (`hash(item)`), each
    // the entry `entry(item)` gives (none: left out); a bucket is a run of
    // them, as a bucket is the top bits of the hash.
    template <typename Item, typename HashOf, typename EntryOf>
    void installIndex(int bits, const std::vector<Item>& sorted, HashOf hash, EntryOf entry)
    {
        const size_t count = size_t(1) << bits;
        auto index = std::make_shared<Index>();
        index->bits = bits;
        index->buckets.reserve(count);
        size_t from = 0;
        for (size_t b = 0; b < count; ++b) {
            size_t to = from;
            while (to < sorted.size() && bucketFor(hash(sorted[to]), bits) == b)
                ++to;
            auto bucket = std::make_shared<Bucket>();
            bucket->reserve(to - from);
            for (size_t i = from; i < to; ++i)
                if (const std::optional<Entry> e = entry(sorted[i]))
                    bucket->push_back(*e);
            index->buckets.push_back(std::move(bucket));
            from = to;
        }
        m_index = std::move(index);
    }

    static void sortByHash(std::vector<Entry>& entries)
    {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    }

    void rebuildIndex()
    {
        std::vector<Entry> entries;
        entries.reserve(static_cast<size_t>(m_size));
        if (m_slots)
            for (const Slot& slot : *m_slots)
                for (size_t k = 0; k < slot.chunk->items.size(); ++k)
                    entries.push_back(Entry{hashOf(slot.chunk->items[k].id), slot.chunk->labels[k]});
        sortByHash(entries);
        installIndex(
            bitsFor(m_size), entries, [](const Entry& e) { return e.hash; },
            [](const Entry& e) { return std::optional<Entry>(e); });
    }

    // The hashes of `count` elements (element(i) gives the i-th) with their
    // positions, sorted by hash, then position; `repeated` says for each
    // whether an earlier one has its id.
    template <typename ElementAt>
    static std::vector<std::pair<std::uint64_t, qsizetype>> hashesMarkingRepeats(qsizetype count, ElementAt element,
                                                                               std::vector<bool>& repeated)
    {
        std::vector<std::pair<std::uint64_t, qsizetype>> sorted(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i)
            sorted[size_t(i)] = {hashOf(element(i).id), i};
        std::sort(sorted.begin(), sorted.end());
        repeated.assign(static_cast<size_t>(count), false);
        for (size_t g = 0; g < sorted.size();) {
            size_t e = g + 1;
            while (e < sorted.size() && sorted[e].first == sorted[g].first)
                ++e;
            // Equal hashes, in the elements' order: each compared with the earlier ones kept.
            for (size_t x = g + 1; x < e; ++x)
                for (size_t y = g; y < x; ++y)
                    if (!repeated[size_t(sorted[y].second)] && element(sorted[y].second).id == element(sorted[x].second).id) {
                        repeated[size_t(sorted[x].second)] = true;
                        break;
                    }
            g = e;
        }
        return sorted;
    }

    // Lays out the first element of each id in one pass, the index made from
    // the hashes taken for finding repeated ids: no second list of the
    // elements. From a list that is not const the elements are moved.
    template <typename List, typename At = std::identity>
    void buildUnique(List& elements, At at = {})
    {
        clear();
        if (elements.isEmpty())
            return;
        std::vector<bool> repeated;
        const std::vector<std::pair<std::uint64_t, qsizetype>> hashes =
            hashesMarkingRepeats(elements.size(), [&](qsizetype i) -> const T& { return elements[at(i)]; }, repeated);
        std::vector<Label> labels(hashes.size());
        auto parts = std::make_shared<Slots>();
        parts->reserve(static_cast<size_t>(elements.size() / chunkFill + 1));
        std::shared_ptr<Chunk> chunk;
        qsizetype count = 0;
        qsizetype chunkStart = 0;
        Label label = 0;
        auto flush = [&] {
            const Label first = chunk->labels.front();
            parts->push_back(Slot{std::move(chunk), chunkStart, first});
            chunkStart = count;
        };
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (repeated[size_t(i)])
                continue; // a later element of an id already laid out
            auto& element = elements[at(i)];
            labels[size_t(i)] = label;
            if (!chunk) {
                chunk = std::make_shared<Chunk>();
                const auto room = static_cast<size_t>(std::min(chunkFill, elements.size() - i));
                chunk->items.reserve(room);
                chunk->labels.reserve(room);
            }
            if constexpr (std::is_const_v<List>)
                chunk->items.push_back(element);
            else
                chunk->items.push_back(std::move(element));
            chunk->labels.push_back(label);
            label += labelGap;
            ++count;
            if (static_cast<qsizetype>(chunk->items.size()) == chunkFill)
                flush();
        }
        if (chunk)
            flush();
        m_slots = std::move(parts);
        m_size = count;
        installIndex(
            bitsFor(count), hashes, [](const auto& h) { return h.first; },
            [&](const auto& h) {
                return repeated[size_t(h.second)] ? std::nullopt
                                                  : std::optional<Entry>(Entry{h.first, labels[size_t(h.second)]});
            });
    }

    // Indexes the elements of full chunks (the last may be partly filled),
    // element k under the label of place[k] (of k itself when place is
    // empty); false, with nothing changed, when an id repeats.
    bool indexChunks(const std::vector<std::shared_ptr<Chunk>>& chunks, qsizetype size, const std::vector<qsizetype>& place)
    {
        if (size == 0) {
            m_index.reset();
            return true;
        }
        const auto element = [&chunks](qsizetype k) -> const T& {
            return chunks[static_cast<size_t>(k / chunkFill)]->items[static_cast<size_t>(k % chunkFill)];
        };
        std::vector<bool> repeated;
        const std::vector<std::pair<std::uint64_t, qsizetype>> hashes = hashesMarkingRepeats(size, element, repeated);
        if (std::find(repeated.begin(), repeated.end(), true) != repeated.end())
            return false;
        installIndex(
            bitsFor(size), hashes, [](const auto& h) { return h.first; },
            [&place](const auto& h) {
                const qsizetype k = h.second;
                return std::optional<Entry>(Entry{h.first, Label(place.empty() ? k : place[size_t(k)]) * labelGap});
            });
        return true;
    }

    // Takes full chunks (the last may be partly filled) as the array's
    // storage, evenly labelled along it, beside the index made for them.
    void adopt(std::vector<std::shared_ptr<Chunk>>&& chunks, qsizetype size)
    {
        m_slots.reset();
        m_size = 0;
        if (size == 0)
            return;
        auto parts = std::make_shared<Slots>();
        parts->reserve(chunks.size());
        qsizetype start = 0;
        for (auto& chunk : chunks) {
            const auto filled = static_cast<qsizetype>(chunk->items.size());
            chunk->labels.resize(size_t(filled));
            for (qsizetype i = 0; i < filled; ++i)
                chunk->labels[size_t(i)] = Label(start + i) * labelGap;
            const Label first = chunk->labels.front();
            parts->push_back(Slot{std::move(chunk), start, first});
            start += filled;
        }
        chunks.clear();
        m_slots = std::move(parts);
        m_size = size;
    }

    // Lays out unique elements afresh, evenly labelled.
    void build(std::vector<T> elements)
    {
        clear();
        if (elements.empty())
            return;
        auto parts = std::make_shared<Slots>();
        parts->reserve(elements.size() / chunkFill + 1);
        Label label = 0;
        for (size_t i = 0; i < elements.size(); i += static_cast<size_t>(chunkFill)) {
            auto chunk = std::make_shared<Chunk>();
            const size_t end = std::min(elements.size(), i + static_cast<size_t>(chunkFill));
            chunk->items.reserve(end - i);
            chunk->labels.reserve(end - i);
            for (size_t k = i; k < end; ++k) {
                chunk->items.push_back(std::move(elements[k]));
                chunk->labels.push_back(label);
                label += labelGap;
            }
            const Label first = chunk->labels.front();
            parts->push_back(Slot{std::move(chunk), static_cast<qsizetype>(i), first});
        }
        m_slots = std::move(parts);
        m_size = static_cast<qsizetype>(elements.size());
        rebuildIndex();
    }

    void relabel()
    {
        std::vector<T> all(begin(), end());
        build(std::move(all));
    }

    // Inserts an element whose id is absent at position `pos` (0…size).
    void insertNew(qsizetype pos, const T& element)
    {
        if (m_size == 0) {
            build(std::vector<T>{element});
            return;
        }
        Label label;
        if (pos == m_size) {
            label = m_slots->back().chunk->labels.back() + labelGap;
        } else {
            const Label next = labelAtPosition(pos);
            const Label prev = pos == 0 ? next - 2 * labelGap : labelAtPosition(pos - 1);
            if (next - prev < 2) {
                relabel();
                insertNew(pos, element);
                return;
            }
            label = prev + (next - prev) / 2;
        }
        Slots& parts = mutableSlots();
        const size_t s = pos == m_size ? parts.size() - 1 : slotAt(parts, pos);
        Chunk& chunk = mutableChunk(parts[s]);
        const auto offset = static_cast<std::ptrdiff_t>(pos - parts[s].start);
        chunk.items.insert(chunk.items.begin() + offset, element);
        chunk.labels.insert(chunk.labels.begin() + offset, label);
        parts[s].firstLabel = chunk.labels.front();
        for (size_t k = s + 1; k < parts.size(); ++k)
            ++parts[k].start;
        if (static_cast<qsizetype>(chunk.items.size()) > chunkMax) {
            const auto half = static_cast<std::ptrdiff_t>(chunk.items.size() / 2);
            auto tail = std::make_shared<Chunk>();
            tail->items.assign(std::make_move_iterator(chunk.items.begin() + half),
                               std::make_move_iterator(chunk.items.end()));
            tail->labels.assign(chunk.labels.begin() + half, chunk.labels.end());
            chunk.items.erase(chunk.items.begin() + half, chunk.items.end());
            chunk.labels.erase(chunk.labels.begin() + half, chunk.labels.end());
            const Slot tailSlot{tail, parts[s].start + half, tail->labels.front()};
            parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(s) + 1, tailSlot);
        }
        ++m_size;
        if (bitsFor(m_size) > m_index->bits + 1)
            rebuildIndex();
        else
            indexInsert(element.id, label);
    }

    Label labelAtPosition(qsizetype pos) const
    {
        const Slot& slot = (*m_slots)[slotAt(*m_slots, pos)];
        return slot.chunk->labels[static_cast<size_t>(pos - slot.start)];
    }

    std::shared_ptr<const Slots> m_slots;
    std::shared_ptr<const Index> m_index;
    qsizetype m_size = 0;
};

template <typename T>
struct JsonCodec<IdentifiedArray<T>> {
    static QJsonValue encode(const IdentifiedArray<T>& values)
    {
        QJsonArray array;
        for (const auto& value : values)
            array.append(JsonCodec<T>::encode(value));
        return array;
    }
    static IdentifiedArray<T> decode(const QJsonValue& json)
    {
        const QList<T> list = JsonCodec<QList<T>>::decode(json);
        QHash<IdentifiedIdOf<T>, bool> seen;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (seen.contains(list.at(i).id))
                throw DecodingError(DecodingError::Kind::dataCorrupted, QStringLiteral("[%1]").arg(i),
                                    QStringLiteral("duplicate id"));
            seen.insert(list.at(i).id, true);
        }
        return IdentifiedArray<T>(list);
    }
};
