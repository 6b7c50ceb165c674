#pragma once
// Golden files that a test compares its outcome with, and the switch that
// writes them anew. A rewritten golden is not a passed test: the test writes
// it and fails, naming the file, so that the new golden is read and reviewed
// before it is trusted, and a run with the switch left set never passes
// without comparing anything.
#include "tempdir.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace r56::test {

// True when the variable `writeSwitch` is set: `bytes` were then written
// into `golden` and the test has failed saying so; the caller compares
// nothing more. False otherwise: the caller compares with the golden.
inline bool rewroteGolden(const char *writeSwitch, const QString &golden, const QByteArray &bytes)
{
    if (!qEnvironmentVariableIsSet(writeSwitch))
        return false;
    if (!writeFile(golden, bytes))
        ADD_FAILURE() << "could not rewrite the golden file " << golden.toStdString();
    else
        ADD_FAILURE() << "the golden file " << golden.toStdString() << " was rewritten (" << writeSwitch
                      << " is set): review the change, then run the test again without " << writeSwitch;
    return true;
}

} // namespace r56::test
