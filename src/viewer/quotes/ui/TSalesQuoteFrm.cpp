/*
 * Builds the sales quote window from the header fields, an item grid over QuoteItemsModel and a
 * totals panel, and wires every edit back into the QuoteEditor it owns. User edits go through
 * fieldEdited into QuoteEditor::setField; the editor's quoteChanged callback refreshes the model,
 * redraws the header-row spans and rewrites the fields through showFields. The m_showing flag, set
 * while showFields or the spell correction writes into widgets, keeps those writes from coming
 * back as edits. As the QuoteHost, the window answers the editor's questions with the Setup's
 * message boxes and dialogs when they are set, and with Qt's own otherwise. Hiding the window
 * stores its place.
 */
#include "viewer/quotes/ui/TSalesQuoteFrm.h"

#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/ui/WidgetMessageBoxes.h"
#include "platform/Result.h"
#include "platform/SpellChecker.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteFolders.h"
#include "viewer/quotes/QuoteOfficeTemplates.h"
#include "viewer/quotes/QuoteOutput.h"
#include "viewer/quotes/QuoteRenderer.h"
#include "viewer/quotes/QuoteRepricer.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/QuoteItemsModel.h"
#include "viewer/quotes/ui/SpellHighlighter.h"
#include "viewer/quotes/ui/TCompanyInfoFrm.h"
#include "viewer/quotes/ui/TCurrencySettingsFrm.h"
#include "viewer/quotes/ui/TQuoteViewerForm.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace vx::viewer::quotes {

namespace {

// The first two sentences of the legal text printed on quotes.
QString noticeText() {
    const QString& legal = QuoteRenderer::kLegalText;
    // The legal text is cut before the first two spaces followed by an em dash; when that marker
    // is absent, indexOf gives -1 and left(-1) keeps the whole text.
    return QStringLiteral("NOTE: ") + legal.left(legal.indexOf(QStringLiteral("  \u2014")));
}

// The quote stores its description with CRLF line ends while QPlainTextEdit uses LF; fieldEdited
// converts on the way into the editor and showFields on the way back.
QString toCrLf(QString text) {
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

QString fromCrLf(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// A file dialog that finds "*.QTE" and "*.qte" alike.
QString quoteDialog(QWidget* parent, bool save, const QString& folder) {
    QFileDialog d(parent, save ? QStringLiteral("Save Quote As") : QStringLiteral("Select Saved Quote"), folder);
    d.setNameFilter(QStringLiteral("Quote Files (*.QTE *.qte)"));
    // The suffix is added only when the typed name has none, so "offer" is saved as "offer.QTE".
    d.setDefaultSuffix(QStringLiteral("QTE"));
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A cancelled dialog, or one accepted with no selection, yields an empty string, which the
    // callers take as no file.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    return d.selectedFiles().first();
}

TSalesQuoteFrm::TSalesQuoteFrm(Setup setup, QWidget* parent) : QWidget(parent, Qt::Window), m_setup(std::move(setup)) {
    setObjectName(QStringLiteral("TSalesQuoteFrm"));
    setMinimumSize(856, 592);
    // Folders and office templates are put in place only when both directories are known, and a
    // quotesFolder given in Setup wins over the documents Quotes folder.
    if (!m_setup.documentsDir.isEmpty() && !m_setup.appDataDir.isEmpty()) {
        QuoteOfficeTemplates::install();
        const auto folders = QuoteFolders::ensure(m_setup.appDataDir, m_setup.documentsDir);
        if (m_setup.quotesFolder.isEmpty())
            m_setup.quotesFolder = folders.documentsQuotesFolder;
    }
    // The editor is created before the widgets because the grid's model and its column widths are
    // read from it.
    m_editor = std::make_unique<QuoteEditor>(this, m_setup.quotesFolder, m_setup.money);
    // The user name for the spell checker comes from the USER environment variable and is empty
    // when that is unset.
    m_spell = std::make_unique<SpellChecker>(m_setup.appDataDir, qEnvironmentVariable("USER"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_toolbar = new QToolBar(this);
    layout->addWidget(m_toolbar);

    auto* fields = new QGridLayout;
    m_template = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setFixedWidth(28);
    m_preparedBy = new QLineEdit(this);
    m_preparedBy->setMaxLength(75);
    m_daysValid = new QLineEdit(this);
    m_daysValid->setMaxLength(50);
    auto* company = new QPushButton(QStringLiteral("Company &Information"), this);
    m_description = new QPlainTextEdit(this);
    m_description->setFixedHeight(64);
    // The highlighter is parented to the description's document, which owns and deletes it.
    new SpellHighlighter(m_description->document(), m_spell.get());
    fields->addWidget(new QLabel(QStringLiteral("HTML Template"), this), 0, 0);
    fields->addWidget(m_template, 0, 1);
    fields->addWidget(browse, 0, 2);
    fields->addWidget(company, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Prepared By"), this), 1, 0);
    fields->addWidget(m_preparedBy, 1, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Valid"), this), 1, 3);
    fields->addWidget(m_daysValid, 1, 4);
    fields->addWidget(new QLabel(QStringLiteral("Quote Description"), this), 2, 0, Qt::AlignTop);
    fields->addWidget(m_description, 2, 1, 1, 4);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(4, 1);
    layout->addLayout(fields);

    m_model = new QuoteItemsModel(m_editor.get(), this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("QuoteItemsGrid"));
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(21);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    const auto& widths = m_editor->quote().columnWidths;
    // Column widths come from the quote the editor holds at construction; the description column
    // then stretches over whatever space is left.
    for (int c = 0; c < kQuoteColumns; ++c)
        m_grid->setColumnWidth(c, widths[size_t(c)]);
    m_grid->horizontalHeader()->setSectionResizeMode(ColDescription, QHeaderView::Stretch);
    layout->addWidget(m_grid, 1);

    auto* totals = new QGridLayout;
    totals->setColumnStretch(0, 1);
    // Builds a right-aligned 110-pixel amount field; the computed totals are read-only and the
    // typed amounts are editable.
    auto money = [this](bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setAlignment(Qt::AlignRight);
        e->setReadOnly(readOnly);
        e->setFixedWidth(110);
        return e;
    };
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setBuddy(buddy);
        return l;
    };
    m_subTotal = money(true);
    m_salesTax = money(true);
    m_total = money(true);
    QFont bold = m_total->font();
    bold.setBold(true);
    m_total->setFont(bold);
    m_salesTaxPercentage = money(false);
    m_salesTaxPercentage->setFixedWidth(70);
    m_freight = money(false);
    m_misc = money(false);
    m_miscLabel = new QPushButton(this);
    m_miscLabel->setFlat(true);
    auto* notice = new QLabel(noticeText(), this);
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: #555; font-size: 8pt"));
    // The notice spans the five total rows in column 0, the only stretching column, which pushes
    // labels and amounts to the right.
    totals->addWidget(notice, 0, 0, 5, 1);
    totals->addWidget(label(QStringLiteral("&Sub Total"), m_subTotal), 0, 2);
    totals->addWidget(m_subTotal, 0, 3);
    totals->addWidget(m_salesTaxPercentage, 1, 1);
    totals->addWidget(label(QStringLiteral("Sales &Tax"), m_salesTaxPercentage), 1, 2);
    totals->addWidget(m_salesTax, 1, 3);
    totals->addWidget(label(QStringLiteral("&Freight/Delivery"), m_freight), 2, 2);
    totals->addWidget(m_freight, 2, 3);
    totals->addWidget(m_miscLabel, 3, 2, Qt::AlignRight);
    totals->addWidget(m_misc, 3, 3);
    totals->addWidget(label(QStringLiteral("T&otal"), m_total), 4, 2);
    totals->addWidget(m_total, 4, 3);
    layout->addLayout(totals);
    auto* grip = new QSizeGrip(this);
    layout->addWidget(grip, 0, Qt::AlignRight | Qt::AlignBottom);

    buildToolbar();
    buildOutputCommands();
    buildMenus();
    // Larger fonts are applied before fitQuantityCaption so the caption width is measured in the
    // final font.
    if (m_setup.largerFonts) {
        applyLargerFonts(this);
        widenForLargerFonts();
    }
    fitQuantityCaption();

    // The text fields report on textEdited, which fires for user typing but not for setText; the
    // amount fields wait for editingFinished, so each is committed once on Enter or on leaving
    // rather than on every key.
    for (QLineEdit* e : {m_template, m_preparedBy, m_daysValid})
        connect(e, &QLineEdit::textEdited, this, [this]() { fieldEdited(); });
    for (QLineEdit* e : {m_salesTaxPercentage, m_freight, m_misc})
        connect(e, &QLineEdit::editingFinished, this, [this]() { fieldEdited(); });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this]() {
        // A nested textChanged, from this handler's own setPlainText or from showFields, is
        // ignored.
        if (m_showing)
            return;
        // When the spell checker returns a corrected text, the whole text is replaced and the
        // cursor returns to its old offset, clamped to the new length; a cursor at 12 in a text
        // shortened to 10 lands at 10.
        if (const auto fixed = m_spell->correctTyping(m_description->toPlainText())) {
            QTextCursor c = m_description->textCursor();
            const int pos = c.position();
            m_showing = true;
            m_description->setPlainText(*fixed);
            c.setPosition(std::min(pos, int(fixed->size())));
            m_description->setTextCursor(c);
            m_showing = false;
        }
        // This runs after any correction, so the corrected text is what reaches the editor.
        fieldEdited();
    });
    m_description->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_description, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTextCursor c = m_description->cursorForPosition(at);
        c.select(QTextCursor::WordUnderCursor);
        const QString word = c.selectedText();
        QMenu* menu = m_description->createStandardContextMenu();
        // Suggestions, at most six, and Add to Dictionary go before the standard actions only for
        // a misspelt word; when the menu is empty, first is null and insertAction appends instead.
        if (!word.isEmpty() && !m_spell->isCorrect(word)) {
            QAction* first = menu->actions().value(0);
            for (const QString& s : m_spell->suggestions(word).mid(0, 6)) {
                auto* a = new QAction(s, menu);
                // The cursor copy still selects the word, so inserting the suggestion replaces it;
                // the pair is also recorded with the spell checker as a replacement.
                connect(a, &QAction::triggered, this, [this, c, s, word]() mutable {
                    c.insertText(s);
                    m_spell->addReplacement(word, s);
                });
                menu->insertAction(first, a);
            }
            auto* add = new QAction(QStringLiteral("Add to Dictionary"), menu);
            connect(add, &QAction::triggered, this, [this, word]() {
                m_spell->addToDictionary(word);
                emit m_description->document()->contentsChanged();
                // Setting the text again makes the highlighter check every block anew, so the
                // added word loses its mark.
                m_description->setPlainText(m_description->toPlainText());
            });
            menu->insertAction(first, add);
            menu->insertSeparator(first);
        }
        menu->exec(m_description->mapToGlobal(at));
        // createStandardContextMenu gives the menu to the caller, so it is deleted once exec
        // returns.
        delete menu;
    });
    connect(m_miscLabel, &QPushButton::clicked, this, [this]() {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(this, QStringLiteral("Misc. Label Name"), QStringLiteral("Change Label To"),
                                  QLineEdit::Normal, m_editor->quote().miscLabel, &ok);
        // Cancel keeps the label; an accepted empty text is passed on as it is.
        if (ok)
            m_editor->setMiscLabel(answer);
    });
    connect(browse, &QPushButton::clicked, this, [this]() {
        QFileDialog d(this, QString(), m_setup.quotesFolder, QStringLiteral("Quote template files (*.HTML *.html)"));
        d.setDefaultSuffix(QStringLiteral("HTML"));
        if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
            m_editor->setField(QuoteEditor::Field::TemplateName, QFileInfo(d.selectedFiles().first()).fileName());
    });
    connect(company, &QPushButton::clicked, this, &TSalesQuoteFrm::btnCompanyInfoClick);

    // Fills the caption, grid and fields from the quote the new editor starts with.
    quoteChanged();
}

TSalesQuoteFrm::~TSalesQuoteFrm() {
    // An editor still open in the grid would commit into the quote editor while the window is taken
    // down, after the quote editor is gone: close it first.
    m_grid->setModel(nullptr);
    delete m_quoteViewer; // before the window it returns the focus to goes
}

void TSalesQuoteFrm::buildToolbar() {
    // Each command goes on the toolbar and is also added to the window with addAction, so its
    // shortcut works wherever the focus is in the window.
    auto add = [this](const QString& text, const QKeySequence& key, auto slot, const QString& tip = QString()) {
        QAction* a = m_toolbar->addAction(text);
        a->setShortcut(key);
        a->setToolTip(tip.isEmpty() ? text : tip);
        addAction(a);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(
        QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N), [this]() { m_editor->New(); }, "New Quote");
    add(
        QStringLiteral("Open"), QKeySequence(Qt::CTRL | Qt::Key_O), [this]() { m_editor->Open(); }, "Open Quote...");
    add(
        QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this]() { m_editor->Save(); }, "Save Quote");
    add(
        QStringLiteral("Save As"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this]() { m_editor->SaveAs(); },
        "Save Quote As...");
    m_toolbar->addSeparator();
    add(
        QStringLiteral("UP"), QKeySequence(Qt::CTRL | Qt::Key_Up),
        [this]() {
            // With no current cell this is row 0; the selection follows the row only when the
            // editor reports that it moved.
            const int r = currentRow();
            if (m_editor->moveRowUp(r))
                m_grid->selectRow(r - 1);
        },
        "Move Row UP");
    add(
        QStringLiteral("Down"), QKeySequence(Qt::CTRL | Qt::Key_Down),
        [this]() {
            const int r = currentRow();
            if (m_editor->moveRowDown(r))
                m_grid->selectRow(r + 1);
        },
        "Move Row Down");
    add(
        QStringLiteral("Header"), QKeySequence(Qt::CTRL | Qt::Key_H),
        [this]() { m_editor->insertHeaderRow(currentRow()); }, "Insert Header Row");
    add(
        QStringLiteral("Insert"), QKeySequence(Qt::CTRL | Qt::Key_Insert),
        [this]() { m_editor->insertRow(currentRow()); }, "Insert Row");
    add(
        QStringLiteral("Delete"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
        [this]() { m_editor->deleteRow(currentRow()); }, "Delete Row");
    add(QStringLiteral("Copy Row"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), [this]() {
        const auto rows = m_grid->selectionModel()->selectedRows();
        // The copy starts at the lowest of the current and selected rows and counts the selected
        // rows, at least 1; current row 4 with rows 2 and 3 selected copies 2 rows from row 2.
        int first = currentRow();
        for (const QModelIndex& i : rows)
            first = std::min(first, i.row());
        m_editor->copyRows(first, std::max<int>(1, int(rows.size())));
    });
    add(QStringLiteral("Paste Row"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V),
        [this]() { m_editor->pasteRows(currentRow()); });
    add(
        QStringLiteral("Clear"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this]() { m_editor->Clear(); },
        "Clear Quote Items");
    add(
        QStringLiteral("Update"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), [this]() { btnUpdatePricingClick(); },
        "Update Pricing");
    add(
        QStringLiteral("Price List"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
        [this]() {
            if (m_setup.priceWindow)
                m_setup.priceWindow();
        },
        "&Internet Price List...");
    // Exit only hides the window, and hideEvent then stores its place.
    add(QStringLiteral("Exit"), QKeySequence(), [this]() { hide(); });
}

int TSalesQuoteFrm::currentRow() const {
    const QModelIndex i = m_grid->currentIndex();
    // Without a current index the row commands act on row 0.
    return i.isValid() ? i.row() : 0;
}

void TSalesQuoteFrm::showFields() {
    // m_showing stays set for the whole refresh, so the textEdited and textChanged handlers do not
    // send these writes back to the editor.
    m_showing = true;
    const SalesQuote& q = m_editor->quote();
    auto set = [](QLineEdit* e, const QString& t) {
        // Only texts that differ are written, so the field being typed in keeps its cursor and
        // selection.
        if (e->text() != t)
            e->setText(t);
    };
    set(m_template, q.templateName);
    set(m_preparedBy, q.preparedBy);
    set(m_daysValid, q.validFor);
    if (fromCrLf(q.description) != m_description->toPlainText())
        m_description->setPlainText(fromCrLf(q.description));
    set(m_salesTaxPercentage, q.salesTaxPercentage);
    const QuoteMoney& money = m_editor->money();
    // Freight and misc show the currency as the totals do; the quote keeps the number alone.
    set(m_freight, money.prefix() + q.freight + money.suffix());
    set(m_misc, money.prefix() + q.misc + money.suffix());
    m_miscLabel->setText(q.miscLabel);
    const QuoteTotals& t = m_editor->totals();
    m_subTotal->setText(money.format(t.subTotal));
    m_salesTax->setText(money.format(t.salesTax));
    m_total->setText(money.format(t.total));
    m_showing = false;
}

QString TSalesQuoteFrm::typedAmount(const QString& shown) const {
    const QuoteMoney& money = m_editor->money();
    QString t = shown.trimmed();
    // Prefix and suffix are compared trimmed, so "$ 12.50" and "12.50 EUR" both give the bare
    // number; a text without them comes back trimmed.
    if (!money.prefix().trimmed().isEmpty() && t.startsWith(money.prefix().trimmed()))
        t = t.mid(money.prefix().trimmed().size()).trimmed();
    if (!money.suffix().trimmed().isEmpty() && t.endsWith(money.suffix().trimmed()))
        t = t.chopped(money.suffix().trimmed().size()).trimmed();
    return t;
}

void TSalesQuoteFrm::fieldEdited() {
    if (m_showing)
        return;
    const SalesQuote& q = m_editor->quote();
    const std::pair<QuoteEditor::Field, QString> fields[] = {
        {QuoteEditor::Field::TemplateName, m_template->text()},
        {QuoteEditor::Field::PreparedBy, m_preparedBy->text()},
        {QuoteEditor::Field::ValidFor, m_daysValid->text()},
        {QuoteEditor::Field::Description, toCrLf(m_description->toPlainText())},
        {QuoteEditor::Field::SalesTax, m_salesTaxPercentage->text()},
        {QuoteEditor::Field::Freight, typedAmount(m_freight->text())},
        {QuoteEditor::Field::Misc, typedAmount(m_misc->text())},
    };
    Q_UNUSED(q);
    // Only fields whose text differs from the editor's are set, so an edit in one field does not
    // rewrite the others.
    for (const auto& [field, text] : fields)
        if (m_editor->field(field) != text)
            m_editor->setField(field, text);
}

void TSalesQuoteFrm::quoteChanged() {
    // Until the model has been built during construction, the call does nothing.
    if (!m_model)
        return;
    setWindowTitle(m_editor->caption());
    // Spans are redone only when refresh reports a change; each header row spans six columns
    // starting at the quantity column.
    if (m_model->refresh()) {
        m_grid->clearSpans();
        const auto& rows = m_editor->quote().rows;
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].header)
                m_grid->setSpan(r, ColQuantity, 1, 6);
    }
    showFields();
}

void TSalesQuoteFrm::btnUpdatePricingClick() {
    // The currency dialog is told whether list pricing is allowed for the current money settings;
    // cancelling ends the command.
    TCurrencySettingsFrm dialog(QuoteRepricer::listPriceAllowed(m_editor->money()), this);
    dialog.setHelp(m_setup.help);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Without a price source, or with a null table, the command ends without a message.
    const PriceTablePtr table = m_setup.prices ? m_setup.prices() : nullptr;
    if (!table)
        return;
    // An exchange rate is passed only when the dialog says to use one.
    m_editor->UpdatePricing(*table,
                            dialog.useExchangeRate() ? std::optional<double>(dialog.exchangeRate()) : std::nullopt);
}

void TSalesQuoteFrm::widenForLargerFonts() {
    // A 90-pixel SKU column grows to 112, since 90 x 1.25 is truncated.
    for (const auto& [column, factor] : {std::pair{ColSku, 1.25}, {ColPrice, 1.15}, {ColTotal, 1.1}})
        m_grid->setColumnWidth(column, int(m_grid->columnWidth(column) * factor));
}

void TSalesQuoteFrm::fitQuantityCaption() {
    // The quantity caption stays readable in larger fonts.
    const int caption = m_grid->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Quantity")) + 10;
    // The width is the header's text width plus 10, and the column is only ever widened.
    m_grid->setColumnWidth(ColQuantity, std::max(m_grid->columnWidth(ColQuantity), caption));
}

void TSalesQuoteFrm::setLargerFonts(bool on) {
    // A repeated setting is ignored, so the widening factors never compound on the current widths.
    if (on == m_setup.largerFonts)
        return;
    m_setup.largerFonts = on;
    scaleForLargerFonts(this, on);
    if (on) {
        widenForLargerFonts();
    } else {
        // Switching off restores fixed widths for the three columns that were widened.
        for (const auto& [column, width] : {std::pair{ColSku, 90}, {ColPrice, 82}, {ColTotal, 95}})
            m_grid->setColumnWidth(column, width);
    }
    fitQuantityCaption();
    // Activating the layout makes the new sizes take effect at once.
    if (QLayout* l = layout())
        l->activate();
}

void TSalesQuoteFrm::btnCompanyInfoClick() {
    // The company dialog works in the Quotes folder under appDataDir.
    TCompanyInfoFrm dialog(QDir(m_setup.appDataDir).filePath(kQuotesFolderName), this);
    dialog.setHelp(m_setup.help);
    if (m_setup.largerFonts)
        applyLargerFonts(&dialog);
    dialog.exec();
}

QuoteHost::Answer TSalesQuoteFrm::askYesNoCancel(const QString& text) {
    if (m_setup.messages) {
        const int b = m_setup.messages->Show(windowTitle(), text, MsgType::Information, mbYes | mbNo | mbCancel, mbYes);
        // Any button other than Yes or No, including a box that was just closed, counts as Cancel.
        return b == mbYes ? Answer::Yes : b == mbNo ? Answer::No : Answer::Cancel;
    }
    const auto b =
        QMessageBox::information(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    return b == QMessageBox::Yes ? Answer::Yes : b == QMessageBox::No ? Answer::No : Answer::Cancel;
}

bool TSalesQuoteFrm::confirm(const QString& text) {
    if (m_setup.messages)
        return m_setup.messages->Show(windowTitle(), text, MsgType::Confirmation, mbOK | mbCancel, mbOK) == mbOK;
    return QMessageBox::question(this, windowTitle(), text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool TSalesQuoteFrm::saveDespiteLoss(const QString& text) {
    if (m_setup.messages)
        return m_setup.messages->Show(windowTitle(), text, MsgType::Warning, mbOK | mbCancel, mbCancel) == mbOK;
    return QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Ok;
}

void TSalesQuoteFrm::showInformation(const QString& text) {
    if (m_setup.messages) {
        m_setup.messages->Show(windowTitle(), text, MsgType::Information, mbOK);
        return;
    }
    QMessageBox::information(this, windowTitle(), text);
}

void TSalesQuoteFrm::showError(const QString& text) {
    if (m_setup.messages) {
        m_setup.messages->Show(windowTitle(), text, MsgType::Error, mbOK);
        return;
    }
    QMessageBox::critical(this, windowTitle(), text);
}

QString TSalesQuoteFrm::saveFileName(const QString& folder) {
    return m_setup.quoteFileDialog ? m_setup.quoteFileDialog(true, folder) : quoteDialog(this, true, folder);
}

QString TSalesQuoteFrm::openFileName(const QString& folder) {
    return m_setup.quoteFileDialog ? m_setup.quoteFileDialog(false, folder) : quoteDialog(this, false, folder);
}

QString TSalesQuoteFrm::clipboardText() {
    return QGuiApplication::clipboard()->text();
}

void TSalesQuoteFrm::setClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

bool TSalesQuoteFrm::ctrlDown() {
    // Reads the keyboard state at the moment of the call, not from an event.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool TSalesQuoteFrm::event(QEvent* e) {
    // The export notice is hidden when the window loses activation.
    if (e->type() == QEvent::WindowDeactivate && m_exportNotice)
        m_exportNotice->hide();
    if (m_setup.activeChanged && (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate))
        m_setup.activeChanged(e->type() == QEvent::WindowActivate);
    return QWidget::event(e);
}

void TSalesQuoteFrm::hideEvent(QHideEvent* e) {
    // The four values are written inside bestEffort, which is given the quotes log category and a
    // description of the step.
    bestEffort(lcQuotes(), "saving the quote window's place", [&] {
        WriteRegInteger(kQuoteSection, kQuoteLeft, x());
        WriteRegInteger(kQuoteSection, kQuoteTop, y());
        WriteRegInteger(kQuoteSection, kQuoteHeight, height());
        WriteRegInteger(kQuoteSection, kQuoteWidth, width());
    });
    QWidget::hideEvent(e);
}

} // namespace vx::viewer::quotes
