#pragma once
// "Company Information": the company block and logo printed on quotes, and the office templates.
#include "viewer/quotes/ui/WindowHelp.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vx::viewer::quotes {

class TCompanyInfoFrm : public QDialog {
    Q_OBJECT
public:
    // quotesFolder: the "Quotes" folder of the application data folder.
    explicit TCompanyInfoFrm(const QString& quotesFolder, QWidget* parent = nullptr);

    QPlainTextEdit* addressText() const { return m_text; }
    const QImage& logo() const { return m_logo; }
    // "Default Image" and "Load Image..." (the file already chosen); the notes shown.
    void useDefaultImage();
    QStringList loadImage(const QString& path);
    // "Edit Word Template" / "Edit Excel Template": the logo to the clipboard and the template opened.
    void editTemplate(bool excel);

    // F1 opens the dialog's help topic through help.
    void setHelp(const HelpHook& help);

    void accept() override;

private:
    void showLogo();
    QString m_folder;
    QPlainTextEdit* m_text;
    QLabel* m_logoView;
    QLabel* m_logoPath;
    QImage m_logo;
};

} // namespace vx::viewer::quotes
