/*
 * Holds two fixed tables, each built once on first call and handed out as a span: the data sources
 * with their local and server folders, and the installer's tree of groups and sources. A source's
 * groupId matches the recordId of a group node in the tree; for example, Worldwide's group "1" is
 * the Tessels node. The three lookups scan the source table in order and return the server folder
 * of the first match.
 */
#include "DataSources.h"

#include <array>

namespace vx {

std::span<const DataSourceEntry> dataSourceTable() {
    // A function-local static is built on first call and lives until exit, so the returned span
    // never dangles.
    static const std::array<DataSourceEntry, 6> table{{
        {"2", "Worldwide", "Tessels", "1", "Worldwide Tessels\\", "Worldwide_Tessels\\"},
        {"3", "U.S.", "Tessels", "1", "U.S. Tessels\\", "US_Tessels\\"},
        {"4", "Canada English", "Tessels", "1", "Canada English Tessels\\", "Canada_English_Tessels\\"},
        {"5", "Europe, Middle East and Africa", "Tessels", "1", "Europe, Middle East and Africa Tessels\\",
         "EMEA_Tessels\\"},
        {"9", "Worldwide Product Data Sheets", "Product Data Sheets", "8", "Worldwide Product Data Sheets\\",
         "Worldwide_Product_Data_Sheets\\"},
        {"7", "Product Photos", "Product Photo Library", "6", "Product Photos\\", "Product_Photos\\"},
    }};
    return table;
}

std::span<const InstallerSourceNode> installerSourceTree() {
    // Tree order matters: each group node (group true, empty source fields, size 0) comes directly
    // before its own sources.
    static const std::array<InstallerSourceNode, 9> tree{{
        {"Tessels", "1", true, "", "", "", 0},
        {"Worldwide", "2", false, "WORLDWIDE", "Worldwide.man", "Worldwide Tessels", 157658413},
        {"U.S.", "3", false, "US", "US.man", "U.S. Tessels", 149359273},
        {"Canada English", "4", false, "CANADA", "Canada.man", "Canada English Tessels", 142542532},
        {"Europe, Middle East and Africa", "5", false, "EMEA", "EMEA.man", "Europe, Middle East and Africa Tessels",
         28889468},
        {"Product Data Sheets", "8", true, "", "", "", 0},
        {"Worldwide Product Data Sheets", "9", false, "DATASHEETS", "DataSheets.man", "Worldwide Product Data Sheets",
         28807315},
        {"Product Photo Library", "6", true, "", "", "", 0},
        {"Product Photos", "7", false, "PHOTOS", "Photos.man", "Product Photos", 87217888},
    }};
    return tree;
}

// Exact, case-sensitive match including the trailing backslash: "U.S. Tessels\\" finds
// "US_Tessels\\", while "US Tessels\\" finds nothing.
std::optional<QString> serverFolderByLocalFolder(const QString& localFolder) {
    for (const auto& e : dataSourceTable())
        if (e.localFolder == localFolder)
            return e.serverFolder;
    return std::nullopt;
}

std::optional<QString> serverFolderByRecordId(const QString& recordId) {
    for (const auto& e : dataSourceTable())
        if (e.recordId == recordId)
            return e.serverFolder;
    return std::nullopt;
}

// Both sides are lower-cased, so "u.s. tessels\\" also finds "US_Tessels\\".
std::optional<QString> serverFolderByFolderNoCase(const QString& localFolder) {
    const QString key = localFolder.toLower();
    for (const auto& e : dataSourceTable())
        if (e.localFolder.toLower() == key)
            return e.serverFolder;
    return std::nullopt;
}

} // namespace vx
