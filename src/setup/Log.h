#pragma once
// The logging category of the installer's library ("vx.setup"). Failures a routine swallows are
// logged here, never with a credential in them.
#include <QLoggingCategory>

namespace vx::setup {
Q_DECLARE_LOGGING_CATEGORY(lcSetup)
} // namespace vx::setup
