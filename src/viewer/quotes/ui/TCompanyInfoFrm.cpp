/*
 * Edits the company text block and logo printed on quotes, working in the given quotes folder. The
 * editor holds the text with \n line breaks, converted from and back to \r\n when the block is
 * read or saved, and an emptied editor is refilled with the default block. The logo lives in
 * m_logo as a QImage; the stored logo file, the default image or a loaded file replaces it and
 * showLogo repaints the scaled view. OK hands text and logo to CompanyInfo::save, while the
 * template buttons put the logo on the clipboard and open the Word or Excel template.
 */
#include "viewer/quotes/ui/TCompanyInfoFrm.h"

#include "common/UrlLauncher.h"
#include "viewer/quotes/CompanyInfo.h"
#include "viewer/quotes/QuoteSettings.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx::viewer::quotes {

namespace {

// The logo view pops up its menu on a click.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Called with the press position in global coordinates, so the menu opens where the click
    // happened; without a handler presses do nothing.
    std::function<void(const QPoint&)> clicked;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (clicked)
            clicked(e->globalPosition().toPoint());
    }
};

} // namespace

TCompanyInfoFrm::TCompanyInfoFrm(const QString& quotesFolder, QWidget* parent)
    : QDialog(parent), m_folder(quotesFolder) {
    setWindowTitle(QStringLiteral("Company Information"));
    auto* layout = new QVBoxLayout(this);
    auto* logoView = new ClickLabel(this);
    m_logoView = logoView;
    m_logoView->setToolTip(QStringLiteral("Click to assign a different image"));
    // The view is 4 pixels larger than the logo size in each direction, leaving room for the box
    // frame around the scaled image.
    m_logoView->setFixedSize(CompanyInfo::kLogoWidth + 4, CompanyInfo::kLogoHeight + 4);
    m_logoView->setFrameShape(QFrame::Box);
    m_logoView->setAlignment(Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("Logo Image located at the following path:"), this));
    m_logoPath = new QLabel(this);
    m_logoPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_logoPath);
    layout->addWidget(m_logoView);
    m_text = new QPlainTextEdit(this);
    m_text->setPlainText(QString(CompanyInfo::storedBlock()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_text->setMinimumHeight(150);
    layout->addWidget(m_text);
    // Clearing the editor refills it with the default block, so the block is never empty; the
    // refill raises textChanged again, but the text is then not empty, so it does not loop.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this]() {
        if (m_text->toPlainText().isEmpty())
            m_text->setPlainText(
                QString(CompanyInfo::defaultBlock()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    });
    auto* templates = new QHBoxLayout;
    auto* word = new QPushButton(QStringLiteral("Edit Word Template"), this);
    auto* excel = new QPushButton(QStringLiteral("Edit Excel Template"), this);
    templates->addWidget(word);
    templates->addWidget(excel);
    templates->addStretch();
    layout->addLayout(templates);
    connect(word, &QPushButton::clicked, this, [this]() { editTemplate(false); });
    connect(excel, &QPushButton::clicked, this, [this]() { editTemplate(true); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The menu is built fresh on each click and runs modally at the click position.
    logoView->clicked = [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Default Image"), this, &TCompanyInfoFrm::useDefaultImage);
        menu.addAction(QStringLiteral("Load Image..."), this, [this]() {
            const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Quote Logo Image"), m_folder,
                                                              QStringLiteral("JPEG files (*.JPG *.jpg *.JPEG *.jpeg)"));
            if (path.isEmpty())
                return;
            // Each note from loadImage is shown in its own message box; a file that is not an
            // image gives a single note and leaves the current logo unchanged.
            for (const QString& note : loadImage(path))
                QMessageBox::information(this, windowTitle(), note);
        });
        menu.exec(at);
    };

    // The stored logo is loaded only if the file exists; otherwise m_logo stays a null image until
    // the user picks one.
    const QString logoFile = QDir(m_folder).filePath(kLogoName);
    if (QFile::exists(logoFile)) {
        m_logo.load(logoFile);
        m_logoPath->setText(QDir::toNativeSeparators(logoFile));
    }
    showLogo();
}

void TCompanyInfoFrm::showLogo() {
    // The image is scaled to fit the logo box keeping its proportions, so an 800x400 image in a
    // 200x200 box becomes 200x100.
    m_logoView->setPixmap(QPixmap::fromImage(m_logo.scaled(CompanyInfo::kLogoWidth, CompanyInfo::kLogoHeight,
                                                           Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TCompanyInfoFrm::useDefaultImage() {
    m_logo = CompanyInfo::defaultLogo();
    showLogo();
}

QStringList TCompanyInfoFrm::loadImage(const QString& path) {
    QImage image(path);
    if (image.isNull())
        return {QStringLiteral("The selected file is not an image.")};
    m_logo = image;
    showLogo();
    return CompanyInfo::logoNotes(image);
}

// A missing template only warns, and stops before the clipboard is touched.
void TCompanyInfoFrm::editTemplate(bool excel) {
    const QString path = CompanyInfo::templatePath(m_folder, excel);
    if (!QFile::exists(path)) {
        QMessageBox::warning(this, windowTitle(), CompanyInfo::missingTemplateMessage(path));
        return;
    }
    // The current logo goes to the clipboard before the template opens, so it can be pasted into
    // the template.
    QGuiApplication::clipboard()->setImage(m_logo);
    TURL url;
    url.setURLType(utFile);
    url.setURL(path);
    if (!url.Execute())
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("The template \"") + path + QStringLiteral("\" could not be opened."));
}

// Line breaks are turned back into \r\n, the form the stored block uses; a failed save reports the
// error and keeps the dialog open.
void TCompanyInfoFrm::accept() {
    QString block = m_text->toPlainText();
    block.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QString error;
    if (!CompanyInfo::save(block, m_logo, m_folder, &error)) {
        QMessageBox::critical(this, windowTitle(), QStringLiteral("The logo could not be saved.\r\n\r\n") + error);
        return;
    }
    QDialog::accept();
}

// F1 in this dialog opens its help topic through the given hook.
void TCompanyInfoFrm::setHelp(const HelpHook& help) {
    installHelpKey(this, help, kHelpCompanyInformation);
}

} // namespace vx::viewer::quotes
