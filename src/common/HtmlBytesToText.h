#pragma once
// HtmlToText (scUtils.h) for a document still in its Windows-1252 bytes: the same text as fromCp1252
// followed by HtmlToText, in one pass that skips the tags undecoded (the search index reads every
// document of a source this way).
#include <QByteArrayView>
#include <QString>

namespace vx {

QString HtmlBytesToText(QByteArrayView cp1252);

} // namespace vx
