// kvini: reads and writes the system's INI files, plain or enciphered.
//   kvini decipher FILE [--phrase TEXT]     prints the plain text of an enciphered file
//   kvini encipher IN OUT [--phrase TEXT]   writes IN enciphered to OUT
//   kvini dump FILE [--phrase TEXT]         prints the sections and values of either form
// Without --phrase the build's INI pass phrase is used.
#include "common/KVIniFiles.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace vx;

namespace {

int usage() {
    std::fputs("usage: kvini decipher FILE [--phrase TEXT]\n"
               "       kvini encipher IN OUT [--phrase TEXT]\n"
               "       kvini dump FILE [--phrase TEXT]\n",
               stderr);
    return 2;
}

void fail(const QString& text) {
    std::fprintf(stderr, "kvini: %s\n", text.toLocal8Bit().constData());
}

bool readAll(const QString& path, QByteArray& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return false;
    }
    out = f.readAll();
    return true;
}

void writeOut(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QByteArray phrase(IniPassPhrase);
    const qsizetype at = args.indexOf(QStringLiteral("--phrase"));
    if (at >= 0) {
        if (at + 1 >= args.size())
            return usage();
        phrase = toCp1252(args.at(at + 1));
        args.remove(at, 2);
    }
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();

    if (command == QLatin1String("decipher") && args.size() == 1) {
        QByteArray bytes;
        if (!readAll(args[0], bytes))
            return 1;
        if (bytes.startsWith('[')) {
            writeOut(bytes); // already plain
            return 0;
        }
        const auto plain = TKVIniFile::decipherFile(bytes, phrase);
        if (!plain) {
            fail(QStringLiteral("%1 does not decipher").arg(args[0]));
            return 1;
        }
        writeOut(*plain);
        return 0;
    }
    if (command == QLatin1String("encipher") && args.size() == 2) {
        QByteArray bytes;
        if (!readAll(args[0], bytes))
            return 1;
        QString error;
        if (!atomicWriteFile(args[1], TKVIniFile::encipherFile(bytes, phrase), -1, &error)) {
            fail(QStringLiteral("cannot write %1: %2").arg(args[1], error));
            return 1;
        }
        return 0;
    }
    if (command == QLatin1String("dump") && args.size() == 1) {
        if (!QFile::exists(args[0])) {
            fail(QStringLiteral("%1 does not exist").arg(args[0]));
            return 1;
        }
        TKVIniFile ini(args[0], phrase);
        QStringList lines;
        ini.GetStrings(lines);
        QByteArray out = ini.Encrypted() ? "; enciphered\n" : "; plain\n";
        for (const QString& l : lines)
            out += l.toUtf8() + '\n';
        writeOut(out);
        return 0;
    }
    return usage();
}
