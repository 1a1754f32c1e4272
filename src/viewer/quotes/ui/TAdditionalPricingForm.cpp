/*
 * Edits the alternate price-list slots in a dialog whose grid has one row per slot: column 0 holds
 * the editable description and column 1 the read-only file path. Slots are numbered from 1 while
 * grid rows start at 0, so every call into AlternateSlots passes the row plus one. Each button
 * handler changes m_slots, then rebuilds the grid with showSlots and reselects a slot, which
 * refreshes the enabled buttons. Nothing is written until OK, when save runs and, only if it
 * succeeds, the reload callback and the dialog's own accept follow.
 */
#include "viewer/quotes/ui/TAdditionalPricingForm.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vx::viewer::quotes {

// The slots are loaded once here, and every later change goes only to this in-memory copy until
// accept saves it.
TAdditionalPricingForm::TAdditionalPricingForm(Setup setup, QWidget* parent)
    : QDialog(parent), m_setup(std::move(setup)), m_slots(AlternateSlots::load()) {
    setWindowTitle(QStringLiteral("Additional Pricing Data"));
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    // Each button's object name is its caption, which is how button() finds it later through
    // findChild.
    auto make = [&](const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, this);
        b->setToolTip(hint);
        b->setObjectName(text);
        tools->addWidget(b);
        return b;
    };
    m_add = make(QStringLiteral("Add"), QStringLiteral("Add New Row"));
    m_delete = make(QStringLiteral("Delete"), QStringLiteral("Delete Current Row"));
    m_modify = make(QStringLiteral("Modify"), QStringLiteral("Modify File Specification"));
    m_up = make(QStringLiteral("Up"), QStringLiteral("Move Row Up"));
    m_down = make(QStringLiteral("Down"), QStringLiteral("Move Row Down"));
    tools->addStretch();
    layout->addLayout(tools);

    // The grid has a fixed row count of kSlots; empty slots show as rows with empty cells.
    m_grid = new QTableWidget(AlternateSlots::kSlots, 2, this);
    m_grid->setObjectName(QStringLiteral("PricingGrid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Price List Filename"), QStringLiteral("Path")});
    m_grid->setColumnWidth(0, 166);
    m_grid->setColumnWidth(1, 447);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The minimum height fits the header plus every slot row at the 22-pixel section size set
    // above, plus a small margin, so all slots show without a vertical scroll.
    m_grid->setMinimumSize(660, m_grid->horizontalHeader()->sizeHint().height() + AlternateSlots::kSlots * 22 + 4);
    layout->addWidget(m_grid);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setToolTip(QStringLiteral("Save and Exit"));
    buttons->button(QDialogButtonBox::Cancel)->setToolTip(QStringLiteral("Abort any changes and Exit"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &TAdditionalPricingForm::addClick);
    connect(m_delete, &QPushButton::clicked, this, &TAdditionalPricingForm::deleteClick);
    connect(m_modify, &QPushButton::clicked, this, &TAdditionalPricingForm::modifyClick);
    connect(m_up, &QPushButton::clicked, this, &TAdditionalPricingForm::upClick);
    connect(m_down, &QPushButton::clicked, this, &TAdditionalPricingForm::downClick);
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this]() { updateButtons(); });
    // A double click on a path cell opens the file chooser only for a slot that already has a
    // path; empty slots are filled through Add.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 1 && m_slots.hasPath(row + 1))
            modifyClick();
    });
    // m_showing ignores item changes made while showSlots rebuilds the grid, so only edits of the
    // description column reach setDescription.
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_showing || item->column() != 0)
            return;
        m_slots.setDescription(item->row() + 1, item->text()); // refused: the old description stays
        // Redrawing after every edit makes a refused description fall back to the stored one in
        // the grid.
        showSlots();
    });
    showSlots();
    selectSlot(1);
}

QPushButton* TAdditionalPricingForm::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

// With no current row, currentRow is -1 and this still gives slot 1, so handlers always get a
// valid slot number; grid row 2 gives slot 3.
int TAdditionalPricingForm::currentSlot() const {
    return std::max(1, m_grid->currentRow() + 1);
}

void TAdditionalPricingForm::selectSlot(int row) {
    m_grid->setCurrentCell(row - 1, 0);
    updateButtons();
}

// Every item is replaced, so the grid always mirrors m_slots; the path item loses its editable
// flag so paths change only through the file chooser.
void TAdditionalPricingForm::showSlots() {
    m_showing = true;
    for (int r = 1; r <= AlternateSlots::kSlots; ++r) {
        auto* name = new QTableWidgetItem(m_slots.slot(r).description);
        auto* path = new QTableWidgetItem(m_slots.slot(r).path);
        path->setFlags(path->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(r - 1, 0, name);
        m_grid->setItem(r - 1, 1, path);
    }
    m_showing = false;
    updateButtons();
}

// Each button's state is asked of the model for the current slot; Add does not depend on the
// selection.
void TAdditionalPricingForm::updateButtons() {
    const int r = currentSlot();
    m_up->setEnabled(m_slots.canUp(r));
    m_down->setEnabled(m_slots.canDown(r));
    m_modify->setEnabled(m_slots.canModify(r));
    m_delete->setEnabled(m_slots.canDelete(r));
    m_add->setEnabled(m_slots.canAdd());
}

// When Setup supplies chooseFile it replaces the dialog entirely; in both paths an empty result
// means the choice was cancelled.
QString TAdditionalPricingForm::chooseFile(const QString& start) {
    if (m_setup.chooseFile)
        return m_setup.chooseFile(start);
    QFileDialog d(this, QStringLiteral("Select Price List File"), start,
                  QStringLiteral("Price List Files (*.CSV *.csv);;All Files (*)"));
    d.setFileMode(QFileDialog::ExistingFile);
    d.setDefaultSuffix(QStringLiteral("CSV"));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().first();
}

// AlternateSlots places the file and returns its slot, or 0 when it refuses the file, with problem
// filled for the message. On success the new row's description cell opens for editing at once.
void TAdditionalPricingForm::addClick() {
    if (!m_slots.canAdd())
        return;
    const QString file = chooseFile(QString());
    if (file.isEmpty())
        return;
    QString problem;
    const int row = m_slots.add(file, &problem);
    if (row == 0) {
        QMessageBox::critical(this, windowTitle(), AlternateSlots::invalidFileMessage(problem));
        return;
    }
    showSlots();
    selectSlot(row);
    m_grid->editItem(m_grid->item(row - 1, 0));
}

// The chooser starts at the slot's current path; after a refused change the grid is still redrawn
// and the same slot reselected.
void TAdditionalPricingForm::modifyClick() {
    const int row = currentSlot();
    if (!m_slots.canModify(row))
        return;
    const QString file = chooseFile(m_slots.slot(row).path);
    if (file.isEmpty())
        return;
    QString problem;
    if (!m_slots.modify(row, file, &problem))
        QMessageBox::critical(this, windowTitle(), AlternateSlots::invalidFileMessage(problem));
    showSlots();
    selectSlot(row);
}

// The same slot number is selected again after the removal, so the selection stays at that
// position in the list.
void TAdditionalPricingForm::deleteClick() {
    const int row = currentSlot();
    m_slots.remove(row);
    showSlots();
    selectSlot(row);
}

// The selection follows the moved entry: slot 3 moved up is then selected as slot 2, and a refused
// move leaves the grid as it was.
void TAdditionalPricingForm::upClick() {
    const int row = currentSlot();
    if (m_slots.moveUp(row)) {
        showSlots();
        selectSlot(row - 1);
    }
}

void TAdditionalPricingForm::downClick() {
    const int row = currentSlot();
    if (m_slots.moveDown(row)) {
        showSlots();
        selectSlot(row + 1);
    }
}

// A failing save shows its message and keeps the dialog open with the edits intact; reload and the
// closing accept run only after a successful save.
void TAdditionalPricingForm::accept() {
    try {
        m_slots.save(m_setup.appDataDir, m_setup.dataSourcesDir);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
        return;
    }
    if (m_setup.reload)
        m_setup.reload();
    QDialog::accept();
}

} // namespace vx::viewer::quotes
