#pragma once
// The program's message boxes behind one interface: windows ask through it and never build a box
// of their own, so tests and unattended runs can answer for the user.
#include <QList>
#include <QString>

namespace vx {

enum class MsgType { Information, Warning, Error, Confirmation };

// Buttons, combinable; the answer is the button chosen.
enum MsgButton : int { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8, mbIgnore = 16 };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally and returns the button chosen (defaultButton when it is closed).
    virtual int Show(const QString& caption, const QString& text, MsgType type, int buttons,
                     int defaultButton = mbOK) = 0;
};

// Answers every box with a set answer (or its default button) and keeps what was asked; with
// echo on it also writes each box to standard error (runs without a user).
class RecordingMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString caption, text;
        MsgType type;
        int buttons;
    };
    int Show(const QString& caption, const QString& text, MsgType type, int buttons, int defaultButton) override;

    QList<Shown> shown;
    QList<int> answers; // taken from the front; empty: the default button
    bool echo = false;
};

} // namespace vx
