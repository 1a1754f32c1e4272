// kvpdf IN.html OUT.pdf [--title T] [--subject S] [--author A] [--keywords K]
// Loads an HTML file (Windows-1252, images and header/footer files beside it) through the mark-up
// pre-processor into the paginator and saves it as PDF the way the programs do, on the default
// printer's page when there is one. No window is made.
#include "catalog/DocumentPaginator.h"
#include "platform/Progress.h"
#include "platform/ui/PrinterSetup.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

using namespace vx;

static int usage() {
    std::fprintf(stderr, "usage: kvpdf IN.html OUT.pdf [--title T] [--subject S] [--author A] [--keywords K]\n");
    return 2;
}

int main(int argc, char** argv) {
    // A tool run from a shell or a benchmark has no display of its own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QStringList files;
    QString title, subject, author, keywords;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        QString* value = a == "--title"      ? &title
                         : a == "--subject"  ? &subject
                         : a == "--author"   ? &author
                         : a == "--keywords" ? &keywords
                                             : nullptr;
        if (value) {
            if (++i >= args.size())
                return usage();
            *value = args[i];
        } else if (a.startsWith("--")) {
            return usage();
        } else {
            files << a;
        }
    }
    if (files.size() != 2)
        return usage();

    QFile in(files[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kvpdf: cannot read %s\n", qPrintable(files[0]));
        return 1;
    }
    TDocumentPaginator view;
    view.PageSetupProvider = currentPageSetup;
    // The document page's own placeholders for headers and footers.
    view.SetStringPlaceHolders(
        {TPlaceHolder::Make(TPlaceHolderMethodType::mtStaticString, "[title]", title, atoHeader),
         TPlaceHolder::Make(TPlaceHolderMethodType::mtSection, "[section]", {}, atoHeader),
         TPlaceHolder::Make(TPlaceHolderMethodType::mtCurrentPage, "<kvPageNumber/>", {}, atoFooter)});
    TKVInfo info;
    view.LoadTaggedText(in.readAll(), info, QFileInfo(files[0]).absoluteFilePath());
    // Pages as they are laid out, on the error stream so that the page count stays the output.
    LogProgressSink progress([](const QString& line) { std::fprintf(stderr, "kvpdf: page %s\n", qPrintable(line)); });
    view.Progress = &progress;
    try {
        const int pages = view.ExportToPDF(files[1], title, subject, author, keywords);
        if (pages == 0) {
            std::fprintf(stderr, "kvpdf: %s is empty; nothing written\n", qPrintable(files[0]));
            return 1;
        }
        std::printf("%d pages\n", pages);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvpdf: %s\n", e.what());
        return 1;
    }
    return 0;
}
