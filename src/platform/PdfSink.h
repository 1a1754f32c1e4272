#pragma once
// The PDF writer: pages are drawn with a QPainter (QPdfWriter, so text stays text and links come
// from Qt), then the finishing pass adds the outline, the document information, the page mode and
// layout, the coding of the page content and the link policy. Nothing appears under the chosen name until
// the whole file is written.
#include "platform/PdfPostProcess.h"

#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;

namespace vx {

class PdfSink {
public:
    virtual ~PdfSink() = default;
    // Opens the output for fileName; painting units are 1/resolution inch. Throws
    // std::runtime_error when the file cannot be created.
    virtual void begin(const QString& fileName, int resolution) = 0;
    // Starts the next page with the given size in painting units and returns its painter.
    virtual QPainter* newPage(const QSizeF& size) = 0;
    virtual int pageCount() const = 0;
    // Ends the last page and writes the file under its name; throws std::runtime_error on
    // failure, leaving no file there (an older file of that name stays as it was).
    virtual void finish(const PdfFinishOptions& options) = 0;
    // Drops everything written so far.
    virtual void abort() = 0;
};

// QPdfWriter for the pages, finishPdf for the rest.
std::unique_ptr<PdfSink> makePdfSink();

} // namespace vx
