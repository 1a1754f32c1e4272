#include "QueltRecord.h"

#include "common/scUtils.h"

namespace vx {

QString dateToRecordText(TDateTime value) {
    return FloatToDotStr(value);
}

TDateTime recordTextToDate(const QString& text) {
    return DotStrToFloatDef(text, 0);
}

qint32 recordTextToInt(const QString& text) {
    bool ok = false;
    const qint32 v = text.toInt(&ok);
    return ok ? v : 1;
}

namespace {
QString boolText(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}
bool textBool(const QString& s) {
    return s == QLatin1String("1");
}
} // namespace

QStringList QueltRecord::toTexts() const {
    return {Record_ID,
            QString::number(Version),
            dateToRecordText(Last_Modified),
            Filename,
            Primary_Filename,
            boolText(Discontinued),
            dateToRecordText(Discontinued_Date),
            boolText(Download),
            boolText(Search),
            boolText(Search_Match),
            boolText(Subscribe_To),
            Action,
            QString::number(Viewer_Version),
            Signature};
}

QueltRecord QueltRecord::fromTexts(const QStringList& t) {
    QueltRecord r;
    r.Record_ID = t.value(0);
    r.Version = recordTextToInt(t.value(1));
    r.Last_Modified = recordTextToDate(t.value(2));
    r.Filename = t.value(3);
    r.Primary_Filename = t.value(4);
    r.Discontinued = textBool(t.value(5));
    r.Discontinued_Date = recordTextToDate(t.value(6));
    r.Download = textBool(t.value(7));
    r.Search = textBool(t.value(8));
    r.Search_Match = textBool(t.value(9));
    r.Subscribe_To = textBool(t.value(10));
    r.Action = t.value(11);
    r.Viewer_Version = recordTextToInt(t.value(12));
    r.Signature = t.value(13);
    return r;
}

} // namespace vx
