/*
 * Makes the store of a project page for tests: built-in lists from their fixed values, others from
 * the database.
 */
#include "ProjectTestSupport.h"

namespace ProjectTest {

arch::Store<ProjectFeature> PageFixture::page(const QString& id)
{
    if (ProjectFeature::isBuiltInList(id))
        return storeOf<ProjectFeature>(ProjectFeature::State(id, Project::fromBaseProjectID(id), false));
    return storeOf<ProjectFeature>(ProjectFeature::State(*wait(db->fetchProject(id))));
}

} // namespace ProjectTest
