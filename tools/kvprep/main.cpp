// kvprep FILE: runs the mark-up pre-processor on an HTML file and prints the result, the section
// tree and the header and footer names.
// kvprep --package PACKAGE MEMBER [--larger-fonts] [--force-arial] [--home]: takes the member out of
// a document package, prints it as the page opening rewrites it, then the same pre-processor report.
#include "catalog/KVTagParser.h"
#include "platform/Cp1252.h"
#include "update/UpdateEngine.h"
#include "viewer/main/DocumentHtml.h"
#include "viewer/main/PageRoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace vx;

// Depth first, two spaces per level, title then anchor on each line. The root itself is not
// printed; its children start at level 0.
static void printSections(const TKVSection& s, int level, QByteArray& out) {
    for (const auto& c : s.Children) {
        out += QByteArray(level * 2, ' ') + toCp1252(c->Title) + ' ' + c->Anchor.toLatin1() + '\n';
        printSections(*c, level + 1, out);
    }
}

static int usage() {
    std::fprintf(stderr, "usage: kvprep FILE\n"
                         "       kvprep --package PACKAGE MEMBER [--larger-fonts] [--force-arial] [--home]\n");
    return 2;
}

// The parser fills info while rewriting the HTML. A newline is added when missing, so the "---
// sections" marker starts its own line. Header and footer lines appear only when a source was
// found.
static QByteArray preprocess(const QByteArray& html) {
    TKVInfo info;
    TKVTagParser parser(&info);
    QByteArray out = parser.Parse(html);
    if (!out.endsWith('\n'))
        out += '\n';
    out += "--- sections\n";
    printSections(*info.Root(), 0, out);
    if (!info.Header.Src.isEmpty())
        out += "header: " + toCp1252(info.Header.Src) + '\n';
    if (!info.Footer.Src.isEmpty())
        out += "footer: " + toCp1252(info.Footer.Src) + '\n';
    return out;
}

// args starts at the package path, then the member name, then flags; any unknown flag ends with
// the usage message.
static int package(const QStringList& args) {
    viewer::DocumentRewriteOptions options;
    bool home = false;
    for (const QString& a : args.mid(2)) {
        if (a == QLatin1String("--larger-fonts"))
            options.largerFonts = true;
        else if (a == QLatin1String("--force-arial"))
            options.forceArial = true;
        else if (a == QLatin1String("--home"))
            home = true;
        else
            return usage();
    }
    const QFileInfo file(args[0]);
    viewer::DocumentPackage pkg;
    // The package is opened from its folder and file name given separately.
    if (pkg.open(file.absolutePath(), file.fileName()) != viewer::DocumentPackage::Status::Ok) {
        std::fprintf(stderr, "kvprep: %s is no readable package\n", qPrintable(args[0]));
        return 1;
    }
    bool error = false;
    // An empty result with error set means the member could not be read; without error it is
    // absent from the package.
    const auto member = pkg.member(args[1], &error);
    if (!member) {
        std::fprintf(stderr, "kvprep: %s: %s\n", qPrintable(args[1]),
                     error ? "Unable to load the file. An unexpected error occured." : "no such member");
        return 1;
    }
    // Header and footer files are looked up in the current directory, with a trailing slash.
    options.headerFooterDir = QDir::currentPath() + QLatin1Char('/');
    QByteArray html = viewer::rewriteDocumentHtml(*member, options);
    if (home) {
        viewer::HomePageOptions h;
        h.fileVersion = programFileVersion();
        h.productVersion = h.fileVersion.section(QLatin1Char('.'), 0, 1);
        h.lastUpdate = fromQDateTime(QFileInfo(pkg.path()).lastModified());
        // The source name is the name of the folder that holds the package.
        h.sourceName = QFileInfo(file.absolutePath()).fileName();
        html = viewer::rewriteHomePage(html, h);
    }
    QByteArray out = html;
    if (!out.endsWith('\n'))
        out += '\n';
    // Prints the rewritten page, then the pre-processor's output and section report for that same
    // page.
    out += "--- pre-processed\n" + preprocess(html);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // --package needs the flag, a package and a member; the flag is dropped before the call.
    if (args.size() >= 3 && args[0] == QLatin1String("--package"))
        return package(args.mid(1));
    // Otherwise exactly one argument is allowed, and it must not look like an option.
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        return usage();
    QFile f(args[0]);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kvprep: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray out = preprocess(f.readAll());
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}
