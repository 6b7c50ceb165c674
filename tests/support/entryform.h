#pragma once
// The data-entry window as the main window's update step opens it: its pages
// counted and summed, at the first page, unmodified, shown and active.
#include "workbench/ur5r6form.h"

#include <QApplication>

namespace r56::test {

inline void openAsUpdated(Tr5r6f &f)
{
    f.updatepagecount();
    f.calcpagetotals();
    f.firstpage();
    f.modified = false;
    f.resize(1000, 700);
    f.show();
    QApplication::setActiveWindow(&f);
}

} // namespace r56::test
