/*
 * A small value that pairs a page kind with a project id. The constructor that takes a kind is
 * private, so panels come from the named factories or start as the today page. Only project()
 * passes an id; the other kinds leave it empty.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

// The page shown in the main window's detail column.
class Panel {
public:
    // debugDescription() indexes a name table by these values, so adding or moving a case needs
    // the same change there.
    enum class Kind { today, planner, inbox, completed, project, profile, recentlyDeleted, allProjects };

    Panel() = default;
    static Panel today() { return Panel(Kind::today); }
    static Panel planner() { return Panel(Kind::planner); }
    static Panel inbox() { return Panel(Kind::inbox); }
    static Panel completed() { return Panel(Kind::completed); }
    static Panel project(const QString& id) { return Panel(Kind::project, id); }
    static Panel profile() { return Panel(Kind::profile); }
    static Panel recentlyDeleted() { return Panel(Kind::recentlyDeleted); }
    static Panel allProjects() { return Panel(Kind::allProjects); }

    Kind kind() const { return m_kind; }
    // The project's id for a project page; empty otherwise.
    const QString& projectID() const { return m_id; }

    bool operator==(const Panel&) const = default;
    QString debugDescription() const;

private:
    explicit Panel(Kind kind, QString id = QString()) : m_kind(kind), m_id(std::move(id)) {}

    Kind m_kind = Kind::today;
    QString m_id;
};

inline size_t qHash(const Panel& panel, size_t seed = 0) noexcept
{
    seed = qHash(static_cast<int>(panel.kind()), seed);
    // The id is empty for other kinds, so skipping it still gives equal panels equal hashes.
    if (panel.kind() == Panel::Kind::project)
        seed = qHash(panel.projectID(), seed);
    return seed;
}

template <>
struct std::hash<Panel> {
    size_t operator()(const Panel& panel) const noexcept { return qHash(panel); }
};
