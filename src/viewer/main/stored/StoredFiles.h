#pragma once
// The files the main window keeps inside the program.
#include <QByteArray>

namespace vx::viewer {

// "HeaderFooter.zip": Header.html, Footer.html, QueltLogo.gif, Help Header.html, Help Footer.html.
QByteArray storedHeaderFooterZip();
// The default data-source list "Catalogs.DAT" (a tree file whose entry is "Stored Catalogs.DAT").
QByteArray storedCatalogFile();

} // namespace vx::viewer
