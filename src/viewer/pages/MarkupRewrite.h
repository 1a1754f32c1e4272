#pragma once
// Rewrites shared by the document page and the help window: case-insensitive search and
// replace over Windows-1252 bytes (ASCII letters only fold), the navigation blocks that become
// sections, and the removal of the Futura font lists.
#include <QByteArray>

namespace vx::viewer {

qsizetype indexOfNoCase(const QByteArray& text, const QByteArray& what, qsizetype from = 0);
QByteArray replaceAllNoCase(const QByteArray& text, const QByteArray& what, const QByteArray& with);
QByteArray replaceFirstNoCase(const QByteArray& text, const QByteArray& what, const QByteArray& with);
// Removes "Futura Lt BT, Futura Lt, " and "Futura Md BT, Futura Md, " (any case).
QByteArray removeFuturaFonts(QByteArray text);
// Each "<TSNav ...Heading=\"title\"...></TSNav>" block becomes a section tag and a visible
// heading, every one after the first on a new page; an opening tag without its end stays.
QByteArray replaceNavigationBlocks(QByteArray text);

} // namespace vx::viewer
