#pragma once
// The Gateway's help window: its own manual, stored in the program as a zip archive, in the shared
// help window with contents, find bar and printing. Opened modally from "&Help..."; one window per
// opening.
#include "catalog/ui/HelpWindow.h"

#include <QUrl>

#include <functional>
#include <memory>

class QPrinter;

namespace vx {
class MessageBoxes;
}

namespace vx::gateway {

inline const QString kGatewayHelpMember = QStringLiteral("Gateway Help.html");
inline const QString kGatewayHelpArchive = QStringLiteral("Help.KV");
inline const QString kNoPrinterText = QStringLiteral("This computer does not have a printer installed!");

// The manual "HelpFile" and the header archive "HeaderData" stored in the program.
QByteArray storedGatewayHelpFile();
QByteArray storedHeaderData();

struct GatewayHelpHost {
    QString helpDir;            // the help folder, native with a trailing "/"
    QString fileVersion;        // the program's file version (status line)
    QString productVersion;     // "[version]"
    QByteArray helpFile;        // the manual's archive
    QByteArray headerFooterZip; // "Help Header.html", "Help Footer.html", "QueltLogo.gif"
    MessageBoxes* boxes = nullptr;
    // Opens an address with the desktop's default application; false when it failed.
    std::function<bool(const QUrl&)> openUrl;
    // Whether the computer has a printer; the print dialog on the printer (false: cancelled); the
    // printer set-up. Tests replace them.
    std::function<bool()> hasPrinter;
    std::function<bool(QPrinter&)> printDialog;
    std::function<void(QPrinter&)> printerSetupDialog;
};

class THelpForm : public THelpWindow {
    Q_OBJECT
public:
    explicit THelpForm(GatewayHelpHost host, QWidget* parent = nullptr);
    ~THelpForm() override;

    // `FormCreate`: header files ready, the manual written to the help folder and loaded.
    void FormCreate();
    // Whether the last FormCreate extracted the header files.
    bool headerFilesExtracted() const { return m_extracted; }

    bool LinkClick(const QString& link);
    void PrintSetupClick();
    QPrinter& printer();

protected:
    std::array<double, 4> printMargins() const override;
    QPrinter* askPrinter(int& fromPage, int& toPage) override;
    MessageBoxes* messageBoxes() const override { return m_host.boxes; }
    bool event(QEvent* event) override;

private:
    bool hasPrinter() const;

    GatewayHelpHost m_host;
    std::unique_ptr<QPrinter> m_printer;
    bool m_extracted = false;
};

class GatewaySession;
// The program's manual, header files, help folder and versions.
GatewayHelpHost GatewayHelpHostFor(GatewaySession& session, MessageBoxes* boxes);

// `Help1Click`: a new window shown modally; afterwards the temporary archive goes.
void ShowGatewayHelp(GatewayHelpHost host);

} // namespace vx::gateway
