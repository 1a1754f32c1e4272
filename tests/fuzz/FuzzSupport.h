#pragma once
// What every fuzz target shares: a sandboxed process (HOME, XDG folders, TMPDIR and the machine
// folder in a temporary folder) with a Qt application object, the seed writer, and a check that
// ends the run like a crash so libFuzzer keeps the input.
//
// A target defines LLVMFuzzerInitialize calling vxfuzz::initialize with its seeds, and
// LLVMFuzzerTestOneInput. With VARNEX_FUZZ_SEEDS naming a folder, initialize writes the seeds
// there and ends the program instead of fuzzing (scripts/fuzz.sh does that before each run).
#include "Sandbox.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vxfuzz {

// Named inputs made by the project's own writers.
using Seeds = std::vector<std::pair<QString, QByteArray>>;

// Makes the run's application object (a QCoreApplication unless a target needs another).
using MakeApplication = std::function<QCoreApplication*(int& argc, char** argv)>;

void initialize(int* argc, char*** argv, const std::function<Seeds()>& seeds, const MakeApplication& makeApp = {});

// The sandbox of the whole run.
const vxtest::Sandbox& sandbox();

// The input as bytes of their own (a copy, so reads past its end are caught).
QByteArray input(const uint8_t* data, size_t size);

// Writes data to a file below the sandbox (replacing it) and returns its native path.
QString writeScratch(const QString& relative, const QByteArray& data);

// Ends the run with the message when a property that must hold does not.
[[noreturn]] void fail(const char* what, const char* file, int line);

} // namespace vxfuzz

#define VX_FUZZ_CHECK(cond)                                                                                            \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            vxfuzz::fail(#cond, __FILE__, __LINE__);                                                                   \
    } while (0)
