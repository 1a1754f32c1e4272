#pragma once
// The window "CD File Packager": the "Settings" page (folder, the data-source tree, the image
// box) and the "Status" page (lines, bar, cancel) over CdPackager.
#include "viewer/update/CdPackager.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace vx {
class MessageBoxes;
class ProgressBarSink;
} // namespace vx

namespace vx::viewer {

class TCDPackagerForm : public QDialog, private CdPackagerHost {
    Q_OBJECT
public:
    TCDPackagerForm(const CdPackagerContext& context, MessageBoxes* boxes, QWidget* parent = nullptr);
    ~TCDPackagerForm() override;

    CdPackager& packager() { return *m_packager; }
    QLineEdit* edtPath = nullptr;
    QTreeWidget* tvSources = nullptr;
    QCheckBox* chkImage = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancelWork = nullptr;
    QStackedWidget* pages = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblPercent = nullptr;
    QProgressBar* bar = nullptr;

    void btnOKClick();
    // Shows the "Status" page as it looks during the work (for the screenshot).
    void showStatusPage() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setStatusLine(const QString& text) override;
    void setNameLine(const QString& text) override;
    void setPercentLine(const QString& text) override;
    void setCancelCaption(const QString& text) override;
    ProgressSink* progress() override;
    void wait(int ms) override;
    void edtPathEnter();
    void cancelClick();

    std::unique_ptr<CdPackager> m_packager;
    std::unique_ptr<ProgressBarSink> m_sink;
    bool m_closeAsks = false;
};

// The menu command "Create an Installation CD...": shows the window modally.
int ShowCdPackager(QWidget* mainWindow, const CdPackagerContext& context, MessageBoxes* boxes);

} // namespace vx::viewer
