/*
 * Inserts one task into a database file under the test root and fetches it back.
 */
#include "Data/SwiftData/Schema/SDArea.h"
#include "Data/SwiftData/Schema/SDTaskDo.h"
#include "Data/SwiftData/SwiftDataManager/ModelActorDatabase.h"

#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(Schema, Builds)
{
    ModelConfiguration config;
    config.path = TestSupport::testRoot() + QStringLiteral("/a.sqlite");
    ModelActorDatabase db(config);
    SDSchemaV1::SDTaskDo t;
    t.id = QStringLiteral("A");
    QCoro::waitFor(db.insert(t));
    auto rows = QCoro::waitFor(db.fetch<SDSchemaV1::SDTaskDo>());
    // Stops the test here if the count is wrong, so the row below exists when it is read.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], t);
}
