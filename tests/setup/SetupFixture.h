#pragma once
// Hand-made installers for the setup tests: stand-in programs (shell scripts that log their
// arguments) signed with the test key, small manifests, and the payload around them.
#include "setup/InstallerModel.h"
#include "setup/InstallerPayload.h"

#include "../common/QtPrinters.h"
#include "Sandbox.h"
#include "catalog/QueltTree.h"
#include "platform/Signature.h"
#include "platform/WorkFolders.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace setuptest {

inline QByteArray testKey() {
    return *vx::parseHexBytes(vxtest::readFile(QStringLiteral(VARNEX_TEST_KEYS "/varnex-sign.key")), 32);
}
inline QString testKeyHex() {
    return QString::fromLatin1(vx::ed25519PublicKey(testKey()).toHex());
}
// Another key: what a forger would sign with.
inline QByteArray otherKey() {
    return QByteArray(32, '\x42');
}

// A program that writes its arguments, one a line, to logFile.
inline QByteArray standIn(const QString& logFile) {
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(logFile) + "'\n";
}

// A source manifest: a folder with `items` documents "Item01.KV", ... of 1000 bytes each.
inline QByteArray manifest(int items, const QString& sourceId = QStringLiteral("3")) {
    vx::RegisterQueltTreeNode();
    vx::TQueltTree tree;
    vx::TQueltTreeNode* root = tree.AddChild(nullptr, QStringLiteral("Products"));
    root->Record_ID = sourceId;
    for (int i = 1; i <= items; ++i) {
        vx::TQueltTreeNode* n = tree.AddChild(root, QStringLiteral("Item %1").arg(i));
        n->Record_ID = QStringLiteral("R%1").arg(i);
        n->Filename = QStringLiteral("Item%1.KV").arg(i, 2, 10, QChar('0'));
        n->Signature = QStringLiteral("1000");
        n->Version = 1;
    }
    const QString path = vxtest::Sandbox::current()->path(QStringLiteral("fixture/manifest.man"));
    EXPECT_TRUE(tree.SaveToFile(path, QStringLiteral("1.0")));
    return vxtest::readFile(path);
}

struct PayloadParts {
    QByteArray vx = "#!/bin/sh\nexit 0\n";
    QByteArray gateway = "#!/bin/sh\nexit 0\n";
    QByteArray key = testKey();
    int items = 10;
};

inline QList<vx::ZipMember> payloadMembers(const PayloadParts& parts) {
    QList<vx::ZipMember> m;
    m << vx::ZipMember{"VX", parts.vx, true} << vx::ZipMember{"VX.sig", vx::ed25519Sign(parts.key, parts.vx).toHex()}
      << vx::ZipMember{"GATEWAY", parts.gateway}
      << vx::ZipMember{"GATEWAY.sig", vx::ed25519Sign(parts.key, parts.gateway).toHex()};
    const QByteArray man = manifest(parts.items);
    for (const char* name : {"WORLDWIDE", "US", "CANADA", "EMEA", "DATASHEETS", "PHOTOS"})
        m << vx::ZipMember{QString::fromLatin1(name), man};
    m << vx::ZipMember{"IPL", "IPL.DAI price list"} << vx::ZipMember{"TAVRO_HELP", "help archive"}
      << vx::ZipMember{"AMERICAN", "dictionary"} << vx::ZipMember{"AUTOCORRECT", QByteArray()};
    return m;
}

inline QByteArray installerBytes(const PayloadParts& parts = {}) {
    return vx::setup::appendPayload("\x7f"
                                    "ELF stand-in of varnex-setup",
                                    vx::writeZipData(payloadMembers(parts), {}));
}

// An installer file in its own folder (the installation folder), with its payload opened and a
// work folder, ready for a model.
struct Installer {
    QString folder; // native, trailing "/"
    QString file;
    vx::setup::InstallerPayload payload;
    vx::WorkFolder work{QStringLiteral("Tavro")};

    explicit Installer(const PayloadParts& parts = {}, const QString& where = QStringLiteral("media/Setup Files")) {
        folder = vxtest::Sandbox::current()->path(where + QStringLiteral("/x"));
        folder.chop(1);
        file = folder + QStringLiteral("varnex-setup");
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(installerBytes(parts));
        f.close();
        EXPECT_TRUE(payload.open(file, testKeyHex())) << payload.errorString().toStdString();
        work.create();
        work.empty();
    }
    vx::setup::InstallerContext context() const {
        vx::setup::InstallerContext c;
        c.installerFile = file;
        c.workFolder = work.path();
        c.payload = &payload;
        c.publicKeyHex = testKeyHex();
        return c;
    }
    // "Catalogs\" + folder + ".zip" with entries Item01.KV ... (and any extra names).
    void addPackage(const QString& sourceFolder, int items, const QStringList& extra = {}) const {
        QList<vx::ZipMember> members;
        for (int i = 1; i <= items; ++i)
            members << vx::ZipMember{QStringLiteral("Item%1.KV").arg(i, 2, 10, QChar('0')), "document", true};
        for (const QString& name : extra)
            members << vx::ZipMember{name, "planted", true};
        QDir().mkpath(folder + QStringLiteral("Catalogs"));
        EXPECT_TRUE(vx::writeZipFile(folder + QStringLiteral("Catalogs/") + sourceFolder + QStringLiteral(".zip"),
                                     members, {}));
    }
};

// Every file below a folder, relative, sorted.
inline QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDir dir(folder);
    const QFileInfoList infos = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& fi : infos) {
        if (fi.isDir() && !fi.isSymLink()) {
            for (const QString& below : filesBelow(fi.filePath()))
                out << fi.fileName() + QLatin1Char('/') + below;
        } else {
            out << fi.fileName();
        }
    }
    return out;
}

inline int mode(const QString& path) {
    return int(QFileInfo(path).permissions());
}

// The file's mode bits as the system keeps them (0755, 01777).
inline int octalMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace setuptest
