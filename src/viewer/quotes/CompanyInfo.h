#pragma once
// The company block and logo printed on quotes: the stored block (or the default one), the notes a
// chosen logo gives, the default logo drawn by code and writing both on OK.
#include <QImage>
#include <QString>
#include <QStringList>

namespace vx::viewer::quotes {

class CompanyInfo {
public:
    inline static const QString kWideLogoWarning =
        QStringLiteral("The selected Image is wider then 400 pixels and may not print correctly!");
    inline static const QString kTemplatesNote =
        QStringLiteral("To change the image for either the Word or Excel quotes, you must edit their corresponding "
                       "templates!");
    static constexpr int kLogoWidth = 400;
    static constexpr int kLogoHeight = 120;

    // Eight lines: "[Company Name]" ... "[Website]", joined by CR LF.
    static QString defaultBlock();
    // The stored "Company Info", or the default block when nothing is stored.
    static QString storedBlock();
    // The text the dialog shows after an edit: an emptied text refills with the default block.
    static QString afterEdit(const QString& text);
    // The notes shown after "Load Image...", in order.
    static QStringList logoNotes(const QImage& image);
    // The stored default logo: 400 x 120, drawn by code.
    static QImage defaultLogo();
    static QByteArray jpegBytes(const QImage& image, int quality = 100);

    // OK: writes the block; when the logo exists, deletes "Quote Logo - Old.JPG" beside it; saves the
    // image as JPEG (quality 100) over "Quote Logo.JPG" in quotesFolder. False when the logo could not
    // be written (error says why).
    static bool save(const QString& block, const QImage& logo, const QString& quotesFolder, QString* error = nullptr);

    // The Word or Excel template of the quotes folder, and the message when it is missing.
    static QString templatePath(const QString& quotesFolder, bool excel);
    static QString missingTemplateMessage(const QString& path);
};

} // namespace vx::viewer::quotes
