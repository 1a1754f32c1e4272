/*
 * Reads the header-footer zip and the catalogue file from the Qt resources; a resource that cannot
 * be opened yields an empty array.
 */
#include "viewer/main/stored/StoredFiles.h"

#include <QFile>

namespace vx::viewer {

namespace {

QByteArray readResource(const char* name) {
    QFile f{QString::fromLatin1(name)};
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QByteArray storedHeaderFooterZip() {
    return readResource(":/stored/HeaderFooter.zip");
}

QByteArray storedCatalogFile() {
    return readResource(":/stored/Catalogs.DAT");
}

} // namespace vx::viewer
