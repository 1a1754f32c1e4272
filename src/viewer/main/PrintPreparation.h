#pragma once
// What the main window's print, preview and PDF commands work out before any window or printer
// takes part: the messages, the proposed PDF name and start folder, the margins of the document
// view, the document information of a PDF, and the page and place of a printed or saved photo.

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>

namespace vx::viewer {

inline const QString kNoPrinterText = QStringLiteral("This computer does not have a printer installed!");
inline const QString kPdfNeedsPrinterText = QStringLiteral(
    "This computer does not have a printer installed!\n\nSave As PDF requires a printer to be installed.");
inline const QString kPdfErrorText =
    QStringLiteral("An error occured. Make sure you have a printer installed and set as the default printer!");
inline const QString kPdfKeywords = QStringLiteral("Quelt Varnex");

// "There are no Product Photos currently being viewed?" or the same with "Tessels".
QString nothingViewedText(bool photoSource);

// The "Doc Settings" margins, in inches.
struct DocMargins {
    double left = 0.6, top = 0, right = 0, bottom = 0.15;
};

// One PDF export: the file, its information and its margins (inches).
struct TDimension {
    QString fileName, title, subject;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool flag = false;
};

// The export of the document page (title: the node's caption, subject "Tessel") or of the help
// window's document ("Quelt Varnex Help File", "Help").
TDimension pdfDimension(const QString& fileName, bool documentPage, const QString& caption, const DocMargins& margins);

// The document view's print margins in centimetres (the view's unit): top, right, bottom for
// printing (the left one is 0), and all four (left, top, right, bottom) for a PDF.
std::array<double, 3> printMarginsCm(const DocMargins& margins);
std::array<double, 4> pdfMarginsCm(const TDimension& dimension);

// The proposed file name: the caption with "\", "/", ":" and ";" as "-" plus ".pdf" for a
// document, "Quelt Varnex Help.pdf" otherwise.
QString proposedPdfName(const QString& caption, bool documentPage);

// The save dialog's start folder (native, with a trailing "/"): the stored "PDF File Path" (a
// system path) when that folder exists, else the documents folder.
QString pdfStartFolder(const QString& storedSystemPath, const QString& documentsDir);
// What "PDF File Path" keeps after a save: the chosen file's folder as a system path with one
// trailing backslash.
QString pdfFolderToStore(const QString& chosenFile);

// Where a printed photo goes, in inches of the page: its natural size (pixels at its own
// resolution, 96 dpi when it has none), made smaller to fit within the margins when it is larger,
// centred across and down.
QRectF photoPrintPlacement(const QSize& pixels, double dotsPerInch, const QSizeF& pageInches, double margin = 0.5);

} // namespace vx::viewer
