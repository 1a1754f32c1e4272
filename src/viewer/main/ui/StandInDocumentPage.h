#pragma once
// A plain document page for the main window until the full document page is plugged into the
// page factory: title button, section list, the HTML view (pictures from the package), the
// changes tab and the retired panel.
#include "viewer/main/ui/Pages.h"

#include "platform/ZipArchive.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace vx {
class HtmlView;
}

namespace vx::viewer {

class TStandInDocumentPage : public QWidget, public DocumentPage {
    Q_OBJECT
public:
    explicit TStandInDocumentPage(QWidget* parent = nullptr);
    ~TStandInDocumentPage() override;

    QWidget* widget() override { return this; }
    void setArchiveName(const QString& packagePath, std::shared_ptr<const ZipReader> package) override;
    void setTitle(const QString& caption, bool homePage) override;
    void setPlaceholders(const QList<Placeholder>& values) override;
    void loadDocument(const QByteArray& html, const QString& baseFolder) override;
    void loadChanges(const QByteArray& html) override;
    void showMissingFile(const QByteArray& html) override;
    void setRetired(const QString& text) override;
    QStringList sectionTitles() const override;
    int verticalPosition() const override;
    void setVerticalPosition(int y) override;
    void clear() override;
    bool laidOut() const override;

    QPushButton* TitleButton;
    QListWidget* SectionList;
    QTabWidget* Tabs;
    HtmlView* Viewer;
    HtmlView* ChangesViewer;
    QLabel* RetiredPanel;

private:
    QByteArray applyPlaceholders(QByteArray html) const;

    std::shared_ptr<const ZipReader> m_package;
    QList<Placeholder> m_placeholders;
    QStringList m_sections;
};

} // namespace vx::viewer
