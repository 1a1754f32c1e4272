// The quote window and its two dialogs, driven offscreen, with screenshots under build/.
#include "Sandbox.h"
#include "Screenshot.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/TCompanyInfoFrm.h"
#include "viewer/quotes/ui/TCurrencySettingsFrm.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

using namespace vx;
using namespace vx::viewer::quotes;
using vxtest::shoot;

TEST(TSalesQuoteFrm, ShowsASampleQuoteAndEditsThroughTheGrid) {
    auto* box = vxtest::Sandbox::current();
    auto table = std::make_shared<PriceTable>();
    table->append({"VT4410-A2", "Varnex Tower 4410 workstation", "$1,299.00", "0"});
    TSalesQuoteFrm::Setup setup;
    setup.appDataDir = box->path("app");
    setup.quotesFolder = box->path("docs/Quotes");
    setup.prices = [table]() { return table; };
    TSalesQuoteFrm w(setup);
    w.resize(900, 620);
    SalesQuote q = w.editor().quote();
    q.preparedBy = "Pat Seller";
    q.description = "Workstations for the design office\r\nDelivery in two batches";
    q.salesTaxPercentage = "8.000";
    q.freight = "10.00";
    q.rows = {QuoteRow::headerRow("Workstations"),
              QuoteRow::item("3", "VT4410-A2", "Varnex Tower 4410 workstation", "$100.00", "10.0 %"),
              QuoteRow::item("2", "KS200", "Keyboard", "$25.50", "0.0 %"), QuoteRow::headerRow("Services"),
              QuoteRow::item("1", "SVC-INSTALL", "On-site installation", "Call", "")};
    w.editor().setQuote(q);
    EXPECT_EQ(w.grid()->columnSpan(0, ColQuantity), 6);
    EXPECT_EQ(w.grid()->columnSpan(1, ColQuantity), 1);
    EXPECT_EQ(w.grid()->model()->index(1, ColTotal).data().toString(), "$270.00");
    EXPECT_EQ(w.windowTitle(), "Quick Quote - Unsaved");
    shoot(&w, "sales-quote");

    // An edit through the grid validates and recalculates.
    ASSERT_TRUE(w.grid()->model()->setData(w.grid()->model()->index(2, ColPrice), "30", Qt::EditRole));
    EXPECT_EQ(w.grid()->model()->index(2, ColPrice).data().toString(), "$30.00");
    EXPECT_EQ(w.editor().money().format(w.editor().totals().subTotal), "$330.00");
    EXPECT_FALSE(w.grid()->model()->flags(w.grid()->model()->index(2, ColTotal)) & Qt::ItemIsEditable);
    EXPECT_TRUE(w.editor().modified());
    const auto edits = w.findChildren<QLineEdit*>();
    EXPECT_TRUE(std::any_of(edits.begin(), edits.end(), [](QLineEdit* e) { return e->text() == "$366.40"; }));
}

TEST(TCurrencySettingsFrm, OptionsFollowTheCurrency) {
    TCurrencySettingsFrm dollar(true);
    EXPECT_TRUE(dollar.listPriceOption()->isChecked());
    EXPECT_FALSE(dollar.rateField()->isEnabled());
    dollar.rateOption()->setChecked(true);
    EXPECT_TRUE(dollar.rateField()->isEnabled());
    dollar.rateField()->setValue(1.5);
    shoot(&dollar, "currency-settings");
    dollar.accept();
    TCurrencySettingsFrm euro(false);
    EXPECT_TRUE(euro.rateOption()->isChecked());
    EXPECT_FALSE(euro.listPriceOption()->isEnabled());
    EXPECT_DOUBLE_EQ(euro.rateField()->value(), 1.5);
}

TEST(TCompanyInfoFrm, DefaultBlockWideLogoAndCancel) {
    auto* box = vxtest::Sandbox::current();
    const QString quotes = box->path("app/Quotes");
    QDir().mkpath(quotes);
    {
        TCompanyInfoFrm cancelled(quotes);
        cancelled.addressText()->setPlainText("");
        EXPECT_TRUE(cancelled.addressText()->toPlainText().startsWith("[Company Name]"));
        cancelled.reject();
    }
    EXPECT_FALSE(QFile::exists(quotes + "/Quote Logo.JPG"));
    TCompanyInfoFrm w(quotes);
    w.useDefaultImage();
    w.addressText()->setPlainText("Acme Computers\nMain Street 1\nSpringfield");
    shoot(&w, "company-information");
    QImage wide(500, 80, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(box->path("wide.jpg")));
    EXPECT_EQ(w.loadImage(box->path("wide.jpg")).size(), 2);
    w.accept();
    EXPECT_EQ(QImage(quotes + "/Quote Logo.JPG").width(), 500);
}
