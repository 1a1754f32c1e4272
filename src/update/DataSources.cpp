#include "DataSources.h"

#include <array>

namespace vx {

std::span<const DataSourceEntry> dataSourceTable() {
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

std::optional<QString> serverFolderByFolderNoCase(const QString& localFolder) {
    const QString key = localFolder.toLower();
    for (const auto& e : dataSourceTable())
        if (e.localFolder.toLower() == key)
            return e.serverFolder;
    return std::nullopt;
}

} // namespace vx
