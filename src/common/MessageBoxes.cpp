/*
 * Records every box asked and answers it from the queued answers, otherwise with the caller's
 * default button.
 */
#include "MessageBoxes.h"

#include <cstdio>

namespace vx {

int RecordingMessageBoxes::Show(const QString& caption, const QString& text, MsgType type, int buttons,
                                int defaultButton) {
    shown.append({caption, text, type, buttons});
    const int answer = answers.isEmpty() ? defaultButton : answers.takeFirst();
    if (echo)
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(QString(text).replace('\n', ' ')));
    return answer;
}

} // namespace vx
