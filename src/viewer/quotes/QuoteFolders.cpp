/*
 * Prepares the quote folders. The app-data folder gets the default logo when it is missing and is
 * passed to an optional office-template writer. The documents folder gets the default template: it
 * is written when absent, or, while the stored template version is 1, replaced after the old file
 * is copied aside. The stored version is raised only after a successful write, and the result
 * reports the folders and what was written.
 */
#include "viewer/quotes/QuoteFolders.h"

#include "common/RegUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Result.h"
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QDir>
#include <QFile>

namespace vx::viewer::quotes {

namespace {

// This is a function-local static that stays empty until `setOfficeTemplateWriter`, and `ensure`
// calls it only when it is set.
QuoteFolders::OfficeTemplateWriter& officeWriter() {
    static QuoteFolders::OfficeTemplateWriter writer;
    return writer;
}

// The version stays 1 if the setting is absent or the read does not complete.
int templateVersion() {
    int version = 1;
    bestEffort(lcQuotes(), "reading the quote template version",
               [&] { version = ReadRegInteger(kQuoteSection, kQuoteTemplateVersion, 1); });
    return version;
}

void setTemplateVersion() {
    bestEffort(lcQuotes(), "writing the quote template version",
               [] { WriteRegInteger(kQuoteSection, kQuoteTemplateVersion, kCurrentTemplateVersion); });
}

} // namespace

void QuoteFolders::setOfficeTemplateWriter(OfficeTemplateWriter writer) {
    officeWriter() = std::move(writer);
}

QuoteFolders::Result QuoteFolders::ensure(const QString& appDataDir, const QString& documentsDir) {
    Result r;
    r.appQuotesFolder = QDir(appDataDir).filePath(kQuotesFolderName);
    r.documentsQuotesFolder = QDir(documentsDir).filePath(kQuotesFolderName);
    QDir().mkpath(r.appQuotesFolder);
    const QString logo = QDir(r.appQuotesFolder).filePath(kLogoName);
    if (!QFile::exists(logo))
        atomicWriteFile(logo, CompanyInfo::jpegBytes(CompanyInfo::defaultLogo()));
    if (officeWriter())
        officeWriter()(r.appQuotesFolder);

    QDir().mkpath(r.documentsQuotesFolder);
    const QString html = QDir(r.documentsQuotesFolder).filePath(kTemplateNameDefault);
    const QByteArray builtIn = toCp1252(builtInTemplate());
    if (QFile::exists(html)) {
        // The template is overwritten only after the copy succeeds, so the user's file is never
        // lost. The version is set only on success, so a failed attempt runs again at the next
        // start.
        if (templateVersion() == 1) {
            r.oldTemplateKept = atomicCopyFile(html, QDir(r.documentsQuotesFolder).filePath(kOldTemplateName));
            r.templateWritten = r.oldTemplateKept && atomicWriteFile(html, builtIn);
            if (r.templateWritten)
                setTemplateVersion();
        }
    } else {
        // A fresh template is the current one: the next start must not move it aside.
        r.templateWritten = atomicWriteFile(html, builtIn);
        if (r.templateWritten)
            setTemplateVersion();
    }
    return r;
}

} // namespace vx::viewer::quotes
