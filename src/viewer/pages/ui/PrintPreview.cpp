/*
 * The print preview dialog and its go-to-page dialog. TPPForm keeps the rendered pages, the
 * current index, the two-page flag and the zoom. Most actions end in GoToPage, which clamps the
 * index and refreshes the page label, the buttons and both panels, and in ScrollBoxResize, which
 * runs LayoutPreview on the current state and applies its result to the panels, the shadows, the
 * canvas and the zoom label. The two PageBox panels paint pages m_index and m_index + 1 by calling
 * back into the form. An event filter routes clicks on them to zooming, paging or panning.
 */
#include "viewer/pages/ui/PrintPreview.h"

#include "common/scUtils.h"
#include "viewer/pages/ui/PrintStatus.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vx::viewer {

// Draws nothing of its own: it asks the form to paint the page at the form's current index plus a
// fixed offset, 0 on the left and 1 on the right.
class TPPForm::PageBox : public QWidget {
public:
    PageBox(TPPForm* form, int offset, QWidget* parent) : QWidget(parent), m_form(form), m_offset(offset) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        setToolTip(QStringLiteral("| Page View.  With Zoom Tool, left or right click to zoom in/out.  Click && drag "
                                  "with Hand Tool to pan."));
    }

protected:
    // The index is read at paint time, so an update() after m_index changes is enough to show the
    // new page.
    void paintEvent(QPaintEvent*) override { m_form->paintPage(this, m_form->m_index + m_offset); }

private:
    TPPForm* m_form;
    int m_offset;
};

namespace {
// Checkable buttons do not group themselves; the form sets their checked states.
QToolButton* toolButton(QWidget* parent, const QString& text, const QString& hint, bool checkable = false) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setCheckable(checkable);
    return b;
}
} // namespace

TPPForm::TPPForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Print Preview"));
    // Frameless; the Close button and the Escape key both call reject.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBarPanel"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    ZoomCursorBut =
        toolButton(bar, QStringLiteral("Zoom"), QStringLiteral("Selects the Zoom Tool to zoom in or out"), true);
    HandCursorBut =
        toolButton(bar, QStringLiteral("Hand"), QStringLiteral("Selects the Hand Tool to pan across the Page"), true);
    OnePageBut = toolButton(bar, QStringLiteral("&1"), QStringLiteral("Display One page at a time"), true);
    TwoPageBut = toolButton(bar, QStringLiteral("&2"), QStringLiteral("Display Two pages side by side"), true);
    FitPageBut = toolButton(bar, QStringLiteral("Fit to Page"), QStringLiteral("Fit to Page"), true);
    FitWidthBut = toolButton(bar, QStringLiteral("Fit to Width"), QStringLiteral("Fit to Width"), true);
    FirstPageBut = toolButton(bar, QStringLiteral("|<"), QStringLiteral("Go to First Page in Document"));
    PrevPageBut = toolButton(bar, QStringLiteral("<"), QStringLiteral("Move to Previous Page in Document"));
    NextPageBut = toolButton(bar, QStringLiteral(">"), QStringLiteral("Advance to Next Page in Document"));
    LastPageBut = toolButton(bar, QStringLiteral(">|"), QStringLiteral("Go to Last Page in Document"));
    PageNumBut = toolButton(bar, QStringLiteral("#"), QStringLiteral("Go to Page by Page Number"));
    PrintBut = toolButton(bar, QStringLiteral("Print"), QStringLiteral("Print the Current Document"));
    ZoomBox = new QComboBox(bar);
    ZoomBox->addItems(PreviewZoomEntries());
    btnClose = toolButton(bar, QStringLiteral("Close"), QStringLiteral("Close"));
    for (QWidget* w : std::initializer_list<QWidget*>{ZoomCursorBut, HandCursorBut, OnePageBut, TwoPageBut, FitPageBut,
                                                      FitWidthBut, FirstPageBut, PrevPageBut, NextPageBut, LastPageBut,
                                                      PageNumBut, PrintBut, ZoomBox})
        barLayout->addWidget(w);
    barLayout->addStretch();
    barLayout->addWidget(btnClose);
    layout->addWidget(bar);

    ScrollBox1 = new QScrollArea(this);
    // Not resizable: ScrollBoxResize sizes m_canvas itself, so it can exceed the viewport and
    // scroll.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    m_canvas = new QWidget;
    // The shadows are created before the page boxes, so as earlier siblings they are drawn beneath
    // them.
    m_shadow1 = new QWidget(m_canvas);
    m_shadow2 = new QWidget(m_canvas);
    for (QWidget* s : {m_shadow1, m_shadow2}) {
        s->setAutoFillBackground(true);
        QPalette p = s->palette();
        p.setColor(QPalette::Window, Qt::black);
        s->setPalette(p);
    }
    PagePanel = new PageBox(this, 0, m_canvas);
    PagePanel2 = new PageBox(this, 1, m_canvas);
    // The form filters the panels' mouse events for zooming, paging and hand panning.
    PagePanel->installEventFilter(this);
    PagePanel2->installEventFilter(this);
    ScrollBox1->setWidget(m_canvas);
    layout->addWidget(ScrollBox1, 1);

    auto* status = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(4, 1, 4, 1);
    // Panel 0 shows the page text, 1 the zoom text, and 2 takes the remaining width.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(status);
        statusLayout->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
        StatusPanels[i]->setMinimumWidth(i == 2 ? 0 : 100);
    }
    layout->addWidget(status);

    ZoomCursorBut->setChecked(true);
    OnePageBut->setChecked(true);
    ZoomBox->setCurrentIndex(zeFitToPage);

    // The two tool buttons are kept exclusive by hand; ScrollBoxResize runs to switch the panels'
    // cursor.
    connect(ZoomCursorBut, &QToolButton::clicked, this, [this] {
        ZoomCursorBut->setChecked(true);
        HandCursorBut->setChecked(false);
        ScrollBoxResize();
    });
    connect(HandCursorBut, &QToolButton::clicked, this, [this] {
        HandCursorBut->setChecked(true);
        ZoomCursorBut->setChecked(false);
        ScrollBoxResize();
    });
    connect(OnePageBut, &QToolButton::clicked, this, &TPPForm::OnePageButClick);
    connect(TwoPageBut, &QToolButton::clicked, this, &TPPForm::TwoPageButClick);
    connect(FitPageBut, &QToolButton::clicked, this, [this] { SetZoomEntry(zeFitToPage); });
    connect(FitWidthBut, &QToolButton::clicked, this, [this] {
        m_twoPage = false; // "Fit to Width" leaves two-page mode
        SetZoomEntry(zeFitToWidth);
    });
    connect(FirstPageBut, &QToolButton::clicked, this, &TPPForm::FirstPageButClick);
    connect(PrevPageBut, &QToolButton::clicked, this, &TPPForm::PrevPageButClick);
    connect(NextPageBut, &QToolButton::clicked, this, &TPPForm::NextPageButClick);
    connect(LastPageBut, &QToolButton::clicked, this, &TPPForm::LastPageButClick);
    connect(PageNumBut, &QToolButton::clicked, this, &TPPForm::PageNumButClick);
    connect(PrintBut, &QToolButton::clicked, this, &TPPForm::PrintButClick);
    connect(btnClose, &QToolButton::clicked, this, &QDialog::reject);
    // activated fires only when the user picks an entry, so the setCurrentIndex calls elsewhere do
    // not come back through here.
    connect(ZoomBox, qOverload<int>(&QComboBox::activated), this, [this](int entry) {
        ScrollBoxResize();
        ProcessMessages();
        SetZoomEntry(entry);
    });
}

TPPForm::~TPPForm() = default;

// A cancelled run returns false and leaves the current pages untouched.
bool TPPForm::Prepare(TDocumentPaginator& view) {
    TPrnStatusForm status(parentWidget());
    status.setWindowTitle(QStringLiteral("Generating Print Preview..."));
    bool cancelled = false;
    TPreviewPages pages;
    status.RunPreview(view, pages, cancelled);
    if (cancelled)
        return false;
    SetPages(std::move(pages));
    return true;
}

void TPPForm::SetPages(TPreviewPages pages) {
    m_pages = std::move(pages);
    m_index = 0;
    GoToPage(0);
    ScrollBoxResize();
}

// With an OnShowModal handler the dialog is shown, the handler runs, and the dialog closes when it
// returns; without one, exec runs the dialog's own modal loop.
void TPPForm::ShowModalPreview() {
    if (OnShowModal) {
        show();
        OnShowModal(*this);
        close();
        return;
    }
    exec();
}

void TPPForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Page and layout are applied again once shown, using the viewport size of the visible dialog.
    GoToPage(m_index);
    ScrollBoxResize();
}

void TPPForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ScrollBoxResize();
}

void TPPForm::GoToPage(int index) {
    const int count = PageCount();
    // The upper bound is at least 0, so with no pages the index becomes 0.
    m_index = std::clamp(index, 0, std::max(0, count - 1));
    StatusPanels[0]->setText(PreviewPageText(m_index, count));
    UpdateButtons();
    PagePanel->update();
    PagePanel2->update();
}

void TPPForm::UpdateButtons() {
    const PreviewButtonState s = PreviewButtons(m_index, PageCount(), m_twoPage);
    FirstPageBut->setEnabled(s.first);
    PrevPageBut->setEnabled(s.previous);
    NextPageBut->setEnabled(s.next);
    LastPageBut->setEnabled(s.last);
    PageNumBut->setEnabled(s.pageNumber);
    // Stays enabled while in two-page mode, so it remains clickable even when too few pages would
    // otherwise disable it.
    TwoPageBut->setEnabled(s.twoPage || m_twoPage);
}

void TPPForm::OnePageButClick() {
    m_twoPage = false;
    if (m_index >= PageCount())
        m_index = PageCount() - 1;
    GoToPage(m_index);
    ScrollBoxResize();
}

void TPPForm::TwoPageButClick() {
    // Needs two pages. The index moves back so the pair never runs past the end: with 5 pages,
    // index 4 becomes 3 and the last two pages show.
    if (PageCount() < 2)
        return;
    if (m_index >= PageCount() - 1)
        m_index = PageCount() - 2; // the last two pages
    m_twoPage = true;
    // Entering two-page mode resets the zoom entry to Fit To Page.
    ZoomBox->setCurrentIndex(zeFitToPage);
    GoToPage(m_index);
    ScrollBoxResize();
}

void TPPForm::SetZoomEntry(int entry) {
    ZoomBox->setCurrentIndex(entry);
    ScrollBoxResize();
}

void TPPForm::ScrollBoxResize() {
    const Qt::CursorShape cursor = ZoomCursorBut->isChecked() ? Qt::CrossCursor : Qt::OpenHandCursor;
    PagePanel->setCursor(cursor);
    PagePanel2->setCursor(cursor);
    PreviewLayoutInput in;
    in.entry = ZoomBox->currentIndex();
    in.currentZoom = m_zoom;
    in.twoPage = m_twoPage;
    // maximumViewportSize excludes the scroll bars, so bars already showing do not affect the
    // layout's own decision about scroll bars.
    in.client = ScrollBox1->maximumViewportSize();
    in.ppi = logicalDpiX();
    // Without a page size, 816 × 1056 at the paginator's render dpi is assumed; paintPage uses the
    // same size.
    const QSizeF size = m_pages.PageSize.isEmpty() ? QSizeF(816, 1056) : m_pages.PageSize;
    in.pageInches = size / double(TDocumentPaginator::RenderDpi);
    const PreviewLayout l = LayoutPreview(in);
    // The computed zoom is kept so that Custom and the zoom tool continue from it.
    m_zoom = l.zoom;
    FitPageBut->setChecked(l.fitPageDown);
    FitWidthBut->setChecked(l.fitWidthDown);
    OnePageBut->setChecked(!m_twoPage);
    TwoPageBut->setChecked(m_twoPage);
    PagePanel->setGeometry(QRect(l.firstPage, l.pageSize));
    m_shadow1->setGeometry(QRect(l.firstPage + QPoint(5, 5), l.pageSize));
    PagePanel2->setGeometry(QRect(l.secondPage, l.pageSize));
    m_shadow2->setGeometry(QRect(l.secondPage + QPoint(5, 5), l.pageSize));
    PagePanel2->setVisible(l.showSecond);
    m_shadow2->setVisible(l.showSecond);
    const QRect last = l.showSecond ? PagePanel2->geometry() : PagePanel->geometry();
    // The canvas grows to the last visible page plus 10 pixels but never below the viewport.
    m_canvas->resize(std::max(in.client.width(), last.right() + 10), std::max(in.client.height(), last.bottom() + 10));
    StatusPanels[1]->setText(l.zoomText);
    UpdateButtons();
}

void TPPForm::paintPage(QWidget* box, int index) {
    if (index < 0 || index >= PageCount())
        return;
    QPainter p(box);
    p.fillRect(box->rect(), Qt::white);
    p.setPen(Qt::black);
    const QSizeF size = m_pages.PageSize.isEmpty() ? QSizeF(816, 1056) : m_pages.PageSize;
    // Scales the recorded page from page pixels to the panel's size, so it draws at any zoom.
    p.scale(box->width() / size.width(), box->height() / size.height());
    p.drawPicture(0, 0, m_pages.Pages[size_t(index)]);
}

void TPPForm::ZoomAt(const QPoint& point, bool zoomIn) {
    const double before = m_zoom;
    m_zoom = zoomIn ? PreviewZoomIn(m_zoom) : PreviewZoomOut(m_zoom);
    // Switching to Custom makes ScrollBoxResize keep the new factor instead of fitting again.
    ZoomBox->setCurrentIndex(zeCustom);
    ScrollBoxResize();
    // The click point is scaled by the zoom ratio and scrolled to the viewport's centre: going
    // from 1.0 to 1.5, a click at (100, 200) in the panel lands at (150, 300).
    const double f = before > 0 ? m_zoom / before : 1;
    const QPoint p = PagePanel->pos() + QPoint(int(point.x() * f), int(point.y() * f));
    ScrollBox1->horizontalScrollBar()->setValue(p.x() - ScrollBox1->viewport()->width() / 2);
    ScrollBox1->verticalScrollBar()->setValue(p.y() - ScrollBox1->viewport()->height() / 2);
}

bool TPPForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != PagePanel && watched != PagePanel2)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        // A click on the right page always advances, whatever the tool; when Next is disabled,
        // GoToPage still runs and clamps the index.
        if (watched == PagePanel2) {
            if (NextPageBut->isEnabled())
                NextPageButClick();
            else
                GoToPage(m_index + 1);
            return true;
        }
        // On the left page the left button zooms in and any other button zooms out. With the Hand
        // tool, two-page mode goes back a page and one-page mode starts a drag.
        if (ZoomCursorBut->isChecked()) {
            ZoomAt(me->position().toPoint(), me->button() == Qt::LeftButton);
        } else if (m_twoPage) {
            PrevPageButClick();
        } else {
            m_dragging = true;
            m_dragOrigin = me->globalPosition().toPoint();
        }
        return true;
    }
    if (event->type() == QEvent::MouseMove && m_dragging) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Scroll bars move opposite to the mouse by the movement since the last event; the origin
        // moves each time so the offsets do not add up.
        const QPoint d = me->globalPosition().toPoint() - m_dragOrigin;
        m_dragOrigin = me->globalPosition().toPoint();
        ScrollBox1->horizontalScrollBar()->setValue(ScrollBox1->horizontalScrollBar()->value() - d.x());
        ScrollBox1->verticalScrollBar()->setValue(ScrollBox1->verticalScrollBar()->value() - d.y());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        m_dragging = false;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPPForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
        if (PrevPageBut->isEnabled())
            PrevPageButClick();
        return;
    case Qt::Key_PageDown:
        if (NextPageBut->isEnabled())
            NextPageButClick();
        return;
    case Qt::Key_Home:
        // Home and End run without checking whether their buttons are enabled.
        FirstPageButClick();
        return;
    case Qt::Key_End:
        LastPageButClick();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TPPForm::wheelEvent(QWheelEvent* event) {
    // Wheel down goes to the next page and wheel up to the previous one; the wheel does not zoom
    // here.
    if (event->angleDelta().y() < 0 && NextPageBut->isEnabled())
        NextPageButClick();
    else if (event->angleDelta().y() > 0 && PrevPageBut->isEnabled())
        PrevPageButClick();
}

void TPPForm::PageNumButClick() {
    TGoPageForm dialog(PageCount(), m_index + 1, this);
    // The dialog shows 1-based page numbers; GoToPage takes the 0-based index.
    if (dialog.exec() == QDialog::Accepted)
        GoToPage(dialog.PageEdit->value() - 1);
}

void TPPForm::PrintButClick() {
    // The preview closes before OnPrint runs.
    close();
    if (OnPrint)
        OnPrint();
}

TGoPageForm::TGoPageForm(int pageCount, int currentPage, QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Go to "));
    auto* form = new QFormLayout(this);
    PageEdit = new QSpinBox(this);
    // The maximum is at least 1, so the range stays valid when there are no pages.
    PageEdit->setRange(1, std::max(1, pageCount));
    PageEdit->setValue(currentPage);
    form->addRow(QStringLiteral("Page:"), PageEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    PageEdit->selectAll();
}

} // namespace vx::viewer
