#pragma once
// The sales quote window: header fields, the items grid with header rows and the totals. Every
// command is the quote editor's; the window shows its state and answers its questions.
#include "viewer/quotes/PriceTable.h"
#include "viewer/quotes/QuoteEditor.h"
#include "viewer/quotes/QuoteHost.h"
#include "viewer/quotes/ui/WindowHelp.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTableView;
class QToolBar;

namespace vx {
class MessageBoxes;
class SpellChecker;
class WidgetMessageBoxes;
} // namespace vx

namespace vx::viewer::quotes {

class QuoteItemsModel;
class QuoteOutput;
class TQuoteViewerForm;

// The quote files' own dialog ("Save Quote As", "Select Saved Quote"), finding "*.QTE" and "*.qte"
// alike: the file chosen, or empty.
QString quoteDialog(QWidget* parent, bool save, const QString& folder);

class TSalesQuoteFrm : public QWidget, public QuoteHost {
    Q_OBJECT
public:
    // A file dialog of the output commands: filter as "Name (*.EXT)", starting folder and name.
    struct FileDialogRequest {
        bool save = true;
        QString title, filter, defaultSuffix, folder, proposedName;
    };
    struct Setup {
        QString appDataDir;   // spell files and the "Quotes" folder of the logo and office templates
        QString quotesFolder; // where the quote file dialogs start
        // The documents folder: when set, creating the window puts the "Quotes" folders, the logo
        // and the HTML template in place (and the dialogs start in its "Quotes" folder).
        QString documentsDir;
        QuoteMoney money = QuoteMoney();
        std::function<PriceTablePtr()> prices;   // the merged price table for "Update Pricing"
        std::function<void()> priceWindow;       // "Price List": opens or closes the price window
        std::function<void(bool)> activeChanged; // the main window's quote-active flag
        HelpHook help;                           // F1: the help topic "Quick Quote"
        bool largerFonts = false;                // the main window's larger-fonts setting

        // Output: documentsDir's "Quotes" folder holds the HTML templates (empty: the parent of
        // quotesFolder); the message boxes (empty: the desktop's) and the dialogs the output
        // commands ask (each empty: the program's own).
        MessageBoxes* messages = nullptr;
        std::function<QString(const FileDialogRequest&)> fileDialog;
        // The quote files' own dialogs ("Save Quote As", "Select Saved Quote"): folder given, the
        // file chosen or empty (empty function: the program's own). The questions of the quote
        // commands go to messages when it is set.
        std::function<QString(bool save, const QString& folder)> quoteFileDialog;
        std::function<bool(QPrinter&)> printDialog;
        // `TPDFProperties`: title, author and subject, edited in place.
        std::function<void(QString& title, QString& author, QString& subject)> pdfProperties;
        // The main window's `FQuoteViewerActive` and its record of the image window being shown.
        std::function<void(bool)> quoteViewerActive;
        std::function<void(bool)> quoteViewerVisible;
    };
    explicit TSalesQuoteFrm(Setup setup, QWidget* parent = nullptr);
    // The preferences switched the larger fonts while the window is open.
    void setLargerFonts(bool on);
    ~TSalesQuoteFrm() override;

    QuoteEditor& editor() { return *m_editor; }
    QTableView* grid() const { return m_grid; }
    QMenuBar* menuBar() const { return m_menuBar; }
    // A command of the menus by its caption without "&" ("Save All Editable Fields"); null if none.
    QAction* command(const QString& caption) const;
    // The menu of the grid, captioned and enabled as when it pops up.
    QMenu* gridMenu();
    QLineEdit* salesTaxPercentageField() const { return m_salesTaxPercentage; }
    QPlainTextEdit* descriptionField() const { return m_description; }

    // Opening from the main window: the stored place and client size ("Left", "Top", "Height",
    // "Width"); with reset (Ctrl on the main toolbar button), or a place outside the desktop, the
    // values are deleted and the window takes 856 x 600 centred on mainWindow.
    void placeFromSettings(const QRect& desktop, const QWidget* mainWindow, bool reset);

    // Commands of the toolbar and menus.
    void btnUpdatePricingClick();
    void btnCompanyInfoClick();
    // Output: renders the quote into the quote view and, unless renderOnly, prints it; the HTML
    // export keeps the logo's bare name. False when nothing was printed.
    bool btnPrintClick(bool renderOnly = false, bool forHtmlExport = false);
    void btnSavetoPDFClick();
    void btnSaveQuoteToHTMLClick();
    void btnSaveJPGClick();
    // "As Word Document" / "As Excel Document": the quote filled into its template, written into
    // the documents folder's "Quotes" and opened with the desktop's default application.
    void btnSaveToWordClick();
    void btnSaveToExcelClick();
    // The notice shown while the Excel export runs; null before the first one.
    QLabel* exportNotice() const { return m_exportNotice; }
    // "View Quote Image".
    void OpenSavedQuoteJPGImage1Click();
    TQuoteViewerForm* quoteViewer() const;
    QuoteOutput& output();

    // QuoteHost.
    Answer askYesNoCancel(const QString& text) override;
    bool confirm(const QString& text) override;
    void showError(const QString& text) override;
    void showInformation(const QString& text) override;
    bool saveDespiteLoss(const QString& text) override;
    QString saveFileName(const QString& folder) override;
    QString openFileName(const QString& folder) override;
    QString clipboardText() override;
    void setClipboardText(const QString& text) override;
    bool ctrlDown() override;
    void quoteChanged() override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void widenForLargerFonts();
    void fitQuantityCaption();
    void buildToolbar();
    // Menus, the grid's keys and editors, the defaults and help (TSalesQuoteFrmMenus.cpp).
    void buildMenus();
    void leaveGrid(bool backwards);
    void textCommand(int which);
    void updateMenuStates(QMenu* menu);
    void buildOutputCommands();
    // The output commands' file dialog, starting in the folder of the quote files saved last.
    QString askFile(bool save, const QString& title, const QString& filter, const QString& suffix,
                    const QString& proposedName);
    QString saveQuotesFolder() const;
    // The documents folder: the one set up, or the parent of the quotes folder.
    QString documentsFolder() const;
    void officeExport(bool excel);
    MessageBoxes& messages();
    TQuoteViewerForm* ensureQuoteViewer(bool* created);
    void showFields();
    // An amount field's text without the currency prefix and suffix it is shown with.
    QString typedAmount(const QString& shown) const;
    void fieldEdited();
    int currentRow() const;

    Setup m_setup;
    std::unique_ptr<QuoteEditor> m_editor;
    std::unique_ptr<SpellChecker> m_spell;
    QuoteItemsModel* m_model = nullptr;
    QToolBar* m_toolbar = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_gridMenu = nullptr;
    QTableView* m_grid = nullptr;
    QLineEdit* m_template = nullptr;
    QLineEdit* m_preparedBy = nullptr;
    QLineEdit* m_daysValid = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLineEdit* m_salesTaxPercentage = nullptr;
    QLineEdit* m_freight = nullptr;
    QPushButton* m_miscLabel = nullptr;
    QLineEdit* m_misc = nullptr;
    QLineEdit* m_subTotal = nullptr;
    QLineEdit* m_salesTax = nullptr;
    QLineEdit* m_total = nullptr;
    bool m_showing = false;
    std::unique_ptr<QuoteOutput> m_output;
    std::unique_ptr<WidgetMessageBoxes> m_desktopBoxes;
    QPointer<TQuoteViewerForm> m_quoteViewer;
    QLabel* m_exportNotice = nullptr;
};

} // namespace vx::viewer::quotes
