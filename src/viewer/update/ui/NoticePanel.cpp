/*
 * Builds the floating notice panel, which places its children by hand instead of using a layout.
 * Each Show method fills the heading, the text, the link and the button set, then resizes the
 * panel. resizeEvent then places the buttons according to which ones are shown, and announcements
 * use layoutAnnouncement instead. Close only hides the panel. Run Updater hides it and then calls
 * onRunUpdater, and More Information opens the stored link through openLink.
 */
#include "NoticePanel.h"

#include <QDesktopServices>
#include <QPainter>
#include <QUrl>

namespace vx::viewer {

namespace {

QPixmap noticePicture() {
    // The 72-pixel square matches the geometry resizeEvent gives MessageGirl.
    QPixmap pixmap(72, 72);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x6d, 0xb5));
    p.drawEllipse(QRectF(6, 6, 60, 60));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(6, 6, 60, 60), Qt::AlignCenter, QStringLiteral("i"));
    return pixmap;
}

} // namespace

TNoticePanel::TNoticePanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xf4, 0xf6, 0xf9));
    setPalette(pal);
    // The leading space indents the heading text; every Show method adds it again.
    msgHeading = new QLabel(QStringLiteral(" Quelt Varnex Update Service"), this);
    // Plain text, so heading and body text from the server are never read as rich text.
    msgHeading->setTextFormat(Qt::PlainText);
    msgHeading->setAutoFillBackground(true);
    QPalette head = msgHeading->palette();
    head.setColor(QPalette::Window, QColor(0x2f, 0x4f, 0x7f));
    head.setColor(QPalette::WindowText, Qt::white);
    msgHeading->setPalette(head);
    QFont bold = msgHeading->font();
    bold.setBold(true);
    msgHeading->setFont(bold);
    MsgContent = new QLabel(this);
    MsgContent->setTextFormat(Qt::PlainText);
    MsgContent->setWordWrap(true);
    MsgContent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MessageGirl = new QLabel(this);
    MessageGirl->setPixmap(noticePicture());
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnRunUpdater = new QPushButton(QStringLiteral("Run Updater"), this);
    MoreInformationBtn = new QPushButton(QStringLiteral("More Information"), this);
    // Both buttons stay hidden until a Show method shows them, and resizeEvent picks its layout
    // from their hidden state.
    btnRunUpdater->hide();
    MoreInformationBtn->hide();
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(MoreInformationBtn, &QPushButton::clicked, this, &TNoticePanel::MoreInformationBtnClick);
    connect(btnRunUpdater, &QPushButton::clicked, this, [this] {
        hide();
        if (onRunUpdater)
            onRunUpdater();
    });
    // The default opens the address with the desktop's handler; tests put their own function here.
    openLink = [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); };
    resize(400, 145);
}

void TNoticePanel::setText(const QString& text) {
    MsgContent->setText(text);
}

void TNoticePanel::ShowDiscontinued(const TInfoFile& info) {
    // A discontinuation notice uses the general layout in resizeEvent, which takes the More
    // Information branch because that button is shown.
    m_announcement = false;
    msgHeading->setText(QStringLiteral(" ") + info.heading());
    setText(info.message());
    MoreInformation = info.link();
    MoreInformationBtn->setText(QStringLiteral("More Information"));
    MoreInformationBtn->show();
    btnRunUpdater->hide();
    resize(info.discontinuedWidth(), info.discontinuedHeight());
}

void TNoticePanel::ShowAnnouncement(const TInfoFile& info) {
    m_announcement = true;
    msgHeading->setText(QStringLiteral(" ") + info.heading());
    setText(announcementText(info.message()));
    MoreInformation = info.link();
    MoreInformationBtn->setText(info.buttonCaption());
    MoreInformationBtn->show();
    btnRunUpdater->hide();
    resize(info.messageWidth(), info.messageHeight());
    // Also called directly, because resize() sends no resize event when the size does not change.
    layoutAnnouncement();
}

void TNoticePanel::ShowRunNotice(RunNotice notice) {
    m_announcement = false;
    msgHeading->setText(QStringLiteral(" Quelt Varnex Update Service"));
    MoreInformationBtn->hide();
    // Any other notice value leaves the text and the Run Updater button as they were.
    if (notice == RunNotice::NewDataSource) {
        setText(kNewDataSourceNotice);
        btnRunUpdater->hide();
    } else if (notice == RunNotice::NewUpdater) {
        setText(kNewUpdaterNotice);
        btnRunUpdater->show();
        // The default button, so Enter runs the updater.
        btnRunUpdater->setDefault(true);
    }
    resize(400, 145);
}

void TNoticePanel::PlaceIn(const QSize& clientArea) {
    // For example, a 1000×700 area and a 400×145 panel put the panel at (585, 520).
    move(clientArea.width() - width() - 15, clientArea.height() - height() - 35);
}

void TNoticePanel::MoreInformationBtnClick() {
    // Only web addresses: the link comes from the server's information file.
    if (isOpenableLink(MoreInformation) && openLink)
        openLink(MoreInformation.trimmed());
}

void TNoticePanel::layoutAnnouncement() {
    const int w = width();
    const int h = height();
    // The buttons sit 36 px above the bottom edge, and the text runs from y 24 down to 6 px above
    // them. With 400×145 the buttons sit at y 109 and the text box is 295 wide and 79 high.
    const int buttonTop = h - 36;
    MsgContent->setGeometry(94, 24, w - 105, buttonTop - 30);
    // 220 is the 110 px More Information button, a 14 px gap and the 96 px Close button, together
    // centred. A width of 400 gives 90, so More Information spans 90–200 and Close 214–310.
    const int more = (w - 220) / 2;
    MoreInformationBtn->setGeometry(more, buttonTop, 110, 26);
    btnCancel->setGeometry(more + 124, buttonTop, 96, 26);
    // Positioned even while hidden, so it is in place if it is shown later.
    btnRunUpdater->setGeometry(96, buttonTop, 96, 26);
}

void TNoticePanel::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    msgHeading->setGeometry(0, 0, w, 20);
    MessageGirl->setGeometry(12, 28, 72, 72);
    if (m_announcement) {
        layoutAnnouncement();
        return;
    }
    const int buttonTop = h - 36;
    MsgContent->setGeometry(94, 24, w - 105, buttonTop - 30);
    // With Run Updater shown, it and Close sit side by side from x 96.
    if (btnRunUpdater->isVisible() || !btnRunUpdater->isHidden()) {
        btnRunUpdater->setGeometry(96, buttonTop, 96, 26);
        btnCancel->setGeometry(200, buttonTop, 96, 26);
    } else if (!MoreInformationBtn->isHidden()) {
        const int more = (w - 220) / 2;
        MoreInformationBtn->setGeometry(more, buttonTop, 110, 26);
        btnCancel->setGeometry(more + 124, buttonTop, 96, 26);
    } else {
        // Close alone is centred: a width of 400 gives x 152.
        btnCancel->setGeometry((w - 96) / 2, buttonTop, 96, 26);
    }
}

} // namespace vx::viewer
