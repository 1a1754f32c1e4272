/*
 * Reads files kept as Qt resources into memory, giving an empty array when a resource cannot be
 * opened.
 */
#include "catalog/stored/StoredFiles.h"

#include <QFile>

namespace vx {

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

} // namespace vx
