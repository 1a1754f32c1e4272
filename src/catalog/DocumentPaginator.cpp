#include "catalog/DocumentPaginator.h"

#include "catalog/KVTagParser.h"
#include "catalog/Log.h"
#include "platform/Cp1252.h"
#include "platform/HtmlRewrite.h"
#include "platform/Paths.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vx {

// --- placeholders ---

void TPlaceHolder::applyRules() {
    if (m_method == TPlaceHolderMethodType::mtStaticString)
        return;
    m_replacement = QStringLiteral("<not applicable>");
    m_appliedTo &= atoHeader | atoFooter;
}

TPlaceHolder TPlaceHolder::Make(TPlaceHolderMethodType method, const QString& text, const QString& replacement,
                                TAppliedTo to) {
    TPlaceHolder p;
    p.SetMethodType(method);
    p.PlaceHolderString = text;
    p.SetAppliedTo(to);
    p.SetReplacementString(replacement);
    return p;
}

void TPlaceHolder::SetMethodType(TPlaceHolderMethodType method) {
    m_method = method;
    applyRules();
}

void TPlaceHolder::SetReplacementString(const QString& s) {
    m_replacement = s;
    applyRules();
}

void TPlaceHolder::SetAppliedTo(TAppliedTo segments) {
    m_appliedTo = segments & atoAll;
    applyRules();
}

QString TPlaceHolder::GetDisplayName(int index) const {
    return PlaceHolderString.isEmpty() ? QStringLiteral("[placeholder-%1]").arg(index) : PlaceHolderString;
}

void ReplacePlaceHolders(const TPlaceHolders& placeHolders, QString& text, TAppliedDocSegment segment, int page,
                         const std::function<QString(int)>& sectionTitle) {
    for (const TPlaceHolder& p : placeHolders) {
        if (!(p.AppliedTo() & segment) || p.PlaceHolderString.trimmed().isEmpty())
            continue;
        QString by;
        switch (p.MethodType()) {
        case TPlaceHolderMethodType::mtStaticString:
            by = p.ReplacementString();
            break;
        case TPlaceHolderMethodType::mtCurrentPage:
            if (segment == atoBody)
                continue;
            by = QString::number(page);
            break;
        case TPlaceHolderMethodType::mtSection:
            if (segment == atoBody)
                continue;
            by = sectionTitle ? sectionTitle(page) : QString();
            if (segment == atoHeader && by.startsWith(QChar(0x2014)))
                by.remove(0, 1);
            break;
        }
        const Qt::CaseSensitivity cs = (p.ReplaceFlags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (p.ReplaceFlags & rfReplaceAll) {
            text.replace(p.PlaceHolderString, by, cs);
        } else {
            const qsizetype at = text.indexOf(p.PlaceHolderString, 0, cs);
            if (at >= 0)
                text.replace(at, p.PlaceHolderString.size(), by);
        }
    }
}

// --- the paginator ---

TDocumentPaginator::TDocumentPaginator() : m_font(QStringLiteral("Times New Roman"), 12) {}
TDocumentPaginator::~TDocumentPaginator() = default;

TDocumentPaginator::RunScope::RunScope(TDocumentPaginator& paginator)
    : m_paginator(paginator), m_outer(!paginator.m_running) {
    m_paginator.m_running = true;
}
TDocumentPaginator::RunScope::~RunScope() {
    if (m_outer)
        m_paginator.m_running = false;
}

void TDocumentPaginator::LoadDocument(const QByteArray& cp1252, const QString& referenceName) {
    m_text = fromCp1252(cp1252);
    m_reference = referenceName.trimmed();
}

QString TDocumentPaginator::DocumentFolder() const {
    if (m_reference.isEmpty())
        return {};
    return QFileInfo(toNativePath(m_reference)).absolutePath();
}

bool TDocumentPaginator::DocumentEmpty() const {
    HtmlDocument doc;
    doc.setDefaultFont(m_font);
    doc.loadHtml(m_text);
    return doc.isEmpty();
}

void TDocumentPaginator::ReplacePlaceHolders(QString& text, TAppliedDocSegment segment, int page) const {
    vx::ReplacePlaceHolders(m_placeHolders, text, segment, page, [this](int p) { return SectionTitleForPage(p); });
}

void TDocumentPaginator::LoadTaggedText(const QByteArray& text, TKVInfo& info, const QString& reference) {
    // A wait cursor where there is a screen; batch runs have none.
    const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        bool active;
        ~RestoreCursor() {
            if (active)
                QGuiApplication::restoreOverrideCursor();
        }
    } restoreCursor{cursor};

    TKVTagParser parser(&info);
    parser.OnSystemLink = OnSystemLink;
    parser.OnSystemLinkDone = OnSystemLinkDone;
    QString body = fromCp1252(text);
    ReplacePlaceHolders(body, atoBody, -1);
    const QByteArray parsed = parser.Parse(toCp1252(body));
    HeaderSource = info.Header.Src;
    FooterSource = info.Footer.Src;
    Outline.Assign(*info.Root());
    LoadDocument(parsed, reference.trimmed());
    HiddenIds = parser.NotInPDFIds;
}

QString TDocumentPaginator::ResolveHeaderFooterFile(const QString& src) const {
    const QString name = toNativePath(src.trimmed());
    if (name.isEmpty())
        return {};
    const QString docFolder = DocumentFolder();
    QStringList allowed;
    for (const QString& f : {docFolder, HeaderFooterFolder}) {
        if (f.isEmpty())
            continue;
        const QString canonical = QFileInfo(toNativePath(f)).canonicalFilePath();
        if (!canonical.isEmpty())
            allowed << canonical;
    }
    if (!name.contains(u'/')) {
        if (docFolder.isEmpty() || !isSafeName(name))
            return {};
        return findInFolder(docFolder, name).value_or(QString());
    }
    // A path with a folder: only a file directly inside one of the allowed folders.
    QFileInfo fi(QDir::isAbsolutePath(name) || docFolder.isEmpty() ? name : docFolder + u'/' + name);
    auto resolved = resolveCaseInsensitive(fi.absoluteFilePath());
    if (!resolved)
        return {};
    const QFileInfo real(QFileInfo(*resolved).canonicalFilePath());
    if (!real.isFile() || !allowed.contains(real.absolutePath()))
        return {};
    return real.filePath();
}

std::optional<TDocumentPaginator::HeaderFooterFile> TDocumentPaginator::ReadHeaderFooterFile(TAppliedDocSegment segment,
                                                                                             bool warn) const {
    try {
        HeaderFooterFile file;
        const QString src = segment == atoHeader ? HeaderSource : FooterSource;
        if (src.trimmed().isEmpty())
            return file;
        file.path = ResolveHeaderFooterFile(src);
        QFile f(file.path);
        if (!file.path.isEmpty() && f.open(QIODevice::ReadOnly)) {
            file.html = fromCp1252(f.readAll());
            file.folder = QFileInfo(file.path).absolutePath();
        } else if (warn) {
            // Missing, unreadable or outside the allowed folders: the pages go without it (told
            // once, at the measuring pass).
            qCWarning(lcCatalog) << "page header or footer file not used:" << src;
        }
        return file;
    } catch (const std::exception& e) {
        qCWarning(lcCatalog) << "page header or footer left empty:" << e.what();
    } catch (...) {
        qCWarning(lcCatalog) << "page header or footer left empty";
    }
    return std::nullopt;
}

void TDocumentPaginator::LoadHeaderFooterPage(HtmlDocument& target, TAppliedDocSegment segment, int page,
                                              const HeaderFooterFile& file, QString* loaded) const {
    try {
        QString html = file.html;
        ReplacePlaceHolders(html, segment, page);
        if (loaded) {
            if (*loaded == html)
                return;
            loaded->clear(); // until the load below has succeeded
        }
        // Pictures the document does not have (the header's logo) come from beside the file.
        target.setResourceRequest([request = DocumentResources()](const QString& name) -> std::optional<QByteArray> {
            std::optional<QByteArray> data = request ? request(name) : std::nullopt;
            if (data && data->isEmpty())
                data.reset();
            return data;
        });
        target.setBaseFolder(file.folder);
        target.setDefaultFont(DocumentFont());
        target.setDocumentMargin(0);
        target.loadHtml(html);
        if (loaded)
            *loaded = html;
    } catch (const std::exception& e) {
        // A broken header or footer must not stop the print.
        qCWarning(lcCatalog) << "page header or footer left empty:" << e.what();
    } catch (...) {
        qCWarning(lcCatalog) << "page header or footer left empty";
    }
}

void TDocumentPaginator::LoadHeaderFooter(HtmlDocument& target, TAppliedDocSegment segment, int page) const {
    if (const auto file = ReadHeaderFooterFile(segment, page < 0))
        LoadHeaderFooterPage(target, segment, page, *file);
}

void TDocumentPaginator::BuildHiddenBlocks() {
    HiddenBlocks.clear();
    if (!HideIDBlockOnPrint)
        return;
    static const QRegularExpression blockTag(
        QStringLiteral(R"(<(?:p|div|table|form|ul|ol)\b[^<>]*\bid\s*=\s*["']?([^"'\s<>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // A set: a document may hold thousands of such blocks.
    QSet<QString> present;
    for (auto it = blockTag.globalMatch(DocumentText()); it.hasNext();)
        present.insert(it.next().captured(1).toCaseFolded());
    for (const QString& id : HiddenIds)
        if (present.contains(id.toCaseFolded()))
            HiddenBlocks << id;
}

bool TDocumentPaginator::IsBlockHiddenOnPrint(const QString& id) const {
    return HideIDBlockOnPrint && HiddenBlocks.contains(id, Qt::CaseInsensitive);
}

QString TDocumentPaginator::PrintSource() const {
    // Every listed block is hidden while hiding is on; asking per block would read the list once
    // per block.
    const QString text = DocumentText();
    return !HideIDBlockOnPrint || HiddenBlocks.isEmpty() ? text : removeBlocksById(text, HiddenBlocks);
}

namespace {

// A print document decodes each picture once per run: the layout and every page's drawing ask for
// it again, and a picture handed to a PDF writer twice as the same pixmap is written into the file
// once.
class PrintDocument final : public HtmlDocument {
public:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type != QTextDocument::ImageResource)
            return HtmlDocument::loadResource(type, name);
        // Keyed by folder too: a header or footer reloaded for each page may name its own.
        const QString key = baseFolder() + u'\n' + name.toString();
        auto it = m_images.constFind(key);
        if (it == m_images.constEnd()) {
            QVariant image = HtmlDocument::loadResource(type, name);
            // Pictures are drawn as pixmaps on everything but printers; a pixmap needs a GUI.
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                image = QPixmap::fromImage(image.value<QImage>());
            it = m_images.insert(key, image);
        }
        return *it;
    }

private:
    QHash<QString, QVariant> m_images;
};

// Lays text out at a fixed resolution, whatever the screen, so pages come out alike everywhere.
QPaintDevice* renderDevice() {
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(TDocumentPaginator::RenderDpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &device;
}

} // namespace

QPaintDevice* TDocumentPaginator::RenderDevice() {
    return renderDevice();
}

namespace {

struct Anchor {
    QString name;
    int y;
};

// Where each shown block of a laid-out document lies, asked of the layout once: the layout finds
// a block inside a table through lookups that grow with the table, and the page breaks, the
// anchors and the drawing each need the blocks' places.
class BlockRects {
public:
    explicit BlockRects(QTextDocument& doc) {
        QAbstractTextDocumentLayout* layout = doc.documentLayout();
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            if (b.isVisible() && b.layout()) {
                m_index.insert(b.fragmentIndex(), qsizetype(m_blocks.size()));
                m_blocks.push_back({b, layout->blockBoundingRect(b)});
            }
    }
    struct Entry {
        QTextBlock block;
        QRectF rect;
    };
    // In document order.
    const std::vector<Entry>& blocks() const { return m_blocks; }
    // Null for a block that is not shown.
    const QRectF* rect(const QTextBlock& b) const {
        const auto it = m_index.constFind(b.fragmentIndex());
        return it == m_index.constEnd() ? nullptr : &m_blocks[size_t(*it)].rect;
    }

private:
    std::vector<Entry> m_blocks;
    QHash<int, qsizetype> m_index;
};

std::vector<Anchor> documentAnchors(const BlockRects& rects) {
    std::vector<Anchor> out;
    for (const BlockRects::Entry& e : rects.blocks()) {
        const QTextBlock& b = e.block;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QStringList names = frag.charFormat().anchorNames();
            if (names.isEmpty())
                continue;
            const QTextLine line = b.layout()->lineForTextPosition(frag.position() - b.position());
            const int y = int(e.rect.top() + (line.isValid() ? line.y() : 0));
            for (const QString& n : names)
                out.push_back({n, y});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Anchor& a, const Anchor& b) { return a.y < b.y; });
    return out;
}

// Blocks with more lines than this keep their text's layout while their pages are drawn.
constexpr int kKeptLayoutLines = 64;
// Documents up to this many characters keep the glyphs of all their blocks.
constexpr int kKeptGlyphsCharacters = 2'000'000;

// Where the pages of a document laid out in one piece begin, in document units: each page holds
// as much as fits in pageHeight without cutting a line of text or a picture in two, and a block
// that asks for a page break starts a page. The text layout's own pages are not used: a table
// row it moves to the next page leaves the row before it stretched down to the page end.
std::vector<qreal> pageTops(QTextDocument& doc, const BlockRects& rects, qreal pageHeight) {
    struct Span {
        qreal top, bottom;
    };
    std::vector<Span> lines;
    std::vector<qreal> forced;
    for (const BlockRects::Entry& e : rects.blocks()) {
        const QTextBlock& b = e.block;
        const QRectF& r = e.rect;
        const QTextBlockFormat f = b.blockFormat();
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            forced.push_back(r.top());
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            forced.push_back(r.bottom());
        const QTextLayout* tl = b.layout();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            lines.push_back({r.top() + line.y(), r.top() + line.y() + line.height()});
        }
    }
    // A table row that fits on a page moves to the next one whole, like a line: its cells' lines
    // are not shared out between two pages.
    std::vector<QTextFrame*> frames{doc.rootFrame()};
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        const QList<QTextFrame*> children = frame->childFrames();
        frames.insert(frames.end(), children.begin(), children.end());
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        for (int row = 0; row < table->rows(); ++row) {
            Span span{std::numeric_limits<qreal>::max(), std::numeric_limits<qreal>::lowest()};
            for (int col = 0; col < table->columns(); ++col) {
                // A merged cell counts at its first row and column only (the cell to its left and
                // the one above are others).
                const QTextTableCell cell = table->cellAt(row, col);
                if (!cell.isValid() || (col > 0 && table->cellAt(row, col - 1) == cell) ||
                    (row > 0 && table->cellAt(row - 1, col) == cell))
                    continue;
                const QTextBlock last = cell.lastCursorPosition().block();
                for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid(); b = b.next()) {
                    const QRectF* r = rects.rect(b);
                    if (r && b.layout()->lineCount() > 0) {
                        span.top = qMin(span.top, r->top());
                        span.bottom = qMax(span.bottom, r->bottom());
                    }
                    if (b == last)
                        break;
                }
            }
            if (span.bottom > span.top && span.bottom - span.top <= pageHeight)
                lines.push_back(span);
        }
    }
    std::sort(forced.begin(), forced.end());
    std::sort(lines.begin(), lines.end(), [](const Span& a, const Span& b) { return a.top < b.top; });
    const qreal height = doc.size().height();
    std::vector<qreal> tops{0};
    for (qreal top = 0;;) {
        const qreal limit = top + qMax<qreal>(pageHeight, 1);
        const auto f = std::upper_bound(forced.begin(), forced.end(), top + 0.5);
        qreal end = limit;
        if (f != forced.end() && *f <= limit) {
            end = *f;
        } else if (limit >= height) {
            break;
        } else {
            // Up to the top of any line the page end would cut, until none is cut: the lines that
            // begin on the page, from the lowest up, each moving the end to its top when it
            // crosses the end. Lines above one that moved it begin higher still, so one pass
            // over the page's lines is enough.
            auto it = std::lower_bound(lines.begin(), lines.end(), end - 0.5,
                                       [](const Span& l, qreal y) { return l.top < y; });
            while (it != lines.begin()) {
                --it;
                if (it->top <= top + 0.5)
                    break;
                if (it->top < end - 0.5 && it->bottom > end + 0.5)
                    end = it->top;
            }
            // A line taller than the page is cut where the page ends.
            if (end <= top + 0.5)
                end = limit;
        }
        tops.push_back(end);
        top = end;
    }
    return tops;
}

// Lays doc out at its own width when its content is wider than width; returns the width it is laid
// out at.
qreal fitTextWidth(QTextDocument& doc, qreal width) {
    qreal layoutWidth = width;
    for (int i = 0; i < 4 && doc.size().width() > layoutWidth + 0.5; ++i) {
        layoutWidth = doc.size().width();
        doc.setTextWidth(layoutWidth);
    }
    return layoutWidth;
}

// The blocks of text that run over the top of a page. Drawing a block that begins above its clip,
// the text layout draws the last line above the clip too: out of sight under the painter's clip,
// but in a PDF's text all the same, so that the line before a page break would be found on both
// pages. These blocks are drawn line by line instead. Pages are asked for from the first down.
class PageTopBlocks {
public:
    explicit PageTopBlocks(const BlockRects& rects) {
        for (const BlockRects::Entry& e : rects.blocks()) {
            const QTextLayout* tl = e.block.layout();
            if (tl->lineCount() >= 2)
                m_blocks.push_back({e.rect.top() + tl->lineAt(0).naturalTextRect().bottom(), e.rect.bottom(), &e});
        }
        std::sort(m_blocks.begin(), m_blocks.end(),
                  [](const Entry& a, const Entry& b) { return a.firstLineBottom < b.firstLineBottom; });
    }

    // The blocks with a line wholly above clipTop that are drawn on a page whose clip begins
    // there (they reach down to it); clipTop grows from call to call.
    std::vector<const BlockRects::Entry*> at(qreal clipTop) {
        const auto later = [](const Entry& a, const Entry& b) { return a.bottom > b.bottom; };
        for (; m_next < m_blocks.size() && m_blocks[m_next].firstLineBottom < clipTop; ++m_next) {
            m_open.push_back(m_blocks[m_next]);
            std::push_heap(m_open.begin(), m_open.end(), later);
        }
        while (!m_open.empty() && m_open.front().bottom < clipTop) {
            std::pop_heap(m_open.begin(), m_open.end(), later);
            m_open.pop_back();
        }
        std::vector<const BlockRects::Entry*> out;
        out.reserve(m_open.size());
        for (const Entry& e : m_open)
            out.push_back(e.block);
        return out;
    }

private:
    struct Entry {
        qreal firstLineBottom, bottom;
        const BlockRects::Entry* block;
    };
    std::vector<Entry> m_blocks; // by the bottom of their first line
    size_t m_next = 0;
    std::vector<Entry> m_open; // a heap, the block that ends first on top
};

// Draws the slice of doc from docTop, sliceHeight high in document units (0: as high as the
// target), into target, scaled by scale (document units to target units). Blocks that run over
// the slice's top (PageTopBlocks) are drawn line by line.
void drawDocument(QPainter* painter, QTextDocument& doc, const QRectF& target, qreal docTop, qreal scale = 1,
                  qreal sliceHeight = 0, const std::vector<const BlockRects::Entry*>& topBlocks = {}) {
    const qreal height = sliceHeight > 0 ? qMin(sliceHeight * scale, target.height()) : target.height();
    painter->save();
    painter->translate(target.topLeft());
    painter->setClipRect(QRectF(0, 0, target.width(), height));
    painter->scale(scale, scale);
    painter->translate(0, -docTop);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // Lines that touch the slice only at its edges belong to the neighbouring page; drawn here
    // they would be clipped out of sight but still land in a PDF's text.
    ctx.clip = QRectF(0, docTop + 0.5, target.width() / scale, qMax<qreal>(height / scale - 1 / scale, 0));
    ctx.palette.setColor(QPalette::Text, Qt::black);
    {
        // Hidden from the layout's drawing for this slice only.
        struct Hide {
            const std::vector<const BlockRects::Entry*>& blocks;
            explicit Hide(const std::vector<const BlockRects::Entry*>& b) : blocks(b) {
                for (const BlockRects::Entry* e : blocks)
                    QTextBlock(e->block).setVisible(false);
            }
            ~Hide() {
                for (const BlockRects::Entry* e : blocks)
                    QTextBlock(e->block).setVisible(true);
            }
        } hide(topBlocks);
        doc.documentLayout()->draw(painter, ctx);
    }
    for (const BlockRects::Entry* e : topBlocks) {
        const QTextBlock& b = e->block;
        const QTextLayout* tl = b.layout();
        const QPointF origin = e->rect.topLeft();
        const QRectF r = tl->boundingRect().translated(origin);
        const QBrush background = b.blockFormat().background();
        if (background.style() != Qt::NoBrush) {
            painter->save();
            painter->setBrushOrigin(r.topLeft());
            painter->fillRect(r & ctx.clip, background);
            painter->restore();
        }
        painter->save();
        painter->setPen(ctx.palette.color(QPalette::Text));
        for (int n = 0; n < tl->lineCount(); ++n) {
            const QTextLine line = tl->lineAt(n);
            const QRectF lineRect = line.naturalTextRect().translated(origin);
            if (lineRect.top() > ctx.clip.bottom())
                break;
            if (lineRect.bottom() >= ctx.clip.top())
                line.draw(painter, origin);
        }
        painter->restore();
    }
    painter->restore();
}

} // namespace

std::unique_ptr<HtmlDocument> TDocumentPaginator::loadPrintCopy(const QString& source, qreal width) const {
    auto doc = std::make_unique<PrintDocument>();
    doc->setResourceRequest(DocumentResources());
    doc->setBaseFolder(DocumentFolder());
    doc->documentLayout()->setPaintDevice(renderDevice());
    doc->setDefaultFont(DocumentFont());
    doc->setDocumentMargin(0);
    doc->setTextWidth(width);
    doc->loadHtml(source);
    // Each line is drawn once, after the layout has shaped it; a layout that keeps its glyphs
    // spares shaping the whole text a second time. Loading lays out only the first lines; the
    // rest is laid out when the size is first asked for, with this setting. A very long document
    // keeps only its long blocks' glyphs (below), as the memory grows with the text.
    if (doc->characterCount() <= kKeptGlyphsCharacters)
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            b.layout()->setCacheEnabled(true);
    return doc;
}

int TDocumentPaginator::RenderPages(const QPageLayout& layout, int fromPage, int toPage,
                                    const std::function<QPainter*(int)>& beginPage,
                                    const std::function<void(int)>& endPage) {
    return RenderPages(QRectF(layout.paintRectPixels(RenderDpi)), fromPage, toPage, beginPage, endPage);
}

int TDocumentPaginator::RenderPages(const QRectF& paintRect, int fromPage, int toPage,
                                    const std::function<QPainter*(int)>& beginPage,
                                    const std::function<void(int)>& endPage) {
    const qreal width = paintRect.width();

    const QFont font = DocumentFont();
    auto makeDoc = [&](HtmlDocument& d) {
        d.documentLayout()->setPaintDevice(renderDevice());
        d.setDefaultFont(font);
        d.setDocumentMargin(0);
        d.setTextWidth(width);
    };

    // Header and footer are measured once, with page -1; their height then holds for every page.
    // Their files are read once for the run, and a page whose header or footer text is the one
    // loaded already keeps its laid-out document.
    PrintDocument header, footer;
    makeDoc(header);
    makeDoc(footer);
    const std::optional<HeaderFooterFile> headerFile = ReadHeaderFooterFile(atoHeader, true);
    const std::optional<HeaderFooterFile> footerFile = ReadHeaderFooterFile(atoFooter, true);
    QString headerLoaded, footerLoaded;
    if (headerFile)
        LoadHeaderFooterPage(header, atoHeader, -1, *headerFile, &headerLoaded);
    if (footerFile)
        LoadHeaderFooterPage(footer, atoFooter, -1, *footerFile, &footerLoaded);
    header.setTextWidth(width);
    footer.setTextWidth(width);
    // A header or footer wider than the page (a fixed-width table) is drawn smaller, as the body is.
    const qreal headerScale = width / fitTextWidth(header, width);
    const qreal footerScale = width / fitTextWidth(footer, width);
    // A header or footer that is not named, missing or refused is empty and takes no room; an
    // empty document would still measure one blank line.
    const bool headerUsed = headerFile ? !headerFile->path.isEmpty() : !ResolveHeaderFooterFile(HeaderSource).isEmpty();
    const bool footerUsed = footerFile ? !footerFile->path.isEmpty() : !ResolveHeaderFooterFile(FooterSource).isEmpty();
    m_headerHeight = headerUsed ? qCeil(header.size().height() * headerScale) : 0;
    m_footerHeight = footerUsed ? qCeil(footer.size().height() * footerScale) : 0;
    const int plainFooter = OnPageFooter ? qMax(0, PageFooterHeight) : 0;
    const qreal bodyHeight =
        qMax<qreal>(paintRect.height() - m_headerHeight - m_footerHeight - plainFooter, paintRect.height() / 4);

    BuildHiddenBlocks();
    const QString source = PrintSource();
    std::unique_ptr<HtmlDocument> copy;
    if (m_preparedCopy && m_preparedWidth == width && m_preparedSource == source)
        copy = std::move(m_preparedCopy);
    else
        copy = loadPrintCopy(source, width);
    m_preparedCopy.reset();
    m_preparedSource.clear();
    HtmlDocument& body = *copy;
    // Content wider than the page (a fixed-width table, a wide picture) is laid out at its own
    // width and the whole body drawn smaller, so nothing is cut at the right margin.
    const qreal layoutWidth = fitTextWidth(body, width);
    const qreal scale = width / layoutWidth;
    const qreal layoutHeight = bodyHeight / scale;
    // Drawing a block lays its whole text out again (itemizes it) unless its layout keeps that
    // work: a block that spans many pages would cost its full length on every page.
    for (QTextBlock b = body.begin(); b.isValid(); b = b.next())
        if (b.layout() && b.layout()->lineCount() > kKeptLayoutLines)
            b.layout()->setCacheEnabled(true);
    const BlockRects rects(body);
    const std::vector<qreal> tops = pageTops(body, rects, layoutHeight);
    const int pageCount = int(tops.size());
    PageTopBlocks topBlocks(rects);
    // Anchors and page tops are tracked in page units.
    std::vector<Anchor> anchors = documentAnchors(rects);
    for (Anchor& a : anchors)
        a.y = int(a.y * scale);

    Outline.ClearPlacement();
    m_placedAnchors.clear();
    const int last = toPage <= 0 ? pageCount : qMin(toPage, pageCount);
    if (Progress) {
        Progress->setTotal(last);
        Progress->setPosition(0);
    }
    size_t nextAnchor = 0;
    for (int page = 1; page <= last; ++page) {
        const qreal docTop = tops[size_t(page - 1)];
        const qreal docEnd = page < pageCount ? tops[size_t(page)] : docTop + layoutHeight;
        const int top = int(docTop * scale);
        const int end = int(docEnd * scale);
        SetPageInfo(*this, page, top);
        QPainter* painter = page >= fromPage && beginPage ? beginPage(page) : nullptr;
        if (painter)
            drawDocument(painter, body, QRectF(paintRect.left(), paintRect.top() + m_headerHeight, width, bodyHeight),
                         docTop, scale, docEnd - docTop, topBlocks.at(docTop + 0.5));
        for (; nextAnchor < anchors.size() && anchors[nextAnchor].y < end; ++nextAnchor) {
            NoteAnchor(*this, anchors[nextAnchor].name, anchors[nextAnchor].y);
            m_placedAnchors.push_back({anchors[nextAnchor].name, page, anchors[nextAnchor].y - top});
        }
        EndOfPage(*this, end);
        if (painter) {
            if (m_headerHeight > 0) {
                if (headerFile)
                    LoadHeaderFooterPage(header, atoHeader, page, *headerFile, &headerLoaded);
                drawDocument(painter, header, QRectF(paintRect.left(), paintRect.top(), width, m_headerHeight), 0,
                             headerScale);
            }
            if (m_footerHeight > 0) {
                if (footerFile)
                    LoadHeaderFooterPage(footer, atoFooter, page, *footerFile, &footerLoaded);
                drawDocument(
                    painter, footer,
                    QRectF(paintRect.left(), paintRect.bottom() - plainFooter - m_footerHeight, width, m_footerHeight),
                    0, footerScale);
            }
            if (OnPageFooter) {
                painter->save();
                OnPageFooter(*painter, QRectF(paintRect.left(), paintRect.bottom() - plainFooter, width, plainFooter),
                             page);
                painter->restore();
            }
            if (endPage)
                endPage(page);
        }
        bool stop = false;
        if (OnPage)
            OnPage(page, stop);
        if (Progress) {
            Progress->setPosition(page);
            stop = stop || Progress->cancelled();
        }
        if (stop)
            break;
    }
    return pageCount;
}

void TDocumentPaginator::PrintTo(int fromPage, int toPage, QPagedPaintDevice& device) {
    RunScope running(*this);
    const QPageLayout layout = device.pageLayout();
    QPainter painter;
    bool first = true;
    const qreal scale = qreal(device.logicalDpiX()) / RenderDpi;
    RenderPages(layout, qMax(1, fromPage), toPage,
                [&](int) -> QPainter* {
                    if (first) {
                        if (!painter.begin(&device))
                            throw std::runtime_error("Printer not available");
                        first = false;
                    } else {
                        device.newPage();
                    }
                    painter.resetTransform();
                    painter.scale(scale, scale);
                    // The printer's painter starts at the paint rectangle; pages are drawn on the full sheet.
                    const QRectF paint = layout.paintRectPixels(RenderDpi);
                    painter.translate(-paint.topLeft());
                    return &painter;
                },
                {});
    if (painter.isActive())
        painter.end();
}

int TDocumentPaginator::PrintPreview(TPreviewPages* pages, bool noOutput) {
    RunScope running(*this);
    const QPageLayout layout = PageSetupProvider().layout;
    if (pages) {
        pages->Pages.clear();
        pages->PageSize = layout.fullRectPixels(RenderDpi).size();
    }
    QPicture picture;
    QPainter painter;
    const bool draw = pages && !noOutput;
    return RenderPages(
        layout, 1, 0,
        [&](int) -> QPainter* {
            if (!draw)
                return nullptr;
            picture = QPicture();
            painter.begin(&picture);
            return &painter;
        },
        [&](int) {
            painter.end();
            pages->Pages.push_back(picture);
        });
}

// --- page tracking ---

void SetPageInfo(TDocumentPaginator& viewer, int pageNumber, int pageTop) {
    viewer.PageNumber = pageNumber;
    viewer.PageTop = pageTop;
}

void NoteAnchor(TDocumentPaginator& viewer, const QString& name, int y) {
    viewer.Outline.NoteAnchor(name, y, viewer.PageNumber, viewer.PageTop);
}

void EndOfPage(TDocumentPaginator& viewer, int pageEndY) {
    viewer.Outline.EndOfPage(pageEndY);
}

} // namespace vx
