// Build-time helper: writes the members given as files into a zip through our own zip layer
// (deflated, one fixed date), so the stored archive passes the same archive test as a package.
//   vx_stored_zip OUT FILE...
#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: vx_stored_zip OUT FILE...\n");
        return 2;
    }
    QList<vx::ZipMember> members;
    for (const QString& path : args.mid(1)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "vx_stored_zip: cannot read %s\n", qPrintable(path));
            return 1;
        }
        members.append(
            {QFileInfo(path).fileName(), f.readAll(), false, QDateTime(QDate(2012, 6, 29), QTime(0, 0), Qt::UTC)});
    }
    QString error;
    if (!vx::writeZipFile(args[0], members, QString(), &error)) {
        std::fprintf(stderr, "vx_stored_zip: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
