// The table of data sources and its lookups.
#include "update/DataSources.h"

#include <gtest/gtest.h>

// Each lookup uses its own column: the local folder (the lower-cased "worldwide tessels\\" finds
// nothing), the record id ("1" has no folder), and the server folder compared without case.
TEST(DataSources, ThreeLookupsEachByItsOwnKey) {
    EXPECT_EQ(vx::dataSourceTable().size(), 6u);
    EXPECT_EQ(vx::serverFolderByLocalFolder("Europe, Middle East and Africa Tessels\\").value(), "EMEA_Tessels\\");
    EXPECT_FALSE(vx::serverFolderByLocalFolder("worldwide tessels\\").has_value());
    EXPECT_EQ(vx::serverFolderByRecordId("3").value(), "US_Tessels\\");
    EXPECT_FALSE(vx::serverFolderByRecordId("1").has_value()); // a group
    EXPECT_EQ(vx::serverFolderByFolderNoCase("PRODUCT PHOTOS\\").value(), "Product_Photos\\");
    EXPECT_FALSE(vx::serverFolderByFolderNoCase("Other\\").has_value());
}
