/*
 * Lets the user choose whether re-pricing uses the current list price or an exchange rate, and
 * enter that rate. The rate field starts from the stored rate and is enabled, with its label, only
 * while the rate option is checked. OK stores the field's value through bestEffort whichever
 * option is chosen, and the caller reads the choice afterwards through useExchangeRate and
 * exchangeRate.
 */
#include "viewer/quotes/ui/TCurrencySettingsFrm.h"

#include "platform/Result.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteRepricer.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vx::viewer::quotes {

TCurrencySettingsFrm::TCurrencySettingsFrm(bool listPriceAllowed, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Currency Settings"));
    // The dialog is not deleted on close, so the caller can still read the chosen option and rate
    // after exec returns.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    m_listPrice = new QRadioButton(QStringLiteral("Update prices using the current Internet List Price"), this);
    m_rate = new QRadioButton(QStringLiteral("Update prices using Exchange Rate Price"), this);
    m_rateLabel = new QLabel(QStringLiteral("&Currency Exchange Rate"), this);
    m_rateField = new QDoubleSpinBox(this);
    m_rateField->setDecimals(6);
    // Rates from 0 up to 1e9 with six decimals, so a rate such as 0.912345 keeps all its digits.
    m_rateField->setRange(0, 1e9);
    m_rateField->setValue(QuoteRepricer::storedExchangeRate());
    m_rateLabel->setBuddy(m_rateField);
    auto* rateRow = new QHBoxLayout;
    rateRow->addSpacing(20);
    rateRow->addWidget(m_rateLabel);
    rateRow->addWidget(m_rateField, 1);
    layout->addWidget(m_listPrice);
    layout->addWidget(m_rate);
    layout->addLayout(rateRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_listPrice, &QRadioButton::toggled, this, [this]() { updateState(); });
    // Picking the rate option also moves the focus to the rate field, ready for typing.
    connect(m_rate, &QRadioButton::toggled, this, [this](bool on) {
        updateState();
        if (on)
            m_rateField->setFocus();
    });
    // When the list price is not allowed, the rate option is forced on and the list-price option
    // disabled, so the user cannot switch back.
    if (listPriceAllowed) {
        m_listPrice->setChecked(true);
    } else {
        m_rate->setChecked(true);
        m_listPrice->setEnabled(false);
    }
    // Called once more so the enabled state is right even if no toggled signal fired above.
    updateState();
}

void TCurrencySettingsFrm::updateState() {
    const bool rate = m_rate->isChecked();
    m_rateField->setEnabled(rate);
    m_rateLabel->setEnabled(rate);
}

bool TCurrencySettingsFrm::useExchangeRate() const {
    return m_rate->isChecked();
}

double TCurrencySettingsFrm::exchangeRate() const {
    return m_rateField->value();
}

void TCurrencySettingsFrm::accept() {
    // The rate is stored even when the list-price option is chosen, and the dialog closes after
    // the store is attempted.
    bestEffort(lcQuotes(), "saving the exchange rate", [&] { QuoteRepricer::storeExchangeRate(m_rateField->value()); });
    QDialog::accept();
}

void TCurrencySettingsFrm::setHelp(const HelpHook& help) {
    installHelpKey(this, help, kHelpCurrencySettings);
}

} // namespace vx::viewer::quotes
