#pragma once
// The fault lane's child: runs the operation R56_FAULT_OP on the run's
// folder R56_FAULT_ROOT and writes what the user saw into R56_FAULT_REPORT.
#include <QByteArray>
#include <QList>
#include <QString>

namespace r56::faults {

int runOperation(int argc, char **argv);

// What the declaration program's open does with the employer file and the
// tables, in its order and with its messages, without its window: the
// set-up of the operations that start from an open declaration.
bool opendeclaration(const QString &cmp);
// The user's change in the data-entry window: the first worker's earnings.
void changeFirstWorker();
// The annex A item codes of the program's catalogue.
QList<QByteArray> itemCodes();

} // namespace r56::faults
