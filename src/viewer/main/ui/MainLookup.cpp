#include "MainLookup.h"

#include "MainForm.h"

#include "catalog/ui/dcTreeWidget.h"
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
#include <QToolBar>
#include <QVBoxLayout>

namespace vx::viewer {

namespace {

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
        int x = option.rect.left() + 5;
        const int baseline = option.rect.top() + 3 + QFontMetrics(plain).ascent();
        int from = 0;
        const auto draw = [&](const QString& piece, bool mark) {
            p->setFont(mark ? marked : plain);
            p->setPen(mark ? (selected ? QColor(128, 0, 0) : m_highlight)
                           : (selected ? Qt::white : option.palette.text().color()));
            p->drawText(x, baseline, piece);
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

// One state of the lookup edit's drop-down glyph (0 normal, 1 under the pointer, 2 pressed): the
// style's combo-box button on the window colour, opaque.
QImage lookupGlyph(const QWidget& edit, int state) {
    constexpr int kSize = 17;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(edit.palette().color(QPalette::Window));
    QPainter p(&image);
    QStyleOptionComboBox option;
    option.initFrom(&edit);
    option.rect = QRect(0, 0, kSize, kSize);
    option.subControls = QStyle::SC_ComboBoxArrow;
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

MainLookup::MainLookup(TMainForm& form) : m_form(form) {
    buildLookupPanel();
    buildLookupButton();
}

MainLookup::~MainLookup() {
    SkinManager::SetAfterChange(this, nullptr);
}

void MainLookup::buildLookupPanel() {
    TMainForm& f = m_form;
    f.LookupByNamePanel = new QFrame(&f);
    f.LookupByNamePanel->setObjectName(QStringLiteral("LookupByNamePanel"));
    f.LookupByNamePanel->setFrameShape(QFrame::Box);
    f.LookupByNamePanel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(f.LookupByNamePanel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    f.LL = new QListWidget(f.LookupByNamePanel);
    f.LL->setObjectName(QStringLiteral("LL"));
    const TColor c = f.session().display().FHighlightColor;
    f.LL->setItemDelegate(new LookupDelegate(f.LL, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)));
    f.LookupListStatusbar = new QLabel(f.LookupByNamePanel);
    f.LookupListStatusbar->setObjectName(QStringLiteral("LookupListStatusbar"));
    f.LookupListStatusbar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(f.LL, 1);
    layout->addWidget(f.LookupListStatusbar);
    f.LookupByNamePanel->hide();
    // The form's event filter hands the events of these three to lookupEventFilter.
    f.LookupEdit->installEventFilter(&f);
    f.LL->installEventFilter(&f);
    f.LL->viewport()->installEventFilter(&f);
    QObject::connect(f.LookupEdit, &QLineEdit::textEdited, &f, [this] { LBNChange(); });
    QObject::connect(f.LL, &QListWidget::itemClicked, &f, [this] {
        if (m_lookupTag == 1)
            CloseLookupList(true);
    });
}

void MainLookup::buildLookupButton() {
    m_lookupGlyphs = std::make_unique<TImageList>(17, 17);
    m_lookupButton = m_form.LookupEdit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_lookupButton->setObjectName(QStringLiteral("LookupButton"));
    QObject::connect(m_lookupButton, &QAction::triggered, &m_form, [this] { LBNButtonClick(); });
    SkinManager::SetAfterChange(this, [this] { sSkinManagerAfterChange(); });
}

void MainLookup::sSkinManagerAfterChange() {
    m_lookupGlyphs->Clear();
    QIcon icon;
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Active, QIcon::Selected};
    for (int state = 0; state < 3; ++state) {
        const QImage glyph = lookupGlyph(*m_form.LookupEdit, state);
        m_lookupGlyphs->Add(glyph);
        icon.addPixmap(QPixmap::fromImage(glyph), modes[state]);
    }
    m_lookupButton->setIcon(icon);
    ProcessMessages();
    m_form.LookupEdit->update();
}

void MainLookup::LBNButtonClick() {
    if (m_form.LookupByNamePanel->isVisible()) {
        showLookupPanel(false);
        return;
    }
    if (m_form.LL->count() == 0)
        return;
    showLookupPanel(true);
    m_lookupTag = 0;
    m_form.LL->setFocus();
}

void MainLookup::showLookupPanel(bool show) {
    TMainForm& f = m_form;
    if (!show) {
        f.LookupByNamePanel->hide();
        return;
    }
    const QPoint below = f.LookupEdit->mapTo(&f, QPoint(0, f.LookupEdit->height()));
    f.LookupByNamePanel->setGeometry(below.x(), below.y(), f.session().display().lookupPanelWidth,
                                     f.session().display().lookupPanelHeight);
    f.LookupByNamePanel->show();
    f.LookupByNamePanel->raise();
}

void MainLookup::LBNChange() {
    m_lookupText = m_form.LookupEdit->text().toLower();
    RunLookupByName(m_form.LookupEdit);
}

void MainLookup::RunLookupByName(QObject* sender) {
    m_lookupRunning = true;
    m_form.LL->setUpdatesEnabled(false);
    m_form.LookupListStatusbar->setText(QStringLiteral("Looking for matches..."));
    if (m_lookupText.isEmpty())
        m_lookupText = m_form.LookupEdit->text().toLower();
    m_lookupLines = runLookup(m_form.session().Tree, m_lookupText);
    m_form.LL->clear();
    for (const LookupLine& line : m_lookupLines) {
        auto* item = new QListWidgetItem(line.caption, m_form.LL);
        item->setData(kIndexRole, line.nodeIndex);
        QVariantList marks;
        for (const auto& [start, length] : line.marks)
            marks.append(QPoint(start, length));
        item->setData(kMarksRole, marks);
    }
    m_form.LL->setUpdatesEnabled(true);
    m_form.LookupListStatusbar->setText(QString::number(m_lookupLines.size()) + QStringLiteral(" matches found."));
    m_lookupRunning = false;
    const bool show = sender == m_form.LookupEdit && !m_lookupLines.isEmpty();
    showLookupPanel(show);
    if (show)
        m_lookupTag = 0;
}

void MainLookup::CloseLookupList(bool accept) {
    m_form.LookupByNamePanel->hide();
    QListWidgetItem* item = m_form.LL->currentItem();
    if (!accept || !item)
        return;
    const int index = item->data(kIndexRole).toInt();
    ViewerSession& s = m_form.session();
    if (index >= 0 && index < s.Tree.GetCount()) {
        m_form.selectByProgram(s.Tree.Items().GetItem(index));
        m_form.TreeView->setFocus();
    }
}

bool MainLookup::lookupEventFilter(QObject* watched, QEvent* event) {
    if (watched == m_form.LookupEdit)
        return editEvent(event);
    if (watched == static_cast<QObject*>(m_form.LL) && event->type() == QEvent::KeyRelease) {
        listKeyRelease(static_cast<QKeyEvent*>(event));
        return true;
    }
    if (watched == m_form.LL->viewport() && event->type() == QEvent::MouseButtonPress)
        m_lookupTag = 1;
    return false;
}

bool MainLookup::editEvent(QEvent* event) {
    QLineEdit* edit = m_form.LookupEdit;
    QListWidget* list = m_form.LL;
    if (event->type() == QEvent::FocusIn) {
        if (edit->text().trimmed().compare(QStringLiteral("lookup by name"), Qt::CaseInsensitive) == 0)
            edit->clear();
        edit->selectAll();
    } else if (event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_form.LookupByNamePanel->isVisible()) {
            m_form.LookupByNamePanel->hide();
            return true;
        }
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            CloseLookupList(false);
        } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && list->count() > 0) {
            showLookupPanel(true);
            list->setCurrentRow(0);
            list->setFocus();
            m_lookupTag = 0;
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list->count() == 1) {
            list->setCurrentRow(0);
            CloseLookupList(true);
        }
    }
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
        if (!ke->text().isEmpty()) {
            // Typing goes on in the edit.
            m_form.LookupEdit->setFocus();
            m_form.LookupEdit->end(false);
            m_form.LookupEdit->insert(ke->text());
            LBNChange();
        }
        break;
    }
}

} // namespace vx::viewer
