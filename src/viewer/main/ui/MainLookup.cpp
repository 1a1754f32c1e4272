/*
 * Runs a lookup by name over the session's tree as the user types in an edit, and shows the
 * matches in a floating list placed under the edit. Each list item carries its node's index in the
 * tree and its matched spans, which a delegate underlines; accepting an item emits nodeChosen with
 * the tree's node at that index. An event filter on the edit, the list and the list's viewport
 * drives keyboard and mouse, with m_lookupTag telling a mouse press in the list (1) from keyboard
 * moves (0). The constructor builds only the edit; buildMatchList must run before the list or the
 * button is used.
 */
#include "MainLookup.h"

#include "viewer/main/ViewerSession.h"

#include "common/scUtils.h"
#include "platform/ImageList.h"
#include "platform/ui/Skin.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

// Item data roles: the matched spans as a list of QPoint(start, length), and the node's index in
// the tree.
constexpr int kMarksRole = Qt::UserRole + 1;
constexpr int kIndexRole = Qt::UserRole;

// Draws a caption with its matched words underlined in the highlight colour (maroon when focused).
class LookupDelegate : public QStyledItemDelegate {
public:
    LookupDelegate(QObject* parent, QColor highlight) : QStyledItemDelegate(parent), m_highlight(highlight) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        p->save();
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        const QString caption = index.data(Qt::DisplayRole).toString();
        const QVariantList marks = index.data(kMarksRole).toList();
        QFont plain = option.font;
        QFont marked = plain;
        marked.setUnderline(true);
        // Text starts 5 pixels in, its baseline 3 pixels below the row's top plus the ascent,
        // matching the 6 extra pixels sizeHint adds to the font height.
        int x = option.rect.left() + 5;
        const int baseline = option.rect.top() + 3 + QFontMetrics(plain).ascent();
        int from = 0;
        const auto draw = [&](const QString& piece, bool mark) {
            p->setFont(mark ? marked : plain);
            // Selected rows draw marked text maroon and the rest white on the highlight brush;
            // other rows use the highlight colour and the palette's text colour.
            p->setPen(mark ? (selected ? QColor(128, 0, 0) : m_highlight)
                           : (selected ? Qt::white : option.palette.text().color()));
            p->drawText(x, baseline, piece);
            x += QFontMetrics(mark ? marked : plain).horizontalAdvance(piece);
        };
        // Spans are drawn in list order, each after the plain text since the previous one: for
        // caption "Blue Widget" with one mark (5, 3), the pieces are "Blue " plain, "Wid"
        // underlined, then "get" plain from the line after the loop.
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

// One state of the lookup edit's drop-down glyph (0 normal, 1 under the pointer, 2 pressed): the
// style's combo-box button on the window colour, opaque.
QImage lookupGlyph(const QWidget& edit, int state) {
    constexpr int kSize = 17;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // Filling with the window colour and converting to RGB32 at the end drops the alpha, so the
    // glyph is opaque on any background.
    image.fill(edit.palette().color(QPalette::Window));
    QPainter p(&image);
    QStyleOptionComboBox option;
    option.initFrom(&edit);
    option.rect = QRect(0, 0, kSize, kSize);
    option.subControls = QStyle::SC_ComboBoxArrow;
    // Any state above 0 marks the arrow active; 1 adds mouse-over and 2 adds sunken and on.
    option.activeSubControls = state > 0 ? QStyle::SC_ComboBoxArrow : QStyle::SC_None;
    option.state = QStyle::State_Enabled;
    if (state == 1)
        option.state |= QStyle::State_MouseOver;
    if (state == 2)
        option.state |= QStyle::State_Sunken | QStyle::State_On;
    option.frame = false;
    option.editable = false;
    edit.style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, &edit);
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

MainLookup::MainLookup(ViewerSession& session, QWidget* window, QWidget* parent)
    : m_session(session), m_window(window) {
    buildLookupPanel(parent);
}

void MainLookup::buildMatchList() {
    buildListPanel();
    buildLookupButton();
}

MainLookup::~MainLookup() {
    // Clears the skin callback registered in buildLookupButton, whose lambda holds this pointer.
    SkinManager::SetAfterChange(this, nullptr);
}

void MainLookup::buildLookupPanel(QWidget* parent) {
    m_panel = new QWidget(parent);
    m_panel->setObjectName(QStringLiteral("LookupPanel"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(m_panel);
    m_edit->setObjectName(QStringLiteral("LookupEdit"));
    m_edit->setPlaceholderText(QStringLiteral("Lookup By Name"));
    m_edit->setToolTip(QStringLiteral("Lookup By Name (Ctrl + L to activate)| Locate the product by typing part "
                                      "of its name (Ctrl + L to activate)"));
    layout->addWidget(m_edit);
}

void MainLookup::buildListPanel() {
    m_listPanel = new QFrame(m_window);
    m_listPanel->setObjectName(QStringLiteral("LookupByNamePanel"));
    m_listPanel->setFrameShape(QFrame::Box);
    m_listPanel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_listPanel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_list = new QListWidget(m_listPanel);
    m_list->setObjectName(QStringLiteral("LL"));
    const TColor c = m_session.display().FHighlightColor;
    // The colour is unpacked with red in the low byte, green in the next and blue in the third:
    // 0x00FF00 gives QColor(0, 255, 0).
    m_list->setItemDelegate(new LookupDelegate(m_list, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)));
    m_listStatusbar = new QLabel(m_listPanel);
    m_listStatusbar->setObjectName(QStringLiteral("LookupListStatusbar"));
    m_listStatusbar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_listStatusbar);
    m_listPanel->hide();
    m_edit->installEventFilter(this);
    m_list->installEventFilter(this);
    // Mouse presses on list rows go to the viewport, not the list, so the viewport needs its own
    // filter to set m_lookupTag.
    m_list->viewport()->installEventFilter(this);
    // textEdited fires only for the user's edits, so clearing or setting the edit's text in code
    // starts no lookup.
    connect(m_edit, &QLineEdit::textEdited, this, &MainLookup::LBNChange);
    connect(m_list, &QListWidget::itemClicked, this, [this] {
        // Only a click after a mouse press in the viewport (tag 1) accepts the item and closes the
        // list.
        if (m_lookupTag == 1)
            CloseLookupList(true);
    });
}

void MainLookup::buildLookupButton() {
    // 17 by 17, the size lookupGlyph draws.
    m_lookupGlyphs = std::make_unique<TImageList>(17, 17);
    m_lookupButton = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_lookupButton->setObjectName(QStringLiteral("LookupButton"));
    connect(m_lookupButton, &QAction::triggered, this, &MainLookup::LBNButtonClick);
    SkinManager::SetAfterChange(this, [this] { sSkinManagerAfterChange(); });
}

void MainLookup::sSkinManagerAfterChange() {
    // Clearing first leaves exactly three glyphs after each rebuild, in state order; the icon maps
    // them to the normal, active and selected modes.
    m_lookupGlyphs->Clear();
    QIcon icon;
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Active, QIcon::Selected};
    for (int state = 0; state < 3; ++state) {
        const QImage glyph = lookupGlyph(*m_edit, state);
        m_lookupGlyphs->Add(glyph);
        icon.addPixmap(QPixmap::fromImage(glyph), modes[state]);
    }
    m_lookupButton->setIcon(icon);
    m_edit->update();
}

void MainLookup::LBNButtonClick() {
    // The button toggles: an open list closes, an empty one never opens, otherwise it opens with
    // the keyboard focus in it.
    if (m_listPanel->isVisible()) {
        showLookupPanel(false);
        return;
    }
    if (m_list->count() == 0)
        return;
    showLookupPanel(true);
    m_lookupTag = 0;
    m_list->setFocus();
}

QPoint MainLookup::belowEdit() const {
    return m_edit->mapTo(m_window, QPoint(0, m_edit->height()));
}

void MainLookup::showLookupPanel(bool show) {
    if (!show) {
        m_listPanel->hide();
        return;
    }
    const QPoint below = belowEdit();
    // The list takes its width and height from the display settings each time it opens, its
    // top-left at the edit's bottom-left.
    m_listPanel->setGeometry(below.x(), below.y(), m_session.display().lookupPanelWidth,
                             m_session.display().lookupPanelHeight);
    m_listPanel->show();
    m_listPanel->raise();
}

void MainLookup::placeListPanel() {
    if (m_listPanel->isVisible())
        m_listPanel->move(belowEdit());
}

void MainLookup::LBNChange() {
    m_lookupText = m_edit->text().toLower();
    RunLookupByName(m_edit);
}

void MainLookup::RunLookupByName(QObject* sender) {
    m_lookupRunning = true;
    m_list->setUpdatesEnabled(false);
    m_listStatusbar->setText(QStringLiteral("Looking for matches..."));
    // A caller other than the edit may run this before any typing; the text is then read from the
    // edit.
    if (m_lookupText.isEmpty())
        m_lookupText = m_edit->text().toLower();
    m_lookupLines = runLookup(m_session.Tree, m_lookupText);
    m_list->clear();
    for (const LookupLine& line : m_lookupLines) {
        auto* item = new QListWidgetItem(line.caption, m_list);
        item->setData(kIndexRole, line.nodeIndex);
        QVariantList marks;
        for (const auto& [start, length] : line.marks)
            marks.append(QPoint(start, length));
        item->setData(kMarksRole, marks);
    }
    m_list->setUpdatesEnabled(true);
    m_listStatusbar->setText(QString::number(m_lookupLines.size()) + QStringLiteral(" matches found."));
    m_lookupRunning = false;
    // Only a lookup started from the edit with at least one match shows the list; any other run
    // hides it, even if it was open.
    const bool show = sender == m_edit && !m_lookupLines.isEmpty();
    showLookupPanel(show);
    if (show)
        m_lookupTag = 0;
}

void MainLookup::CloseLookupList(bool accept) {
    m_listPanel->hide();
    QListWidgetItem* item = m_list->currentItem();
    // The list always closes; a node is chosen only when accepting with a current item whose index
    // still lies within the tree's count.
    if (!accept || !item)
        return;
    const int index = item->data(kIndexRole).toInt();
    if (index >= 0 && index < m_session.Tree.GetCount())
        emit nodeChosen(m_session.Tree.Items().GetItem(index));
}

bool MainLookup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit)
        return editEvent(event);
    // Every key release on the list is consumed and handled by listKeyRelease.
    if (watched == static_cast<QObject*>(m_list) && event->type() == QEvent::KeyRelease) {
        listKeyRelease(static_cast<QKeyEvent*>(event));
        return true;
    }
    // The press still goes on to the list, which sets the current row; the tag lets the click that
    // follows accept it.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        m_lookupTag = 1;
    return QObject::eventFilter(watched, event);
}

bool MainLookup::editEvent(QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // A focus-in clears text equal to "lookup by name" in any case and selects what remains,
        // so typing replaces it.
        if (m_edit->text().trimmed().compare(QStringLiteral("lookup by name"), Qt::CaseInsensitive) == 0)
            m_edit->clear();
        m_edit->selectAll();
    } else if (event->type() == QEvent::KeyPress) {
        // Escape is eaten on press only while the list shows, so the edit does not act on it; the
        // release then closes the list without a choice.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_listPanel->isVisible()) {
            m_listPanel->hide();
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            CloseLookupList(false);
        } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && m_list->count() > 0) {
            showLookupPanel(true);
            m_list->setCurrentRow(0);
            m_list->setFocus();
            m_lookupTag = 0;
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->count() == 1) {
            m_list->setCurrentRow(0);
            CloseLookupList(true);
        }
    }
    // Returning false lets the edit handle every event, including those acted on above, except the
    // Escape press.
    return false;
}

void MainLookup::listKeyRelease(QKeyEvent* ke) {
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
        // Any other key with text goes to the end of the edit and reruns the lookup: with "ca" in
        // the edit and the list focused, typing t makes it "cat" and refreshes the matches.
        if (!ke->text().isEmpty()) {
            // Typing goes on in the edit.
            m_edit->setFocus();
            m_edit->end(false);
            m_edit->insert(ke->text());
            LBNChange();
        }
        break;
    }
}

bool MainLookup::dropDownShown() const {
    return m_listPanel->isVisible();
}

bool MainLookup::clickedInside(const QObject* clicked) const {
    const auto within = [clicked](const QWidget* outer) {
        const auto* w = qobject_cast<const QWidget*>(clicked);
        // A clicked object counts when it is the list panel, the edit or a widget inside either; a
        // non-widget never does.
        return outer && w && (w == outer || outer->isAncestorOf(w));
    };
    return within(m_listPanel) || within(m_edit);
}

} // namespace vx::viewer
