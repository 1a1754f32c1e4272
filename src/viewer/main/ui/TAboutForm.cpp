/*
 * Version windows: VersionPicture paints the background, and TVersionPanel lays shadowed version
 * labels over it. The splash window and the About box both read the version block of a program
 * file through TProjInfo and turn it into labels with MakeVersionLabels. The splash places itself
 * from a stored left position, while the About box adds a panel of provider, support links and
 * Close button and closes on the button, the timer or Esc. The What's New dialog shows an HTML
 * page read from the application's resources.
 */
#include "viewer/main/ui/TAboutForm.h"

#include "catalog/ui/HtmlPDFView.h"
#include "common/KVReg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// The object is parented to owner, which deletes it; an empty programFile means the running
// executable, and Refresh reads the version data before the caller uses it.
TProjInfo* readProjInfo(QObject* owner, const QString& programFile) {
    auto* info = new TProjInfo(owner);
    info->setEXEName(programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile);
    info->Refresh();
    return info;
}

} // namespace

// A diagonal gradient from the top-left to the bottom-right corner, two translucent white ellipses
// and a 2-pixel dark frame inset by one pixel so the pen stays inside the pixmap.
QPixmap VersionPicture() {
    QPixmap pixmap(kSplashWidth, kSplashHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, kSplashWidth, kSplashHeight);
    sky.setColorAt(0, QColor(0x1c, 0x3d, 0x6e));
    sky.setColorAt(1, QColor(0x4f, 0x8f, 0xc9));
    p.fillRect(pixmap.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QPoint(330, 60), 140, 140);
    p.setBrush(QColor(255, 255, 255, 25));
    p.drawEllipse(QPoint(60, 250), 120, 80);
    // The frame shape round the picture.
    p.setPen(QPen(QColor(0x0e, 0x23, 0x40), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(pixmap.rect().adjusted(1, 1, -1, -1));
    return pixmap;
}

// The picture label fills the whole fixed-size panel and each line becomes two labels on top of
// it. The black one is created first at one pixel right and down, so the white one, created later,
// sits above it as its shadow: the product line's black label goes to (25, 151) and its white one
// to (24, 150). Empty texts still get their label pair.
TVersionPanel::TVersionPanel(const VersionLabels& labels, QWidget* parent) : QWidget(parent) {
    setFixedSize(kSplashWidth, kSplashHeight);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("SplashImage"));
    picture->setPixmap(VersionPicture());
    picture->setGeometry(rect());
    struct Line {
        QString text;
        int top;
        int pointSize;
        bool bold;
    };
    const Line lines[] = {{labels.product, 150, 22, true},
                          {labels.version, 190, 11, true},
                          {labels.release, 210, 9, false},
                          {labels.buildDate, 228, 9, false}};
    for (const Line& line : lines) {
        QFont font(QStringLiteral("Arial"), line.pointSize);
        font.setBold(line.bold);
        for (const bool black : {true, false}) {
            auto* label = new QLabel(line.text, this);
            label->setFont(font);
            label->setStyleSheet(black ? QStringLiteral("color: black") : QStringLiteral("color: white"));
            label->adjustSize();
            label->move(24 + (black ? 1 : 0), line.top + (black ? 1 : 0));
            (black ? BlackLabels : WhiteLabels).append(label);
        }
    }
}

// A frameless splash window kept on top. ProjInfo must exist before the panel because the labels
// are made from it, and the size is fixed before PlaceOnScreen computes a position.
TSplashScreenForm::TSplashScreenForm(const QString& programFile, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Quelt Varnex"));
    ProjInfo = readProjInfo(this, programFile);
    Panel = new TVersionPanel(MakeVersionLabels(*ProjInfo), this);
    setFixedSize(kSplashWidth, kSplashHeight);
    PlaceOnScreen();
}

// Without a primary screen the window stays where it is. Otherwise the stored Left setting under
// "App Settings" (0 when absent), the primary screen's geometry and the screen count go to
// SplashPosition, which gives the top-left corner.
void TSplashScreenForm::PlaceOnScreen() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    TKVReg reg;
    reg.SetBaseKey(QStringLiteral("\\Software\\Quelt Varnex\\"));
    const int left = reg.ReadInteger(QStringLiteral("App Settings"), QStringLiteral("Left"), 0);
    move(SplashPosition(primary->geometry(), int(QGuiApplication::screens().size()), left));
}

// The dialog deletes itself on close and paints a white background. CloseBtn and CloseTimer both
// call close(), so either way closeEvent runs. With a parent it is sized to its contents and then
// centred over the parent; without one it is not moved.
TAboutForm::TAboutForm(const SupportSettings& support, const QString& programFile, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About - Quelt Varnex"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    ProjInfo = readProjInfo(this, programFile);
    const VersionLabels labels = MakeVersionLabels(*ProjInfo);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    Panel = new TVersionPanel(labels, this);
    layout->addWidget(Panel, 0, Qt::AlignHCenter);

    buildClosePanel(support, labels.copyright);
    ClosePanel->hide();
    layout->addWidget(ClosePanel);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(&CloseTimer, &QTimer::timeout, this, &QDialog::close);
    if (parent) {
        adjustSize();
        move(parent->geometry().center() - rect().center());
    }
}

// The provider, the support links and the Close button under the picture; hidden until the
// About command shows them.
void TAboutForm::buildClosePanel(const SupportSettings& support, const QString& copyright) {
    ClosePanel = new QWidget(this);
    ClosePanel->setObjectName(QStringLiteral("ClosePanel"));
    auto* grid = new QGridLayout(ClosePanel);
    grid->setContentsMargins(4, 8, 4, 4);
    auto* technology = new QLabel(QStringLiteral("Quelt Varnex catalogue technology"), ClosePanel);
    CopyrightLabel = new QLabel(copyright, ClosePanel);
    CopyrightLabel->setObjectName(QStringLiteral("CopyrightLabel"));
    CopyrightLabel->setWordWrap(true);
    auto* provider = new QLabel(
        support.providerName + QLatin1Char('\n') + support.providerAddress.join(QLatin1Char('\n')), ClosePanel);
    URL_Support_Website.setURLType(utHttps);
    QString web = support.supportWebsite;
    web.remove(QRegularExpression(QStringLiteral("^https?://")));
    URL_Support_Website.setURL(web);
    URL_Support_Website.setURLType(support.supportWebsite.startsWith(QLatin1String("http:")) ? utHttp : utHttps);
    EmailSupport.setURLType(utMailto);
    EmailSupport.setURL(support.mailAddress);
    // The hrefs are tokens, not addresses: the handler below sends "web" to the website TURL and
    // any other link to the e-mail one. Only the displayed text is HTML-escaped.
    WebLink =
        new QLabel(QStringLiteral("<a href=\"web\">") + support.supportWebsite.toHtmlEscaped() + QStringLiteral("</a>"),
                   ClosePanel);
    MailLink = new QLabel(
        QStringLiteral("<a href=\"mail\">") + support.mailAddress.toHtmlEscaped() + QStringLiteral("</a>"), ClosePanel);
    for (QLabel* link : {WebLink, MailLink}) {
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(link, &QLabel::linkActivated, this, [this](const QString& which) {
            (which == QLatin1String("web") ? URL_Support_Website : EmailSupport).Execute();
        });
    }
    auto* webHeading = new QLabel(QStringLiteral("On The Web:"), ClosePanel);
    auto* mailHeading = new QLabel(QStringLiteral("For E-Mail Support:"), ClosePanel);
    CloseBtn = new QPushButton(QStringLiteral("Close"), ClosePanel);
    CloseBtn->setDefault(true);
    // The provider block spans rows 2 and 3 of column 0, headings and links stack in column 1, and
    // Close sits right-aligned in the last row.
    grid->addWidget(technology, 0, 0, 1, 2);
    grid->addWidget(CopyrightLabel, 1, 0, 1, 2);
    grid->addWidget(provider, 2, 0, 2, 1);
    grid->addWidget(webHeading, 2, 1);
    grid->addWidget(WebLink, 3, 1);
    grid->addWidget(mailHeading, 4, 1);
    grid->addWidget(MailLink, 5, 1);
    grid->addWidget(CloseBtn, 6, 1, Qt::AlignRight);
    // A long web address keeps the link column 25 pixels right of the provider.
    grid->setHorizontalSpacing(WebLink->sizeHint().width() > 158 ? 25 : 12);
}

TAboutForm::~TAboutForm() = default;

// QDialog would reject on an Esc press; swallowing it here leaves the closing to the release.
void TAboutForm::keyPressEvent(QKeyEvent* event) {
    // Esc closes on release, as the box always did.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

// close() rather than reject(), so closeEvent stops the timer and WA_DeleteOnClose frees the box.
void TAboutForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

// Stops the auto-close timer however the box closes, before the base class handles the event.
void TAboutForm::closeEvent(QCloseEvent* event) {
    CloseTimer.stop();
    QDialog::closeEvent(event);
}

// Read as UTF-8 from the application's resources; a missing resource gives an empty page.
QString TWhatsNew::Html() {
    QFile file(QStringLiteral(":/whatsnew/WhatsNew.html"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Deletes itself on close; the viewer shows Html() with 20-pixel margins, and the dialog opens at
// 520 x 400, centred over a parent when one is given.
TWhatsNew::TWhatsNew(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WhatsNew"));
    setWindowTitle(QStringLiteral("What's New"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* welcome = new QLabel(QStringLiteral("Welcome to the latest release of the Quelt Varnex"), this);
    QFont f = welcome->font();
    f.setBold(true);
    welcome->setFont(f);
    layout->addWidget(welcome);
    Viewer = new THtmlPDFViewer(this);
    Viewer->setDefaultFont(QFont(QStringLiteral("Arial"), 11));
    Viewer->setBackground(Qt::white);
    Viewer->setMargins(20, 20);
    Viewer->loadFromString(Html(), QString());
    layout->addWidget(Viewer, 1);
    OKBtn = new QPushButton(QStringLiteral("Close"), this);
    OKBtn->setDefault(true);
    layout->addWidget(OKBtn, 0, Qt::AlignRight);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::close);
    resize(520, 400);
    if (parent)
        move(parent->geometry().center() - rect().center());
}

} // namespace vx::viewer
