/*
 * Draws PDF pages with QPdfWriter into a hidden QTemporaryFile beside the target, then runs
 * finishPdf to write the target from that raw file. Calls go begin, then newPage once per page,
 * then finish. abort can come at any point; begin and the destructor also call it, and it releases
 * the painter, the writer and the raw file.
 */
#include "platform/PdfSink.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <stdexcept>

namespace vx {

namespace {

class QtPdfSink final : public PdfSink {
public:
    void begin(const QString& fileName, int resolution) override {
        abort();
        m_fileName = toNativePath(fileName);
        // Non-positive resolutions fall back to 96.
        m_resolution = resolution > 0 ? resolution : 96;
        const QFileInfo target(m_fileName);
        if (m_fileName.isEmpty() || target.isDir())
            throw std::runtime_error(QStringLiteral("Cannot create file \"%1\"").arg(m_fileName).toStdString());
        // The pages go to a hidden file beside the target, so that the finished file can be
        // renamed into place and a folder that cannot be written fails before any drawing.
        m_raw = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                                 QStringLiteral(".XXXXXX.part"));
        if (!m_raw->open()) {
            m_raw.reset();
            throw std::runtime_error(QStringLiteral("Cannot create file \"%1\"").arg(m_fileName).toStdString());
        }
        // The raw file stays open and owned by m_raw until abort, which removes it.
        m_writer = std::make_unique<QPdfWriter>(m_raw.get());
        m_writer->setResolution(m_resolution);
        m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
        m_pages = 0;
    }

    QPainter* newPage(const QSizeF& size) override {
        if (!m_writer)
            throw std::runtime_error("PDF document not started");
        // Painting units to points. Example: at 96 per inch, 816 by 1056 units become 612 by 792
        // points.
        const QSizeF points(size.width() * 72.0 / m_resolution, size.height() * 72.0 / m_resolution);
        // The size is set before the painter begins or the page advances, so it applies to the
        // page being started.
        m_writer->setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
        m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
        if (m_pages == 0) {
            // The first page starts the document through QPainter::begin; later pages come from
            // newPage.
            if (!m_painter.begin(m_writer.get()))
                throw std::runtime_error("Cannot start the PDF document");
        } else if (!m_writer->newPage()) {
            throw std::runtime_error("Cannot add a PDF page");
        }
        ++m_pages;
        // Clears transform and clip left from the previous page.
        m_painter.resetTransform();
        m_painter.setClipping(false);
        return &m_painter;
    }

    int pageCount() const override { return m_pages; }

    void finish(const PdfFinishOptions& options) override {
        if (!m_writer || m_pages == 0) {
            abort();
            throw std::runtime_error("PDF document has no pages");
        }
        // Ending the painter completes the raw PDF, and resetting the writer releases the device,
        // before the file is flushed and read by name.
        if (m_painter.isActive())
            m_painter.end();
        m_writer.reset();
        QString error;
        bool ok = m_raw->flush();
        if (!ok)
            error = m_raw->errorString();
        else
            ok = finishPdf(m_raw->fileName(), m_fileName, options, &error);
        // Removes the raw file whether or not finishing succeeded.
        abort();
        if (!ok)
            throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2").arg(m_fileName, error).toStdString());
    }

    void abort() override {
        if (m_painter.isActive())
            m_painter.end();
        m_writer.reset();
        m_raw.reset(); // removes the raw file
        m_pages = 0;
    }

    ~QtPdfSink() override { abort(); }

private:
    QString m_fileName;
    int m_resolution = 96;
    std::unique_ptr<QTemporaryFile> m_raw;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    int m_pages = 0;
};

} // namespace

std::unique_ptr<PdfSink> makePdfSink() {
    return std::make_unique<QtPdfSink>();
}

} // namespace vx
