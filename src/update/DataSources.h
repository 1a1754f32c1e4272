#pragma once
// The data sources and groups the program knows, with their local and server folders.
#include <QString>

#include <optional>
#include <span>

namespace vx {

struct DataSourceEntry {
    QString recordId;
    QString caption;
    QString groupCaption;
    QString groupId;
    QString localFolder;  // below the data-sources folder, with trailing "\"
    QString serverFolder; // below the update location, with trailing "\"
};

std::span<const DataSourceEntry> dataSourceTable();

// The installer's data-source tree (groups and sources, in tree order); the installation-CD
// packager shows the same nodes.
struct InstallerSourceNode {
    QString caption;
    QString recordId;
    bool group = false;
    QString resource;   // sources only: the manifest's resource name
    QString workFile;   // sources only: the manifest's work file name
    QString dataFolder; // sources only: the folder below the data-sources folder, no separator
    qint64 size = 0;    // sources only: the data's size in bytes
};
std::span<const InstallerSourceNode> installerSourceTree();

// The three lookups of the server folder, each by its own key.
std::optional<QString> serverFolderByLocalFolder(const QString& localFolder); // exact name
std::optional<QString> serverFolderByRecordId(const QString& recordId);
std::optional<QString> serverFolderByFolderNoCase(const QString& localFolder); // compared in lower case

} // namespace vx
