#pragma once
// HtmlToText (scUtils.h) for a document still in its Windows-1252 bytes: the same text as fromCp1252
// followed by HtmlToText, in one pass that skips the tags undecoded (the search index reads every
// document of a source this way).
#include <QByteArrayView>
#include <QString>

namespace vx {

QString HtmlBytesToText(QByteArrayView cp1252);
// The same written into text, reusing its room and a second buffer kept by the thread (the two may
// trade places): the index converts thousands of documents, and fresh buffers for each cost more
// in page faults than the conversion itself.
void HtmlBytesToText(QByteArrayView cp1252, QString& text);

} // namespace vx
