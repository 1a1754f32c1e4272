#pragma once
// The document behind the HTML view, print and PDF export: HTML given as text, with images and
// style sheets asked for through a callback (members of a zip package) or read from files below
// its base folder.
#include <QByteArray>
#include <QString>
#include <QTextDocument>

#include <functional>
#include <optional>

namespace vx {

// Gives the bytes of a resource named in a document (as written, relative to the document), or
// nothing when it has none.
using HtmlResourceRequest = std::function<std::optional<QByteArray>(const QString& name)>;

// A QTextDocument that takes its images from a resource callback and, failing that, from files
// below its base folder (never above it).
class HtmlDocument : public QTextDocument {
public:
    explicit HtmlDocument(QObject* parent = nullptr);
    void setResourceRequest(HtmlResourceRequest request) { m_request = std::move(request); }
    void setBaseFolder(const QString& folder); // native path; empty: no file fallback
    QString baseFolder() const { return m_baseFolder; }
    // Loads decoded HTML after the rewrites the view needs.
    void loadHtml(const QString& html);

    std::optional<QByteArray> fetchResource(const QString& name) const;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    HtmlResourceRequest m_request;
    QString m_baseFolder;
};

} // namespace vx
