// Lookup by name: the edit above the catalogue tree and its floating list.
#include "MainForm.h"

#include "catalog/ui/dcTreeWidget.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// Item data roles: the tree node index the row stands for, and the matched spans stored as
// QPoint(start, length) pairs for the delegate to underline.
constexpr int kMarksRole = Qt::UserRole + 1;
constexpr int kIndexRole = Qt::UserRole;

// Draws a caption with its matched words underlined in the highlight colour (maroon when focused).
class LookupDelegate : public QStyledItemDelegate {
public:
    LookupDelegate(QObject* parent, QColor highlight) : QStyledItemDelegate(parent), m_highlight(highlight) {}

    // Walks the marks in order, drawing the plain text before each mark and then the mark, so
    // marks must ascend and not overlap. For "Alpha beta" with marks (0,2) and (6,2) it draws an
    // empty plain piece, "Al" underlined, "pha " plain, "be" underlined, then the tail "ta" plain.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        const QString caption = index.data(Qt::DisplayRole).toString();
        const QVariantList marks = index.data(kMarksRole).toList();
        QFont plain = option.font;
        QFont marked = plain;
        marked.setUnderline(true);
        int x = option.rect.left() + 5;
        // The 3-pixel top inset pairs with the 6 pixels sizeHint adds to the font height, leaving
        // 3 pixels above and below the text.
        const int baseline = option.rect.top() + 3 + QFontMetrics(plain).ascent();
        int from = 0;
        const auto draw = [&](const QString& piece, bool mark) {
            p->setFont(mark ? marked : plain);
            // On a selected row the marks turn dark red and the rest white against the highlight
            // fill; otherwise the marks use the configured colour and the rest the palette text
            // colour.
            p->setPen(mark ? (selected ? QColor(128, 0, 0) : m_highlight)
                           : (selected ? Qt::white : option.palette.text().color()));
            p->drawText(x, baseline, piece);
            // Advancing by the width measured in the piece's own font keeps underlined and plain
            // pieces butted together.
            x += QFontMetrics(mark ? marked : plain).horizontalAdvance(piece);
        };
        for (const QVariant& m : marks) {
            const QPoint r = m.toPoint(); // start, length
            draw(caption.mid(from, r.x() - from), false);
            draw(caption.mid(r.x(), r.y()), true);
            from = r.x() + r.y();
        }
        draw(caption.mid(from), false);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(QFontMetrics(option.font).height() + 6);
        return s;
    }

private:
    QColor m_highlight;
};

} // namespace

void TMainForm::buildLookupPanel() {
    LookupByNamePanel = new QFrame(this);
    LookupByNamePanel->setObjectName(QStringLiteral("LookupByNamePanel"));
    LookupByNamePanel->setFrameShape(QFrame::Box);
    LookupByNamePanel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(LookupByNamePanel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    LL = new QListWidget(LookupByNamePanel);
    LL->setObjectName(QStringLiteral("LL"));
    const TColor c = m_session->display().FHighlightColor;
    // The stored colour keeps red in the low byte, then green, then blue, so it is unpacked byte
    // by byte into a QColor.
    LL->setItemDelegate(new LookupDelegate(LL, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)));
    LookupListStatusbar = new QLabel(LookupByNamePanel);
    LookupListStatusbar->setObjectName(QStringLiteral("LookupListStatusbar"));
    LookupListStatusbar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(LL, 1);
    layout->addWidget(LookupListStatusbar);
    LookupByNamePanel->hide();
    // The edit, the list and the list's viewport all route their events to the window, where
    // lookupEventFilter handles them.
    LookupEdit->installEventFilter(this);
    LL->installEventFilter(this);
    LL->viewport()->installEventFilter(this);
    connect(LookupEdit, &QLineEdit::textEdited, this, [this] { LBNChange(); });
    // A click accepts only after a press in the list viewport has set the tag to 1; arrow keys in
    // the list and a newly opened panel set it back to 0.
    connect(LL, &QListWidget::itemClicked, this, [this] {
        if (m_lookupTag == 1)
            CloseLookupList(true);
    });
}

void TMainForm::showLookupPanel(bool show) {
    if (!show) {
        LookupByNamePanel->hide();
        return;
    }
    const QPoint below = LookupEdit->mapTo(this, QPoint(0, LookupEdit->height()));
    LookupByNamePanel->setGeometry(below.x(), below.y(), m_session->display().lookupPanelWidth,
                                   m_session->display().lookupPanelHeight);
    LookupByNamePanel->show();
    LookupByNamePanel->raise();
}

void TMainForm::LBNChange() {
    m_lookupText = LookupEdit->text().toLower();
    RunLookupByName(LookupEdit);
}

void TMainForm::RunLookupByName(QObject* sender) {
    m_lookupRunning = true;
    LL->setUpdatesEnabled(false);
    // A caller other than LBNChange may arrive with no stored text, so the edit's text is read,
    // lowercased like the stored copy.
    LookupListStatusbar->setText(QStringLiteral("Looking for matches..."));
    if (m_lookupText.isEmpty())
        m_lookupText = LookupEdit->text().toLower();
    m_lookupLines = runLookup(m_session->Tree, m_lookupText);
    LL->clear();
    for (const LookupLine& line : m_lookupLines) {
        auto* item = new QListWidgetItem(line.caption, LL);
        item->setData(kIndexRole, line.nodeIndex);
        QVariantList marks;
        for (const auto& [start, length] : line.marks)
            marks.append(QPoint(start, length));
        item->setData(kMarksRole, marks);
    }
    LL->setUpdatesEnabled(true);
    LookupListStatusbar->setText(QString::number(m_lookupLines.size()) + QStringLiteral(" matches found."));
    m_lookupRunning = false;
    // Only a run started from the edit opens the panel, and only when it has matches; any other
    // run, or an empty result, hides the panel.
    const bool show = sender == LookupEdit && !m_lookupLines.isEmpty();
    showLookupPanel(show);
    if (show)
        m_lookupTag = 0;
}

void TMainForm::CloseLookupList(bool accept) {
    LookupByNamePanel->hide();
    QListWidgetItem* item = LL->currentItem();
    if (!accept || !item)
        return;
    const int index = item->data(kIndexRole).toInt();
    ViewerSession& s = *m_session;
    // The index stored when the list was filled is checked against the tree's current count. The
    // flag marks the selection as made by the program, so TreeChanging ignores a held Ctrl.
    if (index >= 0 && index < s.Tree.GetCount()) {
        m_programmatic = true;
        s.Tree.SetSelected(s.Tree.Items().GetItem(index));
        m_programmatic = false;
        TreeView->setFocus();
    }
}

bool TMainForm::lookupEventFilter(QObject* watched, QEvent* event) {
    if (watched == LookupEdit) {
        if (event->type() == QEvent::FocusIn) {
            // Entering the edit clears the prompt text if it is still there, then selects whatever
            // remains so it can be typed over.
            if (LookupEdit->text().trimmed().compare(QStringLiteral("lookup by name"), Qt::CaseInsensitive) == 0)
                LookupEdit->clear();
            LookupEdit->selectAll();
        } else if (event->type() == QEvent::KeyPress) {
            // Consuming the press stops the edit from acting on Escape. The release that follows
            // still reaches the branch below and closes the list without accepting.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && LookupByNamePanel->isVisible()) {
                LookupByNamePanel->hide();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                CloseLookupList(false);
            } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && LL->count() > 0) {
                // Up or Down with results moves focus into the list at the first row. It reopens
                // the panel if Escape had hidden it.
                showLookupPanel(true);
                LL->setCurrentRow(0);
                LL->setFocus();
                m_lookupTag = 0;
            } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && LL->count() == 1) {
                // Enter goes straight to the node only when a single match leaves no choice to
                // make.
                LL->setCurrentRow(0);
                CloseLookupList(true);
            }
        }
        return false;
    }
    // Every key release on the list is consumed here, and F9 is swallowed with no action.
    if (watched == static_cast<QObject*>(LL) && event->type() == QEvent::KeyRelease) {
        auto* ke = static_cast<QKeyEvent*>(event);
        switch (ke->key()) {
        case Qt::Key_F9:
            break;
        case Qt::Key_Escape:
            CloseLookupList(false);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_lookupTag = 1;
            CloseLookupList(true);
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            m_lookupTag = 0;
            break;
        default:
            // A printable key is appended at the end of the edit and the lookup runs again, so
            // typing carries on while the list has focus.
            if (!ke->text().isEmpty()) {
                // Typing goes on in the edit.
                LookupEdit->setFocus();
                LookupEdit->end(false);
                LookupEdit->insert(ke->text());
                LBNChange();
            }
            break;
        }
        return true;
    }
    // Only a press inside the viewport arms the next itemClicked to accept.
    if (watched == LL->viewport() && event->type() == QEvent::MouseButtonPress)
        m_lookupTag = 1;
    return false;
}

} // namespace vx::viewer
