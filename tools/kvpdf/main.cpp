// kvpdf IN.html OUT.pdf [--title T] [--subject S] [--author A] [--keywords K] [--page SIZE]
// Loads an HTML file (Windows-1252, images and header/footer files beside it) through the mark-up
// pre-processor into the paginator and saves it as PDF the way the programs do: on the configured
// page, with the paper of the locale (as a desktop without a print queue prints) or of --page
// ("A4", "Letter", ...). No window is made, and no printer is asked.
#include "catalog/DocumentPaginator.h"
#include "platform/PageSetup.h"
#include "platform/Progress.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace vx;

static int usage() {
    std::fprintf(stderr, "usage: kvpdf IN.html OUT.pdf [--title T] [--subject S] [--author A] [--keywords K] "
                         "[--page SIZE]\n");
    return 2;
}

// The paper named as the toolkit names it ("A4", "Letter"), in any letter case.
static std::optional<QPageSize::PageSizeId> paperNamed(const QString& name) {
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
        if (QPageSize::key(QPageSize::PageSizeId(id)).compare(name, Qt::CaseInsensitive) == 0)
            return QPageSize::PageSizeId(id);
    return std::nullopt;
}

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // The PDF writer compresses every page through two 10 MB buffers and a new compressor, all freed
    // when the page is written; by default the allocator hands that memory back after each page and
    // faults it in anew for the next. A batch run keeps what it frees until it ends.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    // A tool run from a shell or a benchmark has no display of its own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QStringList files;
    QString title, subject, author, keywords, page;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        QString* value = a == "--title"      ? &title
                         : a == "--subject"  ? &subject
                         : a == "--author"   ? &author
                         : a == "--keywords" ? &keywords
                         : a == "--page"     ? &page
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
    const auto paper = page.isEmpty() ? std::optional(localePaperSize(QLocale())) : paperNamed(page);
    if (!paper) {
        std::fprintf(stderr, "kvpdf: unknown page size %s\n", qPrintable(page));
        return 2;
    }

    QFile in(files[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kvpdf: cannot read %s\n", qPrintable(files[0]));
        return 1;
    }
    TDocumentPaginator view;
    view.PageSetupProvider = [paper] { return paperPageSetup(*paper); };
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
