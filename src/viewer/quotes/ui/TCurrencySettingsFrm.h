#pragma once
// "Currency Settings": how "Update Pricing" re-prices the quote items.
#include "viewer/quotes/ui/WindowHelp.h"

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QRadioButton;

namespace vx::viewer::quotes {

class TCurrencySettingsFrm : public QDialog {
    Q_OBJECT
public:
    // listPriceAllowed: the quote's money has the "$" prefix (else only the rate can be chosen).
    TCurrencySettingsFrm(bool listPriceAllowed, QWidget* parent = nullptr);
    bool useExchangeRate() const;
    double exchangeRate() const;

    QRadioButton* listPriceOption() const { return m_listPrice; }
    QRadioButton* rateOption() const { return m_rate; }
    QDoubleSpinBox* rateField() const { return m_rateField; }

    // F1 opens the dialog's help topic through help.
    void setHelp(const HelpHook& help);

    void accept() override;

private:
    void updateState();
    QRadioButton* m_listPrice;
    QRadioButton* m_rate;
    QLabel* m_rateLabel;
    QDoubleSpinBox* m_rateField;
};

} // namespace vx::viewer::quotes
