#pragma once
// The files the programs keep inside themselves: the header and footer files of printed pages
// and help (the Viewer and the Gateway), and the Viewer's default data-source list.
#include <QByteArray>

namespace vx {

// "HeaderFooter.zip": Header.html, Footer.html, QueltLogo.gif, Help Header.html, Help Footer.html.
QByteArray storedHeaderFooterZip();
// The default data-source list "Catalogs.DAT" (a tree file whose entry is "Stored Catalogs.DAT").
QByteArray storedCatalogFile();

} // namespace vx
