/*
 * Rewrites a finished PDF with qpdf. finishPdf maps the input file and recodes every page's
 * content streams: they are either decoded for the writer to deflate, or inflated to plain text
 * with libdeflate, using qpdf's decoder as the fallback. It then filters link annotations through
 * isAllowedPdfLinkTarget and the anchor map, builds the outline tree, sets the page mode, layout
 * and /Info, writes a temporary file beside the output and renames it over the output.
 * destinationArray turns a page index and top offset into the /XYZ destination used by both
 * outline items and rewritten "#name" links. Exceptions thrown during the qpdf work are caught in
 * finishPdf, which reports only through its return value and error string.
 */
#include "PdfPostProcess.h"

#include "Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace vx {

bool isAllowedPdfLinkTarget(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.isRelative())
        return false;
    // Lowered so that "HTTPS" and "https" are treated alike.
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !u.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp")) &&
           !u.host().isEmpty();
}

namespace {

// toStdString yields UTF-8, the encoding newUnicodeString takes.
std::string utf8(const QString& s) {
    return s.toStdString();
}

// Deflated content without parameters: what the PDF writer leaves, and what compressed output keeps.
bool isPlainFlate(QPDFObjectHandle stream) {
    QPDFObjectHandle dict = stream.getDict();
    // Only a single /FlateDecode name counts; a filter array such as [/FlateDecode] or any
    // /DecodeParms sends the stream to the general decoder.
    return dict.getKey("/Filter").isNameAndEquals("/FlateDecode") && !dict.hasKey("/DecodeParms");
}

// A page's content without its compression. The PDF writer's own Flate streams are inflated with
// libdeflate, well ahead of the general decoder; anything else, or anything libdeflate refuses,
// goes through that decoder as before.
void uncompressContent(QPDFObjectHandle stream, libdeflate_decompressor* inflater) {
    // A null inflater (allocation failed) or any other coding goes straight to qpdf's decoder
    // below.
    if (inflater && isPlainFlate(stream)) {
        const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
        // Page content shrinks about tenfold; the room doubles until it fits, up to 1 GB.
        std::string plain;
        // Example: 10,000 raw bytes start with 160,000 bytes of room, then 320,000, 640,000 and so
        // on up to 1 GiB. A stream whose first guess is already above 1 GiB skips the loop and
        // takes the general decoder.
        for (size_t room = std::max<size_t>(raw->getSize() * 16, 1 << 16); room <= (size_t(1) << 30); room *= 2) {
            plain.resize(room);
            size_t in = 0, out = 0;
            const libdeflate_result r = libdeflate_zlib_decompress_ex(inflater, raw->getBuffer(), raw->getSize(),
                                                                      plain.data(), room, &in, &out);
            if (r == LIBDEFLATE_SUCCESS) {
                // Trims the room down to the bytes actually produced before storing them.
                plain.resize(out);
                // Null filter and parameters mark the stream as unfiltered, so the writer stores
                // it as plain text.
                stream.replaceStreamData(plain, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
                return;
            }
            // Any failure other than lack of room means libdeflate refuses the data, so doubling
            // cannot help and the general decoder gets the stream instead.
            if (r != LIBDEFLATE_INSUFFICIENT_SPACE)
                break;
        }
    }
    // Decodes the general-purpose filters and stores the result unfiltered, just like the
    // libdeflate path.
    std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    stream.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

QPDFObjectHandle destinationArray(const std::vector<QPDFPageObjectHelper>& pages, const PdfDestination& d) {
    // Example: index 7 in a three-page document lands on the last page and -1 on the first. The
    // page list must not be empty; both callers ensure that.
    const int index = std::clamp(d.pageIndex, 0, static_cast<int>(pages.size()) - 1);
    QPDFObjectHandle page = pages[static_cast<size_t>(index)].getObjectHandle();
    // Reads only the page's own /MediaBox and falls back to a 612 by 792 point page when that is
    // not a rectangle.
    const QPDFObjectHandle::Rectangle box = page.getKey("/MediaBox").isRectangle()
                                                ? page.getKey("/MediaBox").getArrayAsRectangle()
                                                : QPDFObjectHandle::Rectangle(0, 0, 612, 792);
    // d.top counts down from the top edge while PDF y counts up, so y is ury minus top, held
    // inside the box. With a 0 0 612 792 box, top 100 gives 692 and top 900 gives 0.
    const double top = std::clamp(box.ury - d.top, box.lly, box.ury);
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    a.appendItem(page);
    a.appendItem(QPDFObjectHandle::newName("/XYZ"));
    // The nulls for left and zoom leave the reader's current values, so only the vertical position
    // is set.
    a.appendItem(QPDFObjectHandle::newNull());
    // Written with two decimal places.
    a.appendItem(QPDFObjectHandle::newReal(top, 2));
    a.appendItem(QPDFObjectHandle::newNull());
    return a;
}

// Builds the items of one level under parent; returns the number of visible descendants.
int addOutlineLevel(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages, QPDFObjectHandle parent,
                    const std::vector<PdfOutlineItem>& items) {
    // first stays uninitialized when items is empty, so parent then gets no /First or /Last.
    QPDFObjectHandle first, previous;
    int count = 0;
    for (const PdfOutlineItem& item : items) {
        // Each item is an indirect object because its siblings and children refer to it through
        // /Next, /Prev and /Parent.
        QPDFObjectHandle o = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        o.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(utf8(item.title)));
        o.replaceKey("/Parent", parent);
        o.replaceKey("/Dest", destinationArray(pages, item.destination));
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", o);
            o.replaceKey("/Prev", previous);
        } else {
            first = o;
        }
        previous = o;
        ++count;
        if (!item.children.empty()) {
            // Example: an item with three childless children gets /Count 3, and this level's count
            // grows by 4 (the item plus its three children).
            const int sub = addOutlineLevel(pdf, pages, o, item.children);
            // Open items: the children count as visible.
            o.replaceKey("/Count", QPDFObjectHandle::newInteger(sub));
            count += sub;
        }
    }
    if (first.isInitialized()) {
        parent.replaceKey("/First", first);
        parent.replaceKey("/Last", previous);
    }
    // For two top items where the first has three childless children, this returns 5.
    return count;
}

// Rewrites each page's /Annots array in place. Annotations that are not links, and links whose
// action is not a URI action, are kept untouched.
void applyLinkPolicy(const std::vector<QPDFPageObjectHelper>& pages, const std::map<QString, PdfDestination>& anchors) {
    for (const QPDFPageObjectHelper& ph : pages) {
        QPDFObjectHandle page = ph.getObjectHandle();
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray())
            continue;
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            QPDFObjectHandle a = annots.getArrayItem(i);
            if (!a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/Link")) {
                kept.appendItem(a);
                continue;
            }
            QPDFObjectHandle action = a.getKey("/A");
            if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/URI")) {
                kept.appendItem(a);
                continue;
            }
            const QString uri = QString::fromStdString(action.getKey("/URI").getUTF8Value());
            // Allowed targets keep their URI action unchanged.
            if (isAllowedPdfLinkTarget(uri)) {
                kept.appendItem(a);
                continue;
            }
            // Only "#name" points into this document; "other.html#name" names another one and
            // must not land on an anchor here that happens to share the name.
            if (uri.startsWith(QLatin1Char('#'))) {
                // mid(1) drops the '#'; the rest must equal an anchor key exactly.
                auto it = anchors.find(uri.mid(1));
                if (it != anchors.end()) {
                    // The URI action is replaced by a direct destination, so the link moves within
                    // the document instead.
                    a.removeKey("/A");
                    a.replaceKey("/Dest", destinationArray(pages, it->second));
                    kept.appendItem(a);
                }
            }
            // Anything else (files, programs, relative names) is dropped.
        }
        // The array is replaced even when nothing was dropped.
        page.replaceKey("/Annots", kept);
    }
}

} // namespace

bool finishPdf(const QString& inPath, const QString& outPath, const PdfFinishOptions& options, QString* error) {
    const QString out = toNativePath(outPath);
    const QFileInfo outInfo(out);
    const QString tmp =
        outInfo.absolutePath() + QStringLiteral("/.") + outInfo.fileName() + QStringLiteral(".%1.tmp").arg(::getpid());
    try {
        // Read from a mapping of the file: reading it through the C library seeks before every
        // object, and each seek is a system call.
        const QString in = toNativePath(inPath);
        QFile input(in);
        if (!input.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(in, input.errorString()).toStdString());
        const qint64 size = input.size();
        // An empty file cannot be mapped and is opened by name instead. The mapping belongs to
        // input, which is declared before pdf, so it is destroyed after pdf and outlives every
        // read qpdf makes from it.
        const uchar* mapped = size > 0 ? input.map(0, size) : nullptr;
        QPDF pdf;
        if (mapped)
            pdf.processMemoryFile(QFile::encodeName(in).constData(), reinterpret_cast<const char*>(mapped),
                                  static_cast<size_t>(size));
        else
            pdf.processFile(QFile::encodeName(in).constData());
        QPDFPageDocumentHelper doc(pdf);
        const std::vector<QPDFPageObjectHelper> pages = doc.getAllPages();
        QPDFObjectHandle root = pdf.getRoot();

        if (options.compressContent) {
            // The drawing deflates its pages already; content in any other coding is decoded here
            // and deflated by the writer.
            for (const QPDFPageObjectHelper& ph : pages)
                for (QPDFObjectHandle s : const_cast<QPDFPageObjectHelper&>(ph).getPageContents())
                    if (!isPlainFlate(s))
                        s.replaceStreamData(s.getStreamData(qpdf_dl_generalized), QPDFObjectHandle::newNull(),
                                            QPDFObjectHandle::newNull());
        } else {
            // If allocation fails the pointer is null, and uncompressContent then uses qpdf's
            // decoder for every stream.
            const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
                libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
            for (const QPDFPageObjectHelper& ph : pages)
                for (QPDFObjectHandle s : const_cast<QPDFPageObjectHelper&>(ph).getPageContents())
                    uncompressContent(s, inflater.get());
        }
        applyLinkPolicy(pages, options.anchors);

        // destinationArray needs at least one page, hence the page check.
        if (!options.outline.empty() && !pages.empty()) {
            QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
            const int count = addOutlineLevel(pdf, pages, outlines, options.outline);
            // Every item is open, so the top-level /Count covers the whole tree.
            outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
            root.replaceKey("/Outlines", outlines);
        }
        if (options.useOutlines)
            root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
        if (options.singlePage)
            root.replaceKey("/PageLayout", QPDFObjectHandle::newName("/SinglePage"));

        // /Info is always replaced, and is left as an empty dictionary when every field is empty.
        QPDFObjectHandle info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        const std::pair<const char*, QString> fields[] = {
            {"/Title", options.info.title},     {"/Subject", options.info.subject},
            {"/Author", options.info.author},   {"/Keywords", options.info.keywords},
            {"/Creator", options.info.creator}, {"/Producer", options.info.producer},
        };
        for (const auto& [key, value] : fields) {
            if (!value.isEmpty())
                info.replaceKey(key, QPDFObjectHandle::newUnicodeString(utf8(value)));
        }
        pdf.getTrailer().replaceKey("/Info", info);

        // The writer keeps the name and opens the file only when it writes.
        const QByteArray tmpName = QFile::encodeName(tmp);
        QPDFWriter w(pdf, tmpName.constData());
        // The writer deflates unfiltered streams only when compression is requested. Decode level
        // none leaves every existing filter in place, so the chosen coding reaches the file
        // unchanged.
        w.setCompressStreams(options.compressContent);
        w.setDecodeLevel(qpdf_dl_none);
        w.write();
    } catch (const std::exception& e) {
        // tmp may not exist yet; removing it then just fails quietly.
        QFile::remove(tmp);
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    // The rename runs after the try block, once input is closed and unmapped; that is what lets
    // inPath equal outPath.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(out).constData()) != 0) {
        QFile::remove(tmp);
        if (error)
            *error = QStringLiteral("cannot write ") + out;
        return false;
    }
    return true;
}

} // namespace vx
