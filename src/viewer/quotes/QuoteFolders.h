#pragma once
// What the quote window puts in place when it is created: the "Quotes" folders, the default logo,
// the office templates (written by their exporter through a slot) and the HTML template, moving an
// older edited template aside once.
#include <QString>

#include <functional>

namespace vx::viewer::quotes {

class QuoteFolders {
public:
    // Writes the Word and Excel templates into the quotes folder when missing.
    using OfficeTemplateWriter = std::function<void(const QString& appQuotesFolder)>;
    static void setOfficeTemplateWriter(OfficeTemplateWriter writer);

    // The built-in "Quote Template.HTML".
    static QString builtInTemplate();

    struct Result {
        QString appQuotesFolder, documentsQuotesFolder;
        bool templateWritten = false;
        bool oldTemplateKept = false;
    };
    // Creation steps: folders, logo, office templates, HTML template and "Quote Template Version".
    // Failures are ignored as the window ignores them (the exports then find no template).
    static Result ensure(const QString& appDataDir, const QString& documentsDir);
};

} // namespace vx::viewer::quotes
