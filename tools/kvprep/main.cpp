// kvprep FILE: runs the mark-up pre-processor on an HTML file and prints the result, the section
// tree and the header and footer names.
#include "catalog/KVTagParser.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace vx;

static void printSections(const TKVSection& s, int level, QByteArray& out) {
    for (const auto& c : s.Children) {
        out += QByteArray(level * 2, ' ') + toCp1252(c->Title) + ' ' + c->Anchor.toLatin1() + '\n';
        printSections(*c, level + 1, out);
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvprep FILE\n");
        return 2;
    }
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kvprep: cannot read %s\n", argv[1]);
        return 1;
    }
    TKVInfo info;
    TKVTagParser parser(&info);
    QByteArray out = parser.Parse(f.readAll());
    if (!out.endsWith('\n'))
        out += '\n';
    out += "--- sections\n";
    printSections(*info.Root(), 0, out);
    if (!info.Header.Src.isEmpty())
        out += "header: " + toCp1252(info.Header.Src) + '\n';
    if (!info.Footer.Src.isEmpty())
        out += "footer: " + toCp1252(info.Footer.Src) + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
