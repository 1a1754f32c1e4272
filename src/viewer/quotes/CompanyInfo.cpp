/*
 * Keeps the company block printed on quotes in the quote settings, falling back to a fixed
 * placeholder block whenever the stored or edited text is empty. Draws a default logo in code and
 * encodes images to JPEG in memory. save stores the block first, then writes the logo atomically
 * into the quotes folder. Template paths are resolved by name within the same folder.
 */
#include "viewer/quotes/CompanyInfo.h"

#include "common/RegUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Result.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>

namespace vx::viewer::quotes {

QString CompanyInfo::defaultBlock() {
    return QStringLiteral("[Company Name]\r\n[Company Address]\r\n[City State Zip]\r\n\r\n[Phone]\r\n[FAX]\r\n\r\n"
                          "[Website]");
}

QString CompanyInfo::storedBlock() {
    QString block;
    // If the read does not set block, it stays empty and the default block is returned.
    bestEffort(lcQuotes(), "reading the company information",
               [&] { block = ReadRegString(kQuoteSection, kCompanyInfo, QString()); });
    return block.isEmpty() ? defaultBlock() : block;
}

QString CompanyInfo::afterEdit(const QString& text) {
    return text.isEmpty() ? defaultBlock() : text;
}

QStringList CompanyInfo::logoNotes(const QImage& image) {
    QStringList notes;
    // A 500-pixel-wide image gives the width warning and then the templates note. At 400 pixels or
    // less, only the note is given.
    if (image.width() > kLogoWidth)
        notes << kWideLogoWarning;
    notes << kTemplatesNote;
    return notes;
}

QImage CompanyInfo::defaultLogo() {
    // An opaque RGB32 image filled white, so the JPEG encoding has no transparency to lose.
    QImage image(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, kLogoWidth, 0);
    g.setColorAt(0, QColor(0, 84, 147));
    g.setColorAt(1, QColor(0, 150, 214));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(8, 20, 80, 80), 14, 14);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(28, 40, 40, 40));
    p.setBrush(QColor(0, 84, 147));
    p.drawRect(QRectF(104, 44, 280, 14));
    p.setBrush(QColor(150, 170, 190));
    p.drawRect(QRectF(104, 68, 200, 8));
    p.drawRect(QRectF(104, 84, 240, 8));
    return image;
}

QByteArray CompanyInfo::jpegBytes(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    // If encoding fails, bytes stays empty, which save treats as failure.
    return bytes;
}

bool CompanyInfo::save(const QString& block, const QImage& logo, const QString& quotesFolder, QString* error) {
    // The block is stored even when the logo write below fails.
    WriteRegString(kQuoteSection, kCompanyInfo, block);
    const QDir dir(quotesFolder);
    const QString logoPath = dir.filePath(kLogoName);
    const QString oldPath = dir.filePath(kOldLogoName);
    // The old logo is deleted only when a current logo exists, before that logo is overwritten.
    if (QFile::exists(logoPath) && QFile::exists(oldPath))
        QFile::remove(oldPath);
    const QByteArray jpeg = jpegBytes(logo);
    if (jpeg.isEmpty()) {
        if (error)
            *error = QStringLiteral("The image could not be written as JPEG.");
        return false;
    }
    return atomicWriteFile(logoPath, jpeg, -1, error);
}

QString CompanyInfo::templatePath(const QString& quotesFolder, bool excel) {
    return QDir(quotesFolder).filePath(excel ? kExcelTemplateName : kWordTemplateName);
}

QString CompanyInfo::missingTemplateMessage(const QString& path) {
    return QStringLiteral("The template \"") + path + QStringLiteral("\" was not found.");
}

} // namespace vx::viewer::quotes
