/*
 * Names and defaults for the settings the quote code reads and writes, grouped by the section they
 * live under: Internet Pricing, App Settings, Sales Quote and two statistics sections, plus the
 * file names used in the quotes and data folders. The strings are inline constants, so every file
 * that includes this header shares one definition instead of getting its own copy. Left and Top
 * appear in both the pricing and the quote sections with the same text. The section a value is
 * read under is what tells the two windows' positions apart.
 */
#pragma once
// Setting names and defaults of the prices and quotes of the Viewer, in one place.
#include <QString>

namespace vx::viewer::quotes {

// Section "Internet Pricing".
inline const QString kPricingSection = QStringLiteral("Internet Pricing");
// Both alternate-file names end in a space, and that space is part of the stored text. Anything
// added after it to form a slot's name follows the space.
inline const QString kAlternateFileValue = QStringLiteral("Alternate Pricing File ");
inline const QString kAlternateDescriptionValue = QStringLiteral("Alternate Pricing File Description ");
inline const QString kPricingLeft = QStringLiteral("Left");
inline const QString kPricingTop = QStringLiteral("Top");
inline const QString kExchangeRate = QStringLiteral("Exchange Rate");
inline const QString kDealerPercentage = QStringLiteral("Dealer Percentage");
inline const QString kCurrencyExchange = QStringLiteral("Currency Exchange");
inline const QString kRecent = QStringLiteral("Recent");
inline const QString kDownloadedOn = QStringLiteral("Downloaded On");
inline const QString kFileVersion = QStringLiteral("File Version");
// The number of alternate pricing file slots.
constexpr int kAlternateSlots = 10;

// Section "App Settings".
inline const QString kAppSettingsSection = QStringLiteral("App Settings");
inline const QString kShowPricingNotice = QStringLiteral("Show Pricing Notice"); // on: notice not shown
inline const QString kAutoIncQuoteItems = QStringLiteral("Auto Inc Quote Items");
// Used when the "Auto Inc Quote Items" value has never been stored.
constexpr bool kAutoIncQuoteItemsDefault = true;
inline const QString kSaveQuotesDirectory = QStringLiteral("Save Quotes Directory");

// Section "Sales Quote".
inline const QString kQuoteSection = QStringLiteral("Sales Quote");
inline const QString kQuoteTemplate = QStringLiteral("Quote Template");
inline const QString kPreparedBy = QStringLiteral("Prepared By");
inline const QString kValidFor = QStringLiteral("Valid For");
inline const QString kQuoteDescription = QStringLiteral("Quote Description");
inline const QString kMiscLabel = QStringLiteral("Misc Label");
inline const QString kSalesTaxPercentage = QStringLiteral("Sales Tax Percentage");
inline const QString kFreight = QStringLiteral("Freight");
inline const QString kMisc = QStringLiteral("Misc");
inline const QString kAuthor = QStringLiteral("Author");
inline const QString kCompanyInfo = QStringLiteral("Company Info");
// The keywords of a quote PDF; "yyyy" becomes the year it is written.
inline const QString kQuotePdfKeywords =
    QStringLiteral("Created with Quelt Quick Quote, \u00a9 yyyy Quelt Corporation\r\n\r\n"
                   "Quelt Varnex Desktop Application - https://varnex.quelt.example/");
// Stored template version. It is compared against kCurrentTemplateVersion below.
inline const QString kQuoteTemplateVersion = QStringLiteral("Quote Template Version");
// Quote window geometry under the Sales Quote section. When nothing is stored, height and width
// fall back to 600 and 856.
inline const QString kQuoteLeft = QStringLiteral("Left");
inline const QString kQuoteTop = QStringLiteral("Top");
inline const QString kQuoteHeight = QStringLiteral("Height");
inline const QString kQuoteWidth = QStringLiteral("Width");
inline const QString kTemplateNameDefault = QStringLiteral("Quote Template.HTML");
inline const QString kValidForOpenDefault = QStringLiteral("For 14 Days"); // a freshly opened window
inline const QString kValidForNewDefault = QStringLiteral("14 Days");      // after "New"
inline const QString kMiscLabelDefault = QStringLiteral("Misc.");
constexpr int kQuoteHeightDefault = 600;
constexpr int kQuoteWidthDefault = 856;
constexpr int kCurrentTemplateVersion = 2;

// Statistics.
inline const QString kSalesQuoteStatsSection = QStringLiteral("Stats\\Sales Quotes");
inline const QString kStatsUserDataSection = QStringLiteral("Stats\\User Data");
inline const QString kSalesQuotesValue = QStringLiteral("Sales Quotes");

// Files.
inline const QString kPriceArchiveName = QStringLiteral("IPL.KV");
inline const QString kPriceCacheName = QStringLiteral("IPL.PLF");
inline const QString kQuotesFolderName = QStringLiteral("Quotes");
inline const QString kOldTemplateName = QStringLiteral("Old - Quote Template.HTML");
inline const QString kLogoName = QStringLiteral("Quote Logo.JPG");
inline const QString kOldLogoName = QStringLiteral("Quote Logo - Old.JPG");
inline const QString kWordTemplateName = QStringLiteral("Quote Template.doc");
inline const QString kExcelTemplateName = QStringLiteral("Quote Template.xls");

} // namespace vx::viewer::quotes
