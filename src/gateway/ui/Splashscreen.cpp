#include "Splashscreen.h"

#include "common/UrlLauncher.h"
#include "common/VersionInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace vx::gateway {

namespace {

// kPictureHeight is both the picture's bottom edge and the panel's top edge, so the panel's height
// is kAboutHeight - kPictureHeight = 460 - 262 = 198 pixels.
constexpr int kWidth = 400;
constexpr int kPictureHeight = 262;
constexpr int kAboutHeight = 460;

} // namespace

TFormSplashscreen::TFormSplashscreen(Mode mode, const QString& programFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormSplashscreen"));
    setWindowTitle(QStringLiteral(" Quelt Varnex Gateway"));
    // Closing deletes the window, so a caller must not use its pointer after it has been closed.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);

    TProjInfo info;
    // An empty programFile falls back to the running executable's own path.
    info.setEXEName(programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile);
    info.Refresh();
    // The texts must be read before the labels and the panel are built, because both take their
    // strings from m_texts.
    m_texts = ReadAboutTexts(info);

    // The product label is not kept; only version, release and build date get members for the
    // accessors.
    shadowLabel(m_texts.product, QRect(24, 150, 360, 30), 17, true);
    m_version = shadowLabel(m_texts.version, QRect(26, 184, 360, 20), 10, true);
    m_release = shadowLabel(m_texts.release, QRect(26, 204, 360, 20), 9, false);
    m_buildDate = shadowLabel(m_texts.buildDate, QRect(26, 224, 360, 20), 9, false);
    buildClosePanel();

    // The start-up splash shows the picture only.
    setFixedSize(kWidth, mode == Mode::Splash ? kPictureHeight : kAboutHeight);
    // The panel is built in both modes and only its visibility differs.
    m_closePanel->setVisible(mode == Mode::About);
    // Centred on the primary screen; with no screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Makes two labels with the same text and font, a dark one shifted by (1, 1) and a white one
// exactly at where, and returns only the white one.
QLabel* TFormSplashscreen::shadowLabel(const QString& text, const QRect& where, int pointSize, bool bold) {
    QFont font = this->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    auto make = [&](const QColor& colour, const QPoint& offset) {
        auto* label = new QLabel(text, this);
        label->setFont(font);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
        label->setGeometry(where.translated(offset));
        return label;
    };
    make(QColor(20, 30, 60), QPoint(1, 1)); // the shadow, one pixel right and down
    QLabel* front = make(Qt::white, QPoint());
    // raise keeps the white label above its shadow among the window's children.
    front->raise();
    return front;
}

void TFormSplashscreen::buildClosePanel() {
    m_closePanel = new QWidget(this);
    m_closePanel->setObjectName(QStringLiteral("ClosePanel"));
    // The panel covers the whole width from the picture's bottom down, 400 by 198 pixels.
    m_closePanel->setGeometry(0, kPictureHeight, kWidth, kAboutHeight - kPictureHeight);
    auto* layout = new QVBoxLayout(m_closePanel);
    layout->setContentsMargins(20, 10, 20, 12);
    layout->setSpacing(2);
    auto add = [&](const QString& text, bool bold = false) {
        auto* label = new QLabel(text, m_closePanel);
        label->setWordWrap(true);
        QFont f = label->font();
        f.setBold(bold);
        label->setFont(f);
        layout->addWidget(label);
        return label;
    };
    add(QStringLiteral("Quelt Varnex Gateway for company networks"), true);
    add(m_texts.copyright);
    layout->addSpacing(8);
    add(QStringLiteral("Support Provided By:"), true);
    add(m_texts.supportName + QLatin1Char('\n') + m_texts.supportAddress);
    layout->addSpacing(6);
    add(QStringLiteral("For Assistance Go To:"), true);
    m_webLink = new TURL(this);
    m_webLink->setURLType(utHttps);
    m_webLink->setURL(QString(m_texts.supportWeb).remove(QRegularExpression(QStringLiteral("^https?://"))));
    // The href "web" is only a tag: the click handler ignores it and calls WebLinkClick. The shown
    // text is HTML-escaped so it cannot add markup.
    QLabel* web = add(QStringLiteral("<a href=\"web\">%1</a>").arg(m_texts.supportWeb.toHtmlEscaped()));
    web->setObjectName(QStringLiteral("lblWebLink"));
    connect(web, &QLabel::linkActivated, this, [this] { WebLinkClick(); });
    add(QStringLiteral("For E-Mail Support:"), true);
    m_mailLink = new TURL(this);
    m_mailLink->setURLType(utMailto);
    m_mailLink->setURL(m_texts.supportMail);
    QLabel* mail = add(QStringLiteral("<a href=\"mail\">%1</a>").arg(m_texts.supportMail.toHtmlEscaped()));
    mail->setObjectName(QStringLiteral("lblMailLink"));
    connect(mail, &QLabel::linkActivated, this, [this] { MailLinkClick(); });
    layout->addStretch();
    m_close = new QPushButton(QStringLiteral("Close"), m_closePanel);
    m_close->setDefault(true);
    layout->addWidget(m_close, 0, Qt::AlignHCenter);
    // QWidget::close with WA_DeleteOnClose also deletes the window.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
}

void TFormSplashscreen::WebLinkClick() {
    m_webLink->Execute();
}

void TFormSplashscreen::MailLinkClick() {
    m_mailLink->Execute();
}

// Esc closes on key release; every other key goes to the base class.
void TFormSplashscreen::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// Only the top 262 pixels are painted here; the panel below is a child widget that draws itself.
void TFormSplashscreen::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The splash picture: a night-blue field with a stack of catalogue pages and a network of
    // nodes, inside a frame.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect picture(0, 0, kWidth, kPictureHeight);
    QLinearGradient sky(picture.topLeft(), picture.bottomRight());
    sky.setColorAt(0, QColor(24, 62, 122));
    sky.setColorAt(1, QColor(8, 24, 56));
    painter.fillRect(picture, sky);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 1.5));
    // With five nodes at distinct x values, a.x() < b.x() keeps exactly one order of each pair, so
    // all 10 connecting lines are drawn once.
    const QPointF nodes[] = {{300, 40}, {350, 90}, {270, 105}, {330, 140}, {240, 60}};
    for (const QPointF& a : nodes)
        for (const QPointF& b : nodes)
            if (a.x() < b.x())
                painter.drawLine(a, b);
    // The dots are drawn after the lines, so they cover the line ends.
    painter.setBrush(QColor(120, 190, 255));
    painter.setPen(Qt::NoPen);
    for (const QPointF& n : nodes)
        painter.drawEllipse(n, 5, 5);
    for (int i = 0; i < 3; ++i) {
        // Each page is shifted 14 right and 10 down from the one before, and its fill alpha falls
        // by 40, so i = 2 gives the rectangle (62, 50, 90, 110) at alpha 120, drawn on top of the
        // other two.
        const QRectF page(34 + i * 14, 30 + i * 10, 90, 110);
        painter.setBrush(QColor(255, 255, 255, 200 - i * 40));
        painter.setPen(QPen(QColor(200, 220, 255), 1));
        painter.drawRoundedRect(page, 4, 4);
        painter.setPen(QPen(QColor(24, 62, 122, 160), 2));
        // Five text lines per page, 16 pixels apart from y 22 to y 86, each running from x 12 to x
        // 76 inside the page.
        for (int line = 0; line < 5; ++line)
            painter.drawLine(page.topLeft() + QPointF(12, 22 + line * 16),
                             page.topLeft() + QPointF(76, 22 + line * 16));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(150, 170, 200), 2));
    // Inset by one pixel so the 2-pixel pen stays inside the picture.
    painter.drawRect(picture.adjusted(1, 1, -1, -1));
}

} // namespace vx::gateway
