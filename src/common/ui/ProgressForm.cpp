/*
 * Shows a white loading page with a bordered gradient panel that stays centred and a bar that a
 * timer moves forward. The first tick, one millisecond after construction, shows the panel. Later
 * ticks come 50 ms apart and add 5 each, so the bar fills in 20 ticks and then stays full. When
 * destroyed, the page clears the owner's pointer to itself.
 */
#include "common/ui/ProgressForm.h"

#include "common/ui/KVPanel.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace vx {

TProgressForm::TProgressForm(QWidget* parent) : QWidget(parent) {
    if (!parent)
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(527, 312);

    StatusPanel = new TKVPanel(this);
    StatusPanel->resize(450, 85);
    StatusPanel->setBackgroundPattern(bpVerticalGradient);
    StatusPanel->setBackgroundColor1(QColor(0xF4, 0xF6, 0xFA));
    StatusPanel->setBackgroundColor2(QColor(0xD8, 0xDF, 0xEA));
    StatusPanel->setBorderColor(QColor(0x8C, 0x9B, 0xB4));
    // The panel stays hidden until the first timer tick, which comes once the event loop runs.
    StatusPanel->hide();

    lblStatus = new QLabel(QStringLiteral("Product Name"), StatusPanel);
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    lblStatus->setGeometry(10, 6, 430, 30);

    ProgressBar = new QProgressBar(StatusPanel);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(10, 40, 430, 16);

    Label1 = new QLabel(QStringLiteral("Loading the document, Please Wait..."), StatusPanel);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(10, 60, 430, 18);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &TProgressForm::Timer1Timer);
    Timer1->start();
}

TProgressForm::~TProgressForm() {
    FormDestroy();
}

void TProgressForm::Timer1Timer() {
    Timer1->stop();
    Timer1->setInterval(50);
    // The value is capped at the maximum: from 95 the next tick gives 100, and later ticks keep it
    // at 100.
    ProgressBar->setValue(std::min(ProgressBar->maximum(), ProgressBar->value() + 5));
    StatusPanel->show();
    Timer1->start();
}

void TProgressForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At the initial 527×312 the panel sits at (38, 113), with integer division.
    StatusPanel->move((width() - StatusPanel->width()) / 2, (height() - StatusPanel->height()) / 2);
}

void TProgressForm::FormDestroy() {
    // The reference is cleared only if it still points to this page, so an entry for a newer page
    // stays.
    if (m_reference && *m_reference == this)
        *m_reference = nullptr;
}

} // namespace vx
