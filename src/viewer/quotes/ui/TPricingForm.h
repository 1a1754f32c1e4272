#pragma once
// The price window: looks a part number up in the merged price table, converts and discounts its
// price, keeps the recent part numbers, adds the part to the quote or to an alternate list.
#include "viewer/quotes/PricingHost.h"
#include "viewer/quotes/PricingModel.h"

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace vx::viewer::quotes {

class TPricingForm : public QWidget {
    Q_OBJECT
public:
    inline static const QString kCaption = QStringLiteral("Internet Price (US List Price in US Dollars)");
    TPricingForm(PricingHost* host, QWidget* parent = nullptr);
    ~TPricingForm() override;

    // Entry points the main window and the document page call.
    void openFromSelection(const QString& selection);
    // The preferences switched the larger fonts while the window is open.
    void setLargerFonts(bool on);
    // A load swapped in a new table: the matches and the shown price follow it.
    void setPriceTable(PriceTablePtr table);
    void FillPartNumberMatches();
    void ShowPartPrice(const QString& part);
    void PartNumberExit();
    void AddToRecentPartNumbers();
    void RecalculatePrices();
    void ExpandContractBtnClick(bool down);
    void AddToSalesQuoteClick();
    // "Add to..." for slot (1-10), or a new list at path when slot is 0.
    bool addToAlternateList(int slot, const QString& newListPath = QString());

    QLineEdit* partNumber() const { return m_partNumber; }
    QListWidget* matchList() const { return m_list; }
    QPlainTextEdit* partDescription() const { return m_description; }
    QDoubleSpinBox* pricing() const { return m_pricing; }
    QDoubleSpinBox* exchangeRate() const { return m_rate; }
    QDoubleSpinBox* exchangePrice() const { return m_exchangePrice; }
    QDoubleSpinBox* discount() const { return m_discount; }
    QDoubleSpinBox* discountedPrice() const { return m_discounted; }
    QToolButton* expandContractBtn() const { return m_expand; }
    QLabel* versionLabel() const { return m_version; }
    const PricingModel& model() const { return m_model; }
    // The last "Added to the Sales Quote" hint shown; a hint shows for 2000 ms.
    QString lastHint() const { return m_lastHint; }
    bool hintShowing() const;
    void hideHint();
    // Typing with the pointer over the window hides it until it moves more than 5 pixels.
    bool pointerHidden() const { return m_pointerHidden; }
    // The part field's context menu: "Recent Part Numbers" and the edit commands.
    QMenu* partNumberMenu();
    // Chooses entry index of the recent list, as its item of that submenu does.
    void chooseRecent(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void partTextChanged(const QString& text);
    void chooseEntry(int row, bool record);
    void showList(bool show);
    void applyLayout();
    bool partNumberKey(QKeyEvent* k);
    bool listKey(QKeyEvent* k);
    void wheelStep(int delta);
    QString addedPriceText() const;
    void hidePointerWhileTyping();
    void pointerTick();
    void showPointer();

    PricingHost* m_host;
    PricingModel m_model;
    LocaleValues m_locale;
    bool m_dollarBased = true;
    bool m_largerFonts = false;
    QLineEdit* m_partNumber = nullptr;
    QToolButton* m_dropDown = nullptr;
    QWidget* m_listPanel = nullptr;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QDoubleSpinBox* m_pricing = nullptr;
    QLabel* m_times = nullptr;
    QLabel* m_rateLabel = nullptr;
    QDoubleSpinBox* m_rate = nullptr;
    QLabel* m_equals1 = nullptr;
    QLabel* m_exchangeLabel = nullptr;
    QDoubleSpinBox* m_exchangePrice = nullptr;
    QDoubleSpinBox* m_discount = nullptr;
    QDoubleSpinBox* m_discounted = nullptr;
    QToolButton* m_expand = nullptr;
    QLabel* m_version = nullptr;
    QPushButton* m_addToQuote = nullptr;
    QPushButton* m_viewQuote = nullptr;
    QToolButton* m_addTo = nullptr;
    QString m_lastHint;
    QTimer* m_hintTimer = nullptr;
    QTimer* m_pointerTimer = nullptr;
    QPoint m_pointerAt;
    bool m_pointerHidden = false;
    bool m_keyUpOn = false; // the part field's key-up handler, off until the first fill
    bool m_filling = false;
    QMenu* m_partMenu = nullptr;
};

} // namespace vx::viewer::quotes
