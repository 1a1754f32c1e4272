// Compiled against the core targets only, this must fail: their links carry no Widgets headers.
#include "update/UpdateEngine.h"

#include <QWidget>

int coreWidgetProbe() {
    return QWidget().isVisible() ? 1 : 0;
}
