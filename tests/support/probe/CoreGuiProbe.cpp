// The control of the widget probe: the same links build a file that lays out text.
#include "catalog/DocumentPaginator.h"
#include "update/UpdateEngine.h"

#include <QTextDocument>

int coreGuiProbe() {
    return QTextDocument().isEmpty() ? 1 : 0;
}
